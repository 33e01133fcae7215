// The audit trail: the rows the data-access layer writes, their texts and
// packed details, the rules of when a row is written, and a change and its
// audit row standing or falling together.
#include "foundation/audit.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "foundation/dataaccess.h"
#include "foundation/tables.h"
#include "foundation/zipdetails.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// One audit row as the tests read it back. auditRows fills it by position, so the members must
// keep the order of the columns in that query. detailsIsBlob holds the storage type the database
// reports, because reading a text value through the blob call would give the same bytes and hide
// the difference.
struct AuditRowRead {
    std::string clientno, table, action, date, time, user, indexkey, fields;
    std::string details;
    bool detailsIsBlob = false;
};

// A record XML read back by a strict parser (expat): whether it is
// well-formed, the root element's name, and the text of each child element.
struct ParsedXml {
    bool ok = false;
    std::string error;
    std::string root;
    // Text by child element name. An empty element still gets an entry with empty text, and
    // looking up a missing name with brackets also gives empty text.
    std::map<std::string, std::string> texts;
};

// Feeds the whole text to expat with a State passed as user data, since the handlers are lambdas
// without captures. Depth decides what is kept: the root opens at depth 0, its children open at
// depth 1 and start an entry, and their text arrives at depth 2.
ParsedXml parseXml(const std::string& xml) {
    struct State {
        ParsedXml r;
        int depth = 0;
        std::string current;
    } st;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &st);
    XML_SetElementHandler(
        p,
        [](void* d, const XML_Char* name, const XML_Char**) {
            auto* s = static_cast<State*>(d);
            if (s->depth == 0) s->r.root = name;
            if (s->depth == 1) s->r.texts[s->current = name];
            ++s->depth;
        },
        [](void* d, const XML_Char*) { --static_cast<State*>(d)->depth; });
    XML_SetCharacterDataHandler(p, [](void* d, const XML_Char* text, int len) {
        auto* s = static_cast<State*>(d);
        // Expat may hand over one element's text in several pieces, for example around a character
        // reference, so the pieces are appended. Text directly under the root arrives at depth 1
        // and is ignored.
        if (s->depth == 2) s->r.texts[s->current].append(text, static_cast<std::size_t>(len));
    });
    // The final 1 says that no more input follows, so an element left open counts as an error
    // instead of a wait for more data.
    st.r.ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    // The error code belongs to the parser and has to be read before the parser is freed.
    if (!st.r.ok) st.r.error = XML_ErrorString(XML_GetErrorCode(p));
    XML_ParserFree(p);
    return st.r;
}

class AuditTest : public test::DataSetTest {
protected:
    // Returns a snapshot in insertion order, so rows[0] is the oldest row. A test that writes
    // again has to call this again to see the new rows.
    std::vector<AuditRowRead> auditRows() {
        std::vector<AuditRowRead> out;
        runtime::Statement st = cx.db.prepare(
            "SELECT clientno, \"table\", action, date, time, user, indexkey, fields, details, typeof(details) "
            "FROM main.audit ORDER BY rowid");
        while (st.step()) {
            AuditRowRead r{st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3),
                           st.columnText(4), st.columnText(5), st.columnText(6), st.columnText(7),
                           st.columnBlob(8),  st.columnText(9) == "blob"};
            out.push_back(r);
        }
        return out;
    }
    int64_t count(const std::string& sql) { return static_cast<int64_t>(cx.db.scalar(sql)->number()); }

    // The kiosk's walk-in arrival row.
    UpdateList walkIn(const std::string& clientno, const std::string& name, bool newclient) {
        // The last argument is the row's event id. It differs from the key below, so a mix-up of
        // eventid and aptindex would show in the expected texts.
        return test::walkInRow(clientno, name, newclient, "ABC1232024031534199999");
    }
    const std::string key = "ABC1232024031534200000";
};

TEST_F(AuditTest, KioskWalkInInsertWritesOneInsertRowWithTwelveLines) {
    ASSERT_EQ(dosqlinsert(cx, "appointm", walkIn("00042ABC123", "Mary O'Brien", false), "aptindex", key), 1);
    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    const auto& r = rows[0];
    EXPECT_EQ(r.action, "INSERT");
    // The call passes the table name in lower case and the audit row holds it in upper case.
    EXPECT_EQ(r.table, "APPOINTM");
    EXPECT_EQ(r.user, "SERVER");
    EXPECT_EQ(r.clientno, "00042ABC123");
    EXPECT_EQ(r.indexkey, key);
    EXPECT_EQ(r.date, "2024-03-15");
    EXPECT_EQ(r.time, "09:30:00");
    // The lines follow the order of the update list, and each ends in a carriage return, the last
    // one too. Dates are written day first here, while the audit row's own date column is year
    // first. The add stamps are missing from this text although the record gets them, as the count
    // below shows.
    EXPECT_EQ(r.fields,
              "diaryuser=\r"
              "clientno=00042ABC123\r"
              "clientname=Mary O'Brien\r"
              "date=15/03/2024\r"
              "time=09:30:00\r"
              "datetimlog=65324730.0000\r"
              "arrived=YES\r"
              "tarrived=09:30:00\r"
              "apttype=W\r"
              "appttype=Assessment\r"
              "newclient=NO\r"
              "eventid=ABC1232024031534199999\r");
    EXPECT_TRUE(r.detailsIsBlob);
    EXPECT_EQ(count("SELECT count(*) FROM appointm WHERE aptindex = '" + key +
                    "' AND adddate = '2024-03-15' AND addtime = '09:30:00' AND adduser = 'SERVER'"),
              1);
}

TEST_F(AuditTest, AnUnidentifiedArrivalHasAnEmptyClientNumber) {
    ASSERT_EQ(dosqlinsert(cx, "appointm", walkIn("", "SMITH", true), "aptindex", key), 1);
    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clientno, "");
    // The leading carriage return ties the match to the start of a line, so a longer field name
    // ending in newclient could not satisfy it.
    EXPECT_NE(rows[0].fields.find("\rnewclient=YES\r"), std::string::npos);
}

// The expected texts fix the format by type: numbers get four decimals, with 4.16625 going up to
// 4.1663; text and memo lose blanks at both ends but keep inner line breaks; an empty date keeps
// its slashes between blanks.
TEST_F(AuditTest, ChangedFieldsTextByType) {
    struct Case {
        const char* name;
        Value value;
        const char* expected;
    } cases[] = {
        {"whole number", Value(3), "x=3.0000\r"},
        {"zero", Value(0), "x=0.0000\r"},
        {"negative", Value(-12.5), "x=-12.5000\r"},
        {"decimal rounding", Value(4.16625), "x=4.1663\r"},
        {"text with blanks", Value("  padded   "), "x=padded\r"},
        {"memo", Value::memo(" line1\r\nline2 "), "x=line1\r\nline2\r"},
        {"date", Value(Date::fromYmd(2024, 1, 2)), "x=02/01/2024\r"},
        {"empty date", Value(Date{}), "x=  /  /    \r"},
        {"true", Value(true), "x=YES\r"},
        {"false", Value(false), "x=NO\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(changedFieldsText({{"x", c.value}}), c.expected) << c.name;
    // Fields are joined with nothing but the carriage return that ends each one.
    EXPECT_EQ(changedFieldsText({{"a", Value(1)}, {"b", Value("t")}}), "a=1.0000\rb=t\r");
}

TEST_F(AuditTest, RecordXmlIsElementFormInOneText) {
    AuditRecord rec;
    // Each descriptor is name, type letter, width and decimals. Values are matched to fields by
    // position, so the two lists must have the same length and order.
    rec.fields = {{"aptindex", 'C', 22, 0}, {"date", 'D', 8, 0}, {"arrived", 'L', 1, 0}, {"datetimlog", 'N', 12, 0},
                  {"fee", 'N', 10, 2}, {"notes", 'M', 4, 0}, {"tobeconf", 'L', 1, 0}, {"olddate", 'D', 8, 0}};
    rec.values = {Value("K1"), Value(Date::fromYmd(2024, 3, 15)), Value(true), Value(65281050), Value(12.5),
                  Value::memo("a<b & \"c\"\r\nd"), Value(false), Value(Date{})};
    // The number of decimals comes from the field, not the value: 12.5 with two decimals becomes
    // 12.50, and datetimlog with none has no point. CR and LF are written as character references
    // because a parser turns a literal CR LF into a single LF. An empty date gives an empty
    // element.
    EXPECT_EQ(recordXml("APPOINTM", rec),
              "<appointm><aptindex>K1</aptindex><date>2024-03-15</date><arrived>true</arrived>"
              "<datetimlog>65281050</datetimlog><fee>12.50</fee><notes>a&lt;b &amp; \"c\"&#13;&#10;d</notes>"
              "<tobeconf>false</tobeconf><olddate></olddate></appointm>");
}

// Text from outside (old files, other programs) is never trusted to be XML
// text: the record XML always parses, with forbidden controls dropped and
// bytes that are not UTF-8 as U+FFFD.
TEST_F(AuditTest, RecordXmlIsWellFormedWhateverTheText) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the first two cases contain NUL bytes and
        // are built with an explicit length.
        std::string text;
        // Bytes that do not form valid UTF-8 are replaced one by one, so the three bytes of the
        // surrogate case give three marks. U+FFFE and U+FFFF are valid as UTF-8 but barred from
        // XML, so each gives one mark for its three bytes.
        std::string read;  // the text a parser reads back
    } cases[] = {
        {"NUL inside", std::string("a\0b", 3), "ab"},
        {"NUL padding", std::string("ab\0\0\0", 5), "ab"},
        {"controls XML forbids", "x\x01\x08\x0B\x0C\x0E\x1Fy", "xy"},
        {"tab, CR and LF kept", "a\tb\r\nc", "a\tb\r\nc"},
        {"Windows-1252 quotes", "\x91Hi\x92", fffd + "Hi" + fffd},
        {"Windows-1252 letter", "caf\xE9", "caf" + fffd},
        {"a lone lead byte at the end", "abc\xC3", "abc" + fffd},
        {"an overlong form", "\xC0\xAF", fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
        {"well-formed UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"markup characters", "<a>&b</a>]]>", "<a>&b</a>]]>"},
    };
    for (const auto& c : cases) {
        AuditRecord rec;
        rec.fields = {{"notes", 'M', 4, 0}, {"surname", 'C', 30, 0}};
        // The same text goes in as a memo and as a character field, since both types must get the
        // same treatment.
        rec.values = {Value::memo(c.text), Value(c.text)};
        std::string xml = recordXml("CLIENT", rec);
        ParsedXml parsed = parseXml(xml);
        ASSERT_TRUE(parsed.ok) << c.name << ": " << parsed.error << " in " << xml;
        EXPECT_EQ(parsed.root, "client") << c.name;
        EXPECT_EQ(parsed.texts["notes"], c.read) << c.name;
        EXPECT_EQ(parsed.texts["surname"], c.read) << c.name;
    }

    // Names that could not be an element's.
    AuditRecord odd;
    // Characters that cannot stand in an element name become underscores one for one, so the
    // bracket, star and bracket of this name give three. A name that starts with a digit gets an
    // underscore in front.
    odd.fields = {{"count(*)", 'N', 10, 0}};
    odd.values = {Value(3)};
    ParsedXml parsed = parseXml(recordXml("1 odd", odd));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.root, "_1_odd");
    EXPECT_EQ(parsed.texts["count___"], "3");
}

// The details a keyed write packs are the record as stored, and parse too.
TEST_F(AuditTest, DetailsOfAWriteWithTextFromAnOldFileParse) {
    // The length of 10 counts the two quote bytes, the seven characters of the name and the
    // closing NUL, which a plain literal would lose.
    UpdateList row = walkIn("00042ABC123", std::string("\x91O'Brien\x92\0", 10), false);
    ASSERT_EQ(dosqlinsert(cx, "appointm", row, "aptindex", key), 1);
    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    ParsedXml parsed = parseXml(unzipencrypt(cx, rows[0].details));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.texts["clientname"], "\xEF\xBF\xBDO'Brien\xEF\xBF\xBD");
}

TEST_F(AuditTest, DetailsUnpackWithTheKeyToTheRecordXmlAndNotWithAnother) {
    ASSERT_EQ(dosqlinsert(cx, "appointm", walkIn("00042ABC123", "Mary O'Brien", false), "aptindex", key), 1);
    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    std::string xml = unzipencrypt(cx, rows[0].details);
    // rfind with position 0 can match only at the start, so this is a prefix test. The key comes
    // first although the caller passes it apart from the list.
    EXPECT_EQ(xml.rfind("<appointm><aptindex>" + key + "</aptindex><clientno>00042ABC123</clientno>", 0), 0u) << xml;
    EXPECT_NE(xml.find("<clientname>Mary O'Brien</clientname>"), std::string::npos);
    EXPECT_NE(xml.find("<arrived>true</arrived>"), std::string::npos);
    EXPECT_NE(xml.find("<adduser>SERVER</adduser>"), std::string::npos) << "the record as written, stamps included";
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - 11), "</appointm>");

    ZipControls other("ZYXWVUTSRQPONMLKJIHGFEDCBAZYXWVU");
    // A second Context on the same session but with controls made from another key. The try form
    // answers a wrong key with an empty optional.
    Context wrong(cx.db);
    wrong.zip = &other;
    EXPECT_FALSE(tryUnzipencrypt(wrong, rows[0].details).has_value());
}

TEST_F(AuditTest, UpdateAndDeleteRules) {
    ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientno", Value("00001ABC123")}}, "aptindex", key), 1);
    ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientno", Value("00002ABC123")}}, "aptindex", "ABC1232024031534200001"),
              1);
    ASSERT_EQ(auditRows().size(), 2u);

    EXPECT_EQ(dosqlinsert(cx, "appointm", {{"clientno", Value("00003ABC123")}}), 1) << "no key field";
    EXPECT_EQ(dosqlupdate(cx, "appointm", {{"room", Value("R")}}, "", "", "clientno = '00001ABC123'"), 1);
    EXPECT_EQ(dosqlupdate(cx, "appointm", {{"room", Value("R")}}, "aptindex", "ABC1232024031599999999"), 0);
    EXPECT_EQ(dosqlupdate(cx, "appointm", {{"nosuch", Value("R")}}, "aptindex", key), -1);
    EXPECT_EQ(dosqldelete(cx, "appointm", "aptindex", "ABC1232024031599999999"), 0);
    ASSERT_EQ(auditRows().size(), 2u) << "none of these is audited";

    // The list names neither the client number nor the modification stamps. The audit row takes
    // the number from the record itself, and its fields text holds just the two listed fields.
    EXPECT_EQ(dosqlupdate(cx, "appointm", {{"room", Value("Room 2")}, {"duration", Value(30)}}, "aptindex", key), 1);
    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].action, "UPDATE");
    EXPECT_EQ(rows[2].clientno, "00001ABC123") << "from the changed record";
    EXPECT_EQ(rows[2].fields, "room=Room 2\rduration=30.0000\r");
    EXPECT_NE(unzipencrypt(cx, rows[2].details).find("<room>Room 2</room>"), std::string::npos)
        << "the record after the change";

    EXPECT_EQ(dosqldelete(cx, "appointm", "aptindex", key), 1);
    rows = auditRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].action, "DELETE");
    EXPECT_EQ(rows[3].fields, "aptindex = \"" + key + "\"");
    EXPECT_EQ(rows[3].indexkey, key);
    EXPECT_EQ(rows[3].clientno, "00001ABC123");

    // Unlike the update by condition above, a delete by condition is audited. Its fields text
    // keeps the placeholder :c and not the bound value.
    EXPECT_EQ(dosqldelete(cx, "appointm", "", "", "clientno = :c", {{"c", Value("00002ABC123")}}), 1);
    rows = auditRows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].action, "DELETE");
    EXPECT_EQ(rows[4].indexkey, "") << "a delete by condition has no key";
    EXPECT_EQ(rows[4].fields, "clientno = :c");
    EXPECT_EQ(rows[4].clientno, "00002ABC123");
}

TEST_F(AuditTest, AnInsertIntoAuditIsNeverAudited) {
    // The one row found afterwards is the inserted row itself; a second would mean that the insert
    // had been audited.
    EXPECT_EQ(dosqlinsert(cx, "audit", {{"action", Value("ACTION")}, {"table", Value("X")}}, "indexkey", key, true), 1);
    EXPECT_EQ(auditRows().size(), 1u);
}

TEST_F(AuditTest, AuditInsertFailingTwiceCommitsTheChangeAloneAndLogsOneLine) {
    // With the table gone, both the first audit insert and its retry fail. The caller still gets
    // 1, and the failure shows up in the error log, not in a message box.
    cx.db.execute("DROP TABLE main.audit");
    ASSERT_EQ(dosqlinsert(cx, "appointm", walkIn("00042ABC123", "Mary", false), "aptindex", key), 1);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 1);
    EXPECT_EQ(clock.totalSleptMs(), 500) << "one retry after 0.5 s";
    auto lines = errorLogTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("APPOINTM " + key), std::string::npos) << lines[0];
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AuditTest, DetailsThatCannotBePackedCommitTheChangeThenReachTheCallersTrap) {
    cx.zip = nullptr;
    // A packing failure is raised to the caller, unlike the failed audit insert in the test above,
    // yet the change is already kept when it arrives.
    EXPECT_THROW(dosqlinsert(cx, "appointm", walkIn("", "A", true), "aptindex", key), runtime::RuntimeError);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 1) << "the change stands";
    EXPECT_EQ(auditRows().size(), 0u);

    int seen = 0;
    int callLine = 0;
    runtime::TrapScope trap(cx.db, [&](const runtime::ErrorEvent& ev) {
        ++seen;
        EXPECT_TRUE(ev.procedure.ends_with("_TEST.TESTBODY")) << "reported at the caller, not " << ev.procedure;
        EXPECT_EQ(ev.line, callLine);
        return runtime::TrapAction::Resume;
    });
    // The expected line is worked out from __LINE__, so the call has to stay on the very next
    // line. Anything put between the two, even a comment, makes the check in the trap fail.
    callLine = __LINE__ + 1;
    EXPECT_EQ(dosqlinsert(cx, "appointm", walkIn("", "B", true), "aptindex", "ABC1232024031534200001"), 1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 2);

    // A trap that retries once the controls are back writes the row alone.
    runtime::TrapScope retry(cx.db, [&](const runtime::ErrorEvent&) {
        // Putting the controls back is what lets the repeated step succeed. The two earlier
        // inserts stay without audit rows, so the count at the end is 1.
        cx.zip = ds->zip.get();
        return runtime::TrapAction::Retry;
    });
    EXPECT_EQ(dosqlinsert(cx, "appointm", walkIn("", "C", true), "aptindex", "ABC1232024031534200002"), 1);
    EXPECT_EQ(auditRows().size(), 1u);
}

TEST_F(AuditTest, AProcessKilledBetweenAChangeAndItsAuditRowLeavesNeither) {
    // An SQLite connection must not be carried across a fork, which is why the child opens its own
    // session on the same folders and builds its own controls from the same key.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child uses a connection of its own and dies inside the change.
        runtime::FakeClock childClock(test::fixtureStartTime());
        runtime::Session s(childClock);
        s.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
        Context c(s);
        c.g = cx.g;
        c.inst = cx.inst;
        ZipControls z(cx.inst.key);
        c.zip = &z;
        struct DieAfterChange : WriteObserver {
            // _Exit runs no destructors, so no rollback or close code gets a chance to tidy up,
            // much as with a killed process. Status 3 tells the parent that the hook was reached.
            void afterChange(std::string_view) override { std::_Exit(3); }
        } die;
        c.writeObserver = &die;
        dosqlinsert(c, "appointm", walkIn("00042ABC123", "Mary", false), "aptindex", key);
        // Reached if the hook did not run; status 0 then fails the parent's check. Leaving by
        // _Exit also keeps the child from going on with the rest of the test program.
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3) << "the child reached the hook";
    EXPECT_EQ(count("SELECT count(*) FROM appointm"), 0);
    EXPECT_EQ(auditRows().size(), 0u);
    // The data set is usable afterwards.
    EXPECT_EQ(dosqlinsert(cx, "appointm", walkIn("00042ABC123", "Mary", false), "aptindex", key), 1);
    EXPECT_EQ(auditRows().size(), 1u);
}

TEST_F(AuditTest, DosqlauditActionsAndDosqlupdateauditRows) {
    EXPECT_TRUE(dosqlaudit(cx, "ACTION", "", "uprofile", {}, "User Logged Out: JB from PC1", "").ok());
    // An unknown action counts as success but writes nothing, so one row is expected after these
    // two calls.
    EXPECT_TRUE(dosqlaudit(cx, "BOGUS", "", "uprofile", {}, "x", "").ok()) << "nothing to write is no failure";
    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].table, "UPROFILE");
    EXPECT_EQ(rows[0].details, "User Logged Out: JB from PC1");
    EXPECT_EQ(rows[0].fields, "");

    ASSERT_EQ(dosqlinsert(cx, "appointm", {{"clientno", Value("00007ABC123")}}, "aptindex", key), 1);
    ASSERT_TRUE(opendbf(cx, "appointm"));
    ASSERT_TRUE(opendbf(cx, "client"));
    // client was opened last and is the selected area. The audit calls below must leave that
    // selection as they found it.
    int selected = cx.db.selected();
    EXPECT_TRUE(dosqlupdateaudit(cx, "SEND", "", "appointm", key, "note"));
    EXPECT_TRUE(dosqlupdateaudit(cx, "LETTER", "", "appointm", key, "letters/a.doc", {}, "ACTIVITY"));
    EXPECT_TRUE(dosqlupdateaudit(cx, "WHATEVER", "", "appointm", key));
    EXPECT_EQ(cx.db.selected(), selected);
    rows = auditRows();
    // The four rows are ACTION, INSERT, SEND and LETTER; WHATEVER returned true without adding
    // one.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].action, "SEND");
    EXPECT_EQ(rows[2].table, "appointm") << "the table argument as passed";
    EXPECT_EQ(rows[2].clientno, "00007ABC123");
    EXPECT_EQ(rows[2].fields, "note");
    EXPECT_NE(unzipencrypt(cx, rows[2].details).find("<clientno>00007ABC123</clientno>"), std::string::npos);
    EXPECT_EQ(rows[3].action, "LETTER");
    // The last argument of the LETTER call replaces the table name. Its details stay empty, while
    // SEND packs the record it finds by key.
    EXPECT_EQ(rows[3].table, "ACTIVITY");
    EXPECT_EQ(rows[3].details, "");
    EXPECT_FALSE(cx.db.used("audit"));
}

}  // namespace
}  // namespace zor
