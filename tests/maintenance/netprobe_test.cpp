// The network address and the connection probe.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "maintenance/netprobe.h"
#include "support/http_server.h"

namespace zor {
namespace {

using runtime::Value;

// Stands in for the system's adapter list, so that GetNicInfo can be run on a chosen set and order
// of adapters. An empty optional plays the list that cannot be read, which is a different input
// from a list that was read and has no entries.
class ListOf final : public InterfaceLister {
public:
    explicit ListOf(std::optional<std::vector<InterfaceAddress>> l) : list_(std::move(l)) {}
    std::optional<std::vector<InterfaceAddress>> list() const override { return list_; }

private:
    std::optional<std::vector<InterfaceAddress>> list_;
};

// The aggregate is filled by position: name, up, loopback, ipv4, address. The two flags stand next
// to each other and are both bool, so swapping them would still compile and quietly change what a
// case tests.
InterfaceAddress v4(const char* name, const char* address, bool up = true, bool loopback = false) {
    return InterfaceAddress{name, up, loopback, true, address};
}
InterfaceAddress other(const char* name, bool up = true) { return InterfaceAddress{name, up, false, false, ""}; }

TEST(GetNicInfo, TheFirstUpNonLoopbackIpv4Address) {
    struct Case {
        const char* name;
        std::optional<std::vector<InterfaceAddress>> list;
        Value item;
        // Two kinds of nothing are kept apart: false for an item that is not served, such as MAC
        // or a number, and an empty text for a served item when no adapter qualifies.
        Value expected;
    } cases[] = {
        {"one adapter", std::vector{v4("lo", "127.0.0.1", true, true), v4("eth0", "10.0.0.7")}, Value("IP"),
         Value("10.0.0.7")},
        {"item in lower case", std::vector{v4("eth0", "10.0.0.7")}, Value("ip"), Value("10.0.0.7")},
        {"item beginning with IP", std::vector{v4("eth0", "10.0.0.7")}, Value("IPADDRESS"), Value("10.0.0.7")},
        {"MAC is not served", std::vector{v4("eth0", "10.0.0.7")}, Value("MAC"), Value(false)},
        {"a number is not an item", std::vector{v4("eth0", "10.0.0.7")}, Value(1), Value(false)},
        {"loopback only", std::vector{v4("lo", "127.0.0.1", true, true)}, Value("IP"), Value("")},
        {"no adapter", std::vector<InterfaceAddress>{}, Value("IP"), Value("")},
        {"the list cannot be read", std::nullopt, Value("IP"), Value("")},
        {"the system's order: the first that qualifies",
         std::vector{other("eth0"), v4("eth1", "192.168.1.20", false), v4("wlan0", "192.168.100.200"),
                     v4("eth2", "10.0.0.9")},
         Value("IP"), Value("192.168.100.200")},
        {"an adapter without an IPv4 address is passed", std::vector{other("eth0"), v4("eth1", "172.16.0.1")},
         Value("Ip"), Value("172.16.0.1")},
    };
    // In the case of the system's order, eth0 has no IPv4 address and eth1 is down, so wlan0 wins.
    // The adapter eth2 would qualify too, but it comes later.
    for (const Case& c : cases) {
        ListOf lister(c.list);
        EXPECT_EQ(GetNicInfo(c.item, &lister), c.expected) << c.name;
    }
}

TEST(GetNicInfo, OnThisMachineAnAddressTheSystemListsOrNothing) {
    Value v = GetNicInfo(Value("IP"));
    ASSERT_TRUE(v.isText());
    // A machine without a qualifying adapter is a valid place to run this, so an empty text ends
    // the test as passed.
    if (v.text().empty()) return;
    EXPECT_LE(v.text().size(), 15u);
    bool listed = false;
    // value_or hands back a vector by value, so the loop keeps it alive although the lister is a
    // temporary. A list that cannot be read becomes an empty one, and the check below then fails.
    for (const InterfaceAddress& a : SystemInterfaceLister().list().value_or(std::vector<InterfaceAddress>{}))
        listed = listed || (a.ipv4 && a.address == v.text() && a.up && !a.loopback);
    EXPECT_TRUE(listed) << v.text();
}

TEST(ProbeTarget, ReadsSchemeHostAndPort) {
    struct Case {
        const char* address;
        // Host and port, or nothing for an address that is refused. Without a port the scheme
        // decides: 443 for https, 80 for http or no scheme. A written port must lie in 1 to 65535,
        // so 0 and 65536 are both refused.
        std::optional<std::pair<std::string, int>> expected;
    } cases[] = {
        {"http://example.com/", std::pair<std::string, int>{"example.com", 80}},
        {"https://example.com", std::pair<std::string, int>{"example.com", 443}},
        {"HTTPS://example.com:8443/x?y", std::pair<std::string, int>{"example.com", 8443}},
        {"example.com:25", std::pair<std::string, int>{"example.com", 25}},
        {"example.com", std::pair<std::string, int>{"example.com", 80}},
        {"http://user@host.example:81/", std::pair<std::string, int>{"host.example", 81}},
        {"http://[::1]:8080/", std::pair<std::string, int>{"::1", 8080}},
        {"[::1]", std::pair<std::string, int>{"::1", 80}},
        {"ftp://example.com/", std::nullopt},
        {"http://", std::nullopt},
        {"", std::nullopt},
        {"example.com:0", std::nullopt},
        {"example.com:65536", std::nullopt},
        {"example.com:", std::nullopt},
        {"example.com:8x", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<ProbeTarget> t = probeTarget(c.address);
        // Has to be an ASSERT: once both sides agree on having a value, c.expected may be
        // dereferenced below whenever t is set.
        ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.address;
        if (t) {
            EXPECT_EQ(t->host, c.expected->first) << c.address;
            EXPECT_EQ(t->port, c.expected->second) << c.address;
        }
    }
}

TEST(CheckInternetConnection, TrueAgainstAListenerFalseAgainstAClosedPort) {
    // Stays in scope to the end, so the port is still listening when the gopher address is tried.
    // That false therefore comes from the scheme and not from a missing listener.
    test::ListeningSocket listener;
    const std::string port = std::to_string(listener.port());
    EXPECT_TRUE(checkinternetconnection("127.0.0.1:" + port));
    EXPECT_TRUE(checkinternetconnection("http://127.0.0.1:" + port + "/status"));
    EXPECT_TRUE(checkinternetconnection("http://localhost:" + port + "/"));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(checkinternetconnection("127.0.0.1:" + std::to_string(test::closedPort()), 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "within its time-out";
    EXPECT_FALSE(checkinternetconnection("gopher://127.0.0.1:" + port));
}

// A listener that never accepts, its queue filled: the kernel drops
// further connection requests, so a connect waits unanswered.
TEST(CheckInternetConnection, AnUnansweredConnectGivesUpAtItsTimeOut) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0 from the zeroed structure, which lets the kernel choose a free one at bind.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A backlog of 0 asks for the shortest queue, so a few connections are enough to fill it.
    ASSERT_EQ(::listen(fd, 0), 0);
    // Writes the chosen port back into `a`, which the fillers and the probe below both use.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::vector<int> fillers;
    // Non-blocking sockets, because a filler that finds the queue full would otherwise hang in
    // connect. Their results are not looked at, since the ones beyond the queue are meant to stay
    // pending.
    for (int i = 0; i < 4; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    // Gives the kernel time to settle the fillers' handshakes, so that the queue is full before
    // the probe starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(checkinternetconnection("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 500));
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the probe really waited and was not refused at once. It is 50 ms
    // under the time-out of 500 to leave room for timer rounding.
    EXPECT_GE(took, std::chrono::milliseconds(450));
    EXPECT_LT(took, std::chrono::seconds(3));
    for (int c : fillers) ::close(c);
    ::close(fd);
}

}  // namespace
}  // namespace zor
