// The DOCX document layer on documents the tests make: markers split over
// runs, in headers, footers and text boxes, replacement texts that need
// escaping and line breaks, the request for a field update, and saving.
#include "platform/docx.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/docx_fixture.h"
#include "support/temp_folder.h"

namespace zor::platform {
namespace {

using test::paragraph;
using test::run;

// Builds small DOCX packages, replaces markers in them through DocxDocument and checks the
// outcome. make() writes a package to the test's folder and opens it; replaceAll() then goes
// through the stories by index, story 0 being the body. Some checks read storyText() from the
// document in memory, while others save, then reopen the file or look at the raw XML of one zip
// entry. The latter are needed where formatting, escaping or element order matters, which the
// plain text does not show.
class DocxTest : public ::testing::Test {
protected:
    test::TempFolder dir{"zor-docx"};
    std::string path(const std::string& name) { return (dir.path() / name).string(); }

    DocxDocument make(const test::DocxParts& parts, const std::string& name = "letter.docx") {
        test::writeDocx(path(name), parts);
        auto doc = DocxDocument::open(path(name));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a document.
        EXPECT_TRUE(doc) << doc.message();
        return std::move(doc).value();
    }

    static void replaceAll(DocxDocument& doc, const std::map<std::string, std::string>& values) {
        for (std::size_t s = 0; s < doc.stories().size(); ++s) {
            doc.replaceMarkers(s, [&](const DocxMarker& m) -> std::optional<std::string> {
                auto it = values.find(m.text);
                // Answering nullopt leaves a marker as it stands, so values may name just some of
                // the markers, and a story without a match passes through unchanged.
                if (it == values.end()) return std::nullopt;
                return it->second;
            });
        }
    }
};

TEST_F(DocxTest, MarkerSplitOverThreeRunsTakesTheFirstRunsFormatting) {
    test::DocxParts parts;
    // Joined, the runs read "Dear <<NAME>>, welcome". "Dear " has five characters, hence offset 5:
    // offsets count through the paragraph's text, not within a run.
    parts.body = paragraph({run("Dear "), run("<<NA", "<w:b/>"), run("ME", "<w:i/>"), run(">>, welcome", "<w:u w:val=\"single\"/>")});
    DocxDocument doc = make(parts);
    std::vector<DocxMarker> found = doc.findMarkers(0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "<<NAME>>");
    EXPECT_EQ(found[0].offset, 5u);
    ASSERT_TRUE(doc.replaceMarker(0, found[0], "Ann Smith"));
    ASSERT_TRUE(doc.save(path("letter.docx")));

    auto again = DocxDocument::open(path("letter.docx"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->storyText(0), "Dear Ann Smith, welcome\n");
    std::string xml = test::zipEntry(path("letter.docx"), "word/document.xml");
    EXPECT_NE(xml.find("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Ann Smith</w:t>"), std::string::npos) << xml;
    // The last run held the marker's end as well as ordinary text, so it must lose just ">>" and
    // keep its underline for ", welcome".
    EXPECT_NE(xml.find("<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">, welcome</w:t>"), std::string::npos);
    EXPECT_TRUE(again->findMarkers(0).empty());
}

TEST_F(DocxTest, HeadersAndFootersAreStoriesOfTheirOwn) {
    test::DocxParts parts;
    parts.body = paragraph({run("Body <<NAME>>")});
    parts.header = paragraph({run("Ref <<CLIENT"), run("NO>>", "<w:b/>")});
    parts.footer = paragraph({run("<<DATE>> page")});
    DocxDocument doc = make(parts);
    EXPECT_EQ(doc.stories(), (std::vector<std::string>{"word/document.xml", "word/header1.xml", "word/footer1.xml"}));
    replaceAll(doc, {{"<<NAME>>", "Ann"}, {"<<CLIENTNO>>", "00042"}, {"<<DATE>>", "26/12/2026"}});
    ASSERT_TRUE(doc.save(path("out.docx")));
    auto again = DocxDocument::open(path("out.docx"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->storyText(1), "Ref 00042\n");
    EXPECT_EQ(again->storyText(2), "26/12/2026 page\n");
    EXPECT_EQ(again->storyText(0).substr(0, 9), "Body Ann\n");
}

TEST_F(DocxTest, ValuesAreEscapedAndLineEndsBecomeBreaks) {
    test::DocxParts parts;
    parts.body = paragraph({run("To: <<NAME/FULLADDRESS>>.", "<w:i/>")});
    DocxDocument doc = make(parts);
    // One value holds both kinds of line end, \r\n and \n, and each must give exactly one break.
    // The full stop after the marker belongs to the same run and has to follow the last piece,
    // giving "Town.".
    replaceAll(doc, {{"<<NAME/FULLADDRESS>>", "Smith & Sons <Ltd>\r\n1 High St\nTown"}});
    ASSERT_TRUE(doc.save(path("out.docx")));
    std::string xml = test::zipEntry(path("out.docx"), "word/document.xml");
    EXPECT_NE(xml.find("Smith &amp; Sons &lt;Ltd&gt;</w:t><w:br/><w:t xml:space=\"preserve\">1 High St</w:t><w:br/>"
                       "<w:t xml:space=\"preserve\">Town.</w:t>"),
              std::string::npos)
        << xml;
    auto again = DocxDocument::open(path("out.docx"));
    ASSERT_TRUE(again) << again.message();
    EXPECT_EQ(again->storyText(0).substr(0, 38), "To: Smith & Sons <Ltd>\n1 High St\nTown.");
}

TEST_F(DocxTest, MarkersInTextBoxesAreTheirOwnParagraphs) {
    test::DocxParts parts;
    // The text box sits in a run of the outer paragraph, between its two texts. Without the box
    // that paragraph reads "Before  after <<SURNAME>>", so the marker starts at 7 + 7 = 14.
    parts.body = "<w:p><w:r><w:t>Before </w:t></w:r><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\">"
                 "<v:textbox><w:txbxContent><w:p><w:r><w:t>Box &lt;&lt;TITLE&gt;&gt;</w:t></w:r></w:p></w:txbxContent></v:textbox>"
                 "</v:shape></w:pict></w:r><w:r><w:t xml:space=\"preserve\"> after &lt;&lt;SURNAME&gt;&gt;</w:t></w:r></w:p>";
    DocxDocument doc = make(parts);
    std::vector<DocxMarker> found = doc.findMarkers(0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text, "<<SURNAME>>");  // the outer paragraph comes first, without the box's text
    EXPECT_EQ(found[0].offset, 14u);
    EXPECT_EQ(found[1].text, "<<TITLE>>");
    replaceAll(doc, {{"<<TITLE>>", "Mrs"}, {"<<SURNAME>>", "Smith"}});
    EXPECT_EQ(doc.storyText(0).substr(0, 28), "Before  after Smith\nBox Mrs\n");
}

TEST_F(DocxTest, OnePassReplacesEveryMarkerOfAParagraphButNotMarkersInValues) {
    test::DocxParts parts;
    // Joined, the runs read "<<A>><<B>> and <<A>> <<UNKNOWN>> <<A". Two A markers and one B are
    // replaced, which makes 3; the unknown marker is declined and the unclosed <<A is no marker.
    // The <<B>> that came in as the value of <<A>> must stay, or a value could set off further
    // replacements.
    parts.body = paragraph({run("<<A>><<B"), run(">> and <<"), run("A>> <<UNKNOWN>> <<A")});
    DocxDocument doc = make(parts);
    int n = doc.replaceMarkers(0, [](const DocxMarker& m) -> std::optional<std::string> {
        if (m.text == "<<A>>") return "<<B>>";
        if (m.text == "<<B>>") return "b";
        return std::nullopt;
    });
    EXPECT_EQ(n, 3);
    // The expected text has 33 characters, fewer than the 37 asked for, so this compares the story
    // to its end.
    EXPECT_EQ(doc.storyText(0).substr(0, 37), "<<B>>b and <<B>> <<UNKNOWN>> <<A\n");
}

TEST_F(DocxTest, AStaleMarkerIsNotReplaced) {
    test::DocxParts parts;
    parts.body = paragraph({run("<<A>> <<B>>")});
    DocxDocument doc = make(parts);
    std::vector<DocxMarker> found = doc.findMarkers(0);
    ASSERT_TRUE(doc.replaceMarker(0, found[0], "longer text"));
    // <<B>> was found at offset 6. Replacing the 5 characters of <<A>> by the 11 of "longer text"
    // moves it to 12, so markers have to be found again after each single replacement.
    EXPECT_FALSE(doc.replaceMarker(0, found[1], "x"));  // its place moved
    std::vector<DocxMarker> now = doc.findMarkers(0);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_TRUE(doc.replaceMarker(0, now[0], "x"));
    EXPECT_EQ(doc.storyText(0).substr(0, 14), "longer text x\n");
}

TEST_F(DocxTest, FieldUpdateIsRequestedInTheSettingsInSchemaOrder) {
    test::DocxParts parts;
    parts.body = paragraph({run("x")});
    DocxDocument doc = make(parts);
    doc.requestFieldUpdate();
    doc.requestFieldUpdate();  // once is enough
    ASSERT_TRUE(doc.save(path("out.docx")));
    std::string settings = test::zipEntry(path("out.docx"), "word/settings.xml");
    EXPECT_NE(settings.find("<w:defaultTabStop w:val=\"720\"/><w:updateFields w:val=\"true\"/><w:compat/>"),
              std::string::npos)
        << settings;
    // Searches on from one character after the first hit, so finding nothing proves that two
    // requests left a single element.
    EXPECT_EQ(settings.find("updateFields", settings.find("updateFields") + 1), std::string::npos);
    // rfind with position 0 can match at the very start alone, so this checks that the XML
    // declaration still opens the part.
    EXPECT_EQ(settings.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u);
}

TEST_F(DocxTest, FieldUpdateMakesTheSettingsPartWhenMissing) {
    test::DocxParts parts;
    parts.body = paragraph({run("x")});
    // Without the part, a request has three things to add: the part itself, its entry in
    // [Content_Types].xml and a relationship from the document. The relationship's target is
    // relative to the word folder, hence plain settings.xml.
    parts.settings = false;
    DocxDocument doc = make(parts);
    doc.requestFieldUpdate();
    ASSERT_TRUE(doc.save(path("out.docx")));
    EXPECT_NE(test::zipEntry(path("out.docx"), "word/settings.xml").find("<w:updateFields w:val=\"true\"/>"),
              std::string::npos);
    EXPECT_NE(test::zipEntry(path("out.docx"), "[Content_Types].xml").find("PartName=\"/word/settings.xml\""),
              std::string::npos);
    std::string rels = test::zipEntry(path("out.docx"), "word/_rels/document.xml.rels");
    EXPECT_NE(rels.find("Target=\"settings.xml\""), std::string::npos) << rels;
}

TEST_F(DocxTest, TheContentDecidesNotTheName) {
    test::DocxParts parts;
    parts.body = paragraph({run("<<NAME>>")});
    DocxDocument doc = make(parts, "00042-welcome (ABC).doc");
    EXPECT_EQ(doc.findMarkers(0).size(), 1u);

    // The opening eight bytes are enough for the file to be told apart as a compound file,
    // although nothing valid follows them.
    std::ofstream(path("old.doc"), std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "rest";
    auto old = DocxDocument::open(path("old.doc"));
    EXPECT_EQ(old.status().code(), kDocxCompoundFile);
    EXPECT_TRUE(isCompoundFile(path("old.doc")));
    EXPECT_FALSE(isCompoundFile(path("00042-welcome (ABC).doc")));

    // Content that is no package and a file that is not there give different codes, so a caller
    // can tell them apart.
    std::ofstream(path("text.docx")) << "plain text";
    EXPECT_EQ(DocxDocument::open(path("text.docx")).status().code(), kDocxNotADocument);
    EXPECT_EQ(DocxDocument::open(path("missing.docx")).status().code(), kDocxUnreadable);
}

TEST_F(DocxTest, AFailedSaveLeavesTheOldFileWhole) {
    test::DocxParts parts;
    parts.body = paragraph({run("<<NAME>>")});
    DocxDocument doc = make(parts);
    replaceAll(doc, {{"<<NAME>>", "Ann"}});
    Status s = doc.save(path("no-such-folder/out.docx"));
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), kDocxWriteFailed);
    // make() left this file on disk with its marker. Finding the marker still there shows that
    // replaceAll() changed the document in memory and that the failed save() did not write to the
    // source.
    auto before = DocxDocument::open(path("letter.docx"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->findMarkers(0).size(), 1u);
}

}  // namespace
}  // namespace zor::platform
