// The SMS channel through the processing: the request's bytes, the number
// and its international form, the template and the merge, the six
// refusals attended and not, the account's routes against a loopback HTTPS
// server and a loopback SMTP server, and the request file that the mail
// route makes and removes.
#include "correspondence/channel_sms.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "activity_fixture.h"
#include "correspondence/mail_send.h"
#include "platform/mime.h"
#include "schema/clinic.h"
#include "runtime/structure.h"
#include "support/mail_peers.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Date;
using runtime::Value;
using test::Row;
using test::insertRow;

// The day the fixture's clock gives: a sent activity must be completed on this date, and the
// expected notes lines spell the same day as 15/03/2024.
const Date kToday = Date::fromYmd(2024, 3, 15);

using test::encipher;

// The channels of the processing with the SMS channel under test.
class SmsChannels : public ActivityChannels {
public:
    // Passed to smschannel at each call, so the fixture can fill in the CA file, the time limits
    // and the temporary root after this object is built.
    SmsChannelOptions options;
    // The e-mail and letter channels give back a default result. The activities here have type
    // SMS, so a test's outcome comes from the sms override.
    ChannelResult email(Context&, ActivityRun&) override { return {}; }
    ChannelResult sms(Context& cx, ActivityRun& run) override { return smschannel(cx, run, options); }
    ChannelResult letter(Context&, ActivityRun&) override { return {}; }
};

// A mail route that looks at the attached request while it is being sent.
class InspectingSender : public MailSender {
public:
    // The result of the pretended send; true also sets the hand-back's xmailsent when the caller
    // passed one. When raise is set it wins, because look throws before it reaches the answer.
    bool answer = true;
    bool raise = false;
    std::vector<MailAttachment> seen;
    // Copied while the send is running, because the request file is expected to be gone once the
    // processing returns.
    std::string content;
    // Both modes stay 0 when stat fails, so a missing file or folder shows up as a failed
    // comparison with 0600 or 0700.
    mode_t fileMode = 0, folderMode = 0;
    int outlookCalls = 0, smtpCalls = 0;
    std::string to, subject;

    // The Outlook route gets the attachments and the hand-back as arguments of their own, while
    // the SMTP route gets them inside its options. Both end in look, so the checks are the same
    // for either route.
    bool sendoutlookemail(Context&, const std::string& xto, const std::string& xsubject, const std::string&,
                          const std::vector<MailAttachment>& xattachments, const std::string&,
                          MailHandBack* handback) override {
        ++outlookCalls;
        return look(xto, xsubject, xattachments, handback);
    }
    bool sendsmtpemail(Context&, const std::string&, const std::string& xto, const std::string& xsubject,
                       const std::string&, const SmtpOptions& options) override {
        ++smtpCalls;
        return look(xto, xsubject, options.attachments, options.handback);
    }

private:
    // Records what the route was given and reads the attached file from disk, then raises or
    // answers. The recording comes first so that a raising send can still be checked for its file,
    // modes and content.
    bool look(const std::string& xto, const std::string& xsubject, const std::vector<MailAttachment>& list,
              MailHandBack* handback) {
        to = xto;
        subject = xsubject;
        seen = list;
        if (!list.empty()) {
            struct stat st{};
            // The mask removes the file type bits that st_mode also carries and keeps the
            // permission bits with setuid, setgid and sticky. A plain private file therefore
            // compares equal to exactly 0600.
            if (::stat(list[0].path.c_str(), &st) == 0) fileMode = st.st_mode & 07777;
            if (::stat(fs::path(list[0].path).parent_path().c_str(), &st) == 0) folderMode = st.st_mode & 07777;
            // Binary mode keeps the CR LF pairs as they are on disk, since the content is compared
            // byte for byte with the expected request.
            std::ifstream in(list[0].path, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (raise) throw std::runtime_error("mail component failed");
        if (answer && handback) handback->xmailsent = true;
        return answer;
    }
};

class SmsChannelTest : public test::ActivityTest {
protected:
    SmsChannelTest() {
        // A clinic with a gateway account has the table its SMS set-up made.
        runtime::createCatalogTable(cx.db.conn(), "main", *schema::findTable("sms"));
        client(kClient, "Mr John Smith", {"s", "s", "s"},
               {{"firstname", Value("John")}, {"telmobile", Value("07700 900123")}});
        // Loads the client row just made as the current client. A test that changes the client's
        // mobile in the table has to call this again, or the loaded copy keeps the earlier number.
        loadCurrentClient(kClient);
        // The loopback HTTPS server uses a test certificate, so the post must be told which CA
        // file to check it against.
        under.options.post.caFile = test::testCertificates().caFile;
        under.options.post.connectTimeoutSeconds = 5;
        under.options.post.totalTimeoutSeconds = 10;
        // Request files go below this test's own folder, which is what lets nothingLeft treat any
        // remaining entry as a leftover.
        under.options.tempRoot = temp.path().string();
        cx.inst.smsGatewayMailbox = "sms@gateway.example";
    }
    // Tests point cx.mail at senders that live on their own stack. When an ASSERT leaves a test
    // early, its own reset is skipped, so the pointer is cleared here before the base fixture is
    // torn down.
    ~SmsChannelTest() override { cx.mail = nullptr; }

    // Writes the gateway account. In these tests sendvia 1 takes the mail route and 2 the HTTPS
    // post. The password is stored enciphered, yet the request must carry it in clear and escaped,
    // so a correct body also proves the deciphering. Each call adds a row, so looping tests empty
    // the table first.
    void account(int sendvia, const std::string& prefix = "", bool notify = false) {
        insertRow(cx.db, "sms", {{"accountid", Value("riverside")},
                                 {"password", Value(encipher("s3cret&<x>"))},
                                 {"smsid", Value("unused")},
                                 {"sendvia", Value(sendvia)},
                                 {"notify", Value(notify)},
                                 {"smsprefix", Value(prefix)}});
    }
    // The SMS activity "S" of category 2 with its own text unless given.
    void sms(Row extra = {}) {
        // The cases of a loop reuse the key S. The work copy of the previous case is dropped first
        // so that the next run starts from the new row.
        forgetWorkCopy();
        Row row = {{"type", Value("SMS")},          {"category", Value(2)},
                   {"clientno", Value(kClient)},    {"text", Value::memo("Hello <<FIRSTNAME>>")},
                   {"notes", Value::memo("older")}};
        // Fields in extra take the place of the defaults above: an extra text of "" leaves the
        // activity without text of its own, while its type and client stay.
        activityRow("S", merged(row, extra));
    }
    // True means the message was handed over. A refusal or a failed send gives false, and an
    // exception from the mail route passes through to the caller.
    bool process(bool unattended = false) {
        return PROCESSACTIVITY(cx, under, "S", 0, std::nullopt, "", unattended);
    }
    // The request file's folder is gone: nothing is left below the temporary root.
    bool nothingLeft() const { return fs::is_empty(temp.path()); }

    // Builds the exact body expected for the fixture's account. The text goes in as given, so
    // callers pass it already escaped, for example "Dear John &amp; co". The stored password
    // s3cret&<x> appears here as s3cret&amp;&lt;x&gt;.
    static std::string request(const std::string& number, const std::string& text, bool notify = false) {
        return "<messages>\r\n <sms.message>\r\n  <account.id>riverside</account.id>\r\n"
               "  <password>s3cret&amp;&lt;x&gt;</password>\r\n  <mobile.to>" +
               number + "</mobile.to>\r\n  <message>" + text + "</message>\r\n  <notify>" + (notify ? "1" : "0") +
               "</notify>\r\n </sms.message>\r\n</messages>\r\n";
    }

    test::TempFolder temp;
    SmsChannels under;
};

// Compares the whole request byte for byte, so a change to the indentation, the order of the
// elements or the CR LF line ends fails here too.
TEST(BuildSmsXml, NineLinesWithValuesTrimmedEscapedAndCleaned) {
    struct Case {
        const char* name;
        // Some literals are split after a \x escape because the next letter is itself a hex digit:
        // written in one piece, "\x01b" would be read as one escape with the value 0x1b.
        std::string text;
        bool notify;
        // The text expected between the message tags. Trimming takes blanks only and stops at a
        // line end: "  Hi there \r\n " loses its two leading blanks and the last one, but keeps
        // the blank before the CR. Control characters, U+FFFF, the lone byte FF and the encoded
        // surrogate ED A0 80 vanish without a replacement, while the tab stays.
        std::string message;
    } cases[] = {
        {"plain", "Your appointment is at 10:00", false, "Your appointment is at 10:00"},
        {"entities", "Smith & Sons <Ltd>", false, "Smith &amp; Sons &lt;Ltd&gt;"},
        {"line break kept", "Line one\r\nLine two", false, "Line one\r\nLine two"},
        {"blanks trimmed, line ends kept", "  Hi there \r\n ", false, "Hi there \r\n"},
        {"notify", "x", true, "x"},
        {"forbidden characters dropped", std::string("a\x01" "b\x0b" "c\tz\xef\xbf\xbf" "d\xff" "e\xed\xa0\x80" "f"),
         false, "abc\tzdef"},
        {"utf-8 kept", "Zo\xc3\xab \xe2\x80\x93 \xf0\x9f\x98\x80", false, "Zo\xc3\xab \xe2\x80\x93 \xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        std::string want = "<messages>\r\n <sms.message>\r\n  <account.id>acc&amp;1</account.id>\r\n"
                           "  <password>p&lt;w</password>\r\n  <mobile.to>44 7700 900123</mobile.to>\r\n"
                           "  <message>" + c.message + "</message>\r\n  <notify>" + (c.notify ? "1" : "0") +
                           "</notify>\r\n </sms.message>\r\n</messages>\r\n";
        // The account and the number are given with outer blanks that must go, while the blanks
        // inside the number stay. The ampersand and the less-than sign show that these fields are
        // escaped like the message.
        EXPECT_EQ(buildsmsxml(" acc&1 ", "p<w", " 44 7700 900123 ", c.text, c.notify), want) << c.name;
    }
}

TEST_F(SmsChannelTest, PostsToTheSettledNumber) {
    struct Case {
        const char* name;
        // Decides whose number is used. Categories 5 and 6 keep the activity's own telephone even
        // though the client has a mobile. The other categories tried here take the client's mobile
        // and fall back on the stored number when it is empty.
        int category;
        const char* stored;   // the activity's telephone
        const char* mobile;   // the client's telmobile
        // The country prefix replaces a single leading 0 and is followed by a blank: 07700 900123
        // with 44 becomes 44 7700 900123. Numbers that begin with 00 or + already are
        // international and stay as they are, and an empty prefix changes nothing.
        const char* prefix;
        const char* sentTo;   // also stored after the send
    } cases[] = {
        {"client mobile, national with prefix", 2, "", "07700 900123", "44", "44 7700 900123"},
        {"client's new mobile replaces the stored one", 2, "07000 000001", "07700 900123", "", "07700 900123"},
        {"stored number without a client mobile", 1, "07000 000001", "", "", "07000 000001"},
        {"00 unchanged with prefix", 2, "", "0044 7700 900123", "44", "0044 7700 900123"},
        {"plus unchanged with prefix", 2, "", "+44 7700 900123", "44", "+44 7700 900123"},
        {"no prefix unchanged", 7, "", "07700 900123", "", "07700 900123"},
        {"practitioner's notice keeps its number", 6, "07800 111222", "07700 900123", "44", "44 7800 111222"},
        {"referral keeps its number", 5, "07800 111222", "07700 900123", "", "07800 111222"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.conn().exec("DELETE FROM sms");
        cx.db.conn().exec("DELETE FROM activity");
        // The mobile is changed in the table and the client loaded again, so that the row and the
        // loaded copy agree for this case.
        cx.db.conn().exec("UPDATE client SET telmobile = '" + std::string(c.mobile) + "'");
        loadCurrentClient(kClient);
        // Notify is on for the category 7 case alone, so the loop sees both values of the flag in
        // the posted body.
        account(2, c.prefix, c.category == 7);
        sms({{"category", Value(c.category)}, {"telephone", Value(c.stored)}});
        // A new server for each case means that lastBody cannot return a request from the case
        // before. The address is set afterwards because it depends on the running server.
        test::HttpsPeer peer;
        cx.inst.smsGatewayUrl = peer.url("/cgi-bin/sendsms.pl");
        ui.boxes.clear();
        EXPECT_TRUE(process());
        EXPECT_EQ(peer.lastBody(), request(c.sentTo, "Hello John", c.category == 7));
        // The activity keeps the number in the form it was sent to, prefix included, and not as it
        // was typed in the client record.
        EXPECT_EQ(act("S", "telephone").text(), c.sentTo);
        EXPECT_EQ(act("S", "outcome").text(), "Message Sent: 09:30:00");
        EXPECT_EQ(act("S", "completed").date(), kToday);
        EXPECT_EQ(act("S", "compinits").text(), "JD");
        // The merged text replaces the stored one, so the record shows what the client received
        // and no longer holds <<FIRSTNAME>>.
        EXPECT_EQ(act("S", "text").text(), "Hello John");
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(SmsChannelTest, TheTemplateGivesSubjectAndTextWhenTheActivityHasNone) {
    account(2);
    templ("Reminder SMS", {{"ssubject", Value("Your <<FIRSTNAME>> reminder")},
                           {"smstext", Value::memo("Dear <<FIRSTNAME>> & co, see you")}});
    // The empty text makes the processing turn to the template in lettername. The subject "old" is
    // there to be overwritten by the template's subject.
    sms({{"text", Value::memo("")}, {"lettername", Value("Reminder SMS")}, {"subject", Value("old")}});
    test::HttpsPeer peer;
    cx.inst.smsGatewayUrl = peer.url("/sms");
    EXPECT_TRUE(process());
    // Escaping happens on the way into the request, after the merge: the body carries &amp; while
    // the activity's text keeps the plain ampersand.
    EXPECT_EQ(peer.lastBody(), request("07700 900123", "Dear John &amp; co, see you"));
    EXPECT_EQ(act("S", "subject").text(), "Your <<FIRSTNAME>> reminder");  // unmerged
    EXPECT_EQ(act("S", "text").text(), "Dear John & co, see you");
}

// Each refusal is run attended and unattended. Attended, the user sees one box and the notes stay
// as they were; unattended, no box may appear and the reason goes to the notes instead.
TEST_F(SmsChannelTest, RefusalsShowTheirBoxOrWriteTheirNotesLine) {
    const std::string name = "Mr John Smith: ";
    struct Case {
        const char* name;
        // Fields laid over the default activity. A category 6 activity without a telephone is
        // refused although the client has a mobile, because that category does not fall back on
        // the client's number.
        Row activity;
        const char* mobile;
        // The server would accept in all cases but the last, so the earlier refusals must come
        // from the channel's own checks and not from a failed post.
        int peerStatus;  // the gateway's answer
        std::string box, note;
    } cases[] = {
        {"no number", {}, "", 200,
         "There is no mobile telephone number available to send this SMS to. Please open and process this activity "
         "record directly from the client log screen.",
         "Could not send SMS - No Mobile Phone number"},
        {"notice without its own number", {{"category", Value(6)}}, "07700 900123", 200,
         "There is no mobile telephone number available to send this SMS to. Please open and process this activity "
         "record directly from the client log screen.",
         "Could not send SMS - No Mobile Phone number"},
        {"no template", {{"text", Value::memo("")}}, "07700 900123", 200,
         "There is no selected template or text for this SMS Message. Please  open and process this Activity record "
         "directly from the client log.",
         "Could not send SMS - No Selected Template"},
        {"stray marker", {{"text", Value::memo("Price << 5")}}, "07700 900123", 200,
         "There may be unresolved merge fields, or other merge field problems with the body of this SMS Message. "
         "Please use the client log to open and check this Activity record.",
         "Could not send SMS - Unresolved Merge Fields found in message body"},
        {"value not found", {{"text", Value::memo("With {Contact NOT FOUND}")}}, "07700 900123", 200,
         "There may be unresolved merge fields, or other merge field problems with the body of this SMS Message. "
         "Please use the client log to open and check this Activity record.",
         "Could not send SMS - Unresolved Merge Fields found in message body"},
        {"nothing selected", {{"text", Value::memo("{NOTHING SELECTED}")}}, "07700 900123", 200,
         "There may be unresolved merge fields, or other merge field problems with the body of this SMS Message. "
         "Please use the client log to open and check this Activity record.",
         "Could not send SMS - Unresolved Merge Fields found in message body"},
        {"empty template text", {{"text", Value::memo("")}, {"lettername", Value("Blank")}}, "07700 900123", 200,
         "There is no text is the SMS message body. Please use the client log to open and check this Activity record.",
         "Could not send SMS - No text in message body"},
        {"gateway refuses", {}, "07700 900123", 500,
         "There was a problem posting your SMS message to the internet server. Please check your internet "
         "connection and try again.",
         "Could not send SMS - Problem posting to internet server"},
    };
    // The text of this template is blanks only. The activity therefore gets past the check for a
    // template, and is refused later because nothing is left to send.
    templ("Blank", {{"smstext", Value::memo("  ")}, {"ssubject", Value("Kept subject")}});
    for (const auto& c : cases) {
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? " unattended" : " attended"));
            cx.db.conn().exec("DELETE FROM sms");
            cx.db.conn().exec("DELETE FROM activity");
            cx.db.conn().exec("UPDATE client SET telmobile = '" + std::string(c.mobile) + "'");
            loadCurrentClient(kClient);
            account(2);
            sms(c.activity);
            test::HttpsPeer peer({.status = c.peerStatus});
            cx.inst.smsGatewayUrl = peer.url("/sms");
            ui.boxes.clear();
            EXPECT_FALSE(process(unattended));
            // A refused activity gets neither an outcome nor a completion date, so it stays open
            // and can be processed again.
            EXPECT_EQ(act("S", "outcome").text(), "");
            EXPECT_TRUE(act("S", "completed").date().empty());
            if (unattended) {
                EXPECT_TRUE(ui.boxes.empty());
                // The new line goes in front of the existing notes, with a single CR between them.
                EXPECT_EQ(act("S", "notes").text(), "15/03/2024 09:30:00 " + c.note + "\rolder");
            } else {
                ASSERT_EQ(ui.boxes.size(), 1u);
                EXPECT_EQ(ui.boxes[0].text, name + c.box);
                EXPECT_EQ(act("S", "notes").text(), "older");
            }
            if (std::string(c.name) == "empty template text") {
                EXPECT_EQ(act("S", "subject").text(), "Kept subject");  // stays after the refusal
            }
            // The work table must be closed after a refusal too, in both the attended and the
            // unattended run.
            EXPECT_FALSE(cx.db.used("cactivity"));
        }
    }
}

// The lone "<<" gets the message refused, yet the client's mobile has already replaced 07000
// 000001 in the activity. The number is settled and stored before the text is checked, and the
// refusal does not undo it.
TEST_F(SmsChannelTest, ANewNumberStaysStoredAfterARefusal) {
    account(2);
    sms({{"telephone", Value("07000 000001")}, {"text", Value::memo("<<")}});
    EXPECT_FALSE(process(true));
    EXPECT_EQ(act("S", "telephone").text(), "07700 900123");
}

TEST_F(SmsChannelTest, AccountsThatSendNothing) {
    struct Case {
        const char* name;
        bool table;
        // The value 3 only marks the case inside this test: the account row is then written with
        // sendvia 0, which is neither the post nor the mail route.
        int sendvia;  // 0: no row
        bool unattended;
        // Without the table the set-up message appears even in an unattended run. With a table but
        // no usable account the activity is left alone and nothing is shown.
        std::vector<std::string> boxes;
    } cases[] = {
        {"empty account table", true, 0, false, {}},
        {"sendvia neither post nor mail", true, 3, false, {}},
        {"no sms table, attended", false, 2, false, {kSmsNotSetUp}},
        {"no sms table, unattended", false, 2, true, {kSmsNotSetUp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::HttpsPeer peer;
        cx.inst.smsGatewayUrl = peer.url("/sms");
        cx.db.conn().exec("DELETE FROM activity");
        // No later case makes the table again, so the cases without it have to come last. IF
        // EXISTS lets the second of them run after the first has already dropped it.
        if (!c.table) cx.db.conn().exec("DROP TABLE IF EXISTS sms");
        else {
            cx.db.conn().exec("DELETE FROM sms");
            if (c.sendvia != 0) account(c.sendvia == 3 ? 0 : c.sendvia);
        }
        sms();
        ui.boxes.clear();
        EXPECT_FALSE(process(c.unattended));
        std::vector<std::string> shown;
        for (const auto& b : ui.boxes) shown.push_back(b.text);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(act("S", "notes").text(), "older");
        EXPECT_EQ(act("S", "outcome").text(), "");
        // The gateway address is valid and its server is running, so a count of zero shows that
        // the channel stopped before posting.
        EXPECT_EQ(peer.requests(), 0);
    }
}

TEST_F(SmsChannelTest, TheMailRouteSendsTheRequestAsSmsXml) {
    // The mail routes read the SMTP server and the sender from this ini file, which each case
    // writes anew for its own server.
    cx.g.ginifile = ds->root + "zor.ini";
    MailRouteOptions o;
    o.caFile = test::testCertificates().caFile;
    o.connectTimeoutSeconds = 5;
    o.totalTimeoutSeconds = 20;
    MailRoutes routes(o);
    cx.mail = &routes;
    struct Case {
        const char* name;
        test::SmtpPeerOptions peer;
        bool sent;
    } cases[] = {
        {"accepted", {}, true},
        {"refused with 5xx", {.failCode = 554, .failTimes = -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server must be running before the ini file is written, since the file names its
        // port.
        test::SmtpPeer smtp(c.peer);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the processing reads it.
        std::ofstream(cx.g.ginifile, std::ios::binary)
            << "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=" << smtp.port()
            << "\r\nFROMNAME=Riverside Clinic\r\nFROMEMAIL=clinic@riverside.example\r\n";
        cx.db.conn().exec("DELETE FROM sms");
        cx.db.conn().exec("DELETE FROM activity");
        account(1, "44", true);
        sms();
        ui.boxes.clear();
        EXPECT_EQ(process(true), c.sent);
        // The request file holds the account's password in clear, so it must be gone after a
        // refused mail just as after a sent one.
        EXPECT_TRUE(nothingLeft());
        if (c.sent) {
            ASSERT_TRUE(smtp.waitForMessages(1));
            auto got = smtp.messages();
            ASSERT_EQ(got.size(), 1u);
            // The mail goes to the gateway's mailbox. The client's number appears only inside the
            // attached request.
            EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"sms@gateway.example"});
            ParsedMime mime = parseMime(got[0].data);
            ASSERT_TRUE(mime.ok);
            EXPECT_EQ(mime.subject, "SMS Text Message from ZOR");
            bool found = false;
            // The attachment is looked up by its name, so the test does not depend on how many
            // parts the mail has or on their order.
            for (const auto& p : mime.parts)
                if (p.filename == "sms.xml") {
                    found = true;
                    EXPECT_EQ(p.content, request("44 7700 900123", "Hello John", true));
                }
            EXPECT_TRUE(found);
            EXPECT_EQ(act("S", "outcome").text(), "SMS Sent via email: 09:30:00");
            EXPECT_EQ(act("S", "telephone").text(), "44 7700 900123");
        } else {
            EXPECT_EQ(act("S", "notes").text(),
                      "15/03/2024 09:30:00 Could not send SMS - Problem sending via e-mail\rolder");
            EXPECT_EQ(act("S", "outcome").text(), "");
        }
    }
}

TEST_F(SmsChannelTest, TheRequestFileIsPrivateAndRemovedOnEveryExit) {
    struct Case {
        const char* name;
        // 0 selects Outlook and 1 SMTP. With no value set the SMTP route is expected, which the
        // call counts below check.
        std::optional<int> sendmailvia;
        bool answer, raise;
    } cases[] = {
        {"smtp sent", 1, true, false},
        {"smtp not sent", std::nullopt, false, false},
        {"outlook sent", 0, true, false},
        {"outlook raises", 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InspectingSender sender;
        sender.answer = c.answer;
        sender.raise = c.raise;
        cx.mail = &sender;
        cx.g.gsendmailvia = c.sendmailvia;
        cx.db.conn().exec("DELETE FROM sms");
        cx.db.conn().exec("DELETE FROM activity");
        account(1);
        sms();
        ui.boxes.clear();
        bool sent = false;
        bool raised = false;
        // The processing lets the mail route's exception through. It is caught here so that the
        // checks on the file and on the cleaning up still run for that case.
        try {
            sent = process(true);
        } catch (const std::exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raise);
        EXPECT_EQ(sent, c.answer && !c.raise);
        EXPECT_EQ(sender.outlookCalls, c.sendmailvia == 0 ? 1 : 0);
        EXPECT_EQ(sender.smtpCalls, c.sendmailvia == 0 ? 0 : 1);
        EXPECT_EQ(sender.to, "sms@gateway.example");
        EXPECT_EQ(sender.subject, "SMS Text Message from ZOR");
        // Stops the test before seen[0] is read from an empty list.
        ASSERT_EQ(sender.seen.size(), 1u);
        EXPECT_EQ(sender.seen[0].name, "sms.xml");
        // The file is readable and writable by its owner alone, and its folder can be entered by
        // the owner alone. Both are measured during the send, the time when the password lies on
        // disk.
        EXPECT_EQ(sender.fileMode, 0600u);
        EXPECT_EQ(sender.folderMode, 0700u);
        EXPECT_EQ(sender.content, request("07700 900123", "Hello John"));
        EXPECT_TRUE(nothingLeft());
        // The sender ends with this pass of the loop, so the pointer must not outlive it.
        cx.mail = nullptr;
    }
}

TEST_F(SmsChannelTest, AGatewayAddressThatIsNotHttpsSendsNothing) {
    const std::string refused =
        "Mr John Smith: There was a problem posting your SMS message to the internet server. Please check your "
        "internet connection and try again.";
    test::HttpsPeer peer;
    // Same server and port, but with the http scheme. The server is reachable, so it is the scheme
    // that must stop the post.
    cx.inst.smsGatewayUrl = "http://127.0.0.1:" + std::to_string(peer.port()) + "/sms";
    account(2);
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        cx.db.conn().exec("DELETE FROM activity");
        sms();
        ui.boxes.clear();
        EXPECT_FALSE(process(unattended));
        std::vector<std::string> shown;
        for (const auto& b : ui.boxes) shown.push_back(b.text);
        // The post's own box comes in every run; the channel's refusal only attended.
        std::vector<std::string> want = {kSmsCannotOpen};
        // The order matters in the comparison: the post reports first, then the channel adds its
        // refusal with the client's name in front.
        if (!unattended) want.push_back(refused);
        EXPECT_EQ(shown, want);
        EXPECT_EQ(act("S", "notes").text(),
                  unattended ? "15/03/2024 09:30:00 Could not send SMS - Problem posting to internet server\rolder"
                             : "older");
    }
    // Counted after both runs, so neither the attended nor the unattended one reached the server.
    EXPECT_EQ(peer.requests(), 0);
}

}  // namespace
}  // namespace zor
