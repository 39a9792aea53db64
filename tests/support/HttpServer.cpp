#include "tests/support/HttpServer.h"

#include <string>

namespace tarvik::test {

bool HttpServer::Start(const std::string& root) {
    // Port 0: the system picks a free port, which the server prints first.
    ChildProcess::Options options;
    options.arguments = {"python3",     "-u", "-m", "http.server", "--bind", "127.0.0.1",
                         "--directory", root, "0"};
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
