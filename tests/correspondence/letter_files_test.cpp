// Letter files and form images: where string2letter puts a merged letter
// (the month folder, bare names that cannot leave it, the fall-back to
// `letters`), the path it answers and its LETTER audit row; the case-blind
// look-up of stored paths; the 130-byte gradient bitmap.
#include "correspondence/letter_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/tables.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Runs string2letter, datasetfile, createbitmap and gradientbitmap in a real data set folder and
// reads the written files back byte for byte. string2letter answers a path relative to the data
// set, and datasetfile turns that path into a place on disk; the tests chain the two to show that
// a stored path leads back to its file. The audit table is read with plain SQL, apart from the
// code that fills it. The month folder 2024-03 in the expected paths comes from the date the
// fixture supplies.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class LetterFilesTest : public test::DataSetTest {
protected:
    struct AuditRead {
        std::string clientno, table, action, indexkey, fields;
    };
    // Queries afresh at each call and sorts by rowid, so index 0 is the oldest row and a later
    // call also sees rows added since.
    std::vector<AuditRead> auditRows() {
        std::vector<AuditRead> out;
        runtime::Statement st =
            cx.db.prepare("SELECT clientno, \"table\", action, indexkey, fields FROM main.audit ORDER BY rowid");
        while (st.step())
            out.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3), st.columnText(4)});
        return out;
    }
    // The answer ends in a separator, which is why the tests append folder names to it directly.
    std::string set() const { return datasetfolder(cx); }
    // The files under the data set's `letters` folder, relative to it, with '/'.
    std::vector<std::string> letterFiles() const {
        std::vector<std::string> out;
        std::error_code ec;
        // A missing `letters` folder sets ec, so the loop does not run and the list is empty
        // instead of an exception being thrown. A failing increment ends the walk the same way.
        for (fs::recursive_directory_iterator it(set() + "letters", ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) out.push_back(fs::relative(it->path(), set() + "letters").generic_string());
        return out;
    }
};

TEST_F(LetterFilesTest, KeepsTheLetterInThisMonthsFolderAndAuditsIt) {
    ASSERT_TRUE(opendbf(cx, "appointm"));
    // Remembered so that the check further down can show that auditing the letter does not move
    // the caller's selected work area.
    const int callerArea = cx.db.selected();
    const std::string html = "<html><body>Dear Mrs Khan,<br>See you soon.</body></html>";
    // The template path and the blanks around the client number must both drop out: what remains
    // is "00001ABC123-Reminder" plus the id and ".rtf".
    std::string path = string2letter(cx, html, "C:\\ZOR\\templates\\Reminder.rtf", " 00001ABC123 ", "KEY001");

    std::smatch m;
    // The capture takes the unique id, ABC123 and 16 digits, which cannot be known beforehand. The
    // directory check below puts it into the file name it expects.
    const std::regex expected(R"(letters\\2024-03\\00001ABC123-Reminder \((ABC123\d{16})\)\.rtf)");
    ASSERT_TRUE(std::regex_match(path, m, expected)) << path;
    ASSERT_EQ(letterFiles(), std::vector<std::string>{"2024-03/00001ABC123-Reminder (" + m[1].str() + ").rtf"});
    EXPECT_EQ(readFile(datasetfile(cx, path)), html);
    EXPECT_EQ(cx.db.selected(), callerArea);
    // The activity table was closed before the call, so it has to be closed again after it.
    EXPECT_FALSE(cx.db.used("activity"));

    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].action, "LETTER");
    EXPECT_EQ(rows[0].table, "ACTIVITY");
    EXPECT_EQ(rows[0].clientno, "00001ABC123");
    EXPECT_EQ(rows[0].indexkey, "KEY001");
    EXPECT_EQ(rows[0].fields, path);

    // A caller's open activity table stays open.
    ASSERT_TRUE(opendbf(cx, "activity"));
    EXPECT_FALSE(string2letter(cx, html, "Reminder.rtf", "00001ABC123", "KEY002").empty());
    EXPECT_TRUE(cx.db.used("activity"));
    EXPECT_EQ(auditRows().size(), 2u);
}

// Separators, drive colons and runs of dots are dropped from both names, so "..\" leaves an empty
// stem and the file name starts "00001ABC123-". A client number "C:\temp\" becomes "Ctemp".
TEST_F(LetterFilesTest, NamesAreReducedSoTheFileStaysInItsFolder) {
    struct Case {
        const char* name;
        const char* clientno;
        const char* docname;
        const char* prefix;  // of the file name, before " (<id>)"
        const char* ext;
    } cases[] = {
        {"plain", "00001ABC123", "Reminder.htm", "00001ABC123-Reminder", "htm"},
        {"stem climbing out", "00001ABC123", "..\\..\\..\\Reminder.htm", "00001ABC123-Reminder", "htm"},
        {"stem that is only a climb", "00001ABC123", "..\\", "00001ABC123-", ""},
        {"dots in the stem", "00001ABC123", "..Remin..der...htm", "00001ABC123-Reminder", "htm"},
        {"client number climbing out", "../../..\\x", "Reminder.htm", "x-Reminder", "htm"},
        {"client number with a drive", "C:\\temp\\", "Reminder.htm", "Ctemp-Reminder", "htm"},
        {"forward slashes", "00001ABC123", "/srv/templates/Recall.html", "00001ABC123-Recall", "html"},
        {"no extension", "00001ABC123", "Recall", "00001ABC123-Recall", ""},
    };
    for (const auto& c : cases) {
        std::string path = string2letter(cx, "text", c.docname, c.clientno, "K");
        ASSERT_TRUE(path.rfind("letters\\2024-03\\", 0) == 0) << c.name << ": " << path;
        const std::string file = path.substr(std::string("letters\\2024-03\\").size());
        EXPECT_EQ(file.find_first_of("/\\"), std::string::npos) << c.name << ": " << path;
        EXPECT_EQ(file.find(".."), std::string::npos) << c.name << ": " << path;
        EXPECT_EQ(file.rfind(std::string(c.prefix) + " (", 0), 0u) << c.name << ": " << path;
        // The tail compared is the extension plus two characters: for "htm" the last five,
        // ").htm". Without an extension the name still ends in ").".
        EXPECT_EQ(file.substr(file.size() - std::string(c.ext).size() - 2), ")." + std::string(c.ext))
            << c.name << ": " << path;
        // Resolves any ".." and links first, so the comparison is about where the file really lies
        // and not how its path is spelt.
        const fs::path written = fs::weakly_canonical(datasetfile(cx, path));
        EXPECT_EQ(written.parent_path(), fs::weakly_canonical(set() + "letters/2024-03")) << c.name;
        EXPECT_TRUE(fs::is_regular_file(written)) << c.name;
    }
    // The cases share the key "K", yet each save adds a row of its own.
    EXPECT_EQ(auditRows().size(), std::size(cases));
}

TEST_F(LetterFilesTest, WithoutAMonthFolderTheLetterGoesIntoLetters) {
    fs::create_directories(set() + "letters");
    // The temporary stream closes at the end of this statement, so a plain file already blocks the
    // month folder's name when string2letter tries to use it.
    std::ofstream(set() + "letters/2024-03") << "a file where the folder would be";
    std::string path = string2letter(cx, "text", "Reminder.rtf", "00001ABC123", "K");
    ASSERT_TRUE(std::regex_match(path, std::regex(R"(letters\\00001ABC123-Reminder \(ABC123\d{16}\)\.rtf)"))) << path;
    EXPECT_EQ(readFile(datasetfile(cx, path)), "text");
}

TEST_F(LetterFilesTest, AnExistingLettersFolderIsFoundWhateverItsCase) {
    fs::create_directories(set() + "Letters/2024-03");
    std::string path = string2letter(cx, "text", "Reminder.rtf", "00001ABC123", "K");
    ASSERT_FALSE(path.empty());
    // On a case-sensitive file system, a second folder beside `Letters` would show up here.
    EXPECT_FALSE(fs::exists(set() + "letters"));
    EXPECT_EQ(fs::path(datasetfile(cx, path)).parent_path(), fs::path(set() + "Letters/2024-03"));
    EXPECT_EQ(readFile(datasetfile(cx, path)), "text");
}

TEST_F(LetterFilesTest, ANamedFileAnswersItsLowerCasePathInTheDataSet) {
    fs::create_directories(set() + "Letters/Special");
    const std::string named = set() + "Letters/Special/Mrs KHAN Recall.HTM";
    std::string path = string2letter(cx, "<p>Recall</p>", "Recall.htm", "00001ABC123", "K2", named);
    // With a file named by the caller, the answer is its path below the data set in lower case and
    // with forward slashes, unlike the backslashes of a built name. The file on disk keeps its own
    // spelling.
    EXPECT_EQ(path, "letters/special/mrs khan recall.htm");
    EXPECT_EQ(readFile(named), "<p>Recall</p>");
    EXPECT_EQ(datasetfile(cx, path), named);  // the stored path finds the file again
    ASSERT_EQ(auditRows().size(), 1u);
    EXPECT_EQ(auditRows()[0].fields, path);

    // A second save replaces the file.
    EXPECT_EQ(string2letter(cx, "<p>Again</p>", "Recall.htm", "00001ABC123", "K3", named), path);
    EXPECT_EQ(readFile(named), "<p>Again</p>");
}

TEST_F(LetterFilesTest, AFileThatCannotBeWrittenAnswersNothingAndIsNotAudited) {
    // The missing folder is not created for a named file; the save fails and the caller learns it
    // from the empty answer, without a message box.
    EXPECT_EQ(string2letter(cx, "text", "Recall.htm", "00001ABC123", "K", set() + "nosuchfolder/a.htm"), "");
    EXPECT_TRUE(auditRows().empty());
    EXPECT_TRUE(ui.boxes.empty());
}

// Parts that exist take the spelling on disk, while parts without a match stay as given:
// "letters\2024-04\new.rtf" gives "Letters/2024-04/new.rtf". Leading ".." parts are dropped, so
// the result stays inside the data set, and a trailing separator is kept.
TEST_F(LetterFilesTest, StoredPathsAreFoundWithoutRegardToCase) {
    fs::create_directories(set() + "Letters/2024-03");
    std::ofstream(set() + "Letters/2024-03/A File.RTF") << "x";
    struct Case {
        const char* relative;
        std::string expected;
    } cases[] = {
        {"letters\\2024-03\\a file.rtf", set() + "Letters/2024-03/A File.RTF"},
        {"LETTERS/2024-03/A FILE.rtf", set() + "Letters/2024-03/A File.RTF"},
        {"letters\\2024-04\\new.rtf", set() + "Letters/2024-04/new.rtf"},
        {"..\\..\\letters\\2024-03\\a file.rtf", set() + "Letters/2024-03/A File.RTF"},
        {"graphics\\formimages\\", set() + "graphics/formimages/"},
    };
    for (const auto& c : cases) EXPECT_EQ(datasetfile(cx, c.relative), c.expected) << c.relative;
}

TEST_F(LetterFilesTest, GradientBitmapOfBlack) {
    fs::create_directories(set() + "graphics/formimages");
    createbitmap(cx, 0, 0, 0);
    const std::string b = readFile(set() + "graphics/formimages/0-0-0.bmp");
    ASSERT_EQ(b.size(), 130u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    // Goes through unsigned char because a plain char may be signed: the size byte 130 (0x82)
    // would otherwise widen to 0xFFFFFF82.
    auto le32 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
    };
    // The sizes hang together: 19 rows of 4 bytes make 76 bytes of pixels, and with the 54 bytes
    // before them the file has 130.
    struct Field {
        std::size_t at;
        uint32_t value;
    } header[] = {{2, 130}, {6, 0},  {10, 54},   {14, 40},   {18, 1}, {22, 19},
                  {30, 0},  {34, 76}, {38, 2835}, {42, 2835}, {46, 0}, {50, 0}};
    for (const auto& f : header) EXPECT_EQ(le32(f.at), f.value) << "offset " << f.at;
    // Two 16-bit fields are read in one go, the lower half from offset 26 and the upper half from
    // offset 28.
    EXPECT_EQ(le32(26), 1u | 24u << 16);  // planes 1, 24 bits per pixel
    // A row is one pixel of three colour bytes and one padding byte. Row 0 is the bottom of the
    // picture, as a bitmap with positive height is stored from the bottom up.
    auto px = [&](int row, int channel) { return static_cast<unsigned char>(b[54 + 4 * row + channel]); };
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(px(0, ch), 0) << "bottom pixel, channel " << ch;
        // 255 / 19 is 13 in whole numbers, and 255 - 13 = 242, so the top stops short of pure
        // white.
        EXPECT_EQ(px(18, ch), 242) << "top pixel, channel " << ch;
    }
    // The fourth byte fills the row up to a multiple of four and has to be zero.
    for (int row = 0; row < 19; ++row) EXPECT_EQ(px(row, 3), 0) << "row " << row;
}

TEST_F(LetterFilesTest, GradientBitmapRowsRunFromTheColourTowardsWhite) {
    const std::string b = gradientbitmap(100, 150, 200);  // red, green, blue
    ASSERT_EQ(b.size(), 130u);
    auto px = [&](int row, int channel) {
        return static_cast<int>(static_cast<unsigned char>(b[54 + 4 * row + channel]));
    };
    // Stored blue, green, red; the bottom row is the colour itself.
    EXPECT_EQ(px(0, 0), 200);
    EXPECT_EQ(px(0, 1), 150);
    EXPECT_EQ(px(0, 2), 100);
    // Top row, i = 1: 255 less the whole part of (255 - c) / 19.
    EXPECT_EQ(px(18, 0), 255 - 55 / 19);
    // 105 / 19 is cut to 5, so green ends at 250; blue ends at 253 and red at 247.
    EXPECT_EQ(px(18, 1), 255 - 105 / 19);
    EXPECT_EQ(px(18, 2), 255 - 155 / 19);
    // Starts at 1 since each row is compared with the one below it; a channel may stay level but
    // must not get darker upwards.
    for (int row = 1; row < 19; ++row)
        for (int ch = 0; ch < 3; ++ch) EXPECT_GE(px(row, ch), px(row - 1, ch)) << "row " << row;
    std::string white;
    // The length 4 is needed because the text ends in a zero byte, which would otherwise be taken
    // as the end of the string and lost.
    for (int i = 0; i < 19; ++i) white += std::string("\xff\xff\xff\0", 4);
    EXPECT_EQ(gradientbitmap(255, 255, 255).substr(54), white);
}

// Unlike string2letter with its month folder, createbitmap expects graphics/formimages to exist
// and raises a runtime error if it does not.
TEST_F(LetterFilesTest, GradientBitmapMakesNoFolderAndRefusesBadChannels) {
    try {
        createbitmap(cx, 10, 20, 30);
        FAIL() << "wrote without a folder";
    } catch (const runtime::RuntimeError& e) {
        EXPECT_EQ(e.number(), runtime::err::kCannotCreate);
    }
    EXPECT_FALSE(fs::exists(set() + "graphics"));

    fs::create_directories(set() + "Graphics/FormImages");
    createbitmap(cx, 10, 20, 30);  // the folder is found whatever its case
    EXPECT_EQ(fs::file_size(set() + "Graphics/FormImages/10-20-30.bmp"), 130u);
    createbitmap(cx, 10, 20, 30);  // and the file replaced
    // An unchanged size of 130 shows that the second write replaced the file instead of adding to
    // it.
    EXPECT_EQ(fs::file_size(set() + "Graphics/FormImages/10-20-30.bmp"), 130u);

    // 256 and -1 lie just outside either end of the range, in different channels. The folder
    // exists by now, so the error comes from the value and not from the missing path.
    for (auto rgb : {std::array{256, 0, 0}, std::array{0, -1, 0}}) {
        try {
            createbitmap(cx, rgb[0], rgb[1], rgb[2]);
            FAIL() << "wrote a channel outside 0-255";
        } catch (const runtime::RuntimeError& e) {
            EXPECT_EQ(e.number(), 11);
        }
    }
}

}  // namespace
}  // namespace zor
