// Custom-form answers in merged text: finding the question lines by their
// merge field, the client's answers in the form or the episode, the choice
// among several, and the text of each kind of question.
#include "correspondence/customform_answers.h"

#include <gtest/gtest.h>

#include "foundation/tables.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;
using test::Row;

// Owner of each answer row and client of each merge unless a test or row names another, so a row
// belongs to someone else only where its clientno is overridden.
constexpr const char* kClient = "00001ABC123";

// The constructor links question lines in zorform2 to answers in forms by questionid. A test then
// sets the form number and episode in cx.g, builds a context with code() and calls
// customformlookup. It compares the returned text, and also what the lookup leaves behind: the
// format letter, the work areas and the calls recorded by the host.
class CustomFormTest : public test::DataSetTest {
protected:
    CustomFormTest() {
        cx.host = &host;
        runtime::Transaction fixture(cx.db.conn());
        // Three items, the second without a caption. The spaces stored in "Left " and in the
        // answer " hip " differ from those in the expected "Left knee hip Right ankle ", so the
        // texts must be trimmed and joined with single spaces.
        question("Q-TEXT", "<<PAINSITE>>", 1, 3,
                 {{"subhead1", Value("Left ")}, {"subhead3", Value("Right")}, {"heading", Value("Pain site")}});
        // Stored in lower case and without markers, yet found by "<<PAINSCORE>>". The two decimals
        // turn 7.5 into "7.50 " and 3 into "3.00 ".
        question("Q-NUM", "painscore", 2, 1, {{"len", Value(6)}, {"dec", Value(2)}});
        question("Q-DATE", "<<ONSET>>", 3, 2, {{"subhead1", Value("First")}, {"subhead2", Value("Second")}});
        question("Q-CHK1", "<<CONSENT>>", 5, 1, {{"heading", Value(" Consent given ")}});
        // The second box has a merge text besides its caption, and the merge text wins: with boxes
        // 1 and 2 ticked the result is "Headache feels sick", not "Headache Nausea".
        question("Q-CHK", "<<SYMPTOMS>>", 5, 3,
                 {{"subhead1", Value("Headache")},
                  {"subhead2", Value("Nausea")},
                  {"subhead3", Value("Dizzy")},
                  {"merge2", Value::memo("feels sick")}});
        // The third option has no caption, only a merge text. An answer with radio 3 therefore
        // gives "smokes daily. ", whose last space is part of the stored text.
        question(
            "Q-OPT", "<<SMOKER>>", 6, 3,
            {{"subhead1", Value("Never")}, {"subhead2", Value("Former")}, {"merge3", Value::memo("smokes daily. ")}});
        question("Q-OPT2", "<<DRINKER>>", 6, 2, {{"subhead1", Value("Never")}});
        question("Q-NOTES", "<<HISTORY>>", 7, 1, {});
        question("Q-SCALE", "<<PAINLEVEL>>", 10, 1, {{"minvalue", Value(0)}, {"maxvalue", Value(10)}});
        // A kind that gives no text: its answer holds "x" in text1, but the expected result is
        // empty with and without an item suffix.
        question("Q-ODD", "<<ODDKIND>>", 9, 1, {});
        // Two forms' lines whose stored names (without markers) begin with
        // the same code.
        question("Q-ALG1", "allergydetails", 1, 1, {});
        // Neither stored name equals "ALLERGY", so both are found only by their beginning,
        // whatever their case. That gives one code two answers and forces a choice.
        question("Q-ALG2", "ALLERGYNOTES", 1, 1, {});
        question("Q-EMPTY", "<<>>", 1, 1, {});

        answer("A-TEXT", "Q-TEXT",
               {{"text1", Value::memo("knee")},
                {"text2", Value::memo(" hip ")},
                {"text3", Value::memo("ankle")},
                {"notes", Value::memo(" worse at night ")}});
        answer("A-NUM", "Q-NUM", {{"number1", Value(7.5)}});
        // Newer than A-NUM but in another form and episode. A lookup that simply took the newest
        // answer would give "3.00 " where episode T1 must give "7.50 ".
        answer("A-NUM2", "Q-NUM",
               {{"number1", Value(3)},
                {"formno", Value("F2")},
                {"treatid", Value("T9")},
                {"adddate", Value(Date::fromYmd(2024, 3, 14))}});
        answer("A-DATE", "Q-DATE",
               {{"date1", Value(Date::fromYmd(2024, 3, 1))}, {"date2", Value(Date::fromYmd(2024, 3, 5))}});
        answer("A-CHK1", "Q-CHK1", {{"check1", Value(true)}});
        answer("A-CHK", "Q-CHK", {{"check1", Value(true)}, {"check2", Value(true)}});
        answer("A-OPT", "Q-OPT", {{"radio", Value(3)}});
        answer("A-OPT2", "Q-OPT2", {{"radio", Value(0)}});
        // text1 is filled as well, to show that this kind of question reads its notes column and
        // nothing else.
        answer("A-NOTES", "Q-NOTES", {{"notes", Value::memo("Asthma as child")}, {"text1", Value::memo("unused")}});
        answer("A-SCALE", "Q-SCALE", {{"number1", Value(7)}});
        answer("A-ODD", "Q-ODD", {{"text1", Value::memo("x")}});
        // Dated two days before A-ALG2, so A-ALG2 is the newest and the one the choice form must
        // pre-select.
        answer("A-ALG1", "Q-ALG1", {{"text1", Value::memo("peanuts")}, {"adddate", Value(Date::fromYmd(2024, 3, 10))}});
        answer("A-ALG2", "Q-ALG2",
               {{"text1", Value::memo("none known")}, {"adddate", Value(Date::fromYmd(2024, 3, 12))}});
        answer("A-EMPTY", "Q-EMPTY", {{"text1", Value::memo("never merged")}});
        // Another client's answer and a walk-in's answer without a client number.
        answer("B-TEXT", "Q-TEXT", {{"clientno", Value("00002ABC123")}, {"text1", Value::memo("elbow")}});
        // Lies in form F1 and episode T1 like the client's own answer. A plain comparison with an
        // empty client number would find it, and the failure cases expect that it is not found.
        answer("W-TEXT", "Q-TEXT", {{"clientno", Value("")}, {"text1", Value::memo("wrist")}});
        fixture.commit();
        // Opened last, so that this area is the selected one when a test starts. The lookup opens
        // tables of its own and must come back to this area.
        opendbf(cx, "charges");  // the caller's own table
        callers = cx.db.selected();
    }
    // The fixed columns go in front of those in `more`. Nothing checks for a column given twice,
    // so `more` must not name any of the six set here; answer() is the one that allows overriding.
    void question(const char* id, const char* mergefield, int ftype, int quantity, Row more) {
        more.insert(more.begin(), {{"questionid", Value(id)},
                                   {"mergefield", Value(mergefield)},
                                   {"ftype", Value(ftype)},
                                   {"quantity", Value(quantity)},
                                   {"formid", Value("FORM1")},
                                   {"type", Value("Question")}});
        insertRow(cx.db, "zorform2", more);
    }
    // An answer of the client in form F1, episode T1, dated 01/03/2024 unless `more` says otherwise.
    void answer(const char* key, const char* question, Row more) {
        Row row = {{"indexkey", Value(key)},     {"questionid", Value(question)},
                   {"clientno", Value(kClient)}, {"formno", Value("F1")},
                   {"treatid", Value("T1")},     {"adddate", Value(Date::fromYmd(2024, 3, 1))}};
        // A column already among the defaults is replaced in place and any other is appended, so
        // no default column occurs twice. For A-NUM2, "formno" changes F1 to F2, while "number1"
        // is added at the end.
        for (auto& [field, value] : more) {
            bool replaced = false;
            for (auto& [f, v] : row)
                if (f == field) v = value, replaced = true;
            if (!replaced) row.emplace_back(field, value);
        }
        insertRow(cx.db, "forms", row);
    }
    // The engine's merge context for a marker "<<NAME>>" or "<<NAME:S>>", format letter S.
    MergeContext code(const std::string& marker, const char* clientno = kClient) {
        MergeContext mc;
        mc.xthistext = marker;
        // Cuts the two characters of each marker end: "<<ALLERGY:1>>" has 13 characters, so 9 are
        // taken from position 2, giving "ALLERGY:1". The marker must have at least four
        // characters; "<<>>" gives an empty name.
        mc.lcmergefield = marker.substr(2, marker.size() - 4);
        // A known starting letter, so that a test can tell whether the lookup kept it or changed
        // it to "*".
        mc.xprefix = "S";
        mc.vars.set("clientno", Value(clientno));
        return mc;
    }

    test::RecordingHost host;
    int callers = 0;
};

// Almost every printed piece ends with one space, which the expected texts keep. A suffix picks
// one item and drops its caption: "<<ONSET:2>>" gives only the second date.
TEST_F(CustomFormTest, AnswerTexts) {
    struct Case {
        const char* marker;
        const char* text;
    };
    const Case cases[] = {
        {"<<PAINSITE>>", "Left knee hip Right ankle "},  // the empty second caption is left out
        {"<<PAINSITE:2>>", "hip "},
        {"<<PAINSITE:N>>", "worse at night "},
        {"<<PAINSITE:NOTES>>", "worse at night "},
        {"<<PAINSITE:9>>", ""},  // beyond the text items
        {"<<PAINSITE:0>>", ""},
        {"<<PAINSCORE>>", "7.50 "},  // stored without its markers
        {"<<ONSET>>", "First 01/03/2024 Second 05/03/2024 "},
        {"<<ONSET:2>>", "05/03/2024 "},
        {"<<CONSENT>>", "Consent given "},  // one box, no caption: the heading
        {"<<SYMPTOMS>>", "Headache feels sick"},
        {"<<SYMPTOMS:2>>", "feels sick"},
        {"<<SYMPTOMS:3>>", ""},  // not ticked
        {"<<SYMPTOMS:13>>", ""},
        {"<<SMOKER>>", "smokes daily. "},
        {"<<SMOKER:1>>", "smokes daily. "},  // an option group ignores the item number
        {"<<DRINKER>>", ""},                 // no option chosen
        {"<<HISTORY:1>>", "Asthma as child "},
        {"<<PAINLEVEL>>", "7 on a scale of 0 to 10 "},
        {"<<ODDKIND>>", ""},
        {"<<ODDKIND:N>>", ""},
        {"<<PAIN>>", "7.50 "},  // begins only the name stored without markers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        // With an episode set, no episode has to be chosen, and each code in the table is left
        // with a single answer.
        cx.g.gtreatid = "T1";
        MergeContext mc = code(c.marker);
        EXPECT_EQ(customformlookup(cx, mc, false), c.text);
        EXPECT_EQ(mc.xprefix, "S");  // the format letter applies to an answer
        EXPECT_FALSE(cx.db.used("mergetemp"));
        EXPECT_FALSE(cx.db.used("formstemp"));
        EXPECT_EQ(cx.db.selected(), callers);
    }
    // PAINSCORE has two answers, but only one in episode T1, so no choice form is needed.
    EXPECT_EQ(host.count("customformselect"), 0);
}

// A form number outranks the episode: F2 with episode T1 gives 3.00, although that answer belongs
// to T9. The failure texts drop the item suffix and change the format letter to "*".
TEST_F(CustomFormTest, FormEpisodeAndFailures) {
    struct Case {
        const char* name;
        const char* marker;
        const char* clientno;
        const char* gformno;
        const char* gtreatid;
        const char* text;
        const char* prefix;
    };
    const Case cases[] = {
        {"the episode's answer", "<<PAINSCORE>>", kClient, "", "T1", "7.50 ", "S"},
        {"the form's answer, whatever the episode", "<<PAINSCORE>>", kClient, "F2", "T1", "3.00 ", "S"},
        {"another form's answers are ignored even when newer", "<<PAINSCORE>>", kClient, "F1", "T9", "7.50 ", "S"},
        {"no answer in the episode", "<<PAINSITE>>", kClient, "", "T9", "{PAINSITE - No Value Found}", "*"},
        {"no answer in the form", "<<PAINSITE>>", kClient, "F2", "T1", "{PAINSITE - No Value Found}", "*"},
        {"no episode chosen", "<<PAINSITE:2>>", kClient, "", "", "{PAINSITE - No Value Found}", "*"},
        {"an empty client number finds no answer", "<<PAINSITE>>", "", "", "T1", "{PAINSITE - No Value Found}", "*"},
        {"no question line", "<<NOSUCH:2>>", kClient, "", "T1", "{NOSUCH Not Found}", "*"},
        {"an empty code names no question", "<<>>", kClient, "", "T1", "{ Not Found}", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cx.g.gformno = c.gformno;
        cx.g.gtreatid = c.gtreatid;
        MergeContext mc = code(c.marker, c.clientno);
        EXPECT_EQ(customformlookup(cx, mc, false), c.text);
        EXPECT_EQ(mc.xprefix, c.prefix);
    }
    // Without an episode the client's episode is chosen first (the user is
    // asked, as the client has no single open one).
    EXPECT_EQ(host.count("treatmentselect"), 1);
    // Only the row with neither form nor episode led to the episode question. No row had several
    // answers to choose from.
    EXPECT_EQ(host.count("customformselect"), 0);
}

// Unlike the failures above, a cancelled or unknown choice keeps the format letter "S".
TEST_F(CustomFormTest, ChoiceAmongSeveralAnswers) {
    struct Case {
        const char* name;
        std::optional<const char*> chosen;  // nullopt: cancelled
        const char* text;
        const char* prefix;
    };
    const Case cases[] = {
        {"the older answer chosen", "A-ALG1", "peanuts ", "S"},
        {"the newer answer chosen", "A-ALG2", "none known ", "S"},
        {"cancelled", std::nullopt, "{ALLERGY - No Value Selected}", "S"},
        {"a key that is no answer", "A-GONE", "{ALLERGY - Value Not Found}", "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        // Cleared in each round, so that the lookup itself has to bring the clinic program to the
        // merge client.
        host.currentClientno = "";
        // A cancelled form is played by leaving the host without an answer.
        if (c.chosen) host.answers["customformselect"].push_back(Value(*c.chosen));
        cx.g.gtreatid = "T1";
        MergeContext mc = code("<<ALLERGY:1>>");
        // Unattended merges open the choice form all the same.
        EXPECT_EQ(customformlookup(cx, mc, true), c.text);
        EXPECT_EQ(mc.xprefix, c.prefix);
        ASSERT_EQ(host.count("customformselect"), 1);
        const auto call = host.callsOf("customformselect").front();
        EXPECT_EQ(call.args[0].text(), "formstemp");
        EXPECT_EQ(call.args[1].text(), "A-ALG2");  // the newest pre-selected
        EXPECT_EQ(host.currentClientno, kClient);  // the clinic program's client is the merge client
        EXPECT_FALSE(cx.db.used("formstemp"));
    }
    // The clinic program already on the merge client is left alone.
    host.calls.clear();
    // The episode T1 and the host's current client are still those of the last round, so the
    // lookup has no client to set.
    host.answers["customformselect"].push_back(Value("A-ALG1"));
    MergeContext mc = code("<<ALLERGY>>");
    EXPECT_EQ(customformlookup(cx, mc, false), "peanuts ");
    EXPECT_EQ(host.count("setClientno"), 0);
}

}  // namespace
}  // namespace zor
