// The Qt layout renderer under the offscreen platform: a label and a
// flowing letter drawn into PDF files, read back with pdftotext.
#include "correspondence/qt/qt_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/qt/qt_app.h"
#include "schema/layouts.h"
#include "support/temp_folder.h"

namespace zor::qt {
namespace {

// Lays out a sheet with QtLayoutRenderer, writes it to a PDF in a temporary folder and has the
// poppler command-line tools turn that file back into text and a page count to compare. The
// helpers leave their output beside the PDF, so it goes into the same folder. A tool that fails
// yields a marker text or -1, which then fails the expectations instead of stopping the run. The
// Qt application must exist before anything is rendered.
std::string pdfText(const std::string& pdf) {
    std::string txt = pdf + ".txt";
    std::string cmd = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    if (std::system(cmd.c_str()) != 0) return "(pdftotext failed)";
    return test::readFileBytes(txt);
}

int pdfPages(const std::string& pdf) {
    std::string info = pdf + ".info";
    std::string cmd = "pdfinfo '" + pdf + "' > '" + info + "'";
    if (std::system(cmd.c_str()) != 0) return -1;
    std::string text = test::readFileBytes(info);
    std::size_t at = text.find("Pages:");
    // The 6 is the length of "Pages:", and atoi skips the blanks that follow. Output without that
    // line counts as a failure, -1.
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
}

TEST(QtLayoutRenderer, ALabelShowsTheNameAndAddressBlock) {
    if (!std::filesystem::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
    test::ensureQtApp();
    test::TempFolder dir("zor-render");
    Result<Layout> layout = parseLayout(schema::defaultLabelLayout());
    ASSERT_TRUE(layout) << layout.message();
    // One row with one box and its text. The box is taken from the parsed layout, so the assertion
    // above has to come first.
    Sheet sheet{layout.value(), {{{layout->boxes[0], "Mrs Ann Smith\r\nc/o Bob Smith\r\n1 High Street\r\nLowtown LT1 2AB\r\n"}}}};
    std::string pdf = (dir.path() / "label.pdf").string();
    Status s = QtLayoutRenderer().renderPdf(sheet, pdf);
    ASSERT_TRUE(s) << s.message();
    std::string text = pdfText(pdf);
    for (const char* line : {"Mrs Ann Smith", "c/o Bob Smith", "1 High Street", "Lowtown LT1 2AB"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // Finding each line does not prove their order, so the name must also come before the town.
    EXPECT_LT(text.find("Mrs Ann Smith"), text.find("Lowtown"));
    EXPECT_EQ(pdfPages(pdf), 1);
}

TEST(QtLayoutRenderer, ALetterFlowsOverPagesAndEachRowStartsAPage) {
    if (!std::filesystem::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "poppler-utils not installed";
    test::ensureQtApp();
    test::TempFolder dir("zor-render");
    Result<Layout> layout = parseLayout(schema::defaultLetterLayout());
    ASSERT_TRUE(layout) << layout.message();
    std::string longText;
    for (int i = 1; i <= 120; ++i) longText += "Line " + std::to_string(i) + " of the opening letter.\r\n";
    // Two rows this time, so the short second letter has to begin a page of its own.
    Sheet sheet{layout.value(), {{{layout->boxes[0], longText}}, {{layout->boxes[0], "Dear Bob,\r\nSecond letter."}}}};
    std::string pdf = (dir.path() / "letters.pdf").string();
    ASSERT_TRUE(QtLayoutRenderer().renderPdf(sheet, pdf));
    std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Line 120 of the opening letter."), std::string::npos) << pdfPages(pdf) << "\n" << text;
    EXPECT_NE(text.find("Second letter."), std::string::npos);
    EXPECT_GE(pdfPages(pdf), 3);  // 120 lines need two A4 pages, the second letter a third
}

}  // namespace
}  // namespace zor::qt
