// Table routines: xml2dbf, the delimited export, tablelookup, the
// file-attribute setters, and the older data-entry screens' routines.
#include "foundation/tableutils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "foundation/entryscreens.h"
#include "foundation/errtraps.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::FieldDef;
using runtime::Value;

class TableUtilsTest : public test::DataSetTest {
protected:
    // A cursor "exp" with one field of each kind the export writes.
    runtime::WorkArea& exportCursor() {
        // The order of the fields is the order of the exported columns, and the expected header
        // and lines below depend on it.
        return cx.db.createCursor("exp", {FieldDef{"name", 'C', 20, 0}, FieldDef{"amount", 'N', 10, 2},
                                          FieldDef{"seen", 'D', 8, 0}, FieldDef{"active", 'L', 1, 0},
                                          FieldDef{"notes", 'M', 4, 0}});
    }

    // The rows go in out of key order, 00002 before 00001. A lookup through the clientno tag must
    // therefore find ADAMS first, while a scan in table order meets BROWN first.
    void addClients() {
        cx.db.execute("INSERT INTO client (clientno, surname, firstname, balance) VALUES "
                      "('00002ABC123', 'BROWN', 'Ann', 12.5), ('00001ABC123', 'ADAMS', 'Bob', 0), "
                      "('00003ABC123', 'BROWNING', 'Cy', 3)");
    }
};

// Splits one exported line back into its fields (quoted fields with
// doubled quotes inside; every field followed by `sep`).
std::vector<std::string> readBack(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        std::string f;
        if (line[i] == '"') {
            ++i;
            for (;;) {
                // The doubled quote has to be tested before the single one; otherwise its first
                // half would be taken for the end of the field. "a ""b""" inside quotes is thus
                // read as a "b".
                if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    f += '"';
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    break;
                } else {
                    f += line[i++];
                }
            }
        } else {
            while (line[i] != sep) f += line[i++];
        }
        // The separator follows the last field too, so a well-formed line ends exactly when the
        // index reaches its length. Reading at that length gives a zero character, which fails
        // this check if the final separator is missing after a quoted field.
        EXPECT_EQ(line[i], sep);
        ++i;
        out.push_back(f);
    }
    return out;
}

TEST_F(TableUtilsTest, ExportWritesEachKindAndReadsBackAsWritten) {
    auto& wa = exportCursor();
    wa.append({{"name", Value("  He said \"hi\", ok ")}, {"amount", Value(12.5)},
               {"seen", Value(Date::fromYmd(2024, 3, 5))}, {"active", Value(true)},
               {"notes", Value::memo("a \"quoted\" memo")}});
    // The date, logical and memo fields are left unset to show their blank forms in the export: an
    // empty date pattern, F, and a pair of quotes. The amounts come out with four decimals
    // although the field holds two.
    wa.append({{"name", Value("Plain")}, {"amount", Value(-3)}});
    std::string path = ds->root + "out.csv";
    struct Case {
        const char* name;
        bool tab;
    } cases[] = {{"comma", false}, {"tab", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case must go first; otherwise the export would ask about
        // overwriting, and the box count below would be wrong.
        std::filesystem::remove(path);
        ui.boxes.clear();
        // The export takes its rows from the selected work area, so the cursor is selected for
        // each case.
        cx.db.select("exp");
        ASSERT_TRUE(c.tab ? dbf2txttab(cx, path, true) : dbf2txt(cx, path, true));
        char sep = c.tab ? '\t' : ',';
        std::string s(1, sep);
        std::string text = test::readFileBytes(path);
        EXPECT_EQ(text, "NAME" + s + "AMOUNT" + s + "SEEN" + s + "ACTIVE" + s + "NOTES" + s + "\r\n" +
                            "\"He said \"\"hi\"\", ok\"" + s + "12.5000" + s + "05/03/2024" + s + "T" + s +
                            "\"a \"\"quoted\"\" memo\"" + s + "\r\n" + "\"Plain\"" + s + "-3.0000" + s +
                            "  /  /    " + s + "F" + s + "\"\"" + s + "\r\n");
        // Skips the header and keeps the first record without its line end. Reading it back shows
        // that the quoting loses nothing but the outer blanks of the name.
        std::string second = text.substr(text.find("\r\n") + 2);
        second = second.substr(0, second.find("\r\n"));
        EXPECT_EQ(readBack(second, sep), (std::vector<std::string>{"He said \"hi\", ok", "12.5000", "05/03/2024",
                                                                   "T", "a \"quoted\" memo"}));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "File generated: " + path);
        EXPECT_EQ(ui.progress.caption1, "Please wait.  Creating file");
        EXPECT_FALSE(ui.progress.open);
    }
}

// With no rows the header switch alone decides the content: true gives the header line, false a
// file of no bytes. Both count as success.
TEST_F(TableUtilsTest, ExportOfAnEmptyTableWritesOnlyTheHeader) {
    exportCursor();
    std::string path = ds->root + "empty.csv";
    ASSERT_TRUE(dbf2txt(cx, path, true));
    EXPECT_EQ(test::readFileBytes(path), "NAME,AMOUNT,SEEN,ACTIVE,NOTES,\r\n");
    std::filesystem::remove(path);
    ASSERT_TRUE(dbf2txt(cx, path, false));
    EXPECT_EQ(test::readFileBytes(path), "");
}

TEST_F(TableUtilsTest, ExportAsksBeforeOverwritingAndReportsACreateFailure) {
    exportCursor().append({{"name", Value("x")}});
    std::string path = ds->root + "old.csv";
    std::ofstream(path) << "keep";
    // The queued answer is taken by the overwrite question. After "no" the export returns false
    // and leaves the old content as it was.
    ui.answers = {ui::kNo};
    EXPECT_FALSE(dbf2txt(cx, path, false));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "File: " + path + " Already exists, do you want to overwrite it?");
    EXPECT_EQ(test::readFileBytes(path), "keep");

    ui.answers = {ui::kYes};
    EXPECT_TRUE(dbf2txt(cx, path, false));
    // The old text is replaced, not added to. Fields never filled in the record are written in
    // their blank forms, here 0.0000 for the amount.
    EXPECT_EQ(test::readFileBytes(path), "\"x\",0.0000,  /  /    ,F,\"\",\r\n");

    ui.boxes.clear();
    // The parent folder does not exist, so there is no file to ask about. Creating it fails, and
    // the failure box is the only one.
    std::string bad = ds->root + "no/such/folder/out.csv";
    EXPECT_FALSE(dbf2txt(cx, bad, false));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].flags, 16);
    EXPECT_EQ(ui.boxes[0].text, "the file: " + bad + " Could not be created.");
}

// Without a table selected nothing is asked and the user's file keeps what
// it held.
TEST_F(TableUtilsTest, ExportWithoutASelectedTableLeavesTheFileAlone) {
    std::string path = ds->root + "keep.csv";
    std::ofstream(path) << "keep";
    // Closing the tables and selecting area 0 leaves no table for the export to work on.
    cx.db.closeAll();
    cx.db.select(0);
    struct Case {
        const char* name;
        bool tab;
    } cases[] = {{"dbf2txt", false}, {"dbf2txttab", true}};
    for (const auto& c : cases) {
        // A "yes" is waiting on purpose: if the question were asked, the overwrite would go ahead
        // and destroy the text, and the checks below would show it.
        ui.answers = {ui::kYes};
        // Stays 0 when nothing is raised, so a silent return fails the comparison just as a wrong
        // error number does.
        int number = 0;
        try {
            c.tab ? dbf2txttab(cx, path, true) : dbf2txt(cx, path, true);
        } catch (const runtime::RuntimeError& e) {
            number = e.number();
        }
        EXPECT_EQ(number, runtime::err::kAliasNotFound) << c.name;
        EXPECT_TRUE(ui.boxes.empty()) << c.name << ": no question before the table is known";
        EXPECT_EQ(test::readFileBytes(path), "keep") << c.name;
    }
}

// A write that fails part-way, on a real full device, stops the export,
// closes the progress window and tells the user; no "File generated".
TEST_F(TableUtilsTest, ExportThatFailsPartWayTellsTheUser) {
    const std::string full = "/dev/full";
    struct stat st {};
    // The path must be a character device. An ordinary file of that name would accept the text and
    // the failure under test would not occur, so the test is skipped there.
    if (::stat(full.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full here";
    auto& wa = exportCursor();
    // At over forty characters a row this makes more than 100,000 characters, enough for buffered
    // output to reach the device, and fail, well before the last row.
    for (int i = 0; i < 3000; ++i) wa.append({{"name", Value("client number " + std::to_string(i))}});
    struct Case {
        const char* name;
        bool tab;
        bool header;
    } cases[] = {{"dbf2txt with a header", false, true}, {"dbf2txttab without", true, false}};
    for (const auto& c : cases) {
        ui.boxes.clear();
        ui.answers = {ui::kYes};  // /dev/full exists: overwrite it
        bool written = c.tab ? dbf2txttab(cx, full, c.header) : dbf2txt(cx, full, c.header);
        EXPECT_FALSE(written) << c.name;
        // The question and the failure message are the two boxes; a success message after them
        // would make three.
        ASSERT_EQ(ui.boxes.size(), 2u) << c.name;
        EXPECT_EQ(ui.boxes[0].text, "File: " + full + " Already exists, do you want to overwrite it?") << c.name;
        EXPECT_EQ(ui.boxes[1].flags, 16) << c.name;
        EXPECT_EQ(ui.boxes[1].text, "the file: " + full + " Could not be written.") << c.name;
        EXPECT_FALSE(ui.progress.open) << c.name;
        EXPECT_LT(ui.progress.percent1, 100) << c.name << ": the writing stopped where it failed";
    }
}

// Each call appends a record, finds the fields by their element names and leaves absent ones
// blank; an outer element is not needed. Text is stored as it stands, with "&amp;" not decoded,
// and a number is read up to the first character that does not fit, so "12.34xyz" gives 12.34. A
// logical element that is present but does not say false counts as true, even when empty.
TEST_F(TableUtilsTest, Xml2dbfAppendsOneRecord) {
    auto& wa = exportCursor();
    struct Case {
        const char* name;
        std::string xml;
        std::string text;
        double amount;
        Date seen;
        bool active;
    } cases[] = {
        {"every field", "<exp><name> A &amp; B </name><amount>12.34xyz</amount><seen>2024-03-05</seen>"
                        "<active>true</active><notes>n</notes></exp>",
         " A &amp; B", 12.34, Date::fromYmd(2024, 3, 5), true},
        {"logical false", "<active>false</active><name>x</name>", "x", 0, Date{}, false},
        {"empty logical element", "<active></active>", "", 0, Date{}, true},
        {"absent elements keep blanks", "<name>y</name>", "y", 0, Date{}, false},
        {"not a date", "<seen>2024-13-45</seen>", "", 0, Date{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This case expects active to be true, but its own text has no such element and would
        // leave it false. The text passed here adds <active>x</active>, which also shows that
        // content other than "true" sets the field.
        if (std::string(c.name) == "not a date") {
            xml2dbf(cx, "<seen>2024-13-45</seen><active>x</active>", "exp");
        } else {
            xml2dbf(cx, c.xml, "exp");
        }
        // The target table stays selected on its new record, which is why the reads through wa
        // below see the values just stored.
        EXPECT_EQ(cx.db.selected(), wa.number());
        EXPECT_EQ(wa.get("name").text(), c.text);  // stored without trailing blanks
        EXPECT_DOUBLE_EQ(wa.get("amount").number(), c.amount);
        EXPECT_EQ(wa.get("seen").date(), c.seen);
        EXPECT_EQ(wa.get("active").logical(), c.active);
    }
    // Five cases give five records, so no call wrote over an earlier one.
    EXPECT_EQ(wa.rowCount(), 5);
}

TEST_F(TableUtilsTest, TablelookupTableMode) {
    addClients();
    // A table that has nothing to do with the lookups is selected as the caller's area; each
    // lookup must return to it.
    cx.db.use("appointm");
    int selected = cx.db.selected();
    // An error handler is armed so that an error escaping from a lookup would leave a box or a log
    // line. The lookup has to keep its errors to itself and put this handler back afterwards.
    armErrProc(cx);
    // With a tag the value is sought in index order, so "0000", which begins all three keys, finds
    // the lowest one, 00001ABC123. Without a tag the table is scanned: text matches as a prefix,
    // and "BROWN" stops at the first such row. Problems come back as texts in place of the value,
    // so a caller has to tell them from data; a value that is not found gives empty text.
    struct Case {
        const char* name;
        std::string table, ret;
        Value search;
        std::string field, tag;
        Value expect;
    } cases[] = {
        {"by tag", "client", "surname", Value("00003ABC123"), "clientno", "clientno", Value("BROWNING")},
        {"by tag, shorter value finds the first key that begins with it", "client", "surname", Value("0000"),
         "clientno", "clientno", Value("ADAMS")},
        {"by tag, not there", "client", "surname", Value("99999ABC123"), "clientno", "clientno", Value("")},
        {"scan, prefix", "client", "firstname", Value("BROWN"), "surname", "", Value("Ann")},
        {"scan, number", "client", "surname", Value(3), "balance", "", Value("BROWNING")},
        {"scan, not there", "client", "firstname", Value("ZED"), "surname", "", Value("")},
        {"number keeps its type", "client", "balance", Value("00002ABC123"), "clientno", "clientno", Value(12.5)},
        {"no table", "", "surname", Value("x"), "clientno", "", Value("table not specified")},
        {"no return field", "client", "", Value("x"), "clientno", "", Value("requested field not specified")},
        {"no value", "client", "surname", Value(""), "clientno", "", Value("look up value not specified")},
        {"no search field", "client", "surname", Value("x"), "", "", Value("look up field not specified")},
        {"table missing", "nosuch", "surname", Value("x"), "clientno", "", Value("error opening table")},
        {"missing tag", "client", "surname", Value("x"), "clientno", "nosuch", Value("error setting index tag")},
        {"missing search field", "client", "surname", Value("x"), "nosuch", "", Value("error locating search value")},
        {"missing return field", "client", "nosuch", Value("00001ABC123"), "clientno", "clientno",
         Value("error selecting return value")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tablelookup(cx, c.table, c.ret, c.search, c.field, c.tag), c.expect);
        // The lookup opens its table under an alias of its own. That alias must be closed on the
        // failing paths as well, such as a missing tag or field, where the table is already open.
        EXPECT_FALSE(cx.db.used("xxlookup"));
        EXPECT_EQ(cx.db.selected(), selected);
        EXPECT_EQ(cx.db.traps.name, "err_proc");
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(errorLogLines().empty());
}

TEST_F(TableUtilsTest, TablelookupTakesOnlyABareTableName) {
    addClients();
    // A table file beside the data set that a path could reach.
    std::string outside = ds->root + "client";
    // This file has the right fields but no rows. A name that reached it through a path would find
    // nothing and give empty text, which the expected error text tells apart from a refusal.
    cx.db.createTableFile(outside, {FieldDef{"clientno", 'C', 11, 0}, FieldDef{"surname", 'C', 30, 0}});
    // Folder parts, an extension, a qualifier or a semicolon make the name unacceptable. A
    // trailing blank does not: "client " is still the client table.
    for (const char* name : {"../client", "data/client", "data\\client", "client.dbf", "/etc/passwd",
                             "main.client", "client;drop", "client "}) {
        SCOPED_TRACE(name);
        Value expect = std::string(name) == "client " ? Value("ADAMS") : Value("error opening table");
        EXPECT_EQ(tablelookup(cx, name, "surname", Value("00001ABC123"), "clientno", "clientno"), expect);
        // In SQL mode the same names are turned away with empty text, not with the error text of
        // the table mode.
        Value sql = tablelookup(cx, name, "surname", Value("clientno = :no"), "", "", true,
                                {{"no", Value("00001ABC123")}});
        EXPECT_EQ(sql, expect == Value("ADAMS") ? Value("ADAMS") : Value(""));
    }
}

// Here the search value is a condition with named parameters, the field argument a select list,
// and the return field picks one column of the result. "surname, balance" with "balance" therefore
// gives 12.5, the second column.
TEST_F(TableUtilsTest, TablelookupSqlMode) {
    addClients();
    armErrProc(cx);
    EXPECT_EQ(tablelookup(cx, "client", "surname", Value("clientno = :no"), "", "", true, {{"no", Value("00002ABC123")}}),
              Value("BROWN"));
    EXPECT_EQ(tablelookup(cx, "client", "balance", Value("clientno = :no"), "surname, balance", "", true,
                          {{"no", Value("00002ABC123")}}),
              Value(12.5));
    // No row: the field's blank value.
    EXPECT_EQ(tablelookup(cx, "client", "balance", Value("clientno = :no"), "", "", true, {{"no", Value("X")}}),
              Value(0));
    // A failing select: "" (the data layer logs it), and no message.
    EXPECT_EQ(tablelookup(cx, "client", "surname", Value("nosuchfield = 1"), "", "", true), Value(""));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(cx.db.traps.name, "err_proc");
}

TEST_F(TableUtilsTest, FileAttributes) {
    std::string path = ds->root + "attr.txt";
    std::ofstream(path) << "x";
    // Keeps the nine permission bits and drops the file type, so the result compares directly with
    // an octal mode.
    auto mode = [&] {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    };
    ::chmod(path.c_str(), 0664);
    // The read-only bit counts even when combined with another one: 0664 loses all its write bits
    // and becomes 0444.
    SetFileAttribute(path, kAttrReadOnly | 2);
    EXPECT_EQ(mode(), 0444u);
    // Clearing the flag gives write permission back to the owner alone. The group's permission
    // from 0664 is not restored, so the mode is 0644.
    UnsetReadOnlyFlag(path);
    EXPECT_EQ(mode(), 0644u);
    SetFileAttribute(path, 128);  // normal: writable by its owner
    EXPECT_EQ(mode(), 0644u);
    // Empty and missing paths change nothing and raise nothing.
    UnsetReadOnlyFlag("");
    UnsetReadOnlyFlag(ds->root + "missing");
    SetFileAttribute("", kAttrReadOnly);
    SetFileAttribute(ds->root + "missing", kAttrReadOnly);
    EXPECT_FALSE(std::filesystem::exists(ds->root + "missing"));
}

TEST_F(TableUtilsTest, OldEntryScreenRoutines) {
    test::RecordingHost host;
    // The routines below question the screen through this host, which takes its replies from the
    // queues filled under answers and records the calls made to it.
    cx.host = &host;

    struct NameCase {
        const char* tag;
        const char* name;
    } names[] = {
        {"DATETIMLOG", "DATE/TIME (Descending)"}, {"SPOT_URN+X", "SPOT U.R.N."},
        {"DTOS(date)+time", "DATE / TIME"},       {"RESULTSKEY", "SPOT U.R.N. + Coverage"},
        {"SURNAME", "SURNAME"},
    };
    // setname takes its input from the variable indextag and leaves its result in indexname. A tag
    // it has no wording for, such as SURNAME, is passed on unchanged.
    for (const auto& c : names) {
        SCOPED_TRACE(c.tag);
        cx.db.vars.set("indextag", Value(c.tag));
        setname(cx);
        EXPECT_EQ(cx.db.vars.get("indexname"), Value(c.name));
    }

    cx.db.vars.set("m.surname", Value("o'brien-SMITH"));
    // The host names the field in capitals and the variable was set with an "m." prefix, yet both
    // lead to the same variable.
    host.answers["editingfield"].push_back(Value("SURNAME"));
    EXPECT_TRUE(PROPNAME(cx));
    // Words are separated by blanks only, as the platform's proper case has it.
    EXPECT_EQ(cx.db.vars.get("surname"), Value("O'brien-smith"));
    EXPECT_EQ(host.count("refreshfield"), 1);
    cx.db.vars.set("age", Value(42));
    host.answers["editingfield"].push_back(Value("age"));
    EXPECT_TRUE(PROPNAME(cx));
    EXPECT_EQ(cx.db.vars.get("age"), Value(42));
    // The count is still 1: a number has no letters to change, so the field is neither rewritten
    // nor refreshed.
    EXPECT_EQ(host.count("refreshfield"), 1);

    // CLOSEVALID signals through shared state and not through a result: it sets the two closing
    // variables, clears appin, and then has the host end the read.
    cx.g.appin = true;
    CLOSEVALID(cx);
    EXPECT_EQ(cx.db.vars.get("closeappt"), Value(true));
    EXPECT_EQ(cx.db.vars.get("quitting"), Value(true));
    EXPECT_FALSE(cx.g.appin);
    auto reads = host.callsOf("endreads");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_FALSE(reads[0].args[0].logical());  // the current read only

    // With no reply queued the recording host's answer counts as no active form; the queued true
    // below turns the result round.
    EXPECT_FALSE(FormIsObject(cx));
    host.answers["hasactiveform"].push_back(Value(true));
    EXPECT_TRUE(FormIsObject(cx));
    // The host is local to this test while cx belongs to the fixture, so the pointer is dropped
    // before the host is destroyed.
    cx.host = nullptr;
}

}  // namespace
}  // namespace zor
