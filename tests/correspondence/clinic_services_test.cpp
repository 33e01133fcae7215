// The clinic program's services: attached, the mail routes are the run's
// sender, and the processing's channels send an e-mail activity to a real
// SMTP server on loopback and refuse an SMS without an account table.
#include "correspondence/clinic_services.h"

#include <gtest/gtest.h>

#include <fstream>

#include "activity_fixture.h"
#include "foundation/mail.h"
#include "support/mail_peers.h"

namespace zor {
namespace {

using runtime::Value;
using test::Row;

constexpr const char* kClient = "00001ABC123";

class ClinicServicesTest : public test::ActivityTest {
protected:
    // The options come from a static function because services is built before the constructor's
    // body runs. The ini file is only named here; the test that sends mail writes it.
    ClinicServicesTest() : services(routeOptions()) {
        cx.g.ginifile = ds->root + "zor.ini";
        // 1 selects SMTP, so the mail goes to the loopback server and not to Outlook.
        cx.g.gsendmailvia = 1;
        client(kClient, "Mr John Smith", {"e", "e", "e"}, {{"email", Value("john@example.test")}});
        loadCurrentClient(kClient);
    }
    // The attached sender belongs to services, which is destroyed before the base fixture that
    // holds cx. Clearing the pointer first keeps cx from referring to a destroyed object.
    ~ClinicServicesTest() override { cx.mail = nullptr; }

    static MailRouteOptions routeOptions() {
        MailRouteOptions o;
        o.caFile = test::testCertificates().caFile;
        o.connectTimeoutSeconds = 5;
        o.totalTimeoutSeconds = 20;
        return o;
    }

    ClinicServices services;
};

TEST_F(ClinicServicesTest, AttachedTheRoutesAreTheRunsSender) {
    // Both sides are compared as pointers to MailSender, the type that mailSender returns. The
    // check before attach shows that the change comes from attaching.
    EXPECT_NE(&mailSender(cx), static_cast<MailSender*>(&services.mail()));
    services.attach(cx);
    EXPECT_EQ(&mailSender(cx), static_cast<MailSender*>(&services.mail()));
}

TEST_F(ClinicServicesTest, AnEmailActivityIsSentAndCompleted) {
    services.attach(cx);
    test::SmtpPeer smtp;
    // Written after the server has started, because the port is part of the text. The temporary
    // stream closes the file before the processing reads it.
    std::ofstream(cx.g.ginifile, std::ios::binary)
        << "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=" << smtp.port()
        << "\r\nFROMNAME=Riverside Clinic\r\nFROMEMAIL=clinic@riverside.example\r\n";
    activityRow("M", {{"type", Value("E-MAIL")},
                      {"category", Value(2)},
                      {"clientno", Value(kClient)},
                      {"fullname", Value("Mr John Smith")},
                      {"email", Value("john@example.test")},
                      {"subject", Value("Your visit")},
                      {"text", Value::memo("Dear John")}});
    EXPECT_TRUE(PROCESSACTIVITY(cx, services.channels(), "M", 0, std::nullopt, "", true));
    // Waits until the server has recorded the mail, so reading the first message below is valid.
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_EQ(smtp.messages()[0].rcptTos, std::vector<std::string>{"john@example.test"});
    EXPECT_EQ(act("M", "outcome").text(), "Sent via SMTP");
    EXPECT_FALSE(act("M", "completed").date().empty());
}

// This fixture makes no sms table, so the activity must be refused with the set-up message. It is
// the only box, and it does not carry the client's name in front.
TEST_F(ClinicServicesTest, AnSmsActivityWithoutAnAccountTableIsNotSetUp) {
    services.attach(cx);
    activityRow("S", {{"type", Value("SMS")},
                      {"category", Value(2)},
                      {"clientno", Value(kClient)},
                      {"text", Value::memo("Hello")}});
    EXPECT_FALSE(PROCESSACTIVITY(cx, services.channels(), "S", 0, std::nullopt, "", false));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kSmsNotSetUp);
}

}  // namespace
}  // namespace zor
