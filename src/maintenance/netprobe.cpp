// GetNicInfo and checkinternetconnection.
#include "maintenance/netprobe.h"

#include "runtime/text.h"

namespace zor {

// Finds the machine's IPv4 address in a list of network interfaces and tests whether a TCP
// connection can be made to an address. checkinternetconnection hands its text to probeTarget,
// which splits it into host and port without touching the network, and only a target that parses
// goes on to tcpConnects. GetNicInfo stands apart from these two: it walks the list of the lister
// it is given, or of a system lister made for the call, and stops at the first interface that
// fits.
runtime::Value GetNicInfo(const runtime::Value& item, const InterfaceLister* lister) {
    if (!item.isText() || !istartsWith(item.text(), "IP")) return runtime::Value(false);
    SystemInterfaceLister system;
    std::optional<std::vector<InterfaceAddress>> list = (lister ? lister : &system)->list();
    if (!list) return runtime::Value("");
    for (const InterfaceAddress& a : *list)
        if (a.up && !a.loopback && a.ipv4 && !a.address.empty()) return runtime::Value(a.address.substr(0, 15));
    return runtime::Value("");
}

std::optional<ProbeTarget> probeTarget(std::string_view address) {
    std::string_view rest = trimView(address);
    int port = 80;
    if (std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        std::string_view name = rest.substr(0, scheme);
        if (iequals(name, "https")) port = 443;
        else if (!iequals(name, "http")) return std::nullopt;
        rest.remove_prefix(scheme + 3);
    }
    // With no path, query or fragment the search gives npos, and substr then keeps the whole text.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Done after the path is cut off, so an @ inside a path is not taken for the end of user info.
    if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);  // user info
    ProbeTarget t;
    std::string_view portText;
    bool hasPort = false;
    if (!rest.empty() && rest.front() == '[') {
        std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        t.host = std::string(rest.substr(1, close - 1));
        std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets, such as "::1", gives
        // an empty host and is refused below.
        std::size_t colon = rest.find(':');
        t.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = rest.substr(colon + 1);
            hasPort = true;
        }
    }
    if (t.host.empty()) return std::nullopt;
    if (hasPort) {
        // Five digits at most keep p at 99999 or less, so the sum below cannot overflow. "host:"
        // with nothing after the colon is refused, not given the default port.
        if (portText.empty() || portText.size() > 5) return std::nullopt;
        int p = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return std::nullopt;
            p = p * 10 + (c - '0');
        }
        port = p;
    }
    if (port < 1 || port > 65535) return std::nullopt;
    t.port = port;
    return t;
}

bool checkinternetconnection(std::string_view address, int timeoutMs) {
    std::optional<ProbeTarget> t = probeTarget(address);
    if (!t) return false;
    return tcpConnects(t->host, t->port, timeoutMs);
}

}  // namespace zor
