// Tests of work areas and cursors: navigation in an order (seek exact,
// prefix and nearest, skip past either end, top and bottom), remembered
// positions, writes cut to field width, read-only cursors, deletes, and the
// structure of cursors made by a select.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime_fixture.h"

namespace zor::runtime {
namespace {

using testing::errorNumberOf;

// A table of five clients with a surname order, appended out of order.
class NavigationTest : public testing::SessionTest {
protected:
    // The rows get record numbers 1 to 5 as listed: SMITHSON, ADAMS, SMITH, YOUNG, BROWN. That
    // sequence follows neither surname, clientno nor balance, so a walk shows which order is
    // really in force.
    NavigationTest() {
        // The third member of a tag is its descending flag, so surname runs upwards and balance
        // downwards.
        TableDef t{"client",
                   {{"clientno", 'C', 5, 0},
                    {"surname", 'C', 12, 0},
                    {"balance", 'N', 10, 2},
                    {"dob", 'D', 8, 0},
                    {"notes", 'M', 4, 0}},
                   {{"surname", "surname", false, false}, {"balance", "balance", true, false}}};
        createCatalogTable(s.conn(), "main", t);
        WorkArea& wa = s.use("client");
        for (auto [no, name, bal] : std::vector<std::tuple<const char*, const char*, double>>{
                 {"00004", "SMITHSON", 40}, {"00001", "ADAMS", 10}, {"00003", "SMITH", 30},
                 {"00005", "YOUNG", 50}, {"00002", "BROWN", 20}})
            wa.append({{"clientno", no}, {"surname", name}, {"balance", bal}});
        // Each test opens the table itself with the order, alias and mode it needs. Tests that
        // count the open areas also rely on none being left over from here.
        s.close("client");
    }

    // Collects one field from the top to the end in the current order. It moves the pointer and
    // leaves it at end of file, so a caller that needs its row afterwards has to find it again.
    static std::vector<std::string> walk(WorkArea& wa, const char* field = "surname") {
        std::vector<std::string> out;
        for (wa.goTop(); !wa.eof(); wa.skip()) out.push_back(wa.get(field).text());
        return out;
    }
};

TEST_F(NavigationTest, OrderControlsTheWalk) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    EXPECT_EQ(walk(wa), (std::vector<std::string>{"ADAMS", "BROWN", "SMITH", "SMITHSON", "YOUNG"}));
    wa.setOrder("balance");  // descending tag
    EXPECT_EQ(walk(wa), (std::vector<std::string>{"YOUNG", "SMITHSON", "SMITH", "BROWN", "ADAMS"}));
    // With an empty order name the rows come by record number, which is the sequence in which the
    // constructor appended them.
    wa.setOrder("");
    EXPECT_EQ(walk(wa, "clientno"), (std::vector<std::string>{"00004", "00001", "00003", "00005", "00002"}));
    // The refused tag leaves the area without an order, so the seek after it fails for want of
    // one.
    EXPECT_EQ(errorNumberOf([&] { wa.setOrder("nosuch"); }), err::kIndexFileMissing);
    EXPECT_EQ(errorNumberOf([&] { wa.seek(Value("A")); }), err::kNoIndexOrder);
}

TEST_F(NavigationTest, SeekExactPrefixNearest) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    // After a miss, Exact and Prefix go to end of file. Nearest stops on the first key after the
    // wanted one and still answers false: JONES lands on SMITH. Only a key beyond the last, such
    // as ZZZ, takes Nearest to the end.
    const struct {
        const char* name;
        const char* key;
        SeekMode mode;
        bool found;
        const char* at;  // "" = end of file
    } cases[] = {
        {"exact hit", "SMITH", SeekMode::Exact, true, "SMITH"},
        {"exact with trailing blanks", "SMITH   ", SeekMode::Exact, true, "SMITH"},
        {"exact does not take a prefix", "SMI", SeekMode::Exact, false, ""},
        {"exact miss", "JONES", SeekMode::Exact, false, ""},
        {"prefix hit", "SMI", SeekMode::Prefix, true, "SMITH"},
        {"prefix takes the longer key", "SMITHS", SeekMode::Prefix, true, "SMITHSON"},
        {"prefix blank meets the padding", "SMITH ", SeekMode::Prefix, true, "SMITH"},
        {"prefix blank is not a longer name", "SMITHS ", SeekMode::Prefix, false, ""},
        {"prefix padded to the field", "SMITH       ", SeekMode::Prefix, true, "SMITH"},
        {"prefix miss", "JO", SeekMode::Prefix, false, ""},
        {"prefix empty finds none", "", SeekMode::Prefix, false, ""},
        {"prefix blank finds none", "  ", SeekMode::Prefix, false, ""},
        {"nearest equal", "BROWN", SeekMode::Nearest, true, "BROWN"},
        {"nearest following", "JONES", SeekMode::Nearest, false, "SMITH"},
        {"nearest before all", "A", SeekMode::Nearest, false, "ADAMS"},
        {"nearest after all", "ZZZ", SeekMode::Nearest, false, ""},
    };
    for (const auto& c : cases) {
        // Starting from the top each time keeps the landing place of one case from passing for the
        // result of the next.
        wa.goTop();
        EXPECT_EQ(wa.seek(Value(c.key), c.mode), c.found) << c.name;
        EXPECT_EQ(wa.found(), c.found) << c.name;
        EXPECT_EQ(wa.eof(), std::string(c.at).empty()) << c.name;
        // Fields read as empty at end of file, so the empty text in the table checks those cases
        // too.
        EXPECT_EQ(wa.get("surname").text(), c.at) << c.name;
    }
    // A seek moves the pointer: skipping on goes on in the order.
    ASSERT_TRUE(wa.seek(Value("SMITH")));
    wa.skip();
    EXPECT_EQ(wa.get("surname").text(), "SMITHSON");
}

TEST_F(NavigationTest, SeekOnANumericDescendingOrder) {
    WorkArea& wa = s.use("client", {}, false, "balance");
    // The walk in this order is 50, 40, 30, 20, 10, so the seek has to search keys that fall
    // instead of rise.
    EXPECT_TRUE(wa.seek(Value(30)));
    EXPECT_EQ(wa.get("surname").text(), "SMITH");
    // Without a mode the seek is exact, and a miss ends at end of file.
    EXPECT_FALSE(wa.seek(Value(35)));
    EXPECT_TRUE(wa.eof());
    EXPECT_FALSE(wa.seek(Value(35), SeekMode::Nearest));
    EXPECT_EQ(wa.get("surname").text(), "SMITH");  // the next key down the descending order
}

// A descending tag on a padded compound key, as the diary's latest-entry tag:
// a seek lands on the first matching row in that order, so skipping on from
// it visits every other match.
TEST_F(NavigationTest, SeekOnADescendingCompoundKey) {
    // The surname is padded to 12 characters and the clientno follows, so SMITH with 00003 makes a
    // key of 17 characters. The index name is the table name, a point and the tag name; use is
    // given the part after the point.
    s.execute("CREATE INDEX main.\"client.name_d\" ON client (printf('%-12s%s', surname, clientno) DESC)");
    WorkArea& wa = s.use("client", {}, false, "name_d");
    wa.append({{"clientno", "00006"}, {"surname", "SMITH"}});
    // The rows run 00005 YOUNG, 00004 SMITHSON, 00006 SMITH, 00003 SMITH, 00002 BROWN, 00001
    // ADAMS. The prefix SMITH therefore meets SMITHSON first, while "SMITH " with its blank passes
    // over it to 00006. The nearest seek for SMITH with 00004 falls between 00006 and 00003, and
    // going down it stops on 00003.
    const struct {
        const char* name;
        const char* key;
        SeekMode mode;
        bool found;
        const char* at;  // clientno, "" = end of file
    } cases[] = {
        {"prefix takes the first in descending order", "SMITH", SeekMode::Prefix, true, "00004"},
        {"prefix of the shorter name passes over the longer", "SMITH ", SeekMode::Prefix, true, "00006"},
        {"prefix with the padding", "SMITH       0", SeekMode::Prefix, true, "00006"},
        {"prefix miss", "JONES", SeekMode::Prefix, false, ""},
        {"prefix blank is not a longer name", "SMITHS ", SeekMode::Prefix, false, ""},
        {"exact full key", "SMITH       00003", SeekMode::Exact, true, "00003"},
        {"exact partial key is not a match", "SMITH", SeekMode::Exact, false, ""},
        {"nearest full key", "SMITH       00004", SeekMode::Nearest, false, "00003"},
        {"nearest before all in this order", "ZZZ", SeekMode::Nearest, false, "00005"},
    };
    for (const auto& c : cases) {
        wa.goTop();
        EXPECT_EQ(wa.seek(Value(c.key), c.mode), c.found) << c.name;
        EXPECT_EQ(wa.get("clientno").text(), c.at) << c.name;
    }
    ASSERT_TRUE(wa.seek(Value("SMITH"), SeekMode::Prefix));
    std::vector<std::string> nos;
    // The test is on the surname alone, so SMITHSON counts as a match along with both SMITH rows.
    // Had the seek landed on a later match, the list would be short at its front.
    for (; !wa.eof() && startsWith(wa.get("surname").text(), "SMITH"); wa.skip())
        nos.push_back(wa.get("clientno").text());
    EXPECT_EQ(nos, (std::vector<std::string>{"00004", "00006", "00003"}));
}

TEST_F(NavigationTest, SeekAmongEqualKeysOfADescendingTag) {
    WorkArea& wa = s.use("client", {}, false, "balance");
    // This makes a second row with balance 30 and a higher record number than SMITH. Equal keys of
    // a descending tag run from the later record to the earlier, so the seek has to land on SECOND
    // or the loop below would miss it.
    wa.append({{"clientno", "00006"}, {"surname", "SECOND"}, {"balance", 30}});
    ASSERT_TRUE(wa.seek(Value(30)));
    std::vector<std::string> names;
    for (; !wa.eof() && wa.get("balance").number() == 30; wa.skip()) names.push_back(wa.get("surname").text());
    EXPECT_EQ(names, (std::vector<std::string>{"SECOND", "SMITH"}));
}

TEST_F(NavigationTest, SkipPastTheEndsAndBack) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    wa.goBottom();
    EXPECT_EQ(wa.get("surname").text(), "YOUNG");
    // One skip from the last row leaves the rows altogether: eof is set and the record number
    // becomes 0.
    wa.skip();
    EXPECT_TRUE(wa.eof());
    EXPECT_EQ(wa.recno(), 0);
    EXPECT_EQ(wa.get("surname").text(), "");  // every field empty at end of file
    EXPECT_TRUE(wa.get("dob").date().empty());
    wa.skip();  // on from end of file stays there
    EXPECT_TRUE(wa.eof());
    // End of file counts as the place just after the last row, so one step back is YOUNG.
    wa.skip(-1);
    EXPECT_FALSE(wa.eof());
    EXPECT_EQ(wa.get("surname").text(), "YOUNG");
    // Going to record 0 is the direct way to end of file, matching the recno seen there.
    wa.goTo(0);
    EXPECT_TRUE(wa.eof());
    // Counted from end of file, three steps back are YOUNG, SMITHSON and SMITH.
    wa.skip(-3);
    EXPECT_EQ(wa.get("surname").text(), "SMITH");
    // A skip too far back sets bof but leaves the pointer on the first row, whose fields can still
    // be read. The other end differs: there the pointer stands on no row.
    wa.skip(-10);
    EXPECT_TRUE(wa.bof());
    EXPECT_FALSE(wa.eof());
    EXPECT_EQ(wa.get("surname").text(), "ADAMS");
    // Counting goes on from ADAMS, the row the pointer stopped on, so two steps forward reach
    // SMITH.
    wa.skip(2);
    EXPECT_EQ(wa.get("surname").text(), "SMITH");
    wa.skip(10);
    EXPECT_TRUE(wa.eof());
    wa.goTop();
    EXPECT_EQ(wa.get("surname").text(), "ADAMS");
    // bof tells that a skip tried to pass the top, not that the pointer is on the first row, so
    // goTop leaves it false.
    EXPECT_FALSE(wa.bof());
}

TEST_F(NavigationTest, EqualKeysWalkInRecordOrder) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    // With SMITH of 00003 already there, three rows share one key, and in an ascending order they
    // must come by record number. Without such a tie rule, skip could repeat or lose rows among
    // equal keys.
    wa.append({{"clientno", "00006"}, {"surname", "SMITH"}});
    wa.append({{"clientno", "00007"}, {"surname", "SMITH"}});
    ASSERT_TRUE(wa.seek(Value("SMITH")));
    std::vector<std::string> nos;
    while (!wa.eof() && wa.get("surname").text() == "SMITH") {
        nos.push_back(wa.get("clientno").text());
        wa.skip();
    }
    EXPECT_EQ(nos, (std::vector<std::string>{"00003", "00006", "00007"}));
    // The loop stopped on SMITHSON, so the step back enters the run of equal keys from its far
    // end.
    wa.skip(-1);
    EXPECT_EQ(wa.get("clientno").text(), "00007");
    wa.skip(-1);
    EXPECT_EQ(wa.get("clientno").text(), "00006");
}

TEST_F(NavigationTest, RestoreAfterOtherStatements) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    ASSERT_TRUE(wa.seek(Value("BROWN")));
    // The position holds the row together with the order in force. Which area is selected is not
    // part of it, so that number is kept separately.
    auto pos = wa.position();
    int area = s.selected();

    // From here on the selection, the row's data, and this area's order and pointer are all
    // changed, so that the restore has something to undo.
    WorkArea& other = s.use("client", "again", false, "balance");
    other.goBottom();
    s.execute("UPDATE client SET balance = balance + 1");
    s.selectIntoCursor("rich", "SELECT * FROM client WHERE balance > 30", {}, false);
    wa.setOrder("");
    wa.goBottom();

    // restore works on its own area; selecting that area again is a step for the caller.
    s.select(area);
    wa.restore(pos);
    EXPECT_EQ(s.selectedArea().alias(), "client");
    EXPECT_EQ(wa.order(), "surname");
    EXPECT_EQ(wa.get("surname").text(), "BROWN");
    // BROWN had 20 when the position was taken and the update added 1. A restore that brought back
    // saved values would show 20.
    EXPECT_DOUBLE_EQ(wa.get("balance").number(), 21);  // the row is read afresh
    wa.skip();
    EXPECT_EQ(wa.get("surname").text(), "SMITH");

    // A remembered end of file restores to end of file; a deleted row too.
    wa.goBottom();
    wa.skip();
    auto atEnd = wa.position();
    // Moving off the end first makes sure that the restore itself leads back to it.
    wa.goTop();
    wa.restore(atEnd);
    EXPECT_TRUE(wa.eof());
    ASSERT_TRUE(wa.seek(Value("YOUNG")));
    auto gone = wa.position();
    s.execute("DELETE FROM client WHERE surname = 'YOUNG'");
    // The pointer is on another row when the restore runs, so end of file comes from failing to
    // find the remembered row.
    wa.goTop();
    wa.restore(gone);
    EXPECT_TRUE(wa.eof());
}

TEST_F(NavigationTest, CurrentRowShowsChangesMadeByStatements) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    ASSERT_TRUE(wa.seek(Value("BROWN")));
    // The statement bypasses the work area and also changes the key of its current row, yet the
    // reads that follow must show the new values without a move.
    s.execute("UPDATE client SET balance = 99.5, surname = 'BROWNE' WHERE clientno = '00002'");
    EXPECT_DOUBLE_EQ(wa.get("balance").number(), 99.5);
    EXPECT_EQ(wa.get("surname").text(), "BROWNE");
    // Surname is the second field of the table, so it has index 1 in the row.
    EXPECT_EQ(wa.row()[1].text(), "BROWNE");
    // Another work area's write on the same row shows too.
    WorkArea& other = s.use("client", "other", false, "surname");
    ASSERT_TRUE(other.seek(Value("BROWNE")));
    other.replace("balance", 5);
    EXPECT_DOUBLE_EQ(wa.get("balance").number(), 5);
    // A row deleted by a statement keeps its last values until the pointer moves.
    s.execute("DELETE FROM client WHERE clientno = '00002'");
    EXPECT_EQ(wa.get("surname").text(), "BROWNE");
    // The row is gone, but its place in the order is still known: after BROWNE comes SMITH, so a
    // loop that deletes by statement can keep skipping.
    wa.skip();
    EXPECT_EQ(wa.get("surname").text(), "SMITH");
}

TEST_F(NavigationTest, WritesCutTextAndKeepMemo) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    std::string memo;
    while (memo.size() < 64 * 1024) memo += "It's \"quoted\"\r\nand long ";
    // Each value is fitted to its field: 0000999 keeps its first five characters, FITZWILLIAMSONS
    // its first twelve, and 12.345 is rounded to 12.35. The memo has no such limit and must come
    // back whole, with its quotes and line ends.
    wa.append({{"clientno", "0000999"}, {"surname", "FITZWILLIAMSONS"}, {"notes", Value::memo(memo)},
               {"balance", 12.345}, {"dob", Date::fromYmd(1950, 1, 2)}});
    EXPECT_EQ(wa.get("clientno").text(), "00009");
    EXPECT_EQ(wa.get("surname").text(), "FITZWILLIAMS");
    EXPECT_DOUBLE_EQ(wa.get("balance").number(), 12.35);
    EXPECT_EQ(wa.get("notes").text(), memo);
    EXPECT_EQ(wa.get("dob").date(), Date::fromYmd(1950, 1, 2));

    wa.replace("notes", Value::memo(memo + "'\r\n"));
    EXPECT_EQ(wa.get("notes").text(), memo + "'\r\n");
    // Several fields can be written in one call. The line end after O'HARA protects the two blanks
    // before it, since these are no longer at the end of the text.
    wa.replace({{"surname", "O'HARA  \r\n"}, {"notes", Value::memo("a'b\r\n")}});
    // Blanks in front are part of the value and stay; the two behind go.
    wa.replace("clientno", "  7  ");
    EXPECT_EQ(wa.get("surname").text(), "O'HARA  \r\n");  // only trailing blanks are cut
    EXPECT_EQ(wa.get("clientno").text(), "  7");
    // Reading through SQL checks what the table holds, not just what the work area answers.
    EXPECT_EQ(s.scalar("SELECT clientno FROM client WHERE surname LIKE 'O''HARA%'")->text(), "  7");
    EXPECT_EQ(s.scalar("SELECT notes FROM client WHERE clientno = '  7'")->text(), "a'b\r\n");

    // A cut that would split a two-byte character leaves the whole character out.
    wa.replace("surname", "MARTINEZ LO\xC3\x89");
    EXPECT_EQ(wa.get("surname").text(), "MARTINEZ LO");
    // Ten bytes and a two-byte letter make exactly 12, the field's width, so this one fits. The
    // name before it has eleven bytes in front of the letter, 13 in all, and stops at 11.
    wa.replace("surname", "MARTINEZ L\xC3\x89");
    EXPECT_EQ(wa.get("surname").text(), "MARTINEZ L\xC3\x89");

    wa.replace("surname", "PADDED      ");
    // The trailing blanks are gone from the table itself: PADDED is stored with 6 characters.
    EXPECT_EQ(s.scalar("SELECT length(surname) FROM client WHERE clientno = '  7'")->number(), 6);
    EXPECT_EQ(errorNumberOf([&] { wa.replace("nosuchfield", "x"); }), err::kVariableNotFound);
    // At end of file there is no row to write to, so replace is refused there instead of adding
    // one.
    wa.goBottom();
    wa.skip();
    EXPECT_EQ(errorNumberOf([&] { wa.replace("surname", "x"); }), err::kEndOfFile);
}

TEST_F(NavigationTest, DeleteMovesOnAndCursorsCanBeReadOnly) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    ASSERT_TRUE(wa.seek(Value("SMITH")));
    // After a delete the pointer is on the next row of the order, so a loop that deletes must not
    // skip as well or it would miss a row.
    wa.deleteRow();
    EXPECT_EQ(wa.get("surname").text(), "SMITHSON");
    EXPECT_EQ(wa.rowCount(), 4);
    // The last row has no follower, so deleting it ends at end of file.
    wa.goBottom();
    wa.deleteRow();
    EXPECT_TRUE(wa.eof());
    EXPECT_EQ(walk(wa), (std::vector<std::string>{"ADAMS", "BROWN", "SMITHSON"}));

    // The last argument decides whether the cursor can be written. The refusals below must leave
    // the pointer where it was, on SMITHSON, the first record of the table.
    WorkArea& ro = s.selectIntoCursor("look", "SELECT * FROM client", {}, false);
    EXPECT_TRUE(ro.readOnly());
    EXPECT_EQ(errorNumberOf([&] { ro.replace("surname", "X"); }), err::kReadOnly);
    EXPECT_EQ(errorNumberOf([&] { ro.append({{"surname", "X"}}); }), err::kReadOnly);
    EXPECT_EQ(errorNumberOf([&] { ro.deleteRow(); }), err::kReadOnly);
    EXPECT_EQ(ro.get("surname").text(), "SMITHSON");

    WorkArea& rw = s.selectIntoCursor("edit", "SELECT * FROM client", {}, true);
    // A writable cursor holds a copy of the rows, so the change stays in it and client keeps its
    // own values.
    rw.replace("surname", "CHANGED");
    EXPECT_EQ(rw.get("surname").text(), "CHANGED");
    EXPECT_EQ(s.scalar("SELECT count(*) FROM client WHERE surname = 'CHANGED'")->number(), 0);
}

// Deleted rows are gone at once; a pack then gives their space back to the
// file, and like the platform's it needs the table exclusively.
TEST_F(NavigationTest, PackNeedsExclusiveUseAndShrinksTheFile) {
    {
        WorkArea& wa = s.use("client");
        // One transaction around the 2000 appends saves SQLite a separate commit for each. The
        // block ends it, and the shared use of the table, before the exclusive open below.
        Transaction tx(s.conn());
        for (int i = 0; i < 2000; ++i) wa.append({{"clientno", "x"}, {"notes", Value::memo(std::string(500, 'n'))}});
        tx.commit();
        EXPECT_EQ(errorNumberOf([&] { wa.pack(); }), err::kAccessDenied);
        s.close("client");
    }
    // SQLite keeps freed pages in the file for reuse unless told otherwise. The size is taken
    // after this delete, so the drop that is tested comes from the pack alone. The memos were 2000
    // times 500 characters, about a million bytes, which makes it easy to see.
    s.execute("DELETE FROM client WHERE clientno = 'x'");
    const std::string file = s.dataFolder() + kDataSetFileName;
    auto before = std::filesystem::file_size(file);
    WorkArea& excl = s.use("client", {}, true, "surname");
    // A pointer off the top shows that the pack keeps the position and does not go back to the
    // first row.
    ASSERT_TRUE(excl.seek(Value("SMITH")));
    excl.pack();
    EXPECT_LT(std::filesystem::file_size(file), before / 4);
    EXPECT_EQ(excl.get("surname").text(), "SMITH");  // the pointer stays
    EXPECT_EQ(excl.rowCount(), 5);
}

TEST_F(NavigationTest, ZapNeedsExclusiveUse) {
    WorkArea& shared = s.use("client");
    EXPECT_EQ(errorNumberOf([&] { shared.zap(); }), err::kAccessDenied);
    s.close("client");
    WorkArea& excl = s.use("client", {}, true);
    // Zap empties the table in one call and, with no row left to stand on, leaves the pointer at
    // end of file.
    excl.zap();
    EXPECT_EQ(excl.rowCount(), 0);
    EXPECT_TRUE(excl.eof());
}

TEST_F(NavigationTest, CursorKeepsDeclaredStructureAndInfersExpressions) {
    // A plain column takes the declaration of its source even under a new name, while an
    // expression has none and gets a structure from its result. The limit of 20 leaves out ADAMS,
    // so four rows remain and BROWN comes first.
    WorkArea& c = s.selectIntoCursor(
        "curs",
        "SELECT c.clientno, c.surname AS name, c.balance, c.dob, c.notes, balance * 2 AS twice, "
        "upper(surname) || '!' AS shout, count(*) OVER () AS n FROM client c WHERE balance >= :min ORDER BY surname",
        {{"min", 20}}, false);
    // name keeps the 12 of surname although no value is that long. shout is 9 wide because its
    // longest value is SMITHSON with the mark added, and the whole numbers in twice and n get 20
    // digits with no decimals.
    const struct {
        const char* name;
        char type;
        int width, decimals;
    } want[] = {
        {"clientno", 'C', 5, 0}, {"name", 'C', 12, 0},  {"balance", 'N', 10, 2}, {"dob", 'D', 8, 0},
        {"notes", 'M', 4, 0},    {"twice", 'N', 20, 0}, {"shout", 'C', 9, 0},    {"n", 'N', 20, 0},
    };
    ASSERT_EQ(c.fields().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const FieldDef& f = c.fields()[i];
        EXPECT_EQ(f.name, want[i].name) << i;
        EXPECT_EQ(f.type, want[i].type) << want[i].name;
        EXPECT_EQ(f.width, want[i].width) << want[i].name;
        EXPECT_EQ(f.decimals, want[i].decimals) << want[i].name;
    }
    EXPECT_EQ(c.rowCount(), 4);
    EXPECT_EQ(c.get("name").text(), "BROWN");  // selected at its first row
    // The structure is read again from the cursor's table, which must agree with what the open
    // area says.
    Structure stored = s.structureOf("curs");
    ASSERT_EQ(stored.size(), c.fields().size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].type, c.fields()[i].type) << stored[i].name;
        EXPECT_EQ(stored[i].width, c.fields()[i].width) << stored[i].name;
    }
    EXPECT_EQ(s.selectedArea().alias(), "curs");

    // Re-selecting into the same name replaces it, also with another structure.
    WorkArea& again = s.selectIntoCursor("curs", "SELECT surname FROM client WHERE surname = :s", {{"s", "YOUNG"}},
                                         false);
    EXPECT_EQ(again.fields().size(), 1u);
    EXPECT_EQ(again.rowCount(), 1);
    WorkArea& third = s.selectIntoCursor("curs", "SELECT surname FROM client", {}, false);
    EXPECT_EQ(third.rowCount(), 5);
    // Making the cursor again under its name takes the place of the open one, so the areas do not
    // pile up.
    EXPECT_EQ(s.areas().size(), 1u);

    // A cursor selected from itself.
    WorkArea& self = s.selectIntoCursor("curs", "SELECT surname FROM curs WHERE surname > 'M'", {}, false);
    EXPECT_EQ(self.rowCount(), 3);

    // An empty result still has its columns.
    WorkArea& none = s.selectIntoCursor("none", "SELECT surname, 1 + 1 AS k FROM client WHERE 0", {}, false);
    EXPECT_EQ(none.fields().size(), 2u);
    EXPECT_TRUE(none.eof());

    // Closing a cursor drops it.
    s.close("none");
    EXPECT_FALSE(s.tableExists("none"));
}

// A computed column written as a CAST has the type and width it states, not
// the width of its first values; its values are cut to it and no later write
// that fits is cut.
TEST_F(NavigationTest, CursorKeepsTheWidthACastStates) {
    // The widths show which rule was applied: DNA: ADAMS has 10 characters but the column is 40
    // wide, while the cast inside a longer expression falls back to 8, the length of SMITHSON. The
    // row with A, FROM ( has a comma, a keyword and a bracket inside a quoted text, which must not
    // be taken for the end of the column or of the list.
    struct Case {
        const char* name;
        std::string column;   // the result column under test, named x
        char type;
        int width, decimals;
        std::string first;    // the first row's value of x, as text
    } cases[] = {
        {"text of a stated width", "CAST('DNA: ' || surname AS CHAR(40)) AS x", 'C', 40, 0, "DNA: ADAMS"},
        {"blanks of a stated width", "CAST(printf('%20s', '') AS CHAR(20)) AS x", 'C', 20, 0, ""},
        {"a value longer than stated is cut", "CAST(surname || surname AS CHAR(7)) x", 'C', 7, 0, "ADAMSAD"},
        {"a number of stated decimals", "CAST(balance / 3.0 AS NUMERIC(10,2)) AS x", 'N', 10, 2, "3.33"},
        {"a cast inside a longer expression is inferred", "CAST(surname AS CHAR(40)) || '' AS x", 'C', 8, 0,
         "ADAMS"},
        {"quotes and keywords inside the select list",
         "CAST(CASE WHEN surname = 'A, FROM (' THEN 'x' ELSE surname END AS CHAR(30)) AS x", 'C', 30, 0, "ADAMS"},
    };
    for (const auto& c : cases) {
        // The tested column stands between two plain ones, so a wrongly split select list would
        // show in its neighbours as well. The cursor is writable because the end of the loop
        // writes to it, and sorting by surname makes ADAMS the first row.
        WorkArea& cur = s.selectIntoCursor("cast", "SELECT clientno, " + c.column +
                                                       ", surname FROM client ORDER BY surname", {}, true);
        const FieldDef* x = cur.field("x");
        ASSERT_NE(x, nullptr) << c.name;
        EXPECT_EQ(x->type, c.type) << c.name;
        EXPECT_EQ(x->width, c.width) << c.name;
        EXPECT_EQ(x->decimals, c.decimals) << c.name;
        EXPECT_EQ(s.structureOf("cast")[1].width, c.width) << c.name << ": the cursor's table declares it too";
        // Numbers are compared as text at the stated decimals, so 10 / 3.0 is checked as 3.33
        // without a comparison of doubles.
        if (c.type == 'N')
            EXPECT_EQ(formatNumber(cur.get("x").number(), c.decimals), c.first) << c.name;
        else
            EXPECT_EQ(cur.get("x").text(), c.first) << c.name;
        EXPECT_EQ(cur.get("surname").text(), "ADAMS") << c.name << ": the columns after it are in place";
        if (c.type == 'C') {
            std::string full(static_cast<std::size_t>(c.width), 'W');
            // A column sized from its first values would cut this text, since those are shorter
            // than most of the stated widths.
            cur.replace("x", Value(full));
            EXPECT_EQ(cur.get("x").text(), full) << c.name << ": a write of the full width is kept whole";
        }
    }
}

// A cursor made again and again (a search, a refresh) reuses its table:
// the temp schema, whose every change makes SQLite compile all prepared
// statements again, stays as it is. Closed, the cursor is gone by name.
TEST_F(NavigationTest, CursorMadeAgainChangesNoSchema) {
    // SQLite raises this number whenever the schema changes, so equal readings mean that no table
    // was made or dropped in between.
    auto tempVersion = [&] { return s.scalar("PRAGMA temp.schema_version")->number(); };
    // One complete round of making, reading and closing the cursor, with the surname bound as a
    // parameter so that the statement text stays the same.
    auto search = [&](const char* surname) {
        WorkArea& c = s.selectIntoCursor("found", "SELECT clientno, surname FROM client WHERE surname = :s",
                                         {{"s", Value(surname)}}, false);
        std::vector<std::string> out;
        for (c.goTop(); !c.eof(); c.skip()) out.push_back(c.get("clientno").text());
        s.close("found");
        return out;
    };
    EXPECT_EQ(search("SMITH"), std::vector<std::string>{"00003"});
    // The first search has to create the table, so the reading is taken after it; the later ones
    // must leave it alone, even the one that finds nobody.
    const double version = tempVersion();
    EXPECT_FALSE(s.tableExists("found"));
    // The kept table must not be reachable under the closed name, neither by SQL nor by use.
    EXPECT_EQ(errorNumberOf([&] { s.execute("SELECT clientno FROM found"); }), err::kFileNotFound);
    EXPECT_EQ(errorNumberOf([&] { s.use("found"); }), err::kFileNotFound);
    EXPECT_EQ(search("ADAMS"), std::vector<std::string>{"00001"});
    EXPECT_EQ(search("NOBODY"), std::vector<std::string>{});
    EXPECT_EQ(search("YOUNG"), std::vector<std::string>{"00005"});
    EXPECT_EQ(tempVersion(), version);

    // Made from a structure, and replaced while open.
    Structure fields{{"code", 'C', 4, 0}, {"amount", 'N', 8, 2}};
    s.createCursor("pick", fields).append({{"code", "A"}});
    s.close("pick");
    const double picked = tempVersion();
    WorkArea& again = s.createCursor("pick", fields);
    // The table is used again but its rows are not: the row with code A is gone.
    EXPECT_TRUE(again.eof());
    EXPECT_EQ(again.rowCount(), 0);
    again.append({{"code", "B"}});
    // Here the cursor is still open with row B in it, and making it again must empty it as well.
    EXPECT_EQ(s.createCursor("pick", fields).rowCount(), 0);
    EXPECT_EQ(tempVersion(), picked);

    // Another structure under the same name is a table of its own.
    WorkArea& other = s.selectIntoCursor("found", "SELECT surname, balance FROM client", {}, false);
    // The kept table of the same name has clientno and surname, which do not fit this select, so
    // it cannot be used again here.
    EXPECT_EQ(other.rowCount(), 5);
    ASSERT_EQ(other.fields().size(), 2u);
    EXPECT_EQ(other.fields()[1].name, "balance");
}

// A closed cursor's kept table never hides a table of its name made later:
// the name resolves to the new table, also in caller-written SQL.
TEST_F(NavigationTest, KeptCursorNeverHidesATableMadeLater) {
    // This leaves a kept table behind, with a surname column and five rows, to compete with the
    // one made next.
    s.selectIntoCursor("scratch", "SELECT surname FROM client", {}, false);
    s.close("scratch");
    s.execute(createTableSql("work", "scratch", {{"a", 'C', 5, 0}}));
    s.execute("INSERT INTO work.scratch VALUES ('x')");
    // SQLite looks in the temp schema first for a name without a schema, so a kept table still
    // called scratch would be counted here. The single row shows that work.scratch was found.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM scratch")->number(), 1);
    ASSERT_TRUE(s.resolve("scratch").has_value());
    EXPECT_EQ(s.resolve("scratch")->schema, "work");
    EXPECT_EQ(s.use("scratch").get("a").text(), "x");
}

// What a schema holds is kept between opens, but a table or a tag that
// another program adds is seen at the next open.
TEST_F(NavigationTest, SchemaChangesOfAnotherProgramAreSeen) {
    // Asking before the change, and opening client once, gives the session a view of the schema
    // that is out of date as soon as the other connection has written.
    EXPECT_FALSE(s.tableExists("visit"));
    s.use("client");
    s.close("client");
    {
        // A second connection to the same file plays the other program. The block closes it before
        // the session looks again.
        Connection other = Connection::open(s.dataFolder() + kDataSetFileName, false);
        other.exec(createTableSql("main", "visit", {{"clientno", 'C', 5, 0}}));
        other.exec(createIndexSql("main", "client", {"clientno", "clientno", false, false}));
    }
    EXPECT_TRUE(s.tableExists("visit"));
    EXPECT_EQ(s.structureOf("visit").size(), 1u);
    // This tag did not exist when client was last open. The walk from 00001 to 00002 shows it in
    // use, since by record number 00004 would come first.
    WorkArea& wa = s.use("client", {}, false, "clientno");
    EXPECT_EQ(wa.get("clientno").text(), "00001");
    wa.skip();
    EXPECT_EQ(wa.get("clientno").text(), "00002");
}

TEST_F(NavigationTest, CursorOfDecimalExpressions) {
    // The balances add up to 150, so a third is 50. The sum of 0.1 and 0.2 is not exactly 0.3 as a
    // double, hence the comparison at two decimals.
    WorkArea& c = s.selectIntoCursor("sums", "SELECT sum(balance) / 3.0 AS third, 0.1 + 0.2 AS small FROM client",
                                     {}, false);
    const FieldDef* third = c.field("third");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->type, 'N');
    EXPECT_EQ(formatNumber(c.get("third").number(), 2), "50.00");
    EXPECT_EQ(formatNumber(c.get("small").number(), 2), "0.30");
}

TEST_F(NavigationTest, CursorMadeFromAStructure) {
    Structure fields{{"code", 'C', 4, 0}, {"amount", 'N', 8, 2}, {"when", 'T', 8, 0}, {"ok", 'L', 1, 0}};
    WorkArea& c = s.createCursor("pick", fields);
    EXPECT_TRUE(c.eof());
    // Cursors live in the temp schema, which belongs to the connection and does not touch the data
    // set's file.
    EXPECT_EQ(s.resolve("pick")->schema, "temp");
    // Appends to a cursor follow the same rules as those to a table: ABCDE is cut to 4 characters
    // and 1.005 is rounded in decimal to 1.01.
    c.append({{"code", "ABCDE"}, {"amount", 1.005}, {"when", testing::at(2024, 3, 15, 23, 59, 59)}, {"ok", true}});
    // Fields that an append does not name get the empty value of their type, which the checks on
    // the second row read as an empty time and false.
    c.append({{"code", "B"}});
    c.goTop();
    EXPECT_EQ(c.get("code").text(), "ABCD");
    EXPECT_DOUBLE_EQ(c.get("amount").number(), 1.01);
    EXPECT_EQ(c.get("when").dateTime(), testing::at(2024, 3, 15, 23, 59, 59));
    EXPECT_TRUE(c.get("ok").logical());
    c.skip();
    EXPECT_TRUE(c.get("when").dateTime().empty());
    EXPECT_FALSE(c.get("ok").logical());
    EXPECT_EQ(s.structureOf("pick").size(), 4u);
    // A cursor's name hides a table of that name until it is closed.
    s.createCursor("client", {{"x", 'C', 1, 0}}, false);
    // One field means the cursor answers for the name; the table has five, and these are seen
    // again after the close.
    EXPECT_EQ(s.structureOf("client").size(), 1u);
    EXPECT_EQ(errorNumberOf([&] { s.area("client")->append({{"x", "y"}}); }), err::kReadOnly);
    s.close("client");
    EXPECT_EQ(s.structureOf("client").size(), 5u);
}

TEST_F(NavigationTest, WorkAreasBySelectionAndAlias) {
    // One table can be open in two areas under different aliases, each with its own order. It is
    // the alias that must be unique, so a second a is refused below.
    s.use("client", "a");
    s.use("client", "b", false, "surname");
    EXPECT_EQ(s.selectedArea().alias(), "b");
    s.select("a");
    EXPECT_EQ(s.selectedArea().alias(), "a");
    EXPECT_EQ(errorNumberOf([&] { s.use("client", "a"); }), err::kFileInUse);
    // Selecting 0 goes to an area with nothing open in it. selectedOrNull reports that with a null
    // pointer, while selectedArea raises an error.
    s.select(0);
    EXPECT_EQ(s.selectedOrNull(), nullptr);
    EXPECT_EQ(errorNumberOf([&] { s.selectedArea(); }), err::kAliasNotFound);
    s.closeAll();
    EXPECT_TRUE(s.areas().empty());
}

// A row copied into memory variables comes back, changed, through gather;
// variables that do not exist leave their fields as they were.
TEST_F(NavigationTest, ScatterAndGatherCopyTheCurrentRow) {
    WorkArea& wa = s.use("client", {}, false, "surname");
    ASSERT_TRUE(wa.seek(Value("BROWN")));
    MemVars vars;
    wa.scatter(vars);
    // Variables answer to their name with or without the m. in front, and the lines below use both
    // forms.
    EXPECT_EQ(vars.get("m.clientno").text(), "00002");
    EXPECT_EQ(vars.get("balance").number(), 20);
    EXPECT_TRUE(vars.get("dob").date().empty());
    vars.set("m.balance", Value(25.5));
    // With its variable gone, surname has no source, so gather must pass over it and not write an
    // empty value.
    vars.release("surname");
    wa.gather(vars);
    EXPECT_EQ(wa.get("balance").number(), 25.5);
    EXPECT_EQ(wa.get("surname").text(), "BROWN");
}

}  // namespace
}  // namespace zor::runtime
