// Documents to PDF on the fake converter: the type refusals, the question
// when the PDF exists, the converter that cannot start or writes nothing.
#include "correspondence/pdfdocs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/dataaccess.h"
#include "runtime/workarea.h"
#include "support/dataset_fixture.h"
#include "support/fake_converter.h"
#include "support/fake_printers.h"
#include "platform/officecrypt.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Value;

// Gives each test a temporary folder for documents and a fake converter that records its calls.
// The context gets only a pointer to the converter, so the fixture owns it.
class PdfDocsTest : public test::DataSetTest {
protected:
    PdfDocsTest() { cx.converter = &converter; }

    // Writes a document and returns its full path. An existing file of that name is replaced, and
    // the temporary stream is closed at the end of its statement, so the bytes are on disk before
    // the path is used.
    std::string file(const std::string& name, const std::string& bytes = "doc") {
        std::string p = (docs.path() / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The row starts with created set to true, so a conversion that marks its failure can be told
    // from one that leaves the row alone. A failed ASSERT in here leaves only this helper; the
    // calling test runs on.
    void addDocument(const std::string& docindex) {
        ASSERT_EQ(dosqlinsert(cx, "documents", {{"docindex", Value(docindex)}, {"created", Value(true)}}, "", "", true), 1);
    }
    bool created(const std::string& docindex) {
        auto& area = cx.db.selectIntoCursor("chk", "SELECT created FROM documents WHERE docindex = :d", {{"d", Value(docindex)}}, false);
        bool v = area.get("created").logical();
        return v;
    }

    test::TempFolder docs{"zor-pdfdocs"};
    test::FakeConverter converter;
};

// A type is refused when it is a piece of the text "EXE" in any letter case: EXE, EX, XE, E and X.
// "exec" is longer than that and goes to the converter. A name without an extension is refused
// too, with a message that names no type.
TEST_F(PdfDocsTest, TypesThatAreRefused) {
    struct Case {
        const char* name;
        const char* box;  // "" when converted
    } cases[] = {
        {"letter", "File does not appear to be a Microsoft Word document."},
        {"setup.exe", "File does not appear to be a Microsoft Word document - type EXE."},
        {"a.Ex", "File does not appear to be a Microsoft Word document - type EX."},
        {"a.xe", "File does not appear to be a Microsoft Word document - type XE."},
        {"a.e", "File does not appear to be a Microsoft Word document - type E."},
        {"a.X", "File does not appear to be a Microsoft Word document - type X."},
        {"b.exec", ""},
        {"c.docx", ""},
        {"old.doc", ""},
        {"notes.rtf", ""},
    };
    for (const Case& c : cases) {
        // Boxes and calls pile up over the whole test, so both are emptied to let the counts below
        // speak for one case.
        ui.boxes.clear();
        converter.calls.clear();
        std::string path = file(c.name);
        std::string got = printworddoctopdf(cx, path, "");
        if (*c.box) {
            EXPECT_EQ(got, "") << c.name;
            ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
            EXPECT_EQ(ui.boxes[0].text, c.box) << c.name;
            EXPECT_EQ(ui.boxes[0].flags, 16) << c.name;
            // The refusal comes before any conversion is tried.
            EXPECT_TRUE(converter.calls.empty()) << c.name;
        } else {
            // The PDF stands beside the document, with only the part after the last dot replaced.
            std::string pdf = path.substr(0, path.rfind('.')) + ".pdf";
            EXPECT_EQ(got, pdf) << c.name;
            EXPECT_TRUE(ui.boxes.empty()) << c.name;
            ASSERT_EQ(converter.calls.size(), 1u) << c.name;
            EXPECT_EQ(converter.calls[0].format, "pdf");
        }
    }
}

TEST_F(PdfDocsTest, NoPathOrNoFileAnswersEmptyWithoutABox) {
    EXPECT_EQ(printworddoctopdf(cx, "", ""), "");
    EXPECT_EQ(printworddoctopdf(cx, (docs.path() / "gone.docx").string(), ""), "");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(converter.calls.empty());
}

// The order of the answers matters. Cancel and No both leave the older PDF in place, so the
// question comes up again on the next call; Yes overwrites it and so comes last.
TEST_F(PdfDocsTest, AnExistingPdfAndTheAnswers) {
    std::string doc = file("letter.docx");
    std::string pdf = file("letter.pdf", "older");

    ui.answers = {ui::kCancel};
    EXPECT_EQ(printworddoctopdf(cx, doc, ""), "");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, pdf + " already exists.\r\rSelect Yes to overwrite or No to create a new copy of the PDF document.");
    EXPECT_EQ(ui.boxes[0].flags, 547);
    EXPECT_TRUE(converter.calls.empty());  // nothing started

    ui.answers = {ui::kNo};
    // The copy's name is the document's name plus the fixture's date and time, 15 March 2024 at
    // 09:30:00, written with dashes.
    std::string copy = (docs.path() / "letter Printed 15-03-2024 09-30-00.pdf").string();
    EXPECT_EQ(printworddoctopdf(cx, doc, ""), copy);
    // Answering No must leave the older PDF untouched as well as make the new one.
    EXPECT_EQ(test::readFileBytes(pdf), "older");
    EXPECT_EQ(test::readFileBytes(copy), converter.output);

    ui.answers = {ui::kYes};
    EXPECT_EQ(printworddoctopdf(cx, doc, ""), pdf);
    EXPECT_EQ(test::readFileBytes(pdf), converter.output);
}

// DOC10 begins with DOC1, so marking rows by leading characters would change it too. Only the row
// whose docindex equals the third argument may lose its created mark.
TEST_F(PdfDocsTest, AConverterThatWritesNothingMarksExactlyTheCallersRow) {
    addDocument("DOC1");
    addDocument("DOC10");
    addDocument("DOC2");
    converter.behaviour = test::FakeConverter::Behaviour::WriteNothing;
    EXPECT_EQ(printworddoctopdf(cx, file("letter.docx"), "DOC1"), "");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "The PDF file required to upload this document to Pellora could not be created. Please check and try again.");
    EXPECT_EQ(ui.boxes[0].flags, 48);
    EXPECT_FALSE(created("DOC1"));
    EXPECT_TRUE(created("DOC10"));
    EXPECT_TRUE(created("DOC2"));
}

// A failed conversion over an older PDF the user chose to overwrite is a
// failure: the older file is not handed back as the new one.
TEST_F(PdfDocsTest, AFailedOverwriteIsNotReportedAsMade) {
    addDocument("DOC1");
    std::string doc = file("letter.docx");
    // With this file in place, a check that only asks whether the PDF exists after the run would
    // take the timed-out conversion for a success.
    file("letter.pdf", "older");
    converter.behaviour = test::FakeConverter::Behaviour::TimedOut;
    ui.answers = {ui::kYes};
    EXPECT_EQ(printworddoctopdf(cx, doc, "DOC1"), "");
    // The question about overwriting was shown first, so the failure message is the latest box and
    // not the only one.
    EXPECT_EQ(ui.lastBox().text, "The PDF file required to upload this document to Pellora could not be created. Please check and try again.");
    EXPECT_FALSE(created("DOC1"));
}

TEST_F(PdfDocsTest, AConverterThatCannotStartNamesTheWordProcessor) {
    addDocument("DOC1");
    converter.behaviour = test::FakeConverter::Behaviour::NotStarted;
    struct Case {
        const char* wordapp;
        const char* box;
    } cases[] = {
        {"wps", "KingSoft Writer could not be started. Make sure that KingSoft Office is properly installed on this PC and try again."},
        {"word", "Microsoft Word could not be started. Make sure that Word is properly installed on this PC and try again."},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        // The setting decides which word processor the message names; the converter that fails to
        // start is the same fake in both cases.
        cx.g.gwordapp = c.wordapp;
        EXPECT_EQ(printworddoctopdf(cx, file("letter.docx"), "DOC1"), "") << c.wordapp;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.wordapp;
        EXPECT_EQ(ui.boxes[0].text, c.box);
        EXPECT_EQ(ui.boxes[0].flags, 16);
    }
    EXPECT_TRUE(created("DOC1"));  // the conversion never ran
}

// Covers the way from document to print job: convert to a private PDF, send it to the selected
// printer, remove the PDF. A wrong password or a failed conversion returns false and sends
// nothing.
TEST_F(PdfDocsTest, PrintingADocumentSendsItsPdfToTheCurrentPrinter) {
    test::FakePrinters printers;
    printers.printers = {{"Office", "usb://HP/1", "", "", ""}, {"Letters", "socket://10.0.0.5", "", "", ""}};
    printers.defaultName = "Office";
    cx.printers = &printers;
    // The current printer differs from the default one, so a job sent to the default would be
    // noticed.
    ASSERT_TRUE(printers.setCurrent("Letters"));
    std::string letter = file("letter.docx", "PK plain");
    ASSERT_TRUE(printWordDocument(cx, letter, "", "Letter 00001"));
    ASSERT_EQ(printers.jobs.size(), 1u);
    EXPECT_EQ(printers.jobs[0].printer, "Letters");
    EXPECT_EQ(printers.jobs[0].title, "Letter 00001");
    // The fake keeps the bytes it was handed, so the content can still be compared although the
    // file itself has been removed.
    EXPECT_EQ(printers.jobs[0].pdf, converter.output);
    EXPECT_FALSE(fs::exists(printers.jobs[0].pdfPath));  // the private copy is gone

    // Writes a password-protected document for the next three checks: the right password prints
    // it, the converter is given a file outside the documents folder, and a wrong password is
    // refused.
    ASSERT_TRUE(platform::encryptPackage("PK protected", "pw", (docs.path() / "protected.doc").string()));
    ASSERT_TRUE(printWordDocument(cx, (docs.path() / "protected.doc").string(), "pw", "Letter 2"));
    EXPECT_EQ(converter.calls.back().source.find(docs.path().string()), std::string::npos);  // a decrypted private copy
    EXPECT_FALSE(printWordDocument(cx, (docs.path() / "protected.doc").string(), "wrong", "Letter 3"));

    converter.behaviour = test::FakeConverter::Behaviour::TimedOut;
    EXPECT_FALSE(printWordDocument(cx, letter, "", "Letter 4"));
    // Still the two jobs of "Letter 00001" and "Letter 2"; neither failed attempt reached the
    // printer.
    EXPECT_EQ(printers.jobs.size(), 2u);
}

}  // namespace
}  // namespace zor
