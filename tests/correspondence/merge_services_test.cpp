// The merge services: where a marker begins and ends, how a marker sets the
// code in hand, single-code and whole-document merges (every story, codes
// inside results, the limit of merges per text), the client fields of the
// current letter and the merge menus' selection action.
#include "correspondence/merge_services.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "foundation/tables.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "support/dataset_fixture.h"
#include "support/memory_document.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// The table pins one rule: the marker ends at the first ">>" that has a "<<" between the starting
// point and itself, and begins at the last such "<<". In "<<<A>>" the closing is at 4 and the
// nearest opening at 1, so the marker is 1 long 5. A ">>" without an opening before it is passed
// over, as in "x>> <<A>>", where the marker starts at 4.
TEST(FindMarker, BeginsAtTheLastOpeningBeforeTheFirstClosing) {
    struct Case {
        const char* name;
        const char* text;
        // Offset the search starts at. A start inside a marker loses its opening: from 1 in "<<A>>
        // <<B>>" the first ">>" has no whole "<<" before it, so the answer is the second marker at
        // 6.
        std::size_t from;
        bool found;
        // Offsets count from the beginning of the text, not from the search start, and the length
        // takes in both pairs of brackets. They are not read when no marker is expected.
        std::size_t start, length;
    } cases[] = {
        {"no marker", "Dear Sir", 0, false, 0, 0},
        {"one marker", "Dear <<TITLE>>,", 0, true, 5, 9},
        {"stray opening in front", "<<<<A>>", 0, true, 2, 5},
        {"stray bracket in front", "<<<A>>", 0, true, 1, 5},
        {"closing before the first opening", "x>> <<A>>", 0, true, 4, 5},
        {"opening without closing", "<<A and more", 0, false, 0, 0},
        {"two markers: the first", "<<A>><<B>>", 0, true, 0, 5},
        {"two markers: from after the first", "<<A>> <<B>>", 1, true, 6, 5},
        {"empty code", "<<>>", 0, true, 0, 4},
        {"extra closing bracket", "<<A>>>", 0, true, 0, 5},
        {"closing overlapping the opening", "<<>", 0, false, 0, 0},
        {"stray opening with text between", "<< Dear <<A>>", 0, true, 8, 5},
        {"from past the end", "<<A>>", 9, false, 0, 0},
    };
    for (const auto& c : cases) {
        auto m = findMarker(c.text, c.from);
        // A mismatch here ends the whole test, so the lines below can rely on the result and the
        // table agreeing on whether there is a marker.
        ASSERT_EQ(m.has_value(), c.found) << c.name;
        if (!m) continue;
        EXPECT_EQ(m->start, c.start) << c.name;
        EXPECT_EQ(m->length, c.length) << c.name;
    }
}

// Only a single character before a colon is a format prefix. It is stored in upper case and cut
// from both the rebuilt marker and the field, while "*" stands for no prefix. "<<AB:C>>" has two
// characters in front of the colon, so all of "AB:C" stays the field. The marker as written
// survives in lcfoundtext, the one place where its letter case can still be read.
TEST(SetMergeCode, SplitsTheMarkerAsTheLetterCompilerDoes) {
    struct Case {
        const char* marker;
        const char* prefix;
        const char* thistext;
        const char* mergefield;
    } cases[] = {
        {"<<SURNAME>>", "*", "<<SURNAME>>", "SURNAME"},
        {"<<U:SURNAME>>", "U", "<<SURNAME>>", "SURNAME"},
        {"<<u:surname>>", "U", "<<SURNAME>>", "SURNAME"},
        {"<<surname>>", "*", "<<SURNAME>>", "SURNAME"},
        {"<<d:Next Appt Date>>", "D", "<<NEXT APPT DATE>>", "NEXT APPT DATE"},
        {"<<AB:C>>", "*", "<<AB:C>>", "AB:C"},
        {"<<>>", "*", "<<>>", ""},
        {"<<", "*", "<<", ""},
    };
    for (const auto& c : cases) {
        MergeContext mc;
        // Given a value beforehand so that the last check shows setMergeCode clearing it, and not
        // merely a context that began without one.
        mc.lclength = 12;
        setMergeCode(mc, c.marker);
        EXPECT_EQ(mc.xprefix, c.prefix) << c.marker;
        EXPECT_EQ(mc.xthistext, c.thistext) << c.marker;
        EXPECT_EQ(mc.lcmergefield, c.mergefield) << c.marker;
        // Compared as an optional, so an lcfoundtext that was never set fails instead of passing
        // for empty text.
        EXPECT_EQ(mc.lcfoundtext, std::optional<std::string>(c.marker)) << c.marker;
        EXPECT_FALSE(mc.lclength.has_value()) << c.marker;
    }
}

// A stand-in for the engine: answers from a table of codes, the code in
// braces for any other (the empty text for a marker written in lower case),
// and records what it saw.
struct FakeEngine {
    // Looked up by lcmergefield, which setMergeCode turns into upper case, so a key with
    // lower-case letters would never be found.
    std::map<std::string, std::string> values;
    // A copy of the context at the moment of the call. It has to be a copy because the same
    // context is filled anew for the next marker.
    struct Seen {
        std::string thistext, prefix, field, found;
        bool skip;
        bool hadLength;
    };
    std::vector<Seen> seen;

    // The returned function holds a pointer to this object, so the FakeEngine must outlive it.
    // What is seen by every function made here ends up in the one list.
    MergeFieldEngine fn() {
        return [this](Context&, MergeContext& mc, bool skip) {
            seen.push_back({mc.xthistext, mc.xprefix, mc.lcmergefield, mc.lcfoundtext.value_or("?"), skip,
                            mc.lclength.has_value()});
            auto it = values.find(mc.lcmergefield);
            std::string v = it != values.end() ? it->second : std::string();
            if (it == values.end()) {
                const std::string found = mc.lcfoundtext.value_or("");
                // A marker counts as optional when lowering it changes nothing: "<<nosuchcode>>"
                // gives empty text, "<<NOSUCHCODE>>" gives "{NOSUCHCODE}". Codes from the table do
                // not reach this line, so "<<surname>>" still gets its value.
                return lower(found) == found ? std::string() : "{" + mc.lcmergefield + "}";
            }
            if (mc.xprefix == "U") v = upper(v);
            return v;
        };
    }
};

class MergeServicesTest : public test::DataSetTest {};

// The single-code merge passes skip as true, which tells the engine not to prompt, and it must put
// the selected work area back whatever the engine does to it.
TEST_F(MergeServicesTest, MergefieldAsksNothingAndReselectsTheCallersTable) {
    FakeEngine engine;
    engine.values["SURNAME"] = "O'Brien";
    ASSERT_TRUE(opendbf(cx, "client"));
    const int callerArea = cx.db.selected();
    // Opens a table before answering, which moves the selection away from the client table.
    // Without this the check on callerArea would pass even if mergefield restored nothing.
    auto selectingEngine = [&](Context& c, MergeContext& mc, bool skip) {
        opendbf(c, "appointm");  // the engine may select tables of its own
        return engine.fn()(c, mc, skip);
    };
    MergeContext mc;
    // The field becomes SURNAME, the table answers "O'Brien", and the U prefix turns that into
    // upper case.
    EXPECT_EQ(mergefield(cx, mc, "<<U:surname>>", selectingEngine), "O'BRIEN");
    EXPECT_EQ(cx.db.selected(), callerArea);
    ASSERT_EQ(engine.seen.size(), 1u);
    EXPECT_TRUE(engine.seen[0].skip);
    EXPECT_EQ(engine.seen[0].found, "<<U:surname>>");
    EXPECT_EQ(engine.seen[0].thistext, "<<SURNAME>>");
    // An optional marker (all lower case) that cannot be resolved gives "".
    EXPECT_EQ(mergefield(cx, mc, "<<nosuchcode>>", engine.fn()), "");
    EXPECT_EQ(mergefield(cx, mc, "<<NOSUCHCODE>>", engine.fn()), "{NOSUCHCODE}");
}

// Each kind of story is merged, and text around the markers, line breaks included, stays as it
// was. The header's code is in lower case with a capital prefix, yet it resolves because the field
// is looked up in upper case.
TEST_F(MergeServicesTest, DocumentMergeReplacesMarkersInEveryStory) {
    FakeEngine engine;
    engine.values = {{"TITLE", "Mrs"}, {"SURNAME", "Khan"}, {"PRACTICE", "Riverside Clinic"}, {"PAGE", "1"}};
    test::MemoryDocument doc;
    int header = doc.add(StoryKind::Header, "<<U:practice>> letter");
    int main = doc.add(StoryKind::MainText, "Dear <<TITLE>> <<SURNAME>>,\r\nThank you.");
    int footer = doc.add(StoryKind::Footer, "Page <<PAGE>>");
    int box = doc.add(StoryKind::TextBox, "<<surname>>");
    int plain = doc.add(StoryKind::Footnote, "No codes here");
    MergeContext mc;
    mc.lclength = 40;  // left over from a caller: the document merge sets none
    resolvewordmergefields(cx, mc, doc, engine.fn());

    EXPECT_EQ(doc.text(header), "RIVERSIDE CLINIC letter");
    EXPECT_EQ(doc.text(main), "Dear Mrs Khan,\r\nThank you.");
    EXPECT_EQ(doc.text(footer), "Page 1");
    EXPECT_EQ(doc.text(box), "Khan");
    EXPECT_EQ(doc.text(plain), "No codes here");
    // The document's own fields are updated once for the whole merge, not once for each story.
    EXPECT_EQ(doc.fieldUpdates, 1);
    // One call for each marker: one in the header, two in the main text, one in the footer and one
    // in the text box. The footnote has none.
    ASSERT_EQ(engine.seen.size(), 5u);
    for (const auto& s : engine.seen) {
        EXPECT_FALSE(s.skip) << s.found;       // attended: prompt codes may ask
        EXPECT_FALSE(s.hadLength) << s.found;  // no lclength
    }
}

// After each replacement the text is searched again, so a result may itself bring in codes.
// ADDRESSBLOCK yields "<<NAME>>" and a street line, and the next merge turns the name into "Ann
// Lee".
TEST_F(MergeServicesTest, DocumentMergeMergesCodesInsideResultsAndLeavesStrayBrackets) {
    FakeEngine engine;
    engine.values = {{"ADDRESSBLOCK", "<<NAME>>\r\n1 High St"}, {"NAME", "Ann Lee"}, {"A", "B"}};
    test::MemoryDocument doc;
    int one = doc.add(StoryKind::MainText, "<<ADDRESSBLOCK>>");
    int two = doc.add(StoryKind::Header, "<< <<A>> >>");
    int three = doc.add(StoryKind::Footer, "<< <<NAME>>");
    MergeContext mc;
    resolvewordmergefields(cx, mc, doc, engine.fn());
    EXPECT_EQ(doc.text(one), "Ann Lee\r\n1 High St");
    // The marker begins at the "<<" nearest its ">>": the inner code is
    // merged first, and the brackets around its result then frame a code of
    // their own, which the engine answers too.
    EXPECT_EQ(doc.text(two), "{ B }");
    // The footer, merged last, makes one call, so the header's second call is the last but one.
    // Its field is " B " with the blanks kept, which the table does not hold.
    EXPECT_EQ(engine.seen[engine.seen.size() - 2].found, "<< B >>");
    // A stray "<<" without a ">>" after it stays.
    EXPECT_EQ(doc.text(three), "<< Ann Lee");
    EXPECT_EQ(engine.seen.back().found, "<<NAME>>");
}

// A result containing its own code would be merged for ever, so each story has a limit. The count
// starts afresh for the next story, which is why the footer is still merged.
TEST_F(MergeServicesTest, DocumentMergeStopsAfterTheLimitInOneStoryAndGoesOnWithTheNext) {
    int calls = 0;
    auto selfReproducing = [&](Context&, MergeContext& mc, bool) {
        ++calls;
        return mc.lcmergefield == "LOOP" ? std::string("x<<LOOP>>") : std::string("done");
    };
    test::MemoryDocument doc;
    int loop = doc.add(StoryKind::MainText, "<<LOOP>>");
    int next = doc.add(StoryKind::Footer, "<<OTHER>>");
    MergeContext mc;
    resolvewordmergefields(cx, mc, doc, selfReproducing);
    // The first story uses up the full limit and the footer's single marker adds one call.
    EXPECT_EQ(calls, kMaxMergesPerText + 1);
    // Each merge leaves one more "x" and puts the marker back: after three it would read
    // "xxx<<LOOP>>". The marker left at the limit stays in the text.
    EXPECT_EQ(doc.text(loop), std::string(kMaxMergesPerText, 'x') + "<<LOOP>>");
    EXPECT_EQ(doc.text(next), "done");
    EXPECT_EQ(doc.fieldUpdates, 1);
}

TEST_F(MergeServicesTest, TwoDocumentsWithTheirOwnContextsShareNothing) {
    // The engine keeps what it learns (here the contact) in the context it
    // is given; the second letter's context starts without the first's.
    auto engine = [](Context&, MergeContext& mc, bool) {
        // The contact is worked out only when the context has none yet. If both letters shared a
        // context, the second would print the first one's contact.
        if (!mc.contactid) mc.contactid = mc.vars.get("clientno").text() + "-contact";
        return *mc.contactid;
    };
    test::MemoryDocument first, second;
    first.add(StoryKind::MainText, "<<CONTACT>>");
    second.add(StoryKind::MainText, "<<CONTACT>>");
    MergeContext one, two;
    one.vars.set("clientno", Value("00001ABC123"));
    two.vars.set("clientno", Value("00002ABC123"));
    resolvewordmergefields(cx, one, first, engine);
    resolvewordmergefields(cx, two, second, engine);
    EXPECT_EQ(first.text(0), "00001ABC123-contact");
    EXPECT_EQ(second.text(0), "00002ABC123-contact");
}

// Sets up one client for the letter, with a field of each type under test, and a mail row that
// names that client.
class ResolveFieldTest : public test::DataSetTest {
protected:
    void SetUp() override {
        test::insertRow(cx.db, "client",
                        {{"clientno", Value("00001ABC123")},
                         {"surname", Value("Khan  ")},
                         {"firstname", Value("Aisha")},
                         {"dob", Value(Date::fromYmd(1980, 7, 4))},
                         {"balance", Value(1234.5)},
                         {"mmexclude", Value(true)},
                         {"call", Value(false)},
                         {"critical", Value::memo("  Allergic to latex  ")}});
        // This number begins with all eleven characters of the first client's, so a lookup by
        // leading characters would match both rows.
        test::insertRow(cx.db, "client", {{"clientno", Value("00001ABC1234")}, {"surname", Value("Longer")}});
        runtime::Structure mailFields{{"clientno", 'C', 11, 0}, {"contactid", 'C', 22, 0}, {"lettertext", 'M', 0, 0}};
        cx.db.createCursor("mail", mailFields).append({{"clientno", Value("00001ABC123")}});
    }
};

// Character and memo values lose their outer blanks, dates print day first, logicals print as Yes
// or No, and 1234.5 is rounded to 1235 and set right in ten places. Whatever is not exactly a
// field name, such as one with a leading blank, a table prefix or an expression, comes back
// unchanged in brackets.
TEST_F(ResolveFieldTest, PrintsTheLettersClientFieldByItsType) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"surname", "Khan"},
        {"SURNAME", "Khan"},
        {"U:surname", "Khan"},  // the format letter is dropped, not applied
        {"dob", "04/07/1980"},
        {"balance", "      1235"},
        {"mmexclude", "Yes"},
        {"call", "No"},
        {"critical", "Allergic to latex"},
        {"nosuchfield", "<<nosuchfield>>"},
        {"U:", "<<U:>>"},
        {"client.surname", "<<client.surname>>"},
        {"surname) OR (1=1", "<<surname) OR (1=1>>"},
        {" surname", "<< surname>>"},
        {"", "<<>>"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolvefield(cx, c.name), c.expected) << c.name;
}

// Three ways to have no client: a number that fits no row exactly, an empty number, and no mail
// table. The closing comes last because the steps before it write to that table.
TEST_F(ResolveFieldTest, WithoutTheLettersClientGivesTheNameInBrackets) {
    cx.db.area("mail")->replace("clientno", Value("00001ABC12"));  // a prefix of two clients
    EXPECT_EQ(resolvefield(cx, "surname"), "<<surname>>");
    cx.db.area("mail")->replace("clientno", Value(""));
    EXPECT_EQ(resolvefield(cx, "surname"), "<<surname>>");
    cx.db.close("mail");
    EXPECT_EQ(resolvefield(cx, "surname"), "<<surname>>");
}

TEST_F(ResolveFieldTest, LeavesTheCallersTablesAsFound) {
    ASSERT_TRUE(opendbf(cx, "appointm"));
    const int callerArea = cx.db.selected();
    EXPECT_EQ(resolvefield(cx, "firstname"), "Aisha");
    EXPECT_EQ(cx.db.selected(), callerArea);
    // A client table that resolvefield had to open itself is closed again afterwards.
    EXPECT_FALSE(cx.db.used("client"));

    // An open client table keeps its row and order.
    ASSERT_TRUE(opendbf(cx, "client", "ref"));
    runtime::WorkArea& client = cx.db.selectedArea();
    // Moves to the last row in "ref" order so that a lookup that shifted the record pointer or
    // changed the order would show.
    client.goBottom();
    const auto before = client.position();
    EXPECT_EQ(resolvefield(cx, "firstname"), "Aisha");
    EXPECT_TRUE(cx.db.used("client"));
    EXPECT_EQ(client.order(), "ref");
    EXPECT_EQ(client.recno(), before.rowid);
}

// The chosen code replaces the old text whole, with its brackets and its "D:" prefix kept.
TEST(MergePopupValid, LeavesTheChosenCodeForTheMenusCaller) {
    std::string rmwhat = "<<OLD>>";
    MergePopupValid(rmwhat, "<<D:NEXTAPPT>>");
    EXPECT_EQ(rmwhat, "<<D:NEXTAPPT>>");
}

}  // namespace
}  // namespace zor
