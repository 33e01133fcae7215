// A real TCP listener on 127.0.0.1 for tests, on a port the system picks,
// and a one-thread HTTP server over it that answers a fixed set of paths.
//
//   zor::test::HttpServer server;
//   server.routes["/file.txt"] = {200, "hello"};
//   ... "http://127.0.0.1:" + std::to_string(server.port()) + "/file.txt"
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace zor::test {

// A listening socket on 127.0.0.1 (not accepting unless someone does).
class ListeningSocket {
public:
    ListeningSocket();  // throws when it cannot listen
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    int port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 on which nothing listens (taken and released).
int closedPort();

class HttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        // Sent as the Content-Length; larger than the body makes a cut-off reply.
        long long announcedLength = -1;
    };

    HttpServer();
    ~HttpServer();
    int port() const { return listener_.port(); }
    std::string url(const std::string& path) const;

    // Set before the first request; read by the server thread.
    std::map<std::string, Reply> routes;
    // Runs on the server thread when a request for `path` arrives, before the reply.
    std::function<void(const std::string& path)> onRequest;
    std::atomic<int> requests{0};

private:
    void serve();
    ListeningSocket listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace zor::test
