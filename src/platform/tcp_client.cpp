// The one-message TCP client over POSIX sockets.
#include "platform/tcp_client.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

namespace zor {

namespace {

// Closes the socket when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until `deadline` (0 when it has passed).
int msLeft(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`: 1 ready, 0 timed out, -1 failed.
int waitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, msLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        return r == 0 ? 0 : 1;
    }
}

// Connects a non-blocking socket to one resolved address: 0, or a TcpSendError.
int connectOne(int fd, const addrinfo* ai, SteadyClock::time_point deadline) {
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS && errno != EINTR) return kTcpConnectFailed;
    int w = waitFor(fd, POLLOUT, deadline);
    if (w == 0) return kTcpTimedOut;
    if (w < 0) return kTcpConnectFailed;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return kTcpConnectFailed;
    return 0;
}

}  // namespace

int sendTcpMessage(const std::string& address, int port, std::string_view message, int timeoutMs) {
    if (address.empty() || port < 1 || port > 65535) return kTcpBadAddress;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) return kTcpBadAddress;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);

    int result = kTcpConnectFailed;
    for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
        Socket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
        if (!s.valid()) continue;
        result = connectOne(s.fd(), ai, deadline);
        if (result == kTcpTimedOut) return result;
        if (result != 0) continue;

        std::size_t sent = 0;
        while (sent < message.size()) {
            ssize_t n = ::send(s.fd(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                int w = waitFor(s.fd(), POLLOUT, deadline);
                if (w == 0) return kTcpTimedOut;
                if (w > 0) continue;
            }
            return kTcpSendFailed;
        }
        // End of message: the peer reads to the end of the stream. A short
        // drain of whatever it answers lets it close first, so the closing
        // socket holds no unread reply (which would reset the connection and
        // could cost the peer data it has not read yet).
        ::shutdown(s.fd(), SHUT_WR);
        const auto drainUntil = std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(500));
        char buf[512];
        while (waitFor(s.fd(), POLLIN, drainUntil) > 0) {
            ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
        return static_cast<int>(sent);
    }
    return result;
}

}  // namespace zor
