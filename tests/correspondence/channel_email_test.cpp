// The e-mail channel of the activity processing, driven through
// PROCESSACTIVITY: recipients, display names, template content and
// attachments, the refusals attended and unattended, HTML templates with
// their saved copy and a resend of it, escaping, and the mail queue. The
// SMTP route talks to a real loopback aiosmtpd; the Outlook route's mail
// class (the host's) is a recording double.
#include "correspondence/channel_email.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "activity_fixture.h"
#include "correspondence/letter_files.h"
#include "correspondence/mail_send.h"
#include "support/audit_check.h"
#include "support/mail_peers.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Date;
using runtime::Value;
using test::Row;

// The date of the fixture's clock; noteOf() below spells the same moment out as text, so the two
// must change together.
const Date kToday = Date::fromYmd(2024, 3, 15);

// Makes missing folders on the way. Binary mode writes the text byte for byte, which matters
// because files are later compared with exact contents.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The processing's channels with only the e-mail channel present.
class EmailOnly : public ActivityChannels {
public:
    // The real channel under test. The other two report a failure when called, so an e-mail sent
    // down the wrong road cannot pass unnoticed.
    ChannelResult email(Context& cx, ActivityRun& run) override { return emailchannel(cx, run); }
    ChannelResult sms(Context&, ActivityRun&) override {
        ADD_FAILURE() << "an e-mail went to the SMS channel";
        return {};
    }
    ChannelResult letter(Context&, ActivityRun&) override {
        ADD_FAILURE() << "an e-mail went to the letter channel";
        return {};
    }
};

// The clinic program's mail class as a recording double.
struct OutlookCall {
    std::string to, subject, body, cc;
    std::vector<MailAttachment> attachments;
};
class RecordingMailClient : public MailClient {
public:
    // The client is handed over to MailRoutes, so it keeps references to the fixture's list and
    // answer. A test can read the calls and change the answer afterwards without reaching into the
    // routes.
    explicit RecordingMailClient(std::vector<OutlookCall>& calls, bool& answer) : calls_(calls), answer_(answer) {}
    bool sendmail(Context&, const std::string& to, const std::string& subject, const std::string& body,
                  const std::vector<MailAttachment>* attachments, const std::string* cc) override {
        // Null pointers are recorded as an empty copy address and an empty list, so a test cannot
        // tell "not given" from "given but empty".
        calls_.push_back({to, subject, body, cc ? *cc : std::string(),
                          attachments ? *attachments : std::vector<MailAttachment>{}});
        return answer_;
    }

private:
    std::vector<OutlookCall>& calls_;
    bool& answer_;
};

constexpr const char* kName = "Mr John Smith";
// The box texts are compared character by character, so their spacing and punctuation count. Those
// that begin with the name have it from the activity's fullname, which emailActivity() sets to
// kName.
const std::string kNoAddressBox =
    "Mr John Smith: There is no email address available to send this E-Mail to. Please open and process this "
    "activity record directly from the client log screen.";
const std::string kNoTemplateBox =
    "There is no selected template or text for this E-Mail. Please  open and process this Activity record directly "
    "from the client log.";
// The tests add the file at the end: the template's emailhtml name, or the path of the saved copy
// when that is what cannot be found.
const std::string kHtmlMissingBox =
    "This E-Mail cannot be sent because the E-Mail HTML file associated with this template cannot be found in the "
    "Database Standard Letters folder: ";
const std::string kMergeBox =
    "Mr John Smith: There may be unresolved merge fields, or other merge field problems with the body or subject of "
    "this email. Please use the client log to open and check this Activity record.";
// Differs from kOutlookFailedBox by a single space after "Please". An exact comparison therefore
// tells an HTML e-mail refused for Outlook from a plain one whose sending failed.
const std::string kHtmlByOutlookBox =
    "Mr John Smith: The E-Mail was not sent. Please open and process this Activity record directly from the client "
    "log.";
const std::string kOutlookFailedBox =
    "Mr John Smith: The E-Mail was not sent. Please  open and process this Activity record directly from the "
    "client log.";
// Has no colon after the name, unlike the texts above, so it cannot be built from them by a common
// prefix.
const std::string kSmtpFailedBox =
    "Mr John Smith The E-Mail was not sent. Please  open and process this Activity record directly from the client "
    "log.";

class EmailChannelTest : public test::ActivityTest {
protected:
    EmailChannelTest() {
        cx.g.ginifile = ds->root + "zor.ini";
        // 1 chooses the SMTP route and 0 Outlook. Tests of the Outlook route change this value
        // themselves.
        cx.g.gsendmailvia = 1;
        MailRouteOptions o;
        o.caFile = test::testCertificates().caFile;
        o.connectTimeoutSeconds = 5;
        o.totalTimeoutSeconds = 20;
        // A short pause between attempts keeps the test with a refusing server quick.
        o.retryPause = std::chrono::milliseconds(50);
        routes = std::make_unique<MailRoutes>(o, std::make_unique<RecordingMailClient>(outlook, outlookAnswer));
        cx.mail = routes.get();
        // The client wants e-mail in each of the three categories. Title and surname are there for
        // the merge codes in the templates.
        client(kClient, kName, {"e", "e", "e"},
               {{"email", Value("john@example.test")}, {"title", Value("Mr")}, {"surname", Value("Smith")}});
        loadCurrentClient(kClient);
    }
    // The context holds a plain pointer to the routes. It is cleared here because the routes go
    // with this class's members, while the context in the base class lives a little longer.
    ~EmailChannelTest() override { cx.mail = nullptr; }

    // Each test starts its own mail server and learns the port from it, so the ini file can be
    // written only once that server exists, and before the first e-mail is processed.
    void settings(int port) {
        writeFile(cx.g.ginifile, "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=" + std::to_string(port) +
                                     "\r\nFROMNAME=Riverside Clinic\r\nFROMEMAIL=clinic@riverside.example\r\n");
    }
    std::string dataset() const { return ds->paths.root + ds->paths.set; }
    std::string standard() const { return dataset() + "standardletters/"; }

    // The client's addresses and surname changed, and `cclient` refreshed as
    // the clinic program's client form would.
    void clientDetails(const std::string& email, const std::string& emailcc = "", const std::string& surname = "Smith") {
        cx.db.execute("UPDATE client SET email = :e, emailcc = :c, surname = :s WHERE clientno = :k",
                      {{"e", Value(email)}, {"c", Value(emailcc)}, {"s", Value(surname)}, {"k", Value(kClient)}});
        loadCurrentClient(kClient);
    }

    // An e-mail activity of the client, category 2 unless given.
    void emailActivity(const std::string& key, Row extra) {
        Row row = {{"type", Value("E-MAIL")},
                   {"category", Value(2)},
                   {"clientno", Value(kClient)},
                   {"fullname", Value(kName)},
                   {"email", Value("john@example.test")}};
        activityRow(key, merged(row, extra));
    }

    bool process(const std::string& key, bool unattended = false, bool fast = false) {
        return PROCESSACTIVITY(cx, channels, key, 0, std::nullopt, "", unattended, fast);
    }

    // A notes line is the fixed date and time, the text and a single carriage return. New lines go
    // in front of older notes, so a test expects noteOf(...) followed by what was there before.
    std::string noteOf(const std::string& note) { return "15/03/2024 09:30:00 " + note + "\r"; }

    // The files directly in a folder, by name.
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> out;
        // A folder that doesn't exist counts as empty instead of throwing.
        if (!fs::is_directory(folder)) return out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) out.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to make
        // comparisons steady.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Hides the recorder of the same name in the base fixture, so process() runs the real e-mail
    // channel.
    EmailOnly channels;
    // The list and the answer are declared before the routes, whose mail client refers to both.
    // Members are destroyed in reverse order, so the client goes first.
    std::vector<OutlookCall> outlook;
    bool outlookAnswer = true;
    std::unique_ptr<MailRoutes> routes;
};

// For categories 1 to 3 the client's present addresses replace the activity's, and the activity's
// own serve when the client has none. Categories 5 and 6 keep to the activity's address, even if
// that leaves them without one.
TEST_F(EmailChannelTest, TheRecipientIsSettledByCategory) {
    test::SmtpPeer peer;
    settings(peer.port());
    struct Case {
        const char* name;
        int category;
        const char* activityEmail;
        const char* activityCc;
        const char* clientEmail;
        const char* clientCc;
        bool sent;
        std::vector<std::string> rcpts;  // sent: the envelope's recipients
        const char* storedEmail;         // after the run
        const char* storedCc;
    };
    // In the copy address row the client's newcc replaces oldcc both in the stored activity and
    // among the envelope's recipients. The rows with " ; " and ";" show that separators and blanks
    // alone don't count as an address.
    const Case cases[] = {
        {"the client's new address wins and is stored", 2, "old@example.test", "", "new@example.test", "", true,
         {"new@example.test"}, "new@example.test", ""},
        {"a client without an address: the activity's", 2, "act@example.test", "", "", "", true,
         {"act@example.test"}, "act@example.test", ""},
        {"the copy address is replaced too", 1, "john@example.test", "oldcc@example.test", "john@example.test",
         "newcc@example.test", true, {"john@example.test", "newcc@example.test"}, "john@example.test",
         "newcc@example.test"},
        {"a notice keeps its own addresses", 5, "referrer@acme.test", "", "john@example.test", "cc@example.test",
         true, {"referrer@acme.test"}, "referrer@acme.test", ""},
        {"neither has an address", 2, "", "", "", "", false, {}, "", ""},
        {"a list of blanks is no address", 3, " ; ", "", "", "", false, {}, " ;", ""},
        // A notice is never sent to the client: without its own address it is refused.
        {"category 5 without an address", 5, "", "", "john@example.test", "", false, {}, "", ""},
        {"category 6 without an address", 6, ";", "", "john@example.test", "", false, {}, ";", ""},
    };
    int key = 0;
    // The server keeps all messages of the test, so this is a running total and not a count for
    // one case.
    std::size_t messages = 0;
    for (const Case& c : cases) {
        // The settled addresses must be the same in both modes; what differs is where a refusal is
        // told.
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? ", unattended" : ""));
            ui.boxes.clear();
            clientDetails(c.clientEmail, c.clientCc);
            const std::string k = "R" + std::to_string(++key);
            emailActivity(k, {{"category", Value(c.category)},
                              {"email", Value(c.activityEmail)},
                              {"emailcc", Value(c.activityCc)},
                              {"text", Value::memo("Hello")}});
            EXPECT_EQ(process(k, unattended), c.sent);
            // Trailing blanks are cut before comparing, which is why " ; " is expected back as "
            // ;".
            EXPECT_EQ(rtrim(act(k, "email").text()), c.storedEmail);
            EXPECT_EQ(rtrim(act(k, "emailcc").text()), c.storedCc);
            if (c.sent) {
                // The total is raised inside the check, so exactly one new message must have
                // arrived for this run.
                ASSERT_EQ(peer.messages().size(), ++messages);
                EXPECT_EQ(peer.messages().back().rcptTos, c.rcpts);
                EXPECT_EQ(act(k, "outcome").text(), "Sent via SMTP");
                EXPECT_EQ(act(k, "completed").date(), kToday);
                EXPECT_TRUE(ui.boxes.empty());
            } else {
                EXPECT_EQ(peer.messages().size(), messages);
                EXPECT_TRUE(act(k, "completed").date().empty());
                if (unattended) {
                    EXPECT_TRUE(ui.boxes.empty());
                    // With nobody there to read a box, the refusal is written into the activity's
                    // notes; attended, it is the other way round.
                    EXPECT_EQ(act(k, "notes").text(), noteOf("Could not send E-Mail - No E-Mail address available"));
                } else {
                    ASSERT_EQ(ui.boxes.size(), 1u);
                    EXPECT_EQ(ui.boxes[0].text, kNoAddressBox);
                    EXPECT_EQ(act(k, "notes").text(), "");
                }
            }
        }
    }
}

TEST_F(EmailChannelTest, TheDisplayNameOfNotices) {
    test::SmtpPeer peer;
    settings(peer.port());
    struct Case {
        const char* name;
        int category;
        const char* telephone;
        const char* practitner;
        const char* to;
    };
    // The first row fills in both the company and the practitioner to show that category 2 ignores
    // them. Category 5 takes its name from the telephone field with the blanks trimmed, and
    // category 6 from practitner, unless that names all practitioners.
    const Case cases[] = {
        {"a client's e-mail: the activity's name", 2, "Acme Ltd", "DR BROWN", "Mr John Smith <to@example.test>"},
        {"category 5: the third party's company", 5, " Acme Ltd ", "", "Acme Ltd <to@example.test>"},
        {"category 5 without a company", 5, "", "", "Mr John Smith <to@example.test>"},
        {"category 6: the practitioner", 6, "", "DR BROWN", "DR BROWN <to@example.test>"},
        {"category 6 to all practitioners", 6, "", "{All Practitioners}", "Mr John Smith <to@example.test>"},
    };
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string k = "D" + std::to_string(++key);
        emailActivity(k, {{"category", Value(c.category)},
                          {"email", Value("to@example.test")},
                          {"telephone", Value(c.telephone)},
                          {"practitner", Value(c.practitner)},
                          {"text", Value::memo("Notice")}});
        clientDetails("");
        ASSERT_TRUE(process(k, true));
        ParsedMime m = parseMime(peer.messages().back().data);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.to, c.to);
    }
}

TEST_F(EmailChannelTest, TheTemplateGivesSubjectTextAndAttachment) {
    test::SmtpPeer peer;
    settings(peer.port());
    writeFile(dataset() + "documents/Leaflet.pdf", "%PDF leaflet");
    writeFile(dataset() + "documents/notes.txt", "notes");
    // The full path, as a template may hold it. The activity stores it without the data set's
    // folder, so the two spellings have to be recognised as the same file.
    const std::string leaflet = dataset() + "documents/Leaflet.pdf";
    templ("Reminder", {{"esubject", Value("Your visit, <<SURNAME>>")},
                       {"emailtext", Value::memo("Dear <<TITLE>> <<SURNAME>>,\r\nSee you soon.")},
                       {"attachment", Value::memo(leaflet)}});
    struct Case {
        const char* name;
        std::string attachment;  // the activity's lines before
        std::string stored;      // and after
        std::vector<std::string> files;  // attached, by name
    };
    // The first three rows must end with one attachment, however its path was written. In the last
    // the template's file is added on a line of its own below the activity's, and the order of the
    // lines is the order in the message.
    const Case cases[] = {
        {"no attachment yet: the template's, its data set folder taken out", "", "documents/Leaflet.pdf",
         {"Leaflet.pdf"}},
        {"the template's path as written: no second row", leaflet, leaflet, {"Leaflet.pdf"}},
        {"the stored form already there: no second row", "documents/Leaflet.pdf", "documents/Leaflet.pdf",
         {"Leaflet.pdf"}},
        {"another file: the template's follows", "documents/notes.txt",
         "documents/notes.txt\r\ndocuments/Leaflet.pdf", {"notes.txt", "Leaflet.pdf"}},
    };
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string k = "T" + std::to_string(++key);
        emailActivity(k, {{"lettername", Value("Reminder")}, {"attachment", Value::memo(c.attachment)}});
        // Attended, and still no box may appear: the check after the loop covers all the cases.
        ASSERT_TRUE(process(k));
        EXPECT_EQ(act(k, "attachment").text(), c.stored);
        EXPECT_EQ(act(k, "subject").text(), "Your visit, Smith");
        EXPECT_EQ(act(k, "text").text(), "Dear Mr Smith,\r\nSee you soon.");
        EXPECT_EQ(act(k, "document").text(), "");
        EXPECT_EQ(act(k, "outcome").text(), "Sent via SMTP");
        EXPECT_EQ(act(k, "compinits").text(), "JD");
        ParsedMime m = parseMime(peer.messages().back().data);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.subject, "Your visit, Smith");
        // One part more than there are files, because the message text is the first part.
        ASSERT_EQ(m.parts.size(), c.files.size() + 1);
        EXPECT_EQ(m.parts[0].contentType, "text/plain");
        EXPECT_EQ(m.parts[0].content, "Dear Mr Smith,\r\nSee you soon.");
        for (std::size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(m.parts[i + 1].filename, c.files[i]);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// Each reason for a refusal is run twice: attended it shows a box and leaves the notes alone,
// unattended it adds a notes line and shows no box of the channel's own. Either way the activity
// stays open, so it can be processed again.
TEST_F(EmailChannelTest, RefusalsAttendedAndUnattended) {
    writeFile(standard() + "welcome.htm", "<html><body>Hi</body></html>");
    templ("Html", {{"emailhtml", Value("welcome.htm")}});
    templ("Lost", {{"emailhtml", Value("lost.htm")}});
    // This server answers with 554 at every attempt, so trying again cannot turn the SMTP case
    // into a success.
    test::SmtpPeer refusing({.failCode = 554, .failTimes = -1});
    struct Case {
        const char* name;
        int via;              // gsendmailvia
        bool outlookAnswer;
        Row activity;
        std::string box;
        const char* note;     // unattended notes line, nullptr: none
        int senderBoxes;      // the sender's own boxes, shown in every run
    };
    // The merge markers are found in any mix of capitals and in the subject as well as the text,
    // and an opening << that was not merged is enough. In the HTML by Outlook row the double would
    // answer true, so the refusal must come from the channel itself.
    const Case cases[] = {
        {"no template", 1, true, {}, kNoTemplateBox, "Could not send E-Mail - No Selected Template", 0},
        {"a template that is not there", 1, true, {{"lettername", Value("Gone")}}, kNoTemplateBox,
         "Could not send E-Mail - No Selected Template", 0},
        {"the HTML file missing", 1, true, {{"lettername", Value("Lost")}}, kHtmlMissingBox + "lost.htm",
         "Could not send E-Mail - HTML File not found", 0},
        {"merge problems in the text, in any case", 1, true,
         {{"text", Value::memo("See {Appointment Details NOT FOUND}")}}, kMergeBox,
         "Could not send E-Mail - Unresolved Merge Fields found in message body or subject", 0},
        {"merge problems in the subject", 1, true,
         {{"text", Value::memo("Hello")}, {"subject", Value("Re {nothing Selected}")}}, kMergeBox,
         "Could not send E-Mail - Unresolved Merge Fields found in message body or subject", 0},
        {"an unmerged code", 1, true, {{"text", Value::memo("Hello <<NOSUCH")}}, kMergeBox,
         "Could not send E-Mail - Unresolved Merge Fields found in message body or subject", 0},
        {"HTML by Outlook", 0, true, {{"lettername", Value("Html")}}, kHtmlByOutlookBox,
         "Could not send E-Mail - HTML Emails cannot be sent via Outlook", 0},
        {"Outlook failed", 0, false, {{"text", Value::memo("Hello")}}, kOutlookFailedBox,
         "Could not send E-Mail - Error Sending via Outlook", 0},
        {"SMTP failed", 1, true, {{"text", Value::memo("Hello")}}, kSmtpFailedBox,
         "Could not send E-Mail - Error sending via SMTP", 1},
    };
    settings(refusing.port());
    int key = 0;
    for (const Case& c : cases) {
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? ", unattended" : ""));
            ui.boxes.clear();
            cx.g.gsendmailvia = c.via;
            outlookAnswer = c.outlookAnswer;
            const std::string k = "F" + std::to_string(++key);
            // The earlier note shows whether a line was put in front of it or the notes were left
            // untouched.
            emailActivity(k, merged(c.activity, {{"notes", Value::memo("old")}}));
            EXPECT_FALSE(process(k, unattended));
            EXPECT_TRUE(act(k, "completed").date().empty());
            EXPECT_EQ(act(k, "outcome").text(), "");
            // One box of the channel's when attended, plus the sender's: the SMTP failure gives 1
            // + 1 = 2 attended and 0 + 1 = 1 unattended.
            const std::size_t ours = unattended ? 0u : 1u;
            ASSERT_EQ(ui.boxes.size(), ours + c.senderBoxes);
            if (!unattended) {
                // The channel's box is the last one, since the sender has already shown its own by
                // the time the channel learns of the failure.
                EXPECT_EQ(ui.boxes.back().text, c.box);
            }
            EXPECT_EQ(act(k, "notes").text(), unattended ? noteOf(c.note) + "old" : std::string("old"));
            // The activity's work area must be closed after a refusal too, not just after a
            // sending.
            EXPECT_FALSE(cx.db.used("cactivity"));
        }
    }
    // The refused HTML e-mail left no temporary file behind.
    EXPECT_EQ(filesIn(standard()), std::vector<std::string>{"welcome.htm"});
    EXPECT_TRUE(refusing.messages().empty());
}

// The merge problem sits in the template's text. By the time it stops the run, the new address,
// the merged subject and the attachment have been written to the activity, and they are not rolled
// back.
TEST_F(EmailChannelTest, ValuesSettledBeforeARefusalStayStored) {
    writeFile(dataset() + "documents/leaflet.pdf", "leaflet");
    templ("Broken", {{"esubject", Value("Hello <<SURNAME>>")},
                     {"emailtext", Value::memo("Your {Appointment Details not found}")},
                     {"attachment", Value::memo(dataset() + "documents/leaflet.pdf")}});
    clientDetails("new@example.test");
    emailActivity("B", {{"email", Value("old@example.test")}, {"lettername", Value("Broken")}});
    EXPECT_FALSE(process("B", true));
    EXPECT_EQ(act("B", "email").text(), "new@example.test");
    EXPECT_EQ(act("B", "subject").text(), "Hello Smith");
    EXPECT_EQ(act("B", "attachment").text(), "documents/leaflet.pdf");
    EXPECT_EQ(act("B", "text").text(), "");  // the template's text is not stored
}

TEST_F(EmailChannelTest, AnHtmlTemplateIsSentEscapedSavedAndResentAsSaved) {
    test::SmtpPeer peer;
    settings(peer.port());
    // The merge code is written with entities, as HTML needs it, and must be recognised in that
    // form. The picture's path is relative to the template's own folder, not to the standard
    // letters folder.
    writeFile(standard() + "sub/Welcome.htm",
              "<html><body><p>Dear &lt;&lt;SURNAME&gt;&gt;</p><img src=\"img/logo.png\"></body></html>");
    writeFile(standard() + "sub/img/logo.png", "PNGDATA");
    // The blank at the end of the file name must be trimmed: the file would not be found with it,
    // and the activity's document is expected without it.
    templ("Welcome", {{"esubject", Value("Welcome")}, {"emailhtml", Value("sub/Welcome.htm ")}});
    // A surname that looks like markup shows whether merged values are escaped: it has to arrive
    // as text and not turn the name bold.
    clientDetails("john@example.test", "", "<b>Smith</b>");
    emailActivity("H", {{"lettername", Value("Welcome")}, {"category", Value(0)}});
    // Kept to check that the process's current folder is the same after the sending as before it.
    const fs::path cwd = fs::current_path();

    const std::string mergedHtml = "<html><body><p>Dear &lt;b&gt;Smith&lt;/b&gt;</p><img src=\"img/logo.png\"></body></html>";
    // Takes the total number of messages so far, so it also catches one sent twice or not at all.
    // A failed ASSERT in here leaves only the lambda, and the test goes on.
    auto expectSent = [&](std::size_t count) {
        ASSERT_EQ(peer.messages().size(), count);
        ParsedMime m = parseMime(peer.messages().back().data);
        ASSERT_TRUE(m.ok);
        ASSERT_EQ(m.parts.size(), 2u);
        EXPECT_EQ(m.parts[0].contentType, "text/html");
        EXPECT_NE(m.parts[0].content.find("Dear &lt;b&gt;Smith&lt;/b&gt;"), std::string::npos) << m.parts[0].content;
        EXPECT_EQ(m.parts[0].content.find("SURNAME"), std::string::npos);
        EXPECT_EQ(m.parts[1].content, "PNGDATA");  // the image resolved in the template's folder
    };

    ASSERT_TRUE(process("H"));
    expectSent(1);
    const std::string saved = act("H", "text").text();
    // Calling rfind with position 0 tests the start of the text. The folder carries the processing
    // month, 2024-03, and the end of the name is left open because it varies.
    EXPECT_EQ(saved.rfind("letters\\2024-03\\00001ABC123-Welcome (", 0), 0u) << saved;
    EXPECT_TRUE(endsWith(saved, ").htm")) << saved;
    // The copy on disk is the merged HTML with the picture's path as the template had it, so it
    // can serve as the source of a resend.
    EXPECT_EQ(test::readFileBytes(datasetfile(cx, saved)), mergedHtml);
    EXPECT_EQ(act("H", "document").text(), "sub/Welcome.htm");
    EXPECT_EQ(act("H", "outcome").text(), "Sent via SMTP");
    EXPECT_EQ(test::auditRowsFor(cx.db, "activity", "LETTER", "H"), 1);
    EXPECT_EQ(filesIn(standard() + "sub"), std::vector<std::string>{"Welcome.htm"});  // no temporary file left
    EXPECT_EQ(fs::current_path(), cwd);

    // Processed again, with the work copy still holding it and after it was
    // read afresh: the saved copy goes, not the unmerged template.
    ASSERT_TRUE(process("H"));
    expectSent(2);
    // Processing another activity takes H out of the work copy, so the third run has to read it
    // from the table again.
    activityRow("A", {{"type", Value("ACTION")}});
    ASSERT_TRUE(process("A"));
    ASSERT_TRUE(process("H"));
    expectSent(3);
    EXPECT_EQ(act("H", "text").text(), saved);
    EXPECT_EQ(act("H", "document").text(), "sub/Welcome.htm");
    EXPECT_EQ(filesIn(dataset() + "letters/2024-03").size(), 1u);  // no second saved copy
    EXPECT_EQ(filesIn(standard() + "sub"), std::vector<std::string>{"Welcome.htm"});

    // A saved copy that is gone is refused, the template not sent in its place.
    fs::remove(datasetfile(cx, saved));
    ui.boxes.clear();
    EXPECT_FALSE(process("H"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The box names the saved copy and not the template's file, although that file is still there.
    EXPECT_EQ(ui.boxes[0].text, kHtmlMissingBox + saved);
    EXPECT_EQ(peer.messages().size(), 3u);
}

TEST_F(EmailChannelTest, ValuesAreEscapedWheneverTheTextGoesAsHtml) {
    test::SmtpPeer peer;
    settings(peer.port());
    clientDetails("john@example.test", "", "<b>Smith</b>");
    struct Case {
        const char* name;
        const char* text;
        const char* contentType;
        const char* body;
    };
    // The contents decide, not a flag: HTML is recognised even when a DOCTYPE line comes before
    // it. Plain text must not be escaped, or the reader would see the entities.
    const Case cases[] = {
        {"an HTML text of the activity", "<html><body><<SURNAME>></body></html>", "text/html",
         "<html><body>&lt;b&gt;Smith&lt;/b&gt;</body></html>"},
        {"HTML on the second line", "<!DOCTYPE html>\r\n<html><body><<SURNAME>></body></html>", "text/html",
         "<!DOCTYPE html>\r\n<html><body>&lt;b&gt;Smith&lt;/b&gt;</body></html>"},
        {"plain text keeps the value as it is", "Dear <<SURNAME>>", "text/plain", "Dear <b>Smith</b>"},
    };
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string k = "E" + std::to_string(++key);
        emailActivity(k, {{"text", Value::memo(c.text)}});
        ASSERT_TRUE(process(k));
        ParsedMime m = parseMime(peer.messages().back().data);
        ASSERT_TRUE(m.ok);
        ASSERT_EQ(m.parts.size(), 1u);
        EXPECT_EQ(m.parts[0].contentType, c.contentType);
        EXPECT_EQ(m.parts[0].content, std::string(c.body) + "\r\n");  // the composer ends the body's last line
        // The merged text is stored as it was sent, but without the line end that the composer
        // adds.
        EXPECT_EQ(act(k, "text").text(), c.body);
    }
}

TEST_F(EmailChannelTest, TheQueueLeavesTheActivityOpenUntilItsSentEvent) {
    test::SmtpPeer peer;
    settings(peer.port());
    // The template asks for a follow-up, so the test can show when one is made and when not.
    templ("Recall", {{"emailtext", Value::memo("Time for a check-up, <<SURNAME>>.")},
                     {"dofollow", Value(true)},
                     {"followtype", Value(3)},
                     {"weeks", Value(2)},
                     {"interval", Value("Weeks")}});
    emailActivity("Q", {{"lettername", Value("Recall")}, {"category", Value(3)}});
    cx.g.gcontact3pe = 1;
    // The last argument asks for the queue. True here means that the e-mail was accepted, not that
    // it has gone, so the activity is marked Fastsent and has no completion date yet.
    ASSERT_TRUE(process("Q", true, true));
    EXPECT_EQ(act("Q", "outcome").text(), "Fastsent");
    EXPECT_TRUE(act("Q", "completed").date().empty());
    EXPECT_EQ(act("Q", "text").text(), "");
    EXPECT_EQ(activityCount(), 1);  // no follow-up here
    // The queue sends in the background, so the message has to be waited for before it is read.
    ASSERT_TRUE(peer.waitForMessages(1));
    EXPECT_EQ(parseMime(peer.messages()[0].data).parts.at(0).content, "Time for a check-up, Smith.\r\n");

    // The queue's sent event finds the activity by its tag and completes it.
    ASSERT_NE(routes->ofastsender(), nullptr);
    // The server can have the message a moment before the sender has noted its sent event, so this
    // waits for the event itself: up to 1000 times 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && routes->ofastsender()->pendingEvents() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Events are not acted on until deliver() is called with a context. It returns how many it
    // handled, here the one for Q.
    EXPECT_EQ(routes->deliver(cx), 1);
    EXPECT_EQ(act("Q", "outcome").text(), "Sent via fs SMTP");
    EXPECT_EQ(act("Q", "completed").date(), kToday);

    // Sent at once, the same e-mail is completed here and followed up.
    emailActivity("Q2", {{"lettername", Value("Recall")}, {"category", Value(3)}});
    ASSERT_TRUE(process("Q2", true));
    EXPECT_EQ(act("Q2", "outcome").text(), "Sent via SMTP");
    // Q, Q2 and the follow-up of Q2 make three, so the sent event of Q completed it without adding
    // a follow-up.
    EXPECT_EQ(activityCount(), 3);

    // A queued HTML e-mail is composed before the temporary file goes.
    writeFile(standard() + "news/letter.htm", "<html><body>Hi &lt;&lt;SURNAME&gt;&gt;<img src=\"a.png\"></body></html>");
    writeFile(standard() + "news/a.png", "PNG");
    templ("News", {{"emailhtml", Value("news/letter.htm")}});
    emailActivity("QH", {{"lettername", Value("News")}});
    ASSERT_TRUE(process("QH", true, true));
    EXPECT_EQ(act("QH", "outcome").text(), "Fastsent");
    EXPECT_EQ(act("QH", "text").text(), "");  // no saved copy for a queued e-mail
    // The temporary file is gone as soon as processing returns, perhaps before the e-mail has
    // left. Text and picture must therefore have been read by then, and the message below shows
    // that they were.
    EXPECT_EQ(filesIn(standard() + "news"), (std::vector<std::string>{"a.png", "letter.htm"}));
    ASSERT_TRUE(peer.waitForMessages(3));
    // The third message of this server, after those of Q and Q2.
    ParsedMime m = parseMime(peer.messages()[2].data);
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_NE(m.parts[0].content.find("Hi Smith"), std::string::npos) << m.parts[0].content;
    EXPECT_EQ(m.parts[1].content, "PNG");
}

// Without a template the activity's own document is sent as the HTML body in place of its text.
// The text stays in the activity unchanged and no saved copy takes its place.
TEST_F(EmailChannelTest, TheActivitysDocumentIsTheHtmlOfAnEmailWithoutTemplate) {
    test::SmtpPeer peer;
    settings(peer.port());
    writeFile(standard() + "info.htm", "<html><body>Opening hours</body></html>");
    struct Case {
        const char* name;
        const char* document;
        bool sent;
    };
    // The document is found by its name in the standard letters folder or by its path within the
    // data set. The last row matches neither.
    const Case cases[] = {
        {"a name in the standard letters folder", "info.htm", true},
        {"a path of the data set", "standardletters/info.htm", true},
        {"a name that is no file: the sender refuses it", "gone.htm", false},
    };
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        const std::string k = "P" + std::to_string(++key);
        emailActivity(k, {{"text", Value::memo("See below")}, {"document", Value(c.document)}});
        EXPECT_EQ(process(k), c.sent);
        if (c.sent) {
            ParsedMime m = parseMime(peer.messages().back().data);
            ASSERT_EQ(m.parts.size(), 1u);
            EXPECT_EQ(m.parts[0].contentType, "text/html");
            EXPECT_NE(m.parts[0].content.find("Opening hours"), std::string::npos);
            EXPECT_EQ(act(k, "text").text(), "See below");
            EXPECT_EQ(act(k, "document").text(), "");  // not taken from a template in this run
        } else {
            // Two boxes, the sender's and then the channel's. A missing HTML file of a template is
            // refused earlier, by the channel alone, and gives just one.
            ASSERT_EQ(ui.boxes.size(), 2u);
            // Only the beginning is compared, so whatever the sender adds after the colon is left
            // out of the check.
            EXPECT_EQ(ui.boxes[0].text.rfind("The HTML Document associated with this E-Mail cannot be found:", 0), 0u);
            EXPECT_EQ(ui.boxes[1].text, kSmtpFailedBox);
        }
    }
}

TEST_F(EmailChannelTest, TheOutlookRouteSendsAndCompletesAtOnce) {
    cx.g.gsendmailvia = 0;
    writeFile(dataset() + "documents/leaflet.pdf", "leaflet");
    templ("Plain", {{"esubject", Value("Hello <<SURNAME>>")},
                    {"emailtext", Value::memo("Dear <<TITLE>> <<SURNAME>>")},
                    {"attachment", Value::memo("documents/leaflet.pdf")}});
    clientDetails("john@example.test", "copy@example.test");
    // The queue belongs to the SMTP route. With Outlook the flag changes nothing: both runs send
    // at once, complete the activity and store its text.
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "with the queue flag" : "without it");
        outlook.clear();
        const std::string k = fast ? "O2" : "O1";
        emailActivity(k, {{"lettername", Value("Plain")}});
        ASSERT_TRUE(process(k, false, fast));
        ASSERT_EQ(outlook.size(), 1u);
        EXPECT_EQ(outlook[0].to, "john@example.test");
        EXPECT_EQ(outlook[0].cc, "copy@example.test");
        EXPECT_EQ(outlook[0].subject, "Hello Smith");
        EXPECT_EQ(outlook[0].body, "Dear Mr Smith");
        ASSERT_EQ(outlook[0].attachments.size(), 1u);
        EXPECT_EQ(outlook[0].attachments[0].name, "leaflet.pdf");
        // The template holds a path relative to the data set, but the mail class is given the full
        // one, which it can open without knowing the data set.
        EXPECT_EQ(outlook[0].attachments[0].path, dataset() + "documents/leaflet.pdf");
        EXPECT_EQ(act(k, "outcome").text(), "Sent via Outlook");
        EXPECT_EQ(act(k, "completed").date(), kToday);
        EXPECT_EQ(act(k, "text").text(), "Dear Mr Smith");
    }
    // The queue's sender is still missing after both runs, so the flag alone doesn't create one on
    // this route.
    EXPECT_EQ(routes->ofastsender(), nullptr);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(EmailChannelTest, AFolderThatCannotBeWrittenRefusesTheHtmlEmail) {
    // A template folder where no file can be made, whoever runs the test:
    // a link to the process's own /proc folder, whose `status` reads as the
    // template's HTML.
    if (!fs::is_regular_file("/proc/self/status")) GTEST_SKIP() << "no /proc";
    test::SmtpPeer peer;
    settings(peer.port());
    // The folder has to exist before a link can be made inside it.
    fs::create_directories(standard());
    // Reading through the link works, but no new file can be created under /proc, even by root.
    // Taking write permission away from an ordinary folder would not stop root.
    fs::create_directory_symlink("/proc/self", standard() + "locked");
    templ("Locked", {{"emailhtml", Value("locked/status")}});
    const fs::path cwd = fs::current_path();
    emailActivity("L", {{"lettername", Value("Locked")}});
    EXPECT_FALSE(process("L"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The failure has a text of its own and shows up before any message is handed to the server,
    // whose list is still empty at the end.
    EXPECT_EQ(ui.boxes[0].text,
              "The HTML preview cannot be generated. Please make sure that you have full access to this folder.");
    emailActivity("L2", {{"lettername", Value("Locked")}, {"notes", Value::memo("old")}});
    ui.boxes.clear();
    EXPECT_FALSE(process("L2", true));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(act("L2", "notes").text(), "old");  // this refusal has no notes line
    // Failing halfway must not leave the process in the template's folder, because relative paths
    // used later would then point elsewhere.
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_TRUE(peer.messages().empty());
}

}  // namespace
}  // namespace zor
