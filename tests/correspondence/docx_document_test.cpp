// A DOCX letter merged whole through the real engine: codes in the body,
// one split over runs of different formatting, a header and a footer, a
// value with XML's own characters, and the fields marked for updating.
#include "correspondence/docx_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "merge_fixture.h"
#include "platform/docx.h"
#include "support/docx_fixture.h"
#include "support/temp_folder.h"

namespace zor::test {
namespace {

using runtime::Value;

// Adds nothing to MergeTest. It names one suite for the DOCX tests and for the RTF test further
// down, which reopens the same namespaces.
class DocxMergeTest : public MergeTest {};

// The letter is written to disk, merged in place and opened again, so the checks see what was
// saved and not what was held in memory.
TEST_F(DocxMergeTest, EveryStoryOfALetterIsMerged) {
    TempFolder dir("zor-docxmerge");
    const std::string path = (dir.path() / "letter.docx").string();
    DocxParts parts;
    // The marker begins in a bold run and ends in an italic one. Neither run holds a whole code,
    // so it is found only when the runs are read as one text.
    parts.body = paragraph({run("Dear "), run("<<FIRST", "<w:b/>"), run("NAME>>", "<w:i/>"), run(",")}) +
                 paragraph({run("Your GP: <<GP-NAME>> at <<GP-COMPANYNAME>>")}) +
                 paragraph({run("Ref <<REF>> stays <<NOSUCHCODE>>")});
    parts.header = paragraph({run("<<SURNAME>> <<D.O.B>>")});
    parts.footer = paragraph({run("<<CURRENTUSER>>")});
    writeDocx(path, parts);
    // The value holds the characters that XML reserves. They must read back unchanged as text, yet
    // stand escaped in the raw document.xml, which the last check looks at.
    cx.db.execute("UPDATE main.client SET firstname = 'Ann & <Co>' WHERE clientno = :c", {{"c", Value(kAnn)}});

    MergeContext mc;
    mc.vars.set("clientno", Value(kAnn));
    // Ann has two GP links. Marking one as chosen makes the line name Dr Hill alone.
    mc.amergeclientcontact = runtime::MemVars::Array{{Value("1"), Value(kHill), Value(true)}};
    Status merged = mergeDocxFile(cx, mc, path);
    ASSERT_TRUE(merged.ok()) << merged.message();

    auto doc = platform::DocxDocument::open(path);
    ASSERT_TRUE(doc) << doc.message();
    std::string body = doc->storyText(0);
    EXPECT_NE(body.find("Dear Ann & <Co>,"), std::string::npos) << body;
    EXPECT_NE(body.find("Your GP: Dr Jane Hill at Hill Surgery"), std::string::npos) << body;
    EXPECT_NE(body.find("{NOSUCHCODE Not Found}"), std::string::npos) << body;
    bool header = false, footer = false;
    // Story 0 is the body. The others are searched without relying on which is the header and
    // which the footer.
    for (std::size_t s = 1; s < doc->stories().size(); ++s) {
        const std::string t = doc->storyText(s);
        if (t.find("Smith 04/05/1980") != std::string::npos) header = true;
        if (t.find("Dr Who") != std::string::npos) footer = true;
    }
    EXPECT_TRUE(header);
    EXPECT_TRUE(footer);
    EXPECT_NE(zipEntry(path, "word/settings.xml").find("updateFields"), std::string::npos);
    EXPECT_NE(zipEntry(path, "word/document.xml").find("Ann &amp; &lt;Co&gt;"), std::string::npos);
}

TEST_F(DocxMergeTest, AFileThatIsNoDocumentIsReported) {
    TempFolder dir("zor-docxmerge");
    const std::string path = (dir.path() / "letter.docx").string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the merge opens the file.
    std::ofstream(path) << "not a zip";
    MergeContext mc;
    EXPECT_FALSE(mergeDocxFile(cx, mc, path).ok());
}

}  // namespace
}  // namespace zor::test

namespace zor::test {
namespace {

// An RTF letter: a marker split by formatting, a value with RTF's own
// characters and a letter beyond ASCII, and a code without a value.
TEST_F(DocxMergeTest, AnRtfLetterIsMergedAsRichText) {
    TempFolder dir("zor-rtfmerge");
    const std::string path = (dir.path() / "letter.rtf").string();
    // The bold group opens inside the marker and closes before ">>", so its braces have to survive
    // the replacement.
    std::ofstream(path, std::ios::binary) << "{\\rtf1\\ansi Dear <<FIRST{\\b NAME}>>,\\par <<SURNAME>> <<NOSUCHCODE>>}";
    cx.db.execute("UPDATE main.client SET firstname = 'Zo\xC3\xAB {x}' WHERE clientno = :c", {{"c", Value(kAnn)}});
    MergeContext mc;
    mc.vars.set("clientno", Value(kAnn));
    ASSERT_TRUE(mergeRtfFile(cx, mc, path).ok());
    const std::string rtf = readFileBytes(path);
    EXPECT_NE(rtf.find("Dear Zo\\u235?"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\{x\\}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("Smith"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\{NOSUCHCODE Not Found\\}"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("<<"), std::string::npos) << rtf;
    // Escaped braces are counted too, but both the value and the missing text bring them in pairs.
    // A difference other than 0 therefore means that a group lost one of its ends.
    EXPECT_EQ(std::count(rtf.begin(), rtf.end(), '{') - std::count(rtf.begin(), rtf.end(), '}'), 0) << rtf;
}

}  // namespace
}  // namespace zor::test
