// The test listener and HTTP server.
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zor::test {

// Listens on a loopback port and answers HTTP requests there, one connection at a time, on a
// thread that HttpServer's constructor starts. That thread looks the request's path up in routes,
// sends the reply and closes the connection. The destructor sets stop_ and joins, so it waits for
// a request in progress. routes and onRequest are read without a lock and must be set before the
// first request.
ListeningSocket::ListeningSocket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
}

ListeningSocket::~ListeningSocket() {
    if (fd_ >= 0) ::close(fd_);
}

int closedPort() {
    ListeningSocket l;
    return l.port();
}

// The thread can use listener_ and stop_ at once, because the class declares thread_ after them.
HttpServer::HttpServer() : thread_([this] { serve(); }) {}

HttpServer::~HttpServer() {
    stop_ = true;
    thread_.join();
}

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

namespace {

void sendAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        // Without MSG_NOSIGNAL, a client that has hung up would raise SIGPIPE and end the test
        // process.
        ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void HttpServer::serve() {
    while (!stop_) {
        pollfd p{listener_.fd(), POLLIN, 0};
        // The 50 ms limit lets an idle loop notice stop_ soon.
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0) break;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        ++requests;
        std::string path;
        // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from 4 are taken:
        // "/a".
        if (std::size_t sp = request.find(' '); sp != std::string::npos)
            path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        if (onRequest) onRequest(path);
        Reply r{404, "not found", -1};
        if (auto it = routes.find(path); it != routes.end()) r = it->second;
        // Announcing 100 for a body of 5 makes the client miss 95 bytes when the connection
        // closes.
        const long long length = r.announcedLength >= 0 ? r.announcedLength : static_cast<long long>(r.body.size());
        sendAll(c, "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Error") +
                       "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n" + r.body);
        ::close(c);
    }
}

}  // namespace zor::test
