// The loopback listener and the refused port of the network-link tests.
#include "support/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace zor::test {

namespace {

// A socket bound to 127.0.0.1 on a free port; answers the port.
int bindLoopback(int fd) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname below reads back.
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind failed");
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) throw std::runtime_error("getsockname failed");
    return ntohs(a.sin_port);
}

}  // namespace

TcpListener::TcpListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    port_ = bindLoopback(fd_);
    if (::listen(fd_, 8) != 0) throw std::runtime_error("listen failed");
    // Started last, because run() uses the socket, which must already be listening.
    thread_ = std::thread([this] { run(); });
}

TcpListener::~TcpListener() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    // Joined before the close, so run() never polls a closed descriptor. The wait can last until a
    // client being read finishes or falls silent for 5 seconds.
    thread_.join();
    ::close(fd_);
}

void TcpListener::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stopping_) return;
        }
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms limit brings the loop back to check `stopping_` even when nobody connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Counted on accept, before reading, so `connections_` can be ahead of `messages_`.
            ++connections_;
        }
        std::string got;
        char buf[4096];
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 5000) <= 0) break;  // a client that never ends its message
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            // The sender closing its side ends the message. Clients are read one at a time, and
            // whatever arrived is stored, even if empty or cut short.
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        ::close(c);
        {
            std::lock_guard<std::mutex> lock(mu_);
            messages_.push_back(std::move(got));
        }
        cv_.notify_all();
    }
}

std::vector<std::string> TcpListener::waitForMessages(std::size_t count) {
    std::unique_lock<std::mutex> lock(mu_);
    // Gives up after 10 seconds and returns what is there, possibly fewer than `count`, so the
    // caller should check the size.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
    return messages_;
}

int TcpListener::connections() {
    std::lock_guard<std::mutex> lock(mu_);
    return connections_;
}

RefusedPort::RefusedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    // Bound but never listening: the port stays reserved while connections to it are refused.
    port_ = bindLoopback(fd_);
}

RefusedPort::~RefusedPort() { ::close(fd_); }

}  // namespace zor::test
