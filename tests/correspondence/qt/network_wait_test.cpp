// No network I/O on the UI thread: while an immediate e-mail send and an
// SMS post wait on slow loopback peers, a 20 ms timer of the UI thread
// keeps firing through QtUi's wait, and user input stays blocked.
#include <gtest/gtest.h>

#include <QTimer>
#include <fstream>

#include "correspondence/mail_send.h"
#include "correspondence/sms_post.h"
#include "foundation/qt/qt_ui.h"
#include "../../foundation/qt/qt_app.h"
#include "support/dataset_fixture.h"
#include "support/mail_peers.h"

namespace zor {
namespace {

class NetworkWaitTest : public ::testing::Test {
protected:
    NetworkWaitTest() : clock(test::fixtureStartTime()), ds(clock) {
        test::ensureQtApp();
        ds.cx.ui = &qtui;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }
    runtime::FakeClock clock;
    test::TempDataSet ds;
    qt::QtUi qtui;
    QTimer timer;
    int ticks = 0;
};

TEST_F(NetworkWaitTest, TheTimerFiresDuringAnImmediateSend) {
    test::SmtpPeer peer({.greetingDelaySeconds = 0.6});
    ds.cx.g.ginifile = ds.root + "zor.ini";
    std::ofstream(ds.cx.g.ginifile) << "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=" << peer.port()
                                    << "\r\nFROMNAME=Clinic\r\nFROMEMAIL=clinic@x.example\r\n";
    MailRoutes routes;
    ds.cx.mail = &routes;
    MailHandBack back;
    SmtpOptions o;
    o.handback = &back;
    EXPECT_TRUE(sendsmtpemail(ds.cx, "Mary", "a@x.example", "s", "b", o));
    EXPECT_TRUE(back.xmailsent);
    EXPECT_GE(ticks, 15);  // some 30 intervals pass during the greeting's delay
    ds.cx.mail = nullptr;
}

TEST_F(NetworkWaitTest, TheTimerFiresDuringAnSmsPost) {
    test::HttpsPeer peer({.delaySeconds = 0.6});
    ds.cx.inst.smsGatewayUrl = peer.url("/cgi-bin/sendsms.pl");
    SmsPostOptions o;
    o.caFile = test::testCertificates().caFile;
    EXPECT_TRUE(senddirectsms(ds.cx, "request", o));
    EXPECT_GE(ticks, 15);
}

TEST_F(NetworkWaitTest, AnExceptionOfTheWorkReachesTheCaller) {
    EXPECT_THROW(qtui.waitFor([] { throw std::runtime_error("worker"); }), std::runtime_error);
    bool ran = false;
    qtui.waitFor([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zor
