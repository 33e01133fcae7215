// GetPrivStr and the settings reading rule against small profile files.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Writes small profile files and reads them back at several levels. readPrivStr() answers a value
// as a string, GetPrivStr() copies it into a caller's buffer of a given size, loadProfile() hands
// out the parsed file, and findProfileValue() works on text without a file. The tests take the
// reading rule first, then the buffer's limits, then the detection of changed files.
class ProfileTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps \r\n and zero bytes as given. The unnamed stream is closed at the end
        // of the statement, so the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    test::TempFolder folder_{"zor-profile"};
    // Refers to the path held by folder_, so it must stay declared after it: members are
    // initialised in the order of their declaration.
    const fs::path& dir_ = folder_.path();
};

TEST_F(ProfileTest, ReadingRuleCases) {
    const std::string longValue(300, 'x');
    // The zero byte is added as a separate std::string, since a literal turned into a string would
    // end at it. The second LabelPrinter is there to be wrongly found if a search ran past its
    // section.
    const std::string crlf = write("crlf.ini",
        "; clinic settings\r\n"
        "[Printers]\r\n"
        "LabelPrinter = Zebra LP2844 \r\n"
        "  ;TicketPrinter=commented out\r\n"
        "ReceiptLayout=\r\n"
        "Long=" + longValue + "\r\n"
        "Quoted=\"  C:\\Program Files\\Bullzip  \"\r\n"
        "Zero=ab" + std::string(1, '\0') + "cd\r\n"
        "Equals=a=b\r\n"
        "[ OnDuty ]\r\n"
        "JSMITH=1\r\n"
        "LabelPrinter=not this one\r\n");
    // The two section names differ in case alone and so count as the same; Port must come from the
    // first, 4001.
    const std::string lf = write("lf.ini", "[Navaho]\nIPAddress=10.0.0.7\nPort=4001\n[navaho]\nPort=9999\n");

    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        std::string want;
    } cases[] = {
        {"plain key, blanks trimmed", crlf, "Printers", "LabelPrinter", "Zebra LP2844"},
        {"section and key ignore case", crlf, "PRINTERS", "labelprinter", "Zebra LP2844"},
        {"key with surrounding blanks", crlf, "Printers", "  LabelPrinter ", "Zebra LP2844"},
        {"section with blanks inside brackets", crlf, "onduty", "jsmith", "1"},
        {"key of another section not seen", crlf, "OnDuty", "ReceiptLayout", ""},
        {"commented key is missing", crlf, "Printers", "TicketPrinter", ""},
        {"empty value", crlf, "Printers", "ReceiptLayout", ""},
        {"cut at 255 characters", crlf, "Printers", "Long", std::string(255, 'x')},
        {"quotes removed, inside trimmed", crlf, "Printers", "Quoted", "C:\\Program Files\\Bullzip"},
        {"cut at the first zero", crlf, "Printers", "Zero", "ab"},
        {"only the first equals sign splits", crlf, "Printers", "Equals", "a=b"},
        {"missing key", crlf, "Printers", "Nothing", ""},
        {"missing section", crlf, "Email", "LabelPrinter", ""},
        {"missing file", (dir_ / "none.ini").string(), "Printers", "LabelPrinter", ""},
        {"a folder is no file", dir_.string(), "Printers", "LabelPrinter", ""},
        {"LF lines", lf, "Navaho", "IPAddress", "10.0.0.7"},
        {"last line, first section wins", lf, "NAVAHO", "Port", "4001"},
    };
    for (const auto& c : cases) EXPECT_EQ(readPrivStr(c.file, c.section, c.key), c.want) << c.name;
}

TEST_F(ProfileTest, BufferCopiesAtMostSizeLessOneAndKeepsTheRest) {
    const std::string file = write("onduty.ini", "[OnDuty]\r\nJSMITH=1 and more\r\nAJONES=0\r\n");

    // The on-duty test reads one character plus the terminator.
    std::string buf(2, '\0');
    // The value is "1 and more". A size of 2 leaves room for one character and the NUL, and the
    // result counts the character without the NUL.
    EXPECT_EQ(GetPrivStr("OnDuty", "JSMITH", "", buf, 2, file), 1);
    EXPECT_EQ(buf, std::string("1\0", 2));

    // What lies after the copied NUL is what the buffer held before.
    std::string garbage(10, '#');
    EXPECT_EQ(GetPrivStr("OnDuty", "AJONES", "", garbage, 10, file), 1);
    EXPECT_EQ(garbage, std::string("0\0########", 10));

    // A short buffer grows to the size given; the default is used (without
    // trailing blanks) for a missing key.
    std::string empty;
    // The default loses its two trailing blanks, hence 4. The empty string grows to 8 characters,
    // and those after the text are zeros.
    EXPECT_EQ(GetPrivStr("OnDuty", "NOBODY", "dflt  ", empty, 8, file), 4);
    EXPECT_EQ(empty, std::string("dflt\0\0\0\0", 8));

    std::string untouched = "abc";
    EXPECT_EQ(GetPrivStr("OnDuty", "JSMITH", "", untouched, 0, file), 0);
    EXPECT_EQ(untouched, "abc");

    std::string one = "z";
    // A size of 1 has room for the NUL alone, so the old "z" is overwritten and 0 is returned;
    // with a size of 0 the buffer is left as it was.
    EXPECT_EQ(GetPrivStr("OnDuty", "JSMITH", "", one, 1, file), 0);
    EXPECT_EQ(one, std::string(1, '\0'));
}

// A file is kept parsed while it is unchanged, and read again once it
// changed: rewritten (same size, a later modification time), replaced by
// another file, or removed.
TEST_F(ProfileTest, ChangedFileIsReadAgain) {
    const std::string file = write("checkinusers.ini", "[OnDuty]\nZOE=1\n");
    auto first = loadProfile(file);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(loadProfile(file), first);  // kept
    EXPECT_EQ(readPrivStr(file, "OnDuty", "zoe"), "1");

    const auto written = fs::last_write_time(file);
    write("checkinusers.ini", "[OnDuty]\nZOE=0\n");
    // Both versions have the same size, so the time has to give the change away. It is set two
    // seconds ahead because a rewrite this quick could otherwise carry the same time stamp.
    fs::last_write_time(file, written + std::chrono::seconds(2));
    EXPECT_EQ(readPrivStr(file, "OnDuty", "ZOE"), "0");

    const std::string other = write("next.ini", "[OnDuty]\nZOE=1\nBOB=1\n");
    fs::rename(other, file);
    EXPECT_EQ(readPrivStr(file, "OnDuty", "BOB"), "1");

    fs::remove(file);
    EXPECT_EQ(loadProfile(file), nullptr);
    EXPECT_EQ(readPrivStr(file, "OnDuty", "ZOE"), "");
}

TEST(ProfileText, ByteOrderMarkAndKeyWithoutSection) {
    EXPECT_EQ(findProfileValue("\xEF\xBB\xBF[A]\nk=v\n", "a", "K"), "v");
    // A key before the first section header belongs to no section, and the answer is nullopt,
    // which is distinct from an empty value.
    EXPECT_EQ(findProfileValue("k=v\n[A]\n", "A", "k"), std::nullopt);
    EXPECT_EQ(findProfileValue("[A]\nnot a key line\nk=v", "A", "k"), "v");
}

}  // namespace
}  // namespace zor
