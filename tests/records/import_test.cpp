// The appointment import: the comma-separated reader, the columns and keys,
// what a small file does to `client`, `appointm` and `audit`, and the fate of
// the file when the import finishes or stops part-way.
#include "records/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/zipdetails.h"
#include "runtime/errors.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Date;
using runtime::Value;
using test::insertRow;

using Records = std::vector<std::vector<std::string>>;

// `datetimlog` worked out on its own: whole minutes since 01/01/1900 00:00.
int64_t DT2MINS_expected(Date d, int hours, int minutes) {
    // The cast comes before the multiplication, so the product is worked out in 64 bits. For 15
    // March 2024 at 10:00 the day difference is 45364, and 45364 * 1440 + 600 gives 65324760, the
    // value the small-file test expects for appointment 124.
    return static_cast<int64_t>(d.day - Date::fromYmd(1900, 1, 1).day) * 1440 + hours * 60 + minutes;
}

// ---------------------------------------------------------------- reader

TEST(CommaSeparated, QuotesCommasAndLineEnds) {
    // Each row pairs raw bytes with the records they must give. Some neighbours differ in one
    // rule: a line of two commas is a record of three empty fields while a blank line gives no
    // record, and a quote opens a quoted field at its start but is an ordinary character further
    // in.
    struct Case {
        const char* name;
        std::string text;
        Records records;
    } cases[] = {
        {"plain LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"no line end after the last line", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"quoted comma", "\"Smith, John\",2\n", {{"Smith, John", "2"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"line break inside quotes", "\"two\r\nlines\",x\r\n", {{"two\r\nlines", "x"}}},
        {"empty fields", ",,\n", {{"", "", ""}}},
        {"empty quoted field", "\"\",a\n", {{"", "a"}}},
        {"trailing comma", "a,\n", {{"a", ""}}},
        {"empty lines give no record", "\r\n\na\r\n\r\n", {{"a"}}},
        {"quote inside an unquoted field", "O\"Neil,x\n", {{"O\"Neil", "x"}}},
        {"byte-order mark", "\xEF\xBB\xBF" "a,b\n", {{"a", "b"}}},
        {"blanks kept", " a , b \n", {{" a ", " b "}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(readCommaSeparated(c.text), c.records) << c.name;
}

TEST(ImportColumns, TextCutNumbersReadAsTheFieldReadsThem) {
    // The columns have a fixed order: start, duration, appointment number, patient number, title,
    // first name, surname, practitioner. Text is cut to its field, 20 characters for the start and
    // 30 for the title. Numbers skip leading blanks and stop at the first character that does not
    // fit, so 7abc gives 7, and 12.6 rounds to 13.
    ImportLine l = importLineOf({"15-Mar-2024 0930 and more text", " 45", "12.6", "7abc", std::string(40, 't'),
                                 "Ann", "Smith", "SMITH"});
    EXPECT_EQ(l.datetime, "15-Mar-2024 0930 and");
    EXPECT_EQ(l.duration, 45);
    EXPECT_EQ(l.anumber, 13);
    EXPECT_EQ(l.inumber, 7);
    EXPECT_EQ(l.title, std::string(30, 't'));
    EXPECT_EQ(l.practitner, "SMITH");

    // A short line is no error at this stage: columns past its end read as 0 or as empty text. The
    // import later skips such a line because required values are then missing.
    ImportLine missing = importLineOf({"15-Mar-2024 0930", "30"});
    EXPECT_EQ(missing.anumber, 0);
    EXPECT_EQ(missing.surname, "");
    EXPECT_EQ(missing.practitner, "");

    // A number wider than its ten characters is not cut into another number.
    EXPECT_EQ(importLineOf({"", "", "", "12345678901"}).inumber, 0);
    // Ten digits fit the column but not a 32-bit integer, hence the floating-point value. Cutting
    // the eleven digits above would leave 1234567890, which could be another patient, so the whole
    // value reads as 0 and the line fails the patient-number check.
    EXPECT_EQ(importLineOf({"", "", "", "9999999999"}).inumber, 9999999999.0);
    EXPECT_EQ(importLineOf({"", "abc"}).duration, 0);
}

TEST(ImportKeys, PatientAndAppointmentKeys) {
    // The number is left-aligned and padded with blanks to 20 characters, 1 + 19 and 4 + 16 here.
    // With the padding in the key, the key of patient 1 is not the beginning of the key of patient
    // 10.
    EXPECT_EQ(importPatientKey(1), "1" + std::string(19, ' '));
    EXPECT_EQ(importPatientKey(4711), "4711" + std::string(16, ' '));
    // The system id is followed by the number as 16 digits, so 6 + 13 + 3 makes 22 characters. The
    // leading zeros let the text order of the keys follow the order of the numbers.
    EXPECT_EQ(importAppointmentKey("ABC123", 123), "ABC123" + std::string(13, '0') + "123");
    EXPECT_EQ(importAppointmentKey("ABC123", 123).size(), 22u);
}

// ---------------------------------------------------------------- import

class ImportTest : public test::DataSetTest {
protected:
    ImportTest() {
        file = ds->root + "import/appts.csv";
        fs::create_directories(ds->root + "import");
        cx.g.developer = true;  // opendbf arms no trap: a test's own trap stays in force
    }
    // Binary mode keeps CR LF as written on every platform, which the later byte-for-byte
    // comparisons need. The stream is a temporary, so the file is flushed and closed before the
    // import opens it.
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    int count(const std::string& sql, const runtime::Params& p = {}) {
        return static_cast<int>(cx.db.scalar(sql, p).value_or(Value(0)).number());
    }
    std::string one(const std::string& sql, const runtime::Params& p = {}) {
        auto v = cx.db.scalar(sql, p);
        // The marker text keeps a missing row apart from a row whose value is empty; count above
        // turns a missing value into 0 instead.
        return v ? v->text() : std::string("<no row>");
    }
    std::string aptKey(int n) { return importAppointmentKey(test::kFixtureSystemId, n); }
    std::vector<std::string> filesBeside() {
        std::vector<std::string> out;
        // Directory order is unspecified, so the names are sorted before they are compared. The
        // list also shows a copy the import has claimed under another name.
        for (const auto& e : fs::directory_iterator(ds->root + "import")) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The rows of `audit` as "TABLE ACTION indexkey clientno", in order.
    std::vector<std::string> auditRows() {
        // The rowid order is the order in which the rows were added, and the expected lists rely
        // on it. The column name table is quoted because it is an SQL keyword.
        std::vector<std::string> out;
        auto st = cx.db.prepare("SELECT \"table\", action, indexkey, clientno FROM audit ORDER BY rowid");
        while (st.step())
            out.push_back(st.columnText(0) + " " + st.columnText(1) + " " + st.columnText(2) + " " + st.columnText(3));
        return out;
    }

    std::string file;
};

const char* kSmallFile =
    "\"15-Mar-2024 0930\",30,123,1,\"mr\",\"john\",\"o'brien-smith\",\"SMITH\"\r\n"
    "\"15-mar-2024 1000\",45,124,2,\"MRS\",\"\",\"mcdonald\",\"JONES\"\r\n"
    "\"16-MAR-2024 1115\",20,125,1,\"Mr\",\"John\",\"O'Brien\",\"SMITH\"\r\n";

TEST_F(ImportTest, SmallFileMakesClientsAppointmentsAndAuditRowsAndErasesTheFile) {
    write(kSmallFile);
    importappointments(cx, file);

    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(filesBeside().empty()) << "no claimed copy is left behind";

    // Patient 1 came twice: one client, the second line's names standing.
    ASSERT_EQ(count("SELECT count(*) FROM client"), 2);
    std::string c1 = one("SELECT clientno FROM client WHERE ref = '1'");
    std::string c2 = one("SELECT clientno FROM client WHERE ref = '2'");
    // A client number is a five-character counter followed by the six-character system id, 11 in
    // all.
    EXPECT_EQ(c1.size(), 11u);
    EXPECT_TRUE(endsWith(c1, test::kFixtureSystemId));
    EXPECT_NE(c1, c2);
    auto clientRow = [&](const std::string& no) {
        auto st = cx.db.prepare("SELECT title, firstname, surname, fullname, call, systemid FROM client "
                                "WHERE clientno = :c", {{"c", Value(no)}});
        // This is EXPECT and not ASSERT because the lambda returns a value, and a fatal assertion
        // can stand only in a function returning void.
        EXPECT_TRUE(st.step());
        return std::vector<std::string>{st.columnText(0), st.columnText(1), st.columnText(2),
                                        st.columnText(3), st.columnText(4), st.columnText(5)};
    };
    EXPECT_EQ(clientRow(c1), (std::vector<std::string>{"Mr", "John", "O'Brien", "Mr John O'Brien", "1", "ABC123"}));
    // The full name joins title, first name and surname with a blank after each of the first two,
    // so an empty first name leaves two blanks in a row.
    EXPECT_EQ(clientRow(c2), (std::vector<std::string>{"Mrs", "", "McDonald", "Mrs  McDonald", "1", "ABC123"}));

    ASSERT_EQ(count("SELECT count(*) FROM appointm"), 3);
    auto st = cx.db.prepare("SELECT date, time, datetimlog, diaryuser, clientno, clientname, duration, apttype, "
                            "eventid, adddate, adduser, moddate FROM appointm WHERE aptindex = :k",
                            {{"k", Value(aptKey(124))}});
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "2024-03-15");
    EXPECT_EQ(st.columnText(1), "10:00");
    EXPECT_EQ(st.columnInt(2), DT2MINS_expected(Date::fromYmd(2024, 3, 15), 10, 0));
    EXPECT_EQ(st.columnText(3), "JONES");
    EXPECT_EQ(st.columnText(4), c2);
    EXPECT_EQ(st.columnText(5), "Mrs  McDonald");
    EXPECT_EQ(st.columnInt(6), 45);
    // Columns 7 to 11 are apttype, eventid, adddate, adduser and moddate, which a new diary row
    // does not get from the import.
    for (int i = 7; i <= 11; ++i) EXPECT_EQ(st.columnText(i), "") << "column " << i << " stays empty";
    EXPECT_EQ(one("SELECT clientname FROM appointm WHERE aptindex = :k", {{"k", Value(aptKey(123))}}),
              "Mr John O'brien-Smith") << "the first line's name, as it stood then";

    // Each line writes its client row before its appointment row, and the appointment needs the
    // client number found in the first step. The action is UPDATE for new records too, and patient
    // 1 is audited twice because two lines touched it.
    EXPECT_EQ(auditRows(), (std::vector<std::string>{
                               "CLIENT UPDATE " + c1 + " " + c1,
                               "APPOINTM UPDATE " + aptKey(123) + " " + c1,
                               "CLIENT UPDATE " + c2 + " " + c2,
                               "APPOINTM UPDATE " + aptKey(124) + " " + c2,
                               "CLIENT UPDATE " + c1 + " " + c1,
                               "APPOINTM UPDATE " + aptKey(125) + " " + c1,
                           }));
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE user = 'SERVER' AND date = '2024-03-15' AND fields = ''"
                    " AND processed = ''"),
              6);
    // The details carry each record as it stood after its change.
    auto details = cx.db.prepare("SELECT details FROM audit ORDER BY rowid LIMIT 2");
    ASSERT_TRUE(details.step());
    std::string clientXml = unzipencrypt(cx, details.columnBlob(0));
    EXPECT_NE(clientXml.find("<surname>O'brien-Smith</surname>"), std::string::npos) << clientXml;
    EXPECT_NE(clientXml.find("<call>true</call>"), std::string::npos) << clientXml;
    ASSERT_TRUE(details.step());
    std::string apptXml = unzipencrypt(cx, details.columnBlob(0));
    EXPECT_NE(apptXml.find("<aptindex>" + aptKey(123) + "</aptindex>"), std::string::npos) << apptXml;
    EXPECT_NE(apptXml.find("<diaryuser>SMITH</diaryuser>"), std::string::npos) << apptXml;

    // Both tables stay open after the import, and callers may find them in use.
    EXPECT_TRUE(cx.db.used("appointm"));
    EXPECT_TRUE(cx.db.used("client"));
}

TEST_F(ImportTest, SameAppointmentNumberAgainChangesTheOneDiaryRow) {
    write(kSmallFile);
    importappointments(cx, file);
    // The clinic has meanwhile marked the appointment and written a note.
    cx.db.execute("UPDATE appointm SET arrived = 1, notes = 'kept', room = 'R1' WHERE aptindex = :k",
                  {{"k", Value(aptKey(123))}});
    // The first import erased its file, so this write creates a new one. It reuses number 123 for
    // another patient, day and practitioner, which means the existing row must move to client 2
    // instead of a second row appearing.
    write("\"20-Apr-2024 1400\",60,123,2,\"Mrs\",\"Ann\",\"Jones\",\"BROWN\"\r\n");
    importappointments(cx, file);

    EXPECT_EQ(count("SELECT count(*) FROM appointm WHERE aptindex = :k", {{"k", Value(aptKey(123))}}), 1);
    auto st = cx.db.prepare("SELECT date, time, diaryuser, clientno, clientname, duration, arrived, notes, room "
                            "FROM appointm WHERE aptindex = :k", {{"k", Value(aptKey(123))}});
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "2024-04-20");
    EXPECT_EQ(st.columnText(1), "14:00");
    EXPECT_EQ(st.columnText(2), "BROWN");
    EXPECT_EQ(st.columnText(3), one("SELECT clientno FROM client WHERE ref = '2'"));
    EXPECT_EQ(st.columnText(4), "Mrs Ann Jones");
    EXPECT_EQ(st.columnInt(5), 60);
    EXPECT_EQ(st.columnInt(6), 1) << "fields the import does not write keep their values";
    EXPECT_EQ(st.columnText(7), "kept");
    EXPECT_EQ(st.columnText(8), "R1");
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 3);
}

TEST_F(ImportTest, KnownPatientIsRenamedAndCalledAgain) {
    // This client starts with call off and has an email address. The import must switch call on
    // and replace the names, while the email, which has no column in the file, stays.
    insertRow(cx.db, "client",
              {{"clientno", Value("00007ABC123")}, {"ref", Value("1")}, {"title", Value("Dr")},
               {"firstname", Value("Jon")}, {"surname", Value("Smyth")}, {"fullname", Value("Dr Jon Smyth")},
               {"call", Value(false)}, {"email", Value("jon@example.org")}});
    // Patient 10 must not be taken for patient 1, nor 1 for 10.
    insertRow(cx.db, "client", {{"clientno", Value("00008ABC123")}, {"ref", Value("10")}});
    write("\"15-Mar-2024 0930\",30,1,1,\"MR\",\"JOHN PAUL\",\"SMITH-JONES\",\"SMITH\"\r\n");
    importappointments(cx, file);

    EXPECT_EQ(count("SELECT count(*) FROM client"), 2) << "no new client";
    auto st = cx.db.prepare("SELECT title, firstname, surname, fullname, call, email FROM client "
                            "WHERE clientno = '00007ABC123'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), "Mr");
    EXPECT_EQ(st.columnText(1), "John Paul");
    EXPECT_EQ(st.columnText(2), "Smith-Jones");
    EXPECT_EQ(st.columnText(3), "Mr John Paul Smith-Jones");
    EXPECT_EQ(st.columnInt(4), 1);
    EXPECT_EQ(st.columnText(5), "jon@example.org");
    EXPECT_EQ(one("SELECT clientno FROM appointm"), "00007ABC123");
    EXPECT_EQ(one("SELECT title FROM client WHERE clientno = '00008ABC123'"), "");
}

TEST_F(ImportTest, IncompleteOrInvalidLinesAreSkipped) {
    // Apart from the short last line, each case spoils one value and leaves the others good, so a
    // failure points to one check. The start is read by position: day, month and year in the first
    // 11 characters, hours at 13 and 14, minutes at 15 and 16. That is why blanks stand in for the
    // missing parts.
    struct Case {
        const char* name;
        const char* line;
    } skipped[] = {
        {"empty start", "\"\",30,201,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"no such month", "\"15-Xyz-2024 0930\",30,202,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"not a day of the month", "\"31-Feb-2024 0930\",30,203,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"no year", "\"15-Mar-     0930\",30,204,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"blank hour", "\"15-Mar-2024   30\",30,205,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"blank minutes", "\"15-Mar-2024 09\",30,206,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"no duration", "\"15-Mar-2024 0930\",0,207,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"no appointment number", "\"15-Mar-2024 0930\",30,0,1,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"no patient number", "\"15-Mar-2024 0930\",30,209,,\"Mr\",\"A\",\"B\",\"SMITH\""},
        {"no practitioner", "\"15-Mar-2024 0930\",30,210,1,\"Mr\",\"A\",\"B\",\"  \""},
        {"missing fields", "\"15-Mar-2024 0930\",30,211"},
    };
    for (const auto& c : skipped) {
        // Every case gets a fresh file because the previous import erased the last one. The tables
        // are not emptied between cases, so a row let through by one case fails the later ones as
        // well.
        write(std::string(c.line) + "\r\n");
        importappointments(cx, file);
        EXPECT_EQ(count("SELECT count(*) FROM appointm"), 0) << c.name;
        EXPECT_EQ(count("SELECT count(*) FROM client"), 0) << c.name;
        EXPECT_EQ(count("SELECT count(*) FROM audit"), 0) << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name << ": the file is erased all the same";
    }
    // Skipping is silent: a bad line is left out without an entry in the error log.
    EXPECT_TRUE(errorLogLines().empty());
}

TEST_F(ImportTest, MonthNameInAnyCase) {
    // Title and first name are empty here and the lines are still imported, so neither is
    // required. Bare LF line ends are used as well.
    write("\"01-jAn-2024 0800\",30,301,1,\"\",\"\",\"X\",\"U\"\n"
          "\"02-DEC-2024 0800\",30,302,1,\"\",\"\",\"X\",\"U\"\n"
          "\"03-sep-2024 0800\",30,303,1,\"\",\"\",\"X\",\"U\"\n");
    importappointments(cx, file);
    // The inner query sorts first so that the dates are joined in the order of the appointment
    // numbers 301 to 303.
    EXPECT_EQ(one("SELECT group_concat(date, ' ') FROM (SELECT date FROM appointm ORDER BY aptindex)"),
              "2024-01-01 2024-12-02 2024-09-03");
}

TEST_F(ImportTest, MissingFileDoesNothing) {
    importappointments(cx, file);
    importappointments(cx, "");
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 0);
    // The table is not in use, so the import returned before opening it.
    EXPECT_FALSE(cx.db.used("appointm"));
    EXPECT_TRUE(errorLogLines().empty());
}

TEST_F(ImportTest, NewPatientWithoutAClientNumberIsSkipped) {
    // The counter has run out: getnextindex answers "".
    cx.db.execute("UPDATE zorcfg SET nextclient = '99999'");
    insertRow(cx.db, "client", {{"clientno", Value("99999ABC123")}, {"systemid", Value("ABC123")}, {"ref", Value("5")}});
    write("\"15-Mar-2024 0930\",30,401,1,\"Mr\",\"A\",\"New\",\"SMITH\"\r\n"
          "\"15-Mar-2024 1000\",30,402,5,\"Mr\",\"B\",\"Known\",\"SMITH\"\r\n");
    importappointments(cx, file);
    EXPECT_EQ(count("SELECT count(*) FROM client WHERE trim(clientno) = ''"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM client"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM appointm WHERE trim(clientno) = ''"), 0);
    EXPECT_EQ(one("SELECT group_concat(aptindex) FROM appointm"), aptKey(402));
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 2);
}

// Makes the insert of one appointment (by its key) fail inside the import.
void failAppointment(runtime::Session& db, const std::string& aptindex) {
    // A temporary trigger belongs to this connection and leaves the stored schema alone. ABORT
    // undoes the failing statement but keeps the transaction open, so undoing earlier writes is
    // left to the import. The key is written in as a literal because a trigger cannot take bound
    // parameters.
    db.execute("CREATE TEMP TRIGGER zfail BEFORE INSERT ON main.appointm WHEN NEW.aptindex = " +
               runtime::quoteLiteral(aptindex) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
}

TEST_F(ImportTest, StoppedPartWayKeepsTheFileAndLeavesNoHalfLine) {
    write(kSmallFile);
    failAppointment(cx.db, aptKey(124));
    EXPECT_THROW(importappointments(cx, file), runtime::RuntimeError);
    // The batch is rolled back: the lines before the failure are not half
    // kept, and the file is back under its name with every line in it.
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM client"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 0);
    EXPECT_EQ(test::readFileBytes(file), kSmallFile);
    EXPECT_EQ(filesBeside(), std::vector<std::string>{"appts.csv"});

    cx.db.execute("DROP TRIGGER zfail");
    // The same file is imported without being written again. Six audit rows, not eight, show that
    // the first attempt left nothing behind.
    importappointments(cx, file);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 6);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ImportTest, ResumedLineIsSkippedWholeAndTheRestImported) {
    write(kSmallFile);
    failAppointment(cx.db, aptKey(124));
    std::vector<runtime::ErrorEvent> seen;
    bool claimedWhileRunning = false;
    {
        // The inner block limits the trap to the import, so the checks after it run without one.
        runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent& e) {
            seen.push_back(e);
            // Seen from inside the trap, the original name is gone and one file under another name
            // remains: the claimed copy.
            claimedWhileRunning = !fs::exists(file) && filesBeside().size() == 1;
            return runtime::TrapAction::Resume;
        });
        importappointments(cx, file);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].procedure, "IMPORTAPPOINTMENTS");
    EXPECT_TRUE(claimedWhileRunning) << "the file is renamed before it is read";
    // Line 2's client (patient 2) went with its appointment: a change and its
    // audit row are kept together or not at all.
    EXPECT_EQ(count("SELECT count(*) FROM client WHERE ref = '2'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM audit WHERE indexkey = :k", {{"k", Value(aptKey(124))}}), 0);
    EXPECT_FALSE(fs::exists(file)) << "erased after the last line";
    EXPECT_TRUE(filesBeside().empty());
}

TEST_F(ImportTest, RetriedLineIsImported) {
    write(kSmallFile);
    failAppointment(cx.db, aptKey(124));
    int calls = 0;
    {
        runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent&) {
            ++calls;
            // The cause is removed before asking for a retry, or the trigger would refuse the same
            // insert again.
            cx.db.execute("DROP TRIGGER zfail");
            return runtime::TrapAction::Retry;
        });
        importappointments(cx, file);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(count("SELECT count(*) FROM client"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 6) << "the retried line has one pair of audit rows";
}

TEST_F(ImportTest, FailedAuditRowTakesItsChangeWithIt) {
    write(kSmallFile);
    cx.db.execute("CREATE TEMP TRIGGER zfail BEFORE INSERT ON main.audit WHEN NEW.\"table\" = 'APPOINTM' AND "
                  "NEW.indexkey = " + runtime::quoteLiteral(aptKey(125)) + " BEGIN SELECT RAISE(ABORT, 'no'); END");
    {
        runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent&) { return runtime::TrapAction::Resume; });
        importappointments(cx, file);
    }
    // Line 3 renamed patient 1 and booked 125; neither stands without its audit row.
    EXPECT_EQ(count("SELECT count(*) FROM appointm WHERE aptindex = :k", {{"k", Value(aptKey(125))}}), 0);
    EXPECT_EQ(one("SELECT surname FROM client WHERE ref = '1'"), "O'brien-Smith");
    EXPECT_EQ(count("SELECT count(*) FROM audit"), 4);
}

TEST_F(ImportTest, NewFileArrivingWhileStoppedImportIsKeptApart) {
    write(kSmallFile);
    failAppointment(cx.db, aptKey(124));
    {
        // The trap puts a new file under the original name while the claimed copy still exists, so
        // the stopped import cannot give the copy its old name back. Reset then leaves the import
        // by way of the ResetToTop exception.
        runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent&) {
            write("new export\r\n");  // the other system writes its next file meanwhile
            return runtime::TrapAction::Reset;
        });
        EXPECT_THROW(importappointments(cx, file), runtime::ResetToTop);
    }
    EXPECT_EQ(test::readFileBytes(file), "new export\r\n") << "the new file is not overwritten";
    std::vector<std::string> beside = filesBeside();
    ASSERT_EQ(beside.size(), 2u);
    // The name of the claimed copy is the import's own choice, so the test takes whichever of the
    // two is not the original name.
    std::string kept = beside[0] == "appts.csv" ? beside[1] : beside[0];
    EXPECT_EQ(test::readFileBytes(ds->root + "import/" + kept), kSmallFile);
    ASSERT_EQ(errorLogTexts().size(), 1u);
    // The log entry must name the copy, since its name is the one way to find the lines that were
    // not imported.
    EXPECT_NE(errorLogTexts()[0].find(kept), std::string::npos) << errorLogTexts()[0];
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 0);
}

}  // namespace
}  // namespace zor
