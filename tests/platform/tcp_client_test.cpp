// The one-message TCP client against a real listener on 127.0.0.1.
#include "platform/tcp_client.h"

#include <gtest/gtest.h>

#include <string>

#include "support/tcp_listener.h"

namespace zor {
namespace {

using test::RefusedPort;
using test::TcpListener;

// Sends messages to a listener on the loopback address, one connection each, and checks that the
// bytes arrive unchanged, even when there are none. sendTcpMessage returns the number of bytes
// sent, or a code that tells a refused connection from an address or port it will not use.
TEST(TcpClient, MessagesArriveByteForByteOneConnectionEach) {
    struct Case {
        const char* name;
        std::string message;
    };
    // The explicit length 7 keeps the NUL and the two characters after it; without it the string
    // would end at "b".
    const Case cases[] = {
        {"plain", "call:1,2:Room 1"},
        {"line ends and NUL kept", std::string("a\r\nb\0c\n", 7)},
        {"empty", ""},
        {"large (several sends)", std::string(3 * 1024 * 1024, 'x') + "end"},
    };
    for (const auto& c : cases) {
        TcpListener listener;
        int n = sendTcpMessage("127.0.0.1", listener.port(), c.message);
        EXPECT_EQ(n, static_cast<int>(c.message.size())) << c.name;
        auto got = listener.waitForMessages(1);
        ASSERT_EQ(got.size(), 1u) << c.name;
        // A failure here prints only the size, where EXPECT_EQ would print three megabytes.
        EXPECT_TRUE(got[0] == c.message) << c.name << ": got " << got[0].size() << " bytes";
        EXPECT_EQ(listener.connections(), 1) << c.name;
    }
}

TEST(TcpClient, FailuresAnswerNegativeNumbers) {
    RefusedPort refused;
    struct Case {
        const char* name;
        std::string address;
        int port;
        int expected;
    };
    // The address rows use the refused port on purpose: if "localhost" were looked up and tried,
    // the answer would be kTcpConnectFailed and not kTcpBadAddress.
    const Case cases[] = {
        {"refused", "127.0.0.1", refused.port(), kTcpConnectFailed},
        {"port 0", "127.0.0.1", 0, kTcpBadAddress},
        {"port above 65535", "127.0.0.1", 70000, kTcpBadAddress},
        {"empty address", "", refused.port(), kTcpBadAddress},
        {"host name (no look-up)", "localhost", refused.port(), kTcpBadAddress},
        {"not an address", "not-an-ip", refused.port(), kTcpBadAddress},
    };
    for (const auto& c : cases) EXPECT_EQ(sendTcpMessage(c.address, c.port, "call::x"), c.expected) << c.name;
}

}  // namespace
}  // namespace zor
