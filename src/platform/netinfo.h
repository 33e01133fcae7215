// The computer's network interfaces and a TCP reachability probe, standing
// in for the Windows calls GetAdaptersInfo and InternetCheckConnection.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zor {

// One address of an interface, as getifaddrs lists them (one entry per
// interface and address, in the system's order).
struct InterfaceAddress {
    std::string name;       // "eth0"
    bool up = false;        // IFF_UP
    bool loopback = false;  // IFF_LOOPBACK
    bool ipv4 = false;      // an IPv4 address (else another family or none)
    std::string address;    // dotted IPv4 text when ipv4
};

// Where the interface list comes from; tests inject their own lists.
class InterfaceLister {
public:
    virtual ~InterfaceLister() = default;
    // The list in the system's order; nullopt when it cannot be read.
    virtual std::optional<std::vector<InterfaceAddress>> list() const = 0;
};

// The list of getifaddrs.
class SystemInterfaceLister final : public InterfaceLister {
public:
    std::optional<std::vector<InterfaceAddress>> list() const override;
};

// True when a TCP connection to `host` (a name or a numeric address) at
// `port` can be made within `timeoutMs` (name resolution included); the
// connection is closed at once, nothing is sent.
bool tcpConnects(const std::string& host, int port, int timeoutMs);

}  // namespace zor
