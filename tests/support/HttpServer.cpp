#include "tests/support/HttpServer.h"

#include <string>

namespace tarvik::test {

namespace {

// Python's file server without the Content-Length header (HTTP/1.0: the
// reply ends when the connection closes); prints its port like http.server.
const char* const UnsizedServer = R"(
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def send_header(self, key, value):
        if key.lower() != "content-length":
            super().send_header(key, value)
server = http.server.HTTPServer(("127.0.0.1", 0),
                                functools.partial(Handler, directory=sys.argv[1]))
print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
server.serve_forever()
)";

} // namespace

bool HttpServer::Start(const std::string& root, const Options& serverOptions) {
    // Port 0: the system picks a free port, which the server prints first.
    ChildProcess::Options options;
    if (serverOptions.sendLength)
        options.arguments = {"python3",     "-u", "-m", "http.server", "--bind", "127.0.0.1",
                             "--directory", root, "0"};
    else
        options.arguments = {"python3", "-u", "-c", UnsizedServer, root};
    options.talk = true;
    if (!process_.Start(options))
        return false;
    std::string line;
    while (process_.ReadLine(line, std::chrono::seconds(20))) {
        const std::size_t at = line.find(" port ");
        if (at == std::string::npos)
            continue;
        port_ = std::stoi(line.substr(at + 6));
        return port_ > 0;
    }
    return false;
}

std::string HttpServer::Address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

} // namespace tarvik::test
