// The document library intake: the names a dropped file is copied under
// (the first, the counters after it, characters removed), files already
// inside the documents folder, the refusals, a name taken between check
// and copy, and the doclib row with its notes.
#include "correspondence/intake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "runtime/session.h"
#include "runtime/text.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Value;

// The smallest drop target the intake accepts. Its client number becomes the prefix of the copied
// file's name, and its caption appears in the row's notes.
class LogForm : public DropForm {
public:
    std::string name() const override { return "contactlog"; }
    std::string caption() const override { return "Client Log"; }
    std::string clientno() const override { return "00001ABC123"; }
};

class IntakeTest : public test::DataSetTest {
protected:
    IntakeTest() {
        // The list pairs a code with a string. An empty string after 0104 lets documents be added,
        // while an "A" there makes the intake refuse, as the Refusals test shows.
        cx.g.guseraccess = {"0104", ""};
        cx.g.uname = "Ann";
        drops = ds->root + "desktop/";
        // An output stream does not create folders, and drop() does not check that its file
        // opened, so both folders must exist before a test writes into them.
        fs::create_directories(drops);
        fs::create_directories(docs());
    }
    std::string docs() const { return ds->paths.root + ds->paths.set + "documents/"; }
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before the path is returned. Binary mode keeps the bytes exact for later comparison.
    std::string drop(const std::string& name, const std::string& text = "content") {
        std::ofstream(drops + name, std::ios::binary) << text;
        return drops + name;
    }
    // Reads the library back in the order of adding, with docindex separating rows stamped at the
    // same time. Notes are left untrimmed so that their carriage returns and spacing are compared
    // exactly; the other columns lose their padding.
    std::vector<std::vector<std::string>> rows() {
        std::vector<std::vector<std::string>> out;
        auto st = cx.db.prepare("SELECT sourcefile, notes, heading, clientno, adduser FROM doclib ORDER BY adddate, addtime, docindex");
        while (st.step())
            out.push_back({trim(st.columnText(0)), st.columnText(1), trim(st.columnText(2)), trim(st.columnText(3)),
                           trim(st.columnText(4))});
        return out;
    }
    std::string drops;
    LogForm form;
};

TEST_F(IntakeTest, CopiesUnderTheClientNumberWithACounter) {
    const std::string report = drop("report.pdf", "%PDF");
    DocLibCall call;
    call.oform = &form;
    ASSERT_TRUE(adddocumentlibraryrecord(cx, report, call));
    EXPECT_TRUE(call.xaddedadoc);
    // Dropping the same file again gives a second copy and a second row, not a refusal. The first
    // name has its extension in capitals, report.PDF, while names from the second on keep the
    // original case, report.pdf.
    DocLibCall again;
    again.oform = &form;
    ASSERT_TRUE(adddocumentlibraryrecord(cx, report, again));
    // The counter belongs to the name, so a different file starts at 00001 again. The first name
    // also loses its underscore and brackets but keeps the space: my_file (new).doc becomes myfile
    // new.DOC.
    DocLibCall odd;
    odd.oform = &form;
    ASSERT_TRUE(adddocumentlibraryrecord(cx, drop("my_file (new).doc"), odd));
    auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0][0], "00001ABC123-00001-report.PDF");
    EXPECT_EQ(r[0][1], "Document added via drag/drop to Client Log.\rOriginal Image renamed from report.pdf to "
                       "00001ABC123-00001-report.PDF");
    // The heading keeps the name the user knew, while sourcefile holds the name on disk. The notes
    // record the change from one to the other.
    EXPECT_EQ(r[0][2], "report.pdf");
    EXPECT_EQ(r[0][3], "00001ABC123");
    EXPECT_EQ(r[0][4], "SERVER");  // the insert stamp's initials
    EXPECT_EQ(r[1][0], "00001ABC123-00002-report.pdf");
    EXPECT_EQ(r[2][0], "00001ABC123-00001-myfile new.DOC");
    EXPECT_EQ(test::readFileBytes(docs() + "00001ABC123-00002-report.pdf"), "%PDF");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(IntakeTest, ANameTakenMeanwhileIsNeverOverwrittenAndHostileNamesStayInside) {
    // Made after any check could have looked: the exclusive create skips it.
    std::ofstream(docs() + "00001ABC123-00001-scan.PDF") << "someone else's";
    // Counter 1 is taken in its capital form and counter 2 in its lower-case form, the spellings
    // the intake tries at those steps. The new file therefore has to land on 00003.
    std::ofstream(docs() + "00001ABC123-00002-scan.pdf") << "and another";
    DocLibCall call;
    call.oform = &form;
    ASSERT_TRUE(adddocumentlibraryrecord(cx, drop("scan.pdf", "mine"), call));
    EXPECT_EQ(test::readFileBytes(docs() + "00001ABC123-00001-scan.PDF"), "someone else's");
    EXPECT_EQ(test::readFileBytes(docs() + "00001ABC123-00003-scan.pdf"), "mine");

    // A later name loses what Windows forbids; nothing lands outside the folder.
    const std::string hostile = drop("a:b*c?.txt", "x");
    // The same source is added twice because the first name and the later ones are cleaned
    // differently. Only the second row is compared: a:b*c?.txt has become abc.txt under counter
    // 00002.
    DocLibCall first, second;
    first.oform = second.oform = &form;
    ASSERT_TRUE(adddocumentlibraryrecord(cx, hostile, first));
    ASSERT_TRUE(adddocumentlibraryrecord(cx, hostile, second));
    auto r = rows();
    EXPECT_EQ(r.back()[0], "00001ABC123-00002-abc.txt");
    // The iterator does not descend, so a folder created from part of a file name would turn up
    // here as an entry that is not a regular file.
    for (const auto& e : fs::directory_iterator(docs())) EXPECT_TRUE(e.is_regular_file()) << e.path();
}

// A file already in the library's folder is registered where it lies. Copying it would leave two
// files for one document.
TEST_F(IntakeTest, FilesInsideTheDocumentsFolderAreNotCopied) {
    fs::create_directories(docs() + "scans");
    // This folder's path begins with the same letters as the documents folder but lies beside it.
    // A plain text prefix test would take old.pdf for an inside file, so it is expected to be
    // copied and renamed.
    fs::create_directories(ds->paths.root + ds->paths.set + "documentsold");
    std::ofstream(docs() + "own.pdf") << "a";
    std::ofstream(docs() + "scans/xray.jpg") << "b";
    std::ofstream(ds->paths.root + ds->paths.set + "documentsold/old.pdf") << "c";
    // The second path takes a detour through "..", so it has to be normalised before the relative
    // name is worked out. It is stored as scans\xray.jpg, with a backslash whatever separator came
    // in.
    for (const std::string& p : {docs() + "own.pdf", docs() + "scans/../scans/xray.jpg",
                                ds->paths.root + ds->paths.set + "documentsold/old.pdf"}) {
        DocLibCall call;
        call.oform = &form;
        ASSERT_TRUE(adddocumentlibraryrecord(cx, p, call)) << p;
    }
    auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0][0], "own.pdf");
    // Without a copy there is no rename, so the notes stop after the first sentence.
    EXPECT_EQ(r[0][1], "Document added via drag/drop to Client Log.");
    EXPECT_EQ(r[1][0], "scans\\xray.jpg");
    EXPECT_EQ(r[2][0], "00001ABC123-00001-old.PDF");
    EXPECT_EQ(cx.db.scalar("SELECT COUNT(*) FROM audit WHERE action = 'DOCUMENT'")->number(), 0);

    // With the sync server installed, each row also gets its DOCUMENT row.
    std::ofstream(ds->root + "zor4-sync-server.exe") << "";
    DocLibCall call;
    call.oform = &form;
    ASSERT_TRUE(adddocumentlibraryrecord(cx, docs() + "own.pdf", call));
    EXPECT_TRUE(call.xaddedadoc);
    auto st = cx.db.prepare("SELECT \"table\", clientno FROM audit WHERE action = 'DOCUMENT'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(trim(st.columnText(0)), "DOCLIB");
    EXPECT_EQ(trim(st.columnText(1)), "00001ABC123");
    // The intake must not leave the doclib work area open behind it.
    EXPECT_FALSE(cx.db.used("doclib"));
}

// Each refusal is run twice, first with its message box and then silently. Both runs return false,
// and the silent one must show no box at all, not even the extra one from the rights test.
TEST_F(IntakeTest, Refusals) {
    // The files are dropped while this table is being built, so they exist before the first case
    // runs. gone.pdf is only named, never written. The folder case cuts the trailing slash so that
    // the path names the folder itself.
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> rights;
        const char* box;
    } cases[] = {
        {"no right", drop("a.pdf"), {"0104", "A"},
         "You do not have the necessary access rights to add documents to the Document Library."},
        {"a folder", drops.substr(0, drops.size() - 1), {"0104", ""},
         "Cannot copy a folder to This Screen. Please copy files individually."},
        {"a program", drop("setup.exe"), {"0104", ""}, "Cannot add file of type \"EXE\" to the Document Library."},
        {"part of EXE", drop("data.x"), {"0104", ""}, "Cannot add file of type \"X\" to the Document Library."},
        {"missing", drops + "gone.pdf", {"0104", ""}, "The selected file could not be located."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cx.g.guseraccess = c.rights;
        ui.boxes.clear();
        DocLibCall call;
        EXPECT_FALSE(adddocumentlibraryrecord(cx, c.path, call));
        // The reason is also handed back in the call record, so a caller can log it without
        // reading the box.
        EXPECT_EQ(call.xlogmessage, c.box);
        // The rights test explains its refusal in a box of its own first.
        ASSERT_EQ(ui.boxes.size(), c.rights[1] == "A" ? 2u : 1u);
        EXPECT_EQ(ui.boxes.back().text, c.box);
        DocLibCall silent;
        silent.xsilent = true;
        ui.boxes.clear();
        EXPECT_FALSE(adddocumentlibraryrecord(cx, c.path, silent));
        EXPECT_TRUE(ui.boxes.empty());
    }
    // A refusal has to come before the insert: none of these cases may leave a row.
    EXPECT_TRUE(rows().empty());
}

}  // namespace
}  // namespace zor

namespace zor {
namespace {

// Three different times let the test tell the headers apart: 14:05:09 in the top Received line,
// 14:05:01 in the older one and 14:04:58 in Date. The subject is an encoded word, and the
// attachment's name contains a path.
const char* kEml =
    "Received: from relay.example by mx.riverside.example; Tue, 12 Mar 2024 14:05:09 +0000\r\n"
    "Received: from laptop by relay.example; Tue, 12 Mar 2024 14:05:01 +0000\r\n"
    "Date: Tue, 12 Mar 2024 14:04:58 +0000\r\n"
    "From: Peter Smith <peter@home.example>\r\n"
    "To: Riverside Clinic <clinic@riverside.example>, Ann <ann@riverside.example>\r\n"
    "Cc: gp@surgery.example\r\n"
    "Subject: =?UTF-8?Q?R=C3=A9sum=C3=A9_of_my_visit?=\r\n"
    "Keywords: Follow-up\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<!DOCTYPE html>\r\n<html><body>Thank you</body></html>\r\n"
    "--b1\r\n"
    "Content-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename=\"../../etc/passwd\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERg==\r\n"
    "--b1--\r\n";

TEST_F(IntakeTest, AnEmlMessageIsCopiedInAsACompletedEmailActivity) {
    const std::string path = ds->root + "mail.eml";
    // Binary mode keeps the line ends as they are, so the file's size equals the string length
    // used for the Size line below.
    std::ofstream(path, std::ios::binary) << kEml;
    auto item = readEml(path);
    ASSERT_TRUE(item);
    // The attachment's name is kept exactly as sent and appears in the notes as plain text.
    EXPECT_EQ(item->attachments, std::vector<std::string>{"../../etc/passwd"});
    ASSERT_EQ(addoutlookemailactivity(cx, "00001ABC123", &*item), 1);
    auto st = cx.db.prepare("SELECT subject, text, email, emailcc, outcome, duedate, duetime, notes, addressee, "
                            "practitner, completed FROM activity");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(trim(st.columnText(0)), "RCVD: Résumé of my visit");
    // The line break before the closing boundary belongs to the boundary in MIME, so the stored
    // body ends at the html tag.
    EXPECT_EQ(st.columnText(1), "<!DOCTYPE html>\r\n<html><body>Thank you</body></html>");
    // This column joins the To and Cc addresses without their display names, while emailcc holds
    // the Cc address alone.
    EXPECT_EQ(trim(st.columnText(2)), "clinic@riverside.example; ann@riverside.example; gp@surgery.example");
    EXPECT_EQ(trim(st.columnText(3)), "gp@surgery.example");
    EXPECT_EQ(trim(st.columnText(4)), "Copied in from Outlook");
    // The due date and time come from the top Received line, 14:05:09, and not from the Date
    // header, which is used only for Sent At in the notes.
    EXPECT_EQ(st.columnText(5), "2024-03-12");
    EXPECT_EQ(trim(st.columnText(6)), "14:05:09");
    // The Cc address has no display name. Its empty name still gets the separating space, which is
    // why two spaces stand before it in the expected text.
    EXPECT_EQ(st.columnText(7),
              "Recipients: Riverside Clinic <clinic@riverside.example>, Ann <ann@riverside.example>,  "
              "<gp@surgery.example>\r"
              "CC: gp@surgery.example\r"
              "Sent At: 12/03/2024 14:04:58\r"
              "Received At: 12/03/2024 14:05:09\r"
              "Subject: Résumé of my visit\r"
              "Attachments: ../../etc/passwd\r"
              "Category: Follow-up\r"
              "Size: " + [&] {
                  char b[32];
                  // The size counts 1000 bytes to the Kb, not 1024, with two decimals: 1234 bytes
                  // would read 1.23.
                  std::snprintf(b, sizeof b, "%.2f", std::strlen(kEml) / 1000.0);
                  return std::string(b);
              }() + "Kb\r"
              "Sent By: Peter Smith <peter@home.example> via: SMTP");
    EXPECT_EQ(st.columnInt(8), 1);
    EXPECT_EQ(trim(st.columnText(9)), "{All Practitioners}");
    // No header carries this day, so the completion date is not taken from the message.
    EXPECT_EQ(st.columnText(10), "2024-03-15");

    // A missing item gives -1 and a box, where a stored e-mail gives 1.
    EXPECT_EQ(addoutlookemailactivity(cx, "00001ABC123", nullptr), -1);
    EXPECT_EQ(ui.lastBox().text, "Could not find Outlook E-Mail to add.");
}

}  // namespace
}  // namespace zor

#include "support/recording_host.h"

namespace zor {
namespace {

// Differs from LogForm only in the third-party flag, so any change in the outcome of a drop comes
// from that flag.
class ThirdPartyLog : public LogForm {
public:
    bool is3rdparty() const override { return true; }
};

TEST_F(IntakeTest, DropsOfFilesAndOfEmails) {
    test::RecordingHost host;
    cx.host = &host;
    cx.g.guseraccess = {"0104", "", "0306", ""};
    DropData files;
    files.files = std::vector<std::string>{drop("a.pdf"), drop("b.pdf"), drop("c.pdf")};
    // Declining still returns true: the drop was dealt with, though nothing was copied. False is
    // seen below, where no third party has been selected.
    ui.answers = {ui::kNo};
    EXPECT_TRUE(oledragdrop(cx, &form, &files));
    EXPECT_EQ(ui.lastBox().text, "Copy 3 files into the Document Library?");
    EXPECT_TRUE(rows().empty());
    ui.answers = {ui::kYes};
    EXPECT_TRUE(oledragdrop(cx, &form, &files));
    EXPECT_EQ(rows().size(), 3u);

    ThirdPartyLog third;
    EXPECT_FALSE(oledragdrop(cx, &third, &files));
    EXPECT_EQ(ui.lastBox().text, "Please select a Third Party first.");
    // With a contact chosen the first check passes and the next one answers. The third-party log
    // takes no files, so the row count stays at 3.
    host.setContactid("CONTACT0000000000000001");
    EXPECT_TRUE(oledragdrop(cx, &third, &files));
    EXPECT_EQ(ui.lastBox().text, "Cannot copy documents to the Third Party Log.");
    EXPECT_EQ(rows().size(), 3u);

    const std::string path = ds->root + "mail.eml";
    std::ofstream(path, std::ios::binary) << kEml;
    // The same message is prepared in two forms, here without attachments and later with them,
    // because that difference decides which way the drop goes.
    EmlMessage plain = *readEml(path);
    plain.attachments.clear();
    const std::string folder = ds->root + "outlook/";
    fs::create_directories(folder + "sub");
    std::ofstream(folder + "b.eml", std::ios::binary) << kEml;
    std::ofstream(folder + "a.EML", std::ios::binary) << "Subject: first\r\n\r\nbody\r\n";
    std::ofstream(folder + "sub/c.eml", std::ios::binary) << kEml;
    std::ofstream(folder + "notes.txt", std::ios::binary) << kEml;
    // The selection takes .eml files in any letter case from the top level only, sorted by name.
    // a.EML comes first and b.eml second, while sub/c.eml and notes.txt are left out.
    auto selection = emlFolderSelection(folder);
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_EQ(selection[0].subject, "first");
    EmlMessage withFiles = selection[1];
    host.outlookItems = {plain};
    DropData mail;
    // The heading line tells the intake that e-mails were dropped. The messages themselves come
    // from host.outlookItems, which is why changing only those alters the result below.
    mail.text = "From\tSubject\tReceived\r\nPeter\tRésumé\t12/03/2024";
    const std::size_t boxes = ui.boxes.size();
    EXPECT_TRUE(oledragdrop(cx, &form, &mail));
    EXPECT_EQ(ui.boxes.size(), boxes);  // one e-mail: no question
    EXPECT_EQ(cx.db.scalar("SELECT COUNT(*) FROM activity")->number(), 1);
    // An e-mail with attachments is not stored straight away: the activity count stays at 1 and
    // the host is asked to open dragdropoutlook instead.
    host.outlookItems = {withFiles};
    EXPECT_TRUE(oledragdrop(cx, &form, &mail));
    EXPECT_EQ(cx.db.scalar("SELECT COUNT(*) FROM activity")->number(), 1);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back().name, "dragdropoutlook");
    // A heading line for tasks is accepted without error but adds no activity.
    mail.text = "Task Subject\tDue";
    EXPECT_TRUE(oledragdrop(cx, &form, &mail));
    EXPECT_EQ(cx.db.scalar("SELECT COUNT(*) FROM activity")->number(), 1);
    // The host is local to this test while cx lives on in the fixture, so the pointer is cleared
    // before it can dangle.
    cx.host = nullptr;
}

}  // namespace
}  // namespace zor
