// The direct SMS post against a loopback HTTPS server: the body byte for
// byte with its content type, the answers for 2xx, 5xx, a dropped or
// refused connection, the refused addresses, and the wait that keeps the
// user interface turning.
#include "correspondence/sms_post.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/dataset_fixture.h"
#include "support/http_server.h"
#include "support/mail_peers.h"

namespace zor {
namespace {

// Sends a text request to a local HTTPS peer through the gateway address held in the installation
// settings, and compares what the peer received with what the call returned. The peer picks its
// own address, so the setting is filled in after the peer is created and before the post. Two
// kinds of failure are kept apart: an address that cannot be used shows a stop box, while a failed
// exchange returns false without one, leaving the report to the caller.
class SmsPostTest : public test::DataSetTest {
protected:
    // Points certificate checking at the test authority, without which the peer's certificate
    // would not verify, and sets time limits so that a stuck connection ends the test.
    SmsPostOptions options() const {
        SmsPostOptions o;
        o.caFile = test::testCertificates().caFile;
        o.connectTimeoutSeconds = 5;
        o.totalTimeoutSeconds = 10;
        return o;
    }
};

// Mixes CRLF line ends with two- and three-byte UTF-8 characters, so a change of line ends or
// character set on the way would show. The space after \x93 also ends that escape, which would
// otherwise take in any hex digits that followed.
const std::string kRequest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sms><account>riverside</account>\r\n"
    "<message>Bonjour Zoë, RDV 09:30 \xe2\x80\x93 à bientôt</message></sms>\r\n";

TEST_F(SmsPostTest, PostsTheRequestByteForByteAsUtf8Text) {
    test::HttpsPeer peer;
    cx.inst.smsGatewayUrl = peer.url("/cgi-bin/sendsms.pl");
    std::atomic<int> ticks{0};
    // Counts the turns the user interface gets during the wait; a count above zero shows that the
    // post did not block it.
    ui.whileWaiting = [&] { ++ticks; };
    EXPECT_TRUE(senddirectsms(cx, kRequest, options()));
    EXPECT_EQ(peer.requests(), 1);
    EXPECT_EQ(peer.lastBody(), kRequest);
    EXPECT_NE(peer.lastHeaders().find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
    EXPECT_EQ(ui.waits, 1);
    EXPECT_GT(ticks.load(), 0);
    EXPECT_EQ(ui.notices, std::vector<std::string>{"Please Wait... Sending SMS Message"});
    EXPECT_FALSE(ui.noticeShowing);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SmsPostTest, OnlyASuccessfulReplyCountsAsPosted) {
    struct Case {
        const char* name;
        test::HttpsPeerOptions peer;
        bool posted;
    } cases[] = {
        {"200", {.status = 200}, true},
        {"201", {.status = 201}, true},
        {"500", {.status = 500}, false},
        {"dropped", {.drop = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case starts its request count at zero, so the check for 1 below also
        // shows that a 500 or a dropped connection is not tried again.
        test::HttpsPeer peer(c.peer);
        cx.inst.smsGatewayUrl = peer.url("/cgi-bin/sendsms.pl");
        ui.boxes.clear();
        EXPECT_EQ(senddirectsms(cx, kRequest, options()), c.posted);
        EXPECT_EQ(peer.requests(), 1);
        EXPECT_TRUE(ui.boxes.empty());  // the caller reports a failure
    }
    // Nothing listens on this port, so the connection is refused before any request. The address
    // itself is well formed, hence no box.
    cx.inst.smsGatewayUrl = "https://127.0.0.1:" + std::to_string(test::closedPort()) + "/cgi-bin/sendsms.pl";
    EXPECT_FALSE(senddirectsms(cx, kRequest, options()));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SmsPostTest, AddressesThatAreNotHttpsAreRefusedWithTheOpenBox) {
    test::HttpsPeer peer;
    // The list covers an empty address, text without a scheme, https without a host, and two other
    // schemes.
    const char* urls[] = {"", "not a url", "https://", "http://127.0.0.1:1/cgi-bin/sendsms.pl",
                          "ftp://127.0.0.1/cgi-bin/sendsms.pl"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        cx.inst.smsGatewayUrl = url;
        ui.boxes.clear();
        EXPECT_FALSE(senddirectsms(cx, kRequest, options()));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, kSmsCannotOpen);
        EXPECT_EQ(ui.boxes[0].flags & ui::kIconMask, ui::kIconStop);
    }
    EXPECT_EQ(peer.requests(), 0);
}

TEST_F(SmsPostTest, AnUntrustedGatewayIsNotPosted) {
    test::HttpsPeer peer;
    cx.inst.smsGatewayUrl = peer.url("/cgi-bin/sendsms.pl");
    SmsPostOptions o = options();
    // This authority did not issue the peer's certificate, so the TLS handshake fails before any
    // HTTP request is sent and the peer counts none.
    o.caFile = test::testCertificates().otherCaFile;
    EXPECT_FALSE(senddirectsms(cx, kRequest, o));
    EXPECT_EQ(peer.requests(), 0);
}

}  // namespace
}  // namespace zor
