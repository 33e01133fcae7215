// The letter channel through the processing, on the printing doubles (the
// fake printer list, layout renderer and document converter): what each
// kind of letter prints and records, the label, the stored document found
// again, the new document's name, merge and password, a failed save, the
// failures and their boxes in every run, and the sync server's audit row.
#include "correspondence/channel_letter.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include "activity_fixture.h"
#include "platform/docx.h"
#include "platform/word_documents.h"
#include "runtime/files.h"
#include "support/docx_fixture.h"
#include "support/fake_converter.h"
#include "support/fake_printers.h"
#include "support/fake_renderer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

using runtime::Value;
using test::Row;


using test::encipher;

// The converter double that also notes the main text of each document it
// is given (read while the file still exists).
class ReadingConverter : public test::FakeConverter {
public:
    // One entry per call to convert, in call order, so it can be read alongside the base double's
    // list of calls; reset() has to clear both together.
    std::vector<std::string> texts;
    Status convert(const std::string& source, const std::string& target, const std::string& format) override {
        // The text is read before the base double runs, and a source that cannot be opened as a
        // docx still adds a marker, so the entries stay in step with the calls. No password is
        // passed, so real text here also shows that the converter was given a readable file.
        auto doc = platform::DocxDocument::open(source);
        texts.push_back(doc ? doc->storyText(0) : std::string("<not a docx>"));
        return FakeConverter::convert(source, target, format);
    }
};

// Sends letter activities to the real letter channel and answers email and sms with an empty
// result, so whatever a test sees comes from the letter code alone.
class LetterChannels : public ActivityChannels {
public:
    // Passed on with each letter, so a test can replace a step, such as the save, at any point
    // before it calls process().
    LetterChannelOptions options;
    ChannelResult email(Context&, ActivityRun&) override { return {}; }
    ChannelResult sms(Context&, ActivityRun&) override { return {}; }
    ChannelResult letter(Context& cx, ActivityRun& run) override { return letterchannel(cx, run, options); }
};

class LetterChannelTest : public test::ActivityTest {
protected:
    // Builds the world that the tests share: one client whose first name is John, two printers,
    // the label settings and five templates. The client has to exist before it is loaded as the
    // current one.
    LetterChannelTest() {
        client(kClient, "Mr John Smith", {"l", "l", "l"},
               {{"firstname", Value("John")}, {"town", Value("Leeds")}});
        loadCurrentClient(kClient);
        // The context only borrows the doubles by address. They are members of the fixture, so a
        // test can change their behaviour or read their records without setting these pointers
        // again.
        cx.printers = &printers;
        cx.renderer = &renderer;
        cx.converter = &converter;
        // Letters are expected on Office, the default, and labels on Labels, so the printer name
        // of a job is enough to tell which of the two was printed.
        printers.printers = {{"Office", "usb://HP/LaserJet", "HP LaserJet", "", ""},
                             {"Labels", "usb://Dymo/450", "Dymo LabelWriter 450", "", ""}};
        printers.defaultName = "Office";
        cx.g.glabelprint = "Labels";
        cx.g.ginifile = ds->root + "zor.ini";
        std::ofstream(cx.g.ginifile) << "[Printers]\r\nLabelPrinter=Labels\r\nLabelLayout=address.lbx\r\n";
        runtime::makeFolders(set() + "standardletters");
        test::DocxParts parts;
        // With the client above, this merge field turns the body into "Dear John", the text that
        // the document tests look for.
        parts.body = test::paragraph({test::run("Dear <<FIRSTNAME>>")});
        test::writeDocx(set() + "standardletters/reminder.dotx", parts);
        // Plain text under a .doc name: the file is found but cannot be opened as a document,
        // which is a different failure from the missing gone.dotx.
        std::ofstream(set() + "standardletters/broken.doc") << "not a document";
        // Carries both a document and a letter text. The word "Unused" would turn up in the drawn
        // or stored text if the letter text were ever preferred to the document.
        templ("Doc", {{"document", Value("reminder.dotx")}, {"letter", Value::memo("Unused <<FIRSTNAME>>")}});
        templ("Plain", {{"letter", Value::memo("Hello <<FIRSTNAME>>")}});
        templ("Label", {{"printlabel", Value(true)}});
        templ("Broken", {{"document", Value("broken.doc")}});
        templ("Missing", {{"document", Value("gone.dotx")}});
    }

    // The parts are simply joined and callers append folder names directly, so the separators must
    // already be in the two globals.
    std::string set() const { return cx.g.currentdatafolder + cx.g.currentdatabase; }
    // Fixed to March 2024, the month of the date 15/03/2024 that the tests expect in the label
    // note and the document names.
    std::string monthFolder() const { return set() + "letters/2024-03/"; }

    // The letter activity "L" of category 7.
    void letter(Row extra) {
        // The same id "L" is written again for every case of a table, so the work copy is dropped
        // before a new row goes in.
        forgetWorkCopy();
        Row row = {{"type", Value("LETTER")}, {"category", Value(7)}, {"clientno", Value(kClient)},
                   {"notes", Value::memo("older")}};
        // Fields in extra replace the defaults above; the follow-up test, for example, puts
        // category 2 or 6 in place of 7.
        activityRow("L", merged(row, extra));
    }
    // Runs the whole processing of activity "L" with the letter channel plugged in. The result is
    // true when the letter or label was printed, and false when nothing was printed or a failure
    // stopped it.
    bool process(bool unattended = false) {
        return PROCESSACTIVITY(cx, under, "L", 0, std::nullopt, "", unattended);
    }
    // Call this before letter() in each case of a table. It empties the activity table and the
    // doubles' records, but leaves files on disk, templates, globals and the doubles' behaviour
    // settings, so a case that changes those must set them itself.
    void reset() {
        cx.db.conn().exec("DELETE FROM activity");
        ui.boxes.clear();
        printers.jobs.clear();
        renderer.sheets.clear();
        converter.calls.clear();
        converter.texts.clear();
    }
    // The texts the renderer drew, page by page.
    std::vector<std::string> drawn() const {
        std::vector<std::string> out;
        // Sheets, pages and boxes are flattened in drawing order. Empty boxes are skipped, so
        // blank parts of a layout do not have to be listed in the expected texts.
        for (const auto& sheet : renderer.sheets)
            for (const auto& page : sheet.pages)
                for (const auto& box : page)
                    if (!box.text.empty()) out.push_back(box.text);
        return out;
    }
    // Keeps the order in which jobs were sent, which is how a test proves that the label goes out
    // before the letter.
    std::vector<std::string> jobPrinters() const {
        std::vector<std::string> out;
        for (const auto& j : printers.jobs) out.push_back(j.printer);
        return out;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes) out.push_back(b.text);
        return out;
    }
    // A field that the row lacks gives an empty Value, which reads as "" or false. A case can
    // therefore be compared with the stored row without naming every field.
    static Value fieldOf(const Row& row, const std::string& name) {
        for (const auto& [n, v] : row)
            if (n == name) return v;
        return Value();
    }
    static std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> out;
        // A folder that does not exist counts as empty, so a check for no files holds whether or
        // not the month folder was created.
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder))
                if (e.is_regular_file()) out.push_back(e.path().filename().string());
        return out;
    }

    test::FakePrinters printers;
    test::FakeRenderer renderer;
    ReadingConverter converter;
    LetterChannels under;
};

TEST_F(LetterChannelTest, WhatEachLetterPrintsAndRecords) {
    // The note is added straight after the existing text with no separator, so "older" becomes
    // "olderAddress Label Printed 15/03/2024 09:30:00 JD".
    const std::string labelLine = "Address Label Printed 15/03/2024 09:30:00 JD";
    struct Case {
        const char* name;
        Row activity;
        bool result;
        std::vector<std::string> drawn;   // the renderer's texts (labels and letter layout)
        std::vector<std::string> jobs;    // printers of the jobs sent, in order
        // Letters from a document go through the converter and letters from text through the
        // renderer. The "Doc" template alone thus gives one conversion and no drawn text, and
        // "Plain" gives the reverse.
        int conversions;
        std::string text;                 // stored letter text
        std::string notes;
        bool plabel;
    } cases[] = {
        {"own text without template or document", {{"text", Value::memo("Dear <<FIRSTNAME>>")}}, false, {}, {}, 0,
         "Dear <<FIRSTNAME>>", "older", false},
        {"own text with a template prints through the layout",
         {{"text", Value::memo("Dear <<FIRSTNAME>>")}, {"lettername", Value("Doc")}}, true, {"Dear John"},
         {"Office"}, 0, "Dear <<FIRSTNAME>>", "older", false},
        {"template letter text", {{"lettername", Value("Plain")}}, true, {"Hello John"}, {"Office"}, 0,
         "Hello <<FIRSTNAME>>", "older", false},
        {"template document wins over its letter text", {{"lettername", Value("Doc")}}, true, {}, {"Office"}, 1, "",
         "older", false},
        {"label only", {{"lettername", Value("Label")}}, true, {"Mr John Smith"}, {"Labels"}, 0, "",
         "older" + labelLine, true},
        {"label asked by the activity, then the text",
         {{"lettername", Value("Plain")}, {"plabel", Value(true)}}, true, {"Mr John Smith", "Hello John"},
         {"Labels", "Office"}, 0, "Hello <<FIRSTNAME>>", "older" + labelLine, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        letter(c.activity);
        EXPECT_EQ(process(true), c.result);
        std::vector<std::string> got = drawn();
        // The label's name and address block: its first line, the name.
        for (std::string& t : got) t = t.substr(0, t.find_first_of("\r\n"));
        EXPECT_EQ(got, c.drawn);
        EXPECT_EQ(jobPrinters(), c.jobs);
        EXPECT_EQ(static_cast<int>(converter.calls.size()), c.conversions);
        // This holds for the letter that is not printed as well: text with neither template nor
        // document gives a false result without any message.
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(act("L", "outcome").text(), c.result ? "Letter Printed" : "");
        EXPECT_EQ(act("L", "completed").date().empty(), !c.result);
        // What a letter records is compared only when it printed; for the other case, the empty
        // outcome and completion date are the whole check.
        if (!c.result) continue;
        // The stored text keeps its merge fields: "Hello <<FIRSTNAME>>" is recorded although
        // "Hello John" was printed.
        EXPECT_EQ(act("L", "text").text(), c.text);
        EXPECT_EQ(act("L", "notes").text(), c.notes);
        EXPECT_EQ(act("L", "plabel").logical(), c.plabel);
        EXPECT_FALSE(cx.db.used("mail"));
    }
}

TEST_F(LetterChannelTest, ANewDocumentIsNamedMergedProtectedAndStored) {
    // The setting holds the password enciphered, while the saved file must open with the plain
    // "pw", so the channel has to decipher it before saving.
    cx.db.vars.set("wordpwd", Value(encipher("pw")));
    letter({{"lettername", Value("Doc")}});
    // The month folder must not exist yet, which makes the save below prove that the channel
    // creates it.
    ASSERT_FALSE(fs::exists(monthFolder()));
    EXPECT_TRUE(process());
    const std::string stored = act("L", "document").text();
    // The stored name is the month folder, a backslash, then the client, the template's name
    // without its extension, and a bracketed stamp containing 20240315. The last eight digits are
    // checked for shape only.
    const std::regex name(R"(2024-03\\00001ABC123-reminder \(ABC12320240315\d{8}\)\.doc)");
    EXPECT_TRUE(std::regex_match(stored, name)) << stored;
    // Drops the first eight characters, "2024-03\", because monthFolder() already supplies that
    // folder with a forward slash.
    const std::string file = monthFolder() + stored.substr(8);
    ASSERT_TRUE(runtime::fileExists(file));
    EXPECT_TRUE(platform::isCompoundFile(file));  // saved under the password
    auto opened = platform::openWordDocument(file, "pw", nullptr);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->storyText(0), "Dear John\n");
    ASSERT_EQ(converter.texts.size(), 1u);
    // The reading converter uses no password, so this text shows that it was handed a readable
    // merged copy and not the protected file that was stored.
    EXPECT_EQ(converter.texts[0], "Dear John\n");
    EXPECT_EQ(act("L", "text").text(), "");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LetterChannelTest, AFailedSaveStillPrintsTheMergedLetterAndStoresNoDocument) {
    // Replaces the save with one that writes nothing and reports failure, so printing has to carry
    // on from the document in memory.
    under.options.save = [](platform::DocxDocument&, const std::string&, const std::string&) {
        return Status::failure("disk full");
    };
    letter({{"lettername", Value("Doc")}});
    EXPECT_TRUE(process(true));
    // The warning appears even though the run is unattended, and it does not turn the result into
    // a failure.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kLetterSaveFailed});
    ASSERT_EQ(converter.texts.size(), 1u);
    EXPECT_EQ(converter.texts[0], "Dear John\n");
    EXPECT_EQ(jobPrinters(), std::vector<std::string>{"Office"});
    EXPECT_TRUE(filesIn(monthFolder()).empty());  // the unmerged copy is gone
    EXPECT_EQ(act("L", "outcome").text(), "Letter Printed");
    // The field stays empty so that a later reprint does not look for a file that was never saved.
    EXPECT_EQ(act("L", "document").text(), "");
}

TEST_F(LetterChannelTest, AStoredDocumentIsFoundAndPrintedAgain) {
    // The stamp after ABC123 starts with 20240315, and that is where the month folder 2024-03
    // comes from when a stored name has no folder of its own.
    const std::string bare = "00001ABC123-reminder (ABC1232024031509300000).doc";
    struct Case {
        const char* name;
        std::string stored;
        std::vector<std::string> files;  // relative to letters/
        std::string printed;             // the file converted, relative to letters/
    } cases[] = {
        {"month folder and name", "2024-03\\" + bare, {"2024-03/" + bare}, "2024-03/" + bare},
        {"bare name in its month folder", bare, {"2024-03/" + bare}, "2024-03/" + bare},
        {"bare name in letters first", bare, {bare, "2024-03/" + bare}, bare},
        {"short bare name", "old.doc", {"old.doc"}, "old.doc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Removes the files of the previous case, which could otherwise be found in place of this
        // case's own.
        fs::remove_all(set() + "letters");
        test::DocxParts parts;
        parts.body = test::paragraph({test::run("Printed again")});
        for (const auto& f : c.files) {
            fs::create_directories(fs::path(set() + "letters/" + f).parent_path());
            test::writeDocx(set() + "letters/" + f, parts);
        }
        letter({{"document", Value(c.stored)}, {"text", Value::memo("kept")}});
        EXPECT_TRUE(process());
        ASSERT_EQ(converter.calls.size(), 1u);
        // The stored file itself is converted, at its path on disk with forward slashes, even when
        // the field holds a backslash.
        EXPECT_EQ(converter.calls[0].source, set() + "letters/" + c.printed);
        // Finding a bare name in its month folder does not rewrite the field, and the letter text
        // is left alone as well.
        EXPECT_EQ(act("L", "document").text(), c.stored);
        EXPECT_EQ(act("L", "text").text(), "kept");
        EXPECT_EQ(act("L", "outcome").text(), "Letter Printed");
        EXPECT_TRUE(ui.boxes.empty());
    }
    EXPECT_EQ(letterMonthFromName(bare), "2024-03");
    // A name without a dated stamp gives no month, so "old.doc" above can only be found directly
    // in letters.
    EXPECT_EQ(letterMonthFromName("x.doc"), "");
}

TEST_F(LetterChannelTest, FailuresShowTheirBoxInEveryRunAndRecordNothing) {
    // The box shows the path with backslashes and capitalised folder names, unlike the lower-case
    // folders the test creates on disk.
    const std::string missingStored = std::string(kLetterDocumentMissing) + "\r\r" + set() +
                                      "Letters\\2024-03\\gone.doc\r\r" + kLetterCheckAccess;
    const std::string missingTemplate = std::string(kLetterDocumentMissing) + "\r\r" + set() +
                                        "StandardLetters\\gone.dotx\r\r" + kLetterCheckAccess;
    struct Case {
        const char* name;
        Row activity;
        // Chooses the wording of the failure to start. With "wps" the message also depends on the
        // task: making a letter and reprinting one have different texts, while the "word" cases
        // here share one.
        const char* wordapp;
        bool noConverter;
        test::FakeConverter::Behaviour behaviour;
        bool refuseJobs;
        std::vector<std::string> barred;  // rights
        std::string box;                  // "" = the access refusal (any text)
        bool labelPrinted;                // a label went out before the failure
    } cases[] = {
        {"stored document missing", {{"document", Value("2024-03\\gone.doc")}}, "word", false,
         test::FakeConverter::Behaviour::Write, false, {}, missingStored, false},
        {"template document missing, after a label", {{"lettername", Value("Missing")}, {"plabel", Value(true)}},
         "word", false, test::FakeConverter::Behaviour::Write, false, {}, missingTemplate, true},
        {"no converter, Word", {{"lettername", Value("Doc")}}, "word", true, test::FakeConverter::Behaviour::Write,
         false, {}, kWordNotStarted, false},
        {"no converter, Writer making a letter", {{"lettername", Value("Doc")}}, "wps", true,
         test::FakeConverter::Behaviour::Write, false, {}, kOfficeWriterNotStarted, false},
        {"converter cannot start, Writer reprinting", {{"document", Value("old.doc")}}, "wps", false,
         test::FakeConverter::Behaviour::NotStarted, false, {}, kWriterNotStarted, false},
        {"converter cannot start, Word making a letter", {{"lettername", Value("Doc")}}, "word", false,
         test::FakeConverter::Behaviour::NotStarted, false, {}, kWordNotStarted, false},
        {"template that does not open", {{"lettername", Value("Broken")}}, "word", false,
         test::FakeConverter::Behaviour::Write, false, {}, kLetterOpenFailed, false},
        {"printer refuses the layout", {{"lettername", Value("Plain")}}, "word", false,
         test::FakeConverter::Behaviour::Write, true, {}, kLetterNotPrinted, false},
        {"printer refuses the document", {{"document", Value("old.doc")}}, "word", false,
         test::FakeConverter::Behaviour::Write, true, {}, kLetterNotPrinted, false},
        {"printing barred", {{"lettername", Value("Plain")}}, "word", false, test::FakeConverter::Behaviour::Write,
         false, {"0305", "P"}, "", false},
    };
    test::DocxParts parts;
    parts.body = test::paragraph({test::run("Old letter")});
    fs::create_directories(set() + "letters");
    // Written once for all the cases that reprint, since reset() does not touch the disk.
    test::writeDocx(set() + "letters/old.doc", parts);
    for (const auto& c : cases) {
        for (bool unattended : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unattended ? " unattended" : " attended"));
            reset();
            // Every setting is assigned on every pass because reset() restores none of them; a
            // refused job or a barred right would otherwise carry over into the next case.
            cx.g.gwordapp = c.wordapp;
            cx.converter = c.noConverter ? nullptr : &converter;
            converter.behaviour = c.behaviour;
            printers.refuseJobs = c.refuseJobs;
            cx.g.guseraccess = c.barred;
            letter(c.activity);
            EXPECT_FALSE(process(unattended));
            const auto shown = boxTexts();
            // Exactly one box is expected, attended or not. The check stops the test here if there
            // is none, because the next lines read the first entry.
            ASSERT_EQ(shown.size(), 1u);
            if (!c.box.empty()) {
                EXPECT_EQ(shown[0], c.box);
            }
            EXPECT_EQ(act("L", "outcome").text(), "");
            EXPECT_TRUE(act("L", "completed").date().empty());
            EXPECT_EQ(act("L", "notes").text(), "older");
            // The stored row is as it was, a label printed before the failure included.
            EXPECT_EQ(act("L", "plabel").logical(), fieldOf(c.activity, "plabel").logical());
            EXPECT_EQ(act("L", "document").text(), fieldOf(c.activity, "document").text());
            if (c.labelPrinted) {
                EXPECT_EQ(jobPrinters().front(), "Labels");
            }
            // The work copy of the activity must be closed after a failure too, so that nothing
            // half done is left open for the next activity.
            EXPECT_FALSE(cx.db.used("cactivity"));
        }
    }
    cx.converter = &converter;
}

TEST_F(LetterChannelTest, TheSyncServerGetsALetterRowOnlyWhenItIsThere) {
    struct Case {
        const char* name;
        bool syncServer;
        const char* lettername;
        int rows;
    } cases[] = {
        {"no sync server", false, "Doc", 0},
        {"sync server, new document", true, "Doc", 1},
        {"sync server, letter text has no document", true, "Plain", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // reset() clears only the activity table, so audit rows from the previous case have to go
        // before this one is counted.
        cx.db.conn().exec("DELETE FROM audit");
        const std::string program = cx.g.currentdatafolder + "zor4-sync-server.exe";
        // The sync server counts as present when its program file exists. An empty file is enough,
        // and removing one that is not there does no harm.
        if (c.syncServer) std::ofstream(program) << "";
        else fs::remove(program);
        letter({{"lettername", Value(c.lettername)}});
        EXPECT_TRUE(process(true));
        auto rows = cx.db.scalar("SELECT count(*) FROM audit WHERE action = 'LETTER'");
        ASSERT_TRUE(rows);
        EXPECT_EQ(static_cast<int>(rows->number()), c.rows);
        if (c.rows == 1) {
            auto st = cx.db.prepare("SELECT \"table\", indexkey, fields, clientno FROM audit WHERE action = 'LETTER'");
            ASSERT_TRUE(st.step());
            EXPECT_EQ(st.column(0, 'C').text(), "ACTIVITY");
            EXPECT_EQ(st.column(1, 'C').text(), "L");
            // The audit row carries the stored document's name, which fits with a letter made from
            // text, having no document, writing no row at all.
            EXPECT_EQ(st.column(2, 'M').text(), act("L", "document").text());
            EXPECT_EQ(st.column(3, 'C').text(), kClient);
        }
    }
}

TEST_F(LetterChannelTest, TheFollowUpIsAskedByTheCategorysLetterSetting) {
    templ("Chase", {{"letter", Value::memo("Hello")}, {"dofollow", Value(true)}, {"followtype", Value(3)},
                    {"weeks", Value(2)}, {"interval", Value("WEEK")}});
    // Sets the letter setting for category 2 to the value that asks about the follow-up; the case
    // with category 6 must not be affected by it.
    cx.g.gcontact2pl = 2;
    struct Case {
        const char* name;
        int category;
        bool asked;
    } cases[] = {
        {"reminder whose setting asks", 2, true},
        {"discharge notice never asks", 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        letter({{"lettername", Value("Chase")}, {"category", Value(c.category)}});
        EXPECT_TRUE(process(true));
        const auto shown = boxTexts();
        ASSERT_EQ(shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // Only the start of the message is compared, as searching backwards from position 0
            // can match nowhere else; the remaining wording is left free.
            EXPECT_EQ(shown[0].rfind("This LETTER activity has a follow up telephone call", 0), 0u) << shown[0];
        } else {
            // reset() left the table empty, so the two rows are the letter itself and the call
            // that was added.
            EXPECT_EQ(activityCount(), 2);  // the follow-up call, scheduled without asking
        }
    }
}

}  // namespace
}  // namespace zor
