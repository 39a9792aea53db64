#pragma once
// A local web server for a test: Python's http.server serving a folder on
// 127.0.0.1 at a free port, run as a second process and stopped by its own
// process id.
//
//   HttpServer server;
//   ASSERT_TRUE(server.Start(tree.folder("www")));
//   server.Address()   // "http://127.0.0.1:<port>/"
#include "tests/support/ChildProcess.h"

#include <string>

namespace tarvik::test {

class HttpServer {
  public:
    // Serves Root (files below it by their paths); false when the server did
    // not report its port in time.
    bool Start(const std::string& root);
    void Stop() { process_.Stop(); }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/".
    std::string Address() const;

  private:
    ChildProcess process_;
    int port_ = 0;
};

} // namespace tarvik::test
