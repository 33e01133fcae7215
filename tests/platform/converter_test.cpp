// The LibreOffice converter: started without a shell, a private profile and
// output folder, the result moved to its target, a converter that hangs
// ended at its time-out. Stand-in programs (small shell scripts written by
// the tests) take the converter's place; one test runs LibreOffice itself.
#include "platform/converter.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/docx.h"
#include "support/docx_fixture.h"
#include "support/temp_folder.h"

namespace zor::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ConverterTest : public ::testing::Test {
protected:
    test::TempFolder dir{"zor-convert"};
    std::string path(const std::string& name) { return (dir.path() / name).string(); }

    // A stand-in converter: a shell script with `body`, which sees the
    // arguments as "$@" and finds the output folder after --outdir.
    std::string script(const std::string& body) {
        std::string p = path("fake-soffice");
        std::ofstream f(p);
        f << "#!/bin/sh\n"
             "out=''; prev=''; for a in \"$@\"; do if [ \"$prev\" = --outdir ]; then out=\"$a\"; fi; prev=\"$a\"; done\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
          << path("args.txt") << "'\n"
          << body << "\n";
        // Closed before it is run: text may still sit in the stream's buffer, and Linux refuses to
        // execute a file that is open for writing.
        f.close();
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
};

TEST_F(ConverterTest, AProgramThatCannotStartIsReportedSo) {
    SofficeConverter c(path("no-such-program"), 5s);
    std::ofstream(path("a.docx")) << "x";
    Status s = c.convert(path("a.docx"), path("a.pdf"), "pdf");
    EXPECT_EQ(s.code(), kConverterNotStarted) << s.message();
}

TEST_F(ConverterTest, TheResultIsMovedFromThePrivateFolderToItsTarget) {
    // The mode of the folder above $out and the name of $out are noted while the converter runs,
    // because that folder no longer exists when the checks are made.
    std::string prog = script(
        "stat -c %a \"$(dirname \"$out\")\" > '" + path("mode.txt") + "'\n"
        "printf '%s' \"$out\" > '" + path("outdir.txt") + "'\n"
        "printf '%%PDF-1.4 made' > \"$out/letter of 'May'; rm -rf x.pdf\"");
    std::string source = path("letter of 'May'; rm -rf x.docx");  // a name a shell would misread
    std::ofstream(source) << "x";
    SofficeConverter c(prog, 20s);
    Status s = c.convert(source, path("out.pdf"), "pdf");
    ASSERT_TRUE(s) << s.message();
    EXPECT_EQ(test::readFileBytes(path("out.pdf")), "%PDF-1.4 made");
    EXPECT_EQ(test::readFileBytes(path("mode.txt")), "700\n");
    std::string outdir = test::readFileBytes(path("outdir.txt"));
    // An empty name has an empty parent, which does not exist either, so without this check the
    // next one could pass without proving anything.
    EXPECT_FALSE(outdir.empty());
    EXPECT_FALSE(fs::exists(fs::path(outdir).parent_path()));  // the private folder is gone

    std::string args = test::readFileBytes(path("args.txt"));
    std::string profile = "-env:UserInstallation=file://" + fs::path(outdir).parent_path().string() + "/profile\n";
    EXPECT_NE(args.find(profile), std::string::npos) << args;
    EXPECT_NE(args.find("--headless\n"), std::string::npos);
    EXPECT_NE(args.find("--convert-to\npdf\n--outdir\n"), std::string::npos);
    EXPECT_NE(args.find("\n" + source + "\n"), std::string::npos);  // one argument, as given
}

TEST_F(ConverterTest, ARelativeNameThatLooksLikeAnOptionIsPassedAsAPath) {
    std::string prog = script("printf '%%PDF' > \"$out/-env:x.pdf\"");
    // The current folder belongs to the whole process, so it is put back before ASSERT_TRUE, which
    // leaves the test at once on failure.
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::ofstream("-env:x.docx") << "x";
    SofficeConverter c(prog, 20s);
    Status s = c.convert("-env:x.docx", path("out.pdf"), "pdf");
    fs::current_path(before);
    ASSERT_TRUE(s) << s.message();
    std::string args = test::readFileBytes(path("args.txt"));
    EXPECT_NE(args.find("\n" + path("-env:x.docx") + "\n"), std::string::npos) << args;
    EXPECT_EQ(args.find("\n-env:x.docx\n"), std::string::npos);
}

TEST_F(ConverterTest, AConverterThatWritesNothingLeavesTheTargetAlone) {
    std::string prog = script("exit 0");
    std::ofstream(path("a.docx")) << "x";
    // With an older result in place, the test shows that exit code 0 without a new file counts as
    // a failure.
    std::ofstream(path("a.pdf")) << "older";
    SofficeConverter c(prog, 20s);
    Status s = c.convert(path("a.docx"), path("a.pdf"), "pdf");
    EXPECT_EQ(s.code(), kConverterNoOutput);
    EXPECT_EQ(test::readFileBytes(path("a.pdf")), "older");
}

TEST_F(ConverterTest, AConverterThatHangsIsEndedAtItsTimeOut) {
    // The result is complete before the hang, so a late file is there to be ignored. The
    // background sleep gives the shell a child process, and left alone the script would run for
    // about 120 seconds.
    std::string prog = script("printf '%%PDF late' > \"$out/a.pdf\"; sleep 60 & wait; sleep 60");
    std::ofstream(path("a.docx")) << "x";
    SofficeConverter c(prog, 300ms);
    auto start = std::chrono::steady_clock::now();
    Status s = c.convert(path("a.docx"), path("a.pdf"), "pdf");
    EXPECT_EQ(s.code(), kConverterTimedOut) << s.message();
    // Far above 300 ms to allow for a slow machine, yet well below the 60 seconds of the first
    // sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_FALSE(fs::exists(path("a.pdf")));  // what it wrote before it was ended does not count
}

// LibreOffice itself: a merged letter converts to a PDF whose text shows the values.
TEST_F(ConverterTest, LibreOfficeMakesThePdfOfAMergedLetter) {
    if (!fs::exists("/usr/bin/soffice") || !fs::exists("/usr/bin/pdftotext")) GTEST_SKIP() << "LibreOffice not installed";
    test::DocxParts parts;
    parts.body = test::paragraph({test::run("Dear "), test::run("<<NA", "<w:b/>"), test::run("ME>>,")}) +
                 test::paragraph({test::run("<<ADDRESS>>")});
    test::writeDocx(path("letter.doc"), parts);
    auto doc = DocxDocument::open(path("letter.doc"));
    ASSERT_TRUE(doc) << doc.message();
    doc->replaceMarkers(0, [](const DocxMarker& m) -> std::optional<std::string> {
        if (m.text == "<<NAME>>") return "Ann Smith & Co";
        // The \r\n must come out as a single line break: the PDF's text is expected to hold one \n
        // between the two address lines.
        if (m.text == "<<ADDRESS>>") return "1 High Street\r\nLowtown";
        return std::nullopt;
    });
    doc->requestFieldUpdate();
    ASSERT_TRUE(doc->save(path("letter.doc")));

    SofficeConverter c("soffice", 180s);
    Status s = c.convert(path("letter.doc"), path("letter.pdf"), "pdf");
    ASSERT_TRUE(s) << s.message();
    std::string cmd = "pdftotext '" + path("letter.pdf") + "' '" + path("letter.txt") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string text = test::readFileBytes(path("letter.txt"));
    EXPECT_NE(text.find("Dear Ann Smith & Co,"), std::string::npos) << text;
    EXPECT_NE(text.find("1 High Street\nLowtown"), std::string::npos) << text;
}

}  // namespace
}  // namespace zor::platform
