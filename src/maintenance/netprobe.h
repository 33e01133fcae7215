// The computer's network address and a connection probe: services for the
// clinic program (nothing in this library calls them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/netinfo.h"
#include "runtime/value.h"

namespace zor {

// `item` a text beginning with "IP" (any case): the IPv4 address of the
// first interface, in the system's order, that is up, is not the loopback
// and has one, as text of at most 15 characters; "" when the list cannot be
// read or has no such interface. Any other item, or one that is not text:
// false. `lister` supplies the list (nullptr: getifaddrs).
runtime::Value GetNicInfo(const runtime::Value& item, const InterfaceLister* lister = nullptr);

// Where a probe connects: host and TCP port.
struct ProbeTarget {
    std::string host;
    int port = 0;
};

// The target of an address: "http://host[:port][/...]" (port 80 by
// default), "https://host[:port][/...]" (443), or "host[:port]" (80);
// an IPv6 host is written in brackets. nullopt for another scheme, an empty
// host or a port outside 1 to 65535.
std::optional<ProbeTarget> probeTarget(std::string_view address);

// True when a TCP connection to the address can be made within `timeoutMs`
// (resolution included; nothing is sent); false for an address that
// probeTarget refuses.
bool checkinternetconnection(std::string_view address, int timeoutMs = 5000);

}  // namespace zor
