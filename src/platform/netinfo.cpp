// getifaddrs and a connect with a deadline.
#include "platform/netinfo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace zor {

// A failed getifaddrs gives nullopt, so a caller can tell it from a machine that lists nothing.
std::optional<std::vector<InterfaceAddress>> SystemInterfaceLister::list() const {
    struct ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return std::nullopt;
    std::vector<InterfaceAddress> out;
    for (struct ifaddrs* p = head; p; p = p->ifa_next) {
        InterfaceAddress a;
        a.name = p->ifa_name ? p->ifa_name : "";
        a.up = (p->ifa_flags & IFF_UP) != 0;
        a.loopback = (p->ifa_flags & IFF_LOOPBACK) != 0;
        // An interface without an address has a null ifa_addr, so the pointer is tested before the
        // family is read. Entries of other families are still listed, with ipv4 false and an empty
        // address.
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {0};
            const auto* sin = reinterpret_cast<const struct sockaddr_in*>(p->ifa_addr);
            if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) {
                a.ipv4 = true;
                a.address = text;
            }
        }
        out.push_back(std::move(a));
    }
    ::freeifaddrs(head);
    return out;
}

namespace {

using Clock = std::chrono::steady_clock;

// getaddrinfo has no time-out of its own: it runs on a thread of its own,
// which frees its answer itself when the caller has stopped waiting.
struct addrinfo* resolve(const std::string& host, int port, int timeoutMs, bool& timedOut) {
    // Both threads hold this through a shared_ptr, so the last one to finish frees it. The mutex
    // makes delivering the answer and giving up on it exclusive, which leaves exactly one side to
    // free the address list.
    struct State {
        std::mutex m;
        bool abandoned = false;
        std::promise<struct addrinfo*> p;
    };
    auto state = std::make_shared<State>();
    std::future<struct addrinfo*> f = state->p.get_future();
    // The lambda copies host and port because the detached thread can outlive the caller's
    // arguments.
    std::thread([state, host, port] {
        struct addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        struct addrinfo* res = nullptr;
        // A failed lookup is delivered as null, which wakes the caller at once instead of letting
        // it wait out the time.
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) res = nullptr;
        std::lock_guard<std::mutex> lock(state->m);
        if (state->abandoned) {
            if (res) ::freeaddrinfo(res);
            return;
        }
        state->p.set_value(res);
    }).detach();
    if (f.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) return f.get();
    std::lock_guard<std::mutex> lock(state->m);
    // The answer can arrive between the end of the wait and the taking of the lock. Without this
    // second look that list would have no owner and would leak.
    if (f.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return f.get();
    state->abandoned = true;
    timedOut = true;
    return nullptr;
}

bool connectOne(const struct addrinfo* ai, Clock::time_point deadline) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) return false;
    bool ok = false;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        for (;;) {
            // The remaining time is worked out anew in each round, so a poll interrupted by a
            // signal does not extend the deadline.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            struct pollfd pfd {fd, POLLOUT, 0};
            int rc = ::poll(&pfd, 1, static_cast<int>(left));
            if (rc < 0 && errno == EINTR) continue;
            if (rc > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                // Writability only says that the attempt has ended; SO_ERROR tells whether it
                // succeeded.
                ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
            break;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool tcpConnects(const std::string& host, int port, int timeoutMs) {
    if (host.empty() || port <= 0 || port > 65535 || timeoutMs <= 0) return false;
    // The deadline is set before the lookup, so both phases share one budget: with 3000 ms and a
    // lookup of 2000 ms, about 1000 ms remain for all addresses together.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    struct addrinfo* res = resolve(host, port, timeoutMs, timedOut);
    if (!res) return false;
    bool ok = false;
    for (const struct addrinfo* ai = res; ai && !ok && Clock::now() < deadline; ai = ai->ai_next)
        ok = connectOne(ai, deadline);
    ::freeaddrinfo(res);
    return ok;
}

}  // namespace zor
