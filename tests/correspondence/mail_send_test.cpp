// The SMTP and Outlook mail routes against real loopback peers: the
// settings and their refusals, recipients and header injection, the body
// choice, attachments and images, TLS and authentication, and the wait
// that keeps the user interface turning.
#include "correspondence/mail_send.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "foundation/dencrypt.h"
#include "support/dataset_fixture.h"
#include "support/mail_peers.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because an output stream does not create directories. Binary
// mode keeps CR LF pairs and NUL bytes exactly as given, and an existing file is replaced whole.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

using test::encipher;

// Gives each test a settings file path, a MailRoutes object hung on the context and one hand-back
// record. A test starts its own loopback peer, writes that peer's port with settings(), then calls
// send() and compares what the peer received with what the user interface recorded.
class MailSendTest : public test::DataSetTest {
protected:
    MailSendTest() {
        cx.g.ginifile = ds->root + "zor.ini";
        MailRouteOptions o;
        // The peers present certificates made for the tests, so their issuer has to be named here
        // for a TLS send to succeed.
        o.caFile = test::testCertificates().caFile;
        // Short limits keep a peer that stops answering from hanging the test run, and the 50 ms
        // pause keeps repeated attempts quick.
        o.connectTimeoutSeconds = 5;
        o.totalTimeoutSeconds = 20;
        o.retryPause = std::chrono::milliseconds(50);
        routes = std::make_unique<MailRoutes>(o);
        cx.mail = routes.get();
    }
    // The routes belong to this class and are destroyed before the base class members, so the
    // context's raw pointer is cleared while both still exist.
    ~MailSendTest() override { cx.mail = nullptr; }

    // Rewrites the whole settings file, so nothing from an earlier call survives. The extra text
    // lands at the end of the same section and must therefore be complete lines, each with its own
    // CR LF.
    void settings(int port, const std::string& extra = "") {
        writeFile(cx.g.ginifile, "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=" + std::to_string(port) +
                                     "\r\nFROMNAME=Riverside Clinic\r\nFROMEMAIL=clinic@riverside.example\r\n" + extra);
    }

    // Takes the options by value, so that pointing them at the fixture's hand-back does not alter
    // the caller's copy. A hand-back set by the caller is overwritten.
    bool send(const std::string& to, const std::string& subject, const std::string& body, SmtpOptions o = {}) {
        o.handback = &handback;
        return sendsmtpemail(cx, "Mary Jones", to, subject, body, o);
    }

    // The documents folder of the data set. The parts are simply joined, so root and set must
    // already end in a separator.
    std::string docs() const { return ds->paths.root + ds->paths.set + "documents/"; }

    std::unique_ptr<MailRoutes> routes;
    // Not reset between sends, so a test with several sends reads whatever the latest one left
    // here.
    MailHandBack handback;
};

// Each row leaves out or spoils one setting and expects exactly one message. The rows from
// authentication onwards have no SMTPPORT yet get past the port check, so a missing port is
// accepted while an unreadable one such as "abc" is refused.
TEST_F(MailSendTest, SettingsRefuseInOrderBeforeAnyConnection) {
    const std::string setUp =
        " Please use the E-Mail settings option on the Tools menu to set this up before sending this email.";
    struct Case {
        const char* name;
        const char* ini;
        const char* box;
    } cases[] = {
        {"no server", "SMTPPORT=25\r\nFROMNAME=A\r\nFROMEMAIL=a@b.example\r\n", "There is no SMTP server set up."},
        {"port not a number", "SMTPSERVER=127.0.0.1\r\nSMTPPORT=abc\r\nFROMNAME=A\r\nFROMEMAIL=a@b.example\r\n",
         "There is no SMTP server port set up."},
        {"auth without user", "SMTPSERVER=127.0.0.1\r\nSMTPAUTH=T\r\nPASSWORD=x\r\nFROMNAME=A\r\nFROMEMAIL=a@b.example\r\n",
         "There is no SMTP authentication user name set up."},
        {"auth without password", "SMTPSERVER=127.0.0.1\r\nSMTPAUTH=T\r\nUSERNAME=u\r\nFROMNAME=A\r\nFROMEMAIL=a@b.example\r\n",
         "There is no SMTP authentication password set up."},
        {"no sender name", "SMTPSERVER=127.0.0.1\r\nFROMEMAIL=a@b.example\r\n", "There is no \"From Name\" set up."},
        {"no sender address", "SMTPSERVER=127.0.0.1\r\nFROMNAME=A\r\n", "There is no \"From E-Mail Address\" set up."},
        {"first refusal wins", "", "There is no SMTP server set up."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(cx.g.ginifile, std::string("[EMailSettings]\r\n") + c.ini);
        // Boxes pile up over the sends of a test, so the count of one below holds only after this
        // reset.
        ui.boxes.clear();
        SmtpOptions o;
        o.xnoprompt = true;  // shown also when unattended
        EXPECT_FALSE(send("p@x.example", "s", "b", o));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, std::string(c.box) + setUp);
        // No wait and no notice means the refusal came before the sending stage began.
        EXPECT_EQ(ui.waits, 0);
        EXPECT_FALSE(ui.noticeShowing);
    }
    // Authentication other than "T" leaves user and password unasked; the
    // caller's sender replaces the settings' (present though empty: refused).
    writeFile(cx.g.ginifile, "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=1\r\nSMTPAUTH=t\r\nFROMNAME=A\r\n"
                             "FROMEMAIL=a@b.example\r\n");
    ui.boxes.clear();
    SmtpOptions o;
    o.xfromname = "";
    EXPECT_FALSE(send("p@x.example", "s", "b", o));
    ASSERT_EQ(ui.boxes.size(), 1u);
    // Getting the sender message here proves two things: the lower-case "t" skipped the user name
    // check, which comes earlier, and the empty name from the caller hid the "A" in the file.
    EXPECT_EQ(ui.boxes[0].text, std::string("There is no \"From Name\" set up.") + setUp);
}

// Leading blanks are skipped and reading stops at the first character that is no digit, so "25x"
// gives 25. Text without a leading number gives 0, which fits the refusal of the port "abc" in the
// settings test.
TEST_F(MailSendTest, PortIsTheLeadingNumberAndBodyChoiceReadsTheSecondLine) {
    EXPECT_EQ(leadingNumber("25x"), 25);
    EXPECT_EQ(leadingNumber("abc"), 0);
    EXPECT_EQ(leadingNumber(" 587 "), 587);
    // A body counts as HTML when its first or second line opens with the tag, in either letter
    // case. CR LF, LF and CR each end a line; CR LF must count as one break, or the second line
    // would be the empty text between the two characters.
    struct Case {
        const char* name;
        const char* body;
        bool html;
    } cases[] = {
        {"opens with <html", "<html><body>x</body></html>", true},
        {"doctype then CR LF", "<!DOCTYPE html>\r\n<HTML lang=en>", true},
        {"doctype then LF", "<!DOCTYPE html>\n<html>", true},
        {"doctype then CR", "<!DOCTYPE html>\r<html>", true},
        {"html on the third line", "a\r\nb\r\n<html>", false},
        {"plain", "Dear Mary,\r\nYour appointment", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bodyIsHtml(c.body), c.html) << c.name;
}

// Follows one message from the call to the peer: the envelope is compared first, then the parsed
// headers, then the body.
TEST_F(MailSendTest, ImmediateSendDeliversRecipientsHeadersAndBody) {
    test::SmtpPeer peer;
    settings(peer.port());
    std::atomic<int> ticks{0};
    // Called while the send is waiting. A count above zero shows that the interface kept turning
    // during the single wait.
    ui.whileWaiting = [&] { ++ticks; };
    SmtpOptions o;
    // Blanks and empty entries between semicolons must vanish, which leaves one copy recipient.
    o.cc = " c@x.example ;;";
    // The CR LF would start a header of its own if it reached the message unchanged. The bytes e2
    // 80 93 are a dash in UTF-8, which makes the subject need encoding.
    const std::string subject = "Résumé \xe2\x80\x93 your visit\r\nBcc: evil@x.example";
    // SMTP ends the message at a line holding a single dot, so the sender doubles a leading dot
    // and the receiver removes it. The lines with one and two dots must come back unchanged.
    ASSERT_TRUE(send("a@x.example;;b@x.example", subject, "Line one\r\n.hidden dot line\r\n..two dots\r\n", o));
    EXPECT_TRUE(handback.xmailsent);
    EXPECT_EQ(ui.waits, 1);
    EXPECT_GT(ticks.load(), 0);
    EXPECT_EQ(ui.notices, std::vector<std::string>{"Please Wait... Sending E-Mail Message via SMTP"});
    EXPECT_FALSE(ui.noticeShowing);
    auto got = peer.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mailFrom, "clinic@riverside.example");
    // To and copy recipients share one envelope list, in order: a and b from the first text, c
    // from the copy text.
    EXPECT_EQ(got[0].rcptTos, (std::vector<std::string>{"a@x.example", "b@x.example", "c@x.example"}));
    ParsedMime m = parseMime(got[0].data);
    ASSERT_TRUE(m.ok);
    // Only the line break is dropped, so "visit" and "Bcc:" run together and stay part of the
    // subject.
    EXPECT_EQ(m.subject, "Résumé \xe2\x80\x93 your visitBcc: evil@x.example");
    EXPECT_EQ(got[0].data.find("\r\nBcc:"), std::string::npos);
    // The recipient's name is put before the first address only; the second goes out bare.
    EXPECT_EQ(m.to, "Mary Jones <a@x.example>, b@x.example");
    EXPECT_EQ(m.cc, "c@x.example");
    EXPECT_EQ(m.from, "Riverside Clinic <clinic@riverside.example>");
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].contentType, "text/plain");
    EXPECT_EQ(m.parts[0].content, "Line one\r\n.hidden dot line\r\n..two dots\r\n");
}

// The refusal covers the whole list, copies included: one bad address stops the message for all.
// The peer is running throughout, so its empty transcript at the end shows that none of the cases
// reached it.
TEST_F(MailSendTest, UnsafeAddressesAreRefusedBeforeConnecting) {
    test::SmtpPeer peer;
    settings(peer.port());
    struct Case {
        const char* name;
        const char* to;
        // The first row holds only separators and blanks, so nothing is left after trimming and
        // the send has no recipient.
        const char* cc;
    } cases[] = {
        {"no recipient", " ; ;", ""},
        {"blank inside", "a b@x.example", ""},
        {"angle bracket", "a@x.example>,<evil@x.example", ""},
        {"line break", "a@x.example\r\nRCPT TO:<evil@x.example>", ""},
        {"control in copy", "a@x.example", "c\x01@x.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        SmtpOptions o;
        o.cc = c.cc;
        EXPECT_FALSE(send(c.to, "s", "b", o));
        ASSERT_EQ(ui.boxes.size(), 1u);
        // A reverse search limited to position 0 is a test for the prefix; the reason that follows
        // it is left open.
        EXPECT_EQ(ui.boxes[0].text.rfind("The Email could not be sent. The error returned was: ", 0), 0u);
    }
    EXPECT_EQ(ui.waits, 0);
    EXPECT_TRUE(peer.transcript().empty());
}

// A bare file name is completed from the documents folder or from the data set folder above it,
// and an absolute path is used as it stands. One file that cannot be found stops the whole
// message.
TEST_F(MailSendTest, AttachmentsAreCompletedAddedOrRefused) {
    test::SmtpPeer peer;
    settings(peer.port());
    writeFile(docs() + "report.pdf", "%PDF-1.4 report");
    writeFile(ds->paths.root + ds->paths.set + "letter.txt", "letter text");
    const std::string absolute = ds->root + "elsewhere.bin";
    // The explicit length is needed because the content begins with a NUL byte, which would
    // otherwise end the string at once.
    writeFile(absolute, std::string("\x00\x01\x02", 3));
    SmtpOptions o;
    o.attachments = {{"Report.pdf", "report.pdf"}, {"", ""}, {"letter.txt", "letter.txt"}, {"raw.bin", absolute}};
    ASSERT_TRUE(send("a@x.example", "s", "b", o));
    // The hand-back keeps every row in its place, the empty one too, with the completed paths
    // filled in.
    ASSERT_EQ(handback.attachments.size(), 4u);
    EXPECT_EQ(handback.attachments[0].path, docs() + "report.pdf");
    EXPECT_EQ(handback.attachments[1].path, "");
    EXPECT_EQ(handback.attachments[2].path, ds->paths.root + ds->paths.set + "letter.txt");
    EXPECT_EQ(handback.attachments[3].path, absolute);
    auto got = peer.messages();
    ASSERT_EQ(got.size(), 1u);
    ParsedMime m = parseMime(got[0].data);
    ASSERT_EQ(m.parts.size(), 4u);  // the body and three files: the empty row is none
    EXPECT_EQ(m.parts[1].filename, "Report.pdf");
    EXPECT_EQ(m.parts[1].content, "%PDF-1.4 report");
    // The body is part 0 and the empty row takes no number, so the fourth attachment row arrives
    // as part 3.
    EXPECT_EQ(m.parts[3].content, std::string("\x00\x01\x02", 3));

    ui.boxes.clear();
    o.attachments = {{"gone.pdf", "gone.pdf"}};
    EXPECT_FALSE(send("a@x.example", "s", "b", o));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Could not add the requested attachments to the email. Please try again.");
    // The single message is the one from the first send, so the refused send delivered nothing.
    EXPECT_EQ(peer.messages().size(), 1u);
}

// No peer is started, because the missing document must end the send before a connection matters.
// Unattended, the refusal is silent, unlike the settings refusals, which are shown even then.
TEST_F(MailSendTest, HtmlDocumentMissingAttendedAndNot) {
    settings(1);
    const std::string missing = ds->root + "templates/welcome.htm";
    SmtpOptions o;
    // The blanks around the path must be trimmed, as the message below quotes the path without
    // them.
    o.htmlFile = "  " + missing + " ";
    o.xnoprompt = true;
    EXPECT_FALSE(send("a@x.example", "s", "b", o));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.notices.empty());
    o.xnoprompt = false;
    EXPECT_FALSE(send("a@x.example", "s", "b", o));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "The HTML Document associated with this E-Mail cannot be found:\r\r" + missing +
                                    "\r\rPlease check your activity templates to make sure that this document "
                                    "exists. This email will NOT be sent.");
}

// Four image sources are tried: one inside the document's folder, one that climbs out of it, one
// on the web and one absolute path. Only the first becomes a part of the message.
TEST_F(MailSendTest, HtmlImagesInsideTheBaseFolderAreEmbeddedOthersLeftAlone) {
    test::SmtpPeer peer;
    settings(peer.port());
    const std::string base = ds->root + "templates/";
    writeFile(base + "img/logo.png", "PNGDATA");
    writeFile(ds->root + "secret.png", "SECRET");
    writeFile(base + "welcome.htm",
              "<html><body><img src=\"img/logo.png\"><img src='../secret.png'>"
              "<img src=\"http://tracker.example/p.gif\"><img src=\"/etc/hostname\"></body></html>");
    SmtpOptions o;
    o.htmlFile = base + "welcome.htm";
    ASSERT_TRUE(send("a@x.example", "s", "ignored for the document", o));
    auto got = peer.messages();
    ASSERT_EQ(got.size(), 1u);
    ParsedMime m = parseMime(got[0].data);
    // Two parts are the document and the logo; a third would mean that an outside file had been
    // taken along.
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].contentType, "text/html");
    // The source of the embedded image is rewritten to the content id of its part, which is how a
    // mail reader finds it.
    EXPECT_NE(m.parts[0].content.find("src=\"cid:" + m.parts[1].contentId + "\""), std::string::npos);
    EXPECT_NE(m.parts[0].content.find("src='../secret.png'"), std::string::npos);
    EXPECT_NE(m.parts[0].content.find("http://tracker.example/p.gif"), std::string::npos);
    EXPECT_EQ(m.parts[1].contentType, "image/png");
    EXPECT_EQ(m.parts[1].content, "PNGDATA");
    EXPECT_EQ(got[0].data.find("SECRET"), std::string::npos);
    EXPECT_NE(got[0].data.find("multipart/related"), std::string::npos);
}

TEST_F(MailSendTest, ServerRefusalAndUntrustedCertificateFailTheSend) {
    {
        test::SmtpPeer peer({.failCode = 554, .failTimes = -1});
        settings(peer.port());
        EXPECT_FALSE(send("a@x.example", "s", "b"));
        EXPECT_FALSE(handback.xmailsent);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text.rfind("The Email could not be sent. The error returned was: ", 0), 0u);
        // The server's reply code has to reach the user inside the message text.
        EXPECT_NE(ui.boxes[0].text.find("554"), std::string::npos);
    }
    {
        test::SmtpPeer peer({.starttls = true});
        settings(peer.port());
        MailRouteOptions o;
        // The peer's certificate is checked against a different authority, so the TLS handshake
        // must fail and no message may arrive.
        o.caFile = test::testCertificates().otherCaFile;
        MailRoutes untrusting(o);
        cx.mail = &untrusting;
        ui.boxes.clear();
        EXPECT_FALSE(send("a@x.example", "s", "b"));
        EXPECT_EQ(ui.boxes.size(), 1u);
        EXPECT_TRUE(peer.messages().empty());
        // The local routes end with this block, so the context has to point back at the fixture's
        // routes first.
        cx.mail = routes.get();
    }
}

// Three peers are tried in turn: one without TLS, one that accepts the login and one that expects
// another password. Only the second may receive a message.
TEST_F(MailSendTest, AuthenticationOnlyOverTlsAndThePasswordIsNeverShown) {
    const std::string password = "Tr0ub4dor&3";
    const std::string auth = "SMTPAUTH=T\r\nUSERNAME=clinic\r\nPASSWORD=" + encipher(password) + "\r\n";
    // Checks the stored form of the password first, so that a failed login below cannot come from
    // the enciphering.
    ASSERT_EQ(DENCRYPT(cx, encipher(password)), password);
    {
        // No STARTTLS offered: refused before AUTH.
        test::SmtpPeer peer({.authUser = "clinic", .authPassword = password});
        settings(peer.port(), auth);
        EXPECT_FALSE(send("a@x.example", "s", "b"));
        EXPECT_EQ(peer.transcript().find("AUTH"), std::string::npos);
        EXPECT_TRUE(peer.messages().empty());
    }
    {
        test::SmtpPeer peer({.starttls = true, .authUser = "clinic", .authPassword = password});
        settings(peer.port(), auth);
        ASSERT_TRUE(send("a@x.example", "s", "b"));
        auto got = peer.messages();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].login, "clinic");
    }
    {
        test::SmtpPeer peer({.starttls = true, .authUser = "clinic", .authPassword = "other"});
        settings(peer.port(), auth);
        EXPECT_FALSE(send("a@x.example", "s", "b"));
    }
    // The boxes are not cleared between the three sends, so these loops cover the texts of all of
    // them, including the rejected login.
    for (const auto& b : ui.boxes) EXPECT_EQ(b.text.find(password), std::string::npos) << b.text;
    for (const auto& l : errorLogLines()) EXPECT_EQ(l.find(password), std::string::npos) << l;
}

// A sendmail stand-in: stores its arguments and input, exits with the status asked.
std::string fakeSendmail(const std::string& folder, int status) {
    const std::string path = folder + "sendmail-" + std::to_string(status);
    writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + folder + "args.txt\"\ncat > \"" + folder +
                        "input.eml\"\nexit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0700);
    return path;
}

// This route writes the message to a program's standard input, and success depends on that
// program's exit status. A nonzero status, a program that cannot be started and an exception in
// the mail client must all come back as false.
TEST_F(MailSendTest, OutlookRouteHandsTheMessageToSendmail) {
    settings(1);
    writeFile(docs() + "note.txt", "note");
    cx.inst.sendmailPath = fakeSendmail(ds->root, 0);
    MailRoutes outlook;
    cx.mail = &outlook;
    MailHandBack back;
    ASSERT_TRUE(sendoutlookemail(cx, "a@x.example", "Subject", "Body", {{"note.txt", "note.txt"}}, "c@x.example",
                                 &back));
    EXPECT_TRUE(back.xmailsent);
    EXPECT_EQ(back.attachments[0].path, docs() + "note.txt");
    // With -t the program takes the recipients from the message headers, so none stand on the
    // command line. With -i a line holding only a dot does not end the input.
    EXPECT_EQ(test::readFileBytes(ds->root + "args.txt"), "-t\n-i\n");
    ParsedMime m = parseMime(test::readFileBytes(ds->root + "input.eml"));
    EXPECT_EQ(m.to, "a@x.example");
    EXPECT_EQ(m.cc, "c@x.example");
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[1].content, "note");
    EXPECT_EQ(ui.notices, std::vector<std::string>{"Please Wait... Sending E-Mail Message via Outlook"});

    cx.inst.sendmailPath = fakeSendmail(ds->root, 75);
    MailHandBack failed;
    EXPECT_FALSE(sendoutlookemail(cx, "a@x.example", "S", "B", {}, "", &failed));
    EXPECT_FALSE(failed.xmailsent);
    cx.inst.sendmailPath = ds->root + "no-such-program";
    EXPECT_FALSE(sendoutlookemail(cx, "a@x.example", "S", "B"));

    // A client that throws shows that the exception stops inside the send function and does not
    // reach its caller.
    struct Raising : MailClient {
        bool sendmail(Context&, const std::string&, const std::string&, const std::string&,
                      const std::vector<MailAttachment>*, const std::string*) override {
            throw std::runtime_error("mail class");
        }
    };
    MailRoutes raising({}, std::make_unique<Raising>());
    cx.mail = &raising;
    EXPECT_FALSE(sendoutlookemail(cx, "a@x.example", "S", "B"));
    // The three local route objects end with this test, so the pointer goes back to the fixture's
    // routes before they do.
    cx.mail = routes.get();
}

}  // namespace
}  // namespace zor
