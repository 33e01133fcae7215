// A small TCP client: connects to an address and port, sends one message
// and closes the connection. It is the network link of the waiting-room
// display that takes its calls over TCP (the clinic program's `winsock`
// form stands on it).
//
// The message goes out byte for byte as given; nothing is added (no line
// end, no length) and no reply is awaited: the display takes the closing of
// the connection as the end of the message. Connecting and sending each
// wait at most `timeoutMs`. SIGPIPE is never raised (a peer that goes away
// is a failed send).
#pragma once

#include <string>
#include <string_view>

namespace zor {

// Answers of sendTcpMessage: the bytes sent (0 or more), or one of these.
enum TcpSendError : int {
    kTcpBadAddress = -1,   // not a numeric address, or a port outside 1 to 65535
    kTcpConnectFailed = -2, // refused, unreachable or reset while connecting
    kTcpTimedOut = -3,     // no connection or no progress in sending within the time allowed
    kTcpSendFailed = -4,   // the connection broke while sending
};

// Connects to `address` (a numeric IPv4 or IPv6 address: no name look-up,
// which could wait beyond the time allowed) at `port`,
// sends `message` whole, shuts the sending side down and closes. Answers
// the bytes sent (the message's length) or a negative TcpSendError.
int sendTcpMessage(const std::string& address, int port, std::string_view message, int timeoutMs = 5000);

}  // namespace zor
