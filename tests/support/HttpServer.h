#pragma once
// A local web server for a test: Python's http.server serving a folder on
// 127.0.0.1 at a free port, run as a second process and stopped by its own
// process id.
//
//   HttpServer server;
//   ASSERT_TRUE(server.Start(tree.folder("www")));
//   server.Address()   // "http://127.0.0.1:<port>/"
//
// With Options{.sendLength = false} the replies carry no Content-Length:
// the client learns a file's size only when the connection closes, as from
// a server that streams a page it makes while it sends it.
#include "tests/support/ChildProcess.h"

#include <string>

namespace tarvik::test {

class HttpServer {
  public:
    struct Options {
        bool sendLength = true;
    };
    // Serves Root (files below it by their paths); false when the server did
    // not report its port in time.
    bool Start(const std::string& root) { return Start(root, Options{}); }
    bool Start(const std::string& root, const Options& options);
    void Stop() { process_.Stop(); }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/".
    std::string Address() const;

  private:
    ChildProcess process_;
    int port_ = 0;
};

} // namespace tarvik::test
