// The letter compiler (markers, repeated merging, HTML) and the letter text
// of the letter cursor `mail`.
#include "correspondence/letter.h"

#include <gtest/gtest.h>

#include "foundation/dataenv.h"
#include "merge_fixture.h"

namespace zor {
namespace {

using runtime::FieldDef;
using runtime::Value;
using test::kAnn;
using test::kBob;
using test::kHill;
using test::kRoe;

class LetterTest : public test::MergeTest {
protected:
    std::string compile(const std::string& text, bool html = false, MergeContext* given = nullptr) {
        MergeContext own;
        MergeContext& m = given ? *given : own;
        if (!m.vars.exists("clientno")) m.vars.set("clientno", Value(kAnn));
        return CompileLetter(cx, m, text, true, html);
    }
    // The letter cursor with one row.
    runtime::WorkArea& mailRow(const char* clientno, const char* contactid, const char* stored,
                               bool statementRun = false) {
        runtime::Structure fields{FieldDef{"clientno", 'C', 11, 0}, FieldDef{"contactid", 'C', 22, 0},
                                  FieldDef{"lettertext", 'M', 0, 0}, FieldDef{"practitner", 'C', 30, 0}};
        if (statementRun) fields.push_back(FieldDef{"agedowing", 'N', 10, 2});
        if (cx.db.used("mail")) cx.db.close("mail");
        runtime::WorkArea& mail = cx.db.createCursor("mail", fields);
        mail.append({{"clientno", Value(clientno)}, {"contactid", Value(contactid)},
                     {"lettertext", Value::memo(stored)}, {"practitner", Value("JONES")}});
        return mail;
    }
};

TEST_F(LetterTest, Markers) {
    struct Case {
        const char* text;
        const char* merged;
    };
    const Case cases[] = {
        {"No codes at all", "No codes at all"},
        {"", ""},
        {"<<SURNAME>>", "Smith"},
        {"Dear <<TITLE>> <<SURNAME>>,", "Dear Mrs Smith,"},
        {"<<DATE>><<SURNAME>>", "15/03/2024Smith"},
        {"<<u:surname>> <<s:TOWN>>", "SMITH Leeds"},
        // A ">>" before the first code does not stop the merging.
        {"Next >> <<SURNAME>>", "Next >> Smith"},
        {">><<SURNAME>>>>", ">>Smith>>"},
        // A stray "<<" stays as text; the real code behind it is merged.
        {"a << b <<SURNAME>>", "a << b Smith"},
        {"<<<SURNAME>>>", "<Smith>"},
        {"<<SURNAME>> and <<", "Smith and <<"},
        {"open <<SURNAME", "open <<SURNAME"},
        {"<<SURNAME>> <<NOSUCH", "Smith <<NOSUCH"},
    };
    for (const Case& c : cases) EXPECT_EQ(compile(c.text), c.merged) << c.text;
}

TEST_F(LetterTest, MergedValuesAreMergedInTheirTurn) {
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    loadclientcopy(cx, kAnn, m.vars);
    m.vars.set("field1", Value("<<SURNAME>> of <<TOWN>>"));
    EXPECT_EQ(compile("Re: <<FIELD1>>.", false, &m), "Re: Smith of Leeds.");
    // A "<" before a code meets the "<" of a value put in its place.
    m.vars.set("field2", Value("<SURNAME>>"));
    EXPECT_EQ(compile("<<<FIELD2>>", false, &m), "Smith");
}

TEST_F(LetterTest, ASelfReproducingValueStopsAtTheLimit) {
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    loadclientcopy(cx, kAnn, m.vars);
    m.vars.set("field2", Value("x<<FIELD2>>"));
    EXPECT_EQ(compile("<<FIELD2>> <<SURNAME>>", false, &m), std::string(1000, 'x') + "<<FIELD2>> <<SURNAME>>");
    // The limit counts per text: the next text merges again.
    EXPECT_EQ(compile("<<SURNAME>>", false, &m), "Smith");
}

TEST_F(LetterTest, Html) {
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    loadclientcopy(cx, kAnn, m.vars);
    m.vars.set("field3", Value("<b>Tom & \"Jerry\"</b>"));
    EXPECT_EQ(compile("<p><<FIELD3>></p>", true, &m), "<p>&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</p>");
    // A value holding a code is still merged; its own markup escaped.
    m.vars.set("field1", Value("<i><<SURNAME>></i>"));
    EXPECT_EQ(compile("<<FIELD1>>", true, &m), "&lt;i&gt;Smith&lt;/i&gt;");
    // A three-line address block: every line end "<br>", the last included.
    MergeContext letter;
    letter.vars.set("clientno", Value(kBob));
    EXPECT_EQ(compile("<<GP-ADDRESS>>", true, &letter), "Hill Surgery<br>1 High St<br>AB1 2CD<br>");
    // Plain text keeps the line ends.
    EXPECT_EQ(compile("<<GP-ADDRESS>>", false, &letter), "Hill Surgery\r\n1 High St\r\nAB1 2CD\r\n");
}

TEST_F(LetterTest, HtmlAppointmentListKeepsItsOwnLineMarks) {
    const runtime::Date day = runtime::Date::fromYmd(2024, 3, 16);
    test::insertRow(cx.db, "appointm",
                    {{"aptindex", Value("A1")}, {"clientno", Value(kAnn)}, {"date", Value(day)},
                     {"time", Value("10:00")}, {"datetimlog", Value(static_cast<double>(DT2MINS(day, "10:00")))},
                     {"diaryuser", Value("<b>Lee</b>")}});
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    m.emailhtml = "yes";
    EXPECT_EQ(compile("<p><<FUTUREAPPOINTMENTS>></p>", true, &m),
              "<p>Sat 16/03/2024 at 10:00 am with &lt;b&gt;Lee&lt;/b&gt;<br/><br></p>");
    // A plain text of the same e-mail keeps the list's marks and line ends.
    EXPECT_EQ(compile("<<FUTUREAPPOINTMENTS>>", false, &m), "Sat 16/03/2024 at 10:00 am with <b>Lee</b><br/>\r\n");
}

TEST_F(LetterTest, TheCallersMarkerEntriesAreKept) {
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    m.lclength = 7;
    EXPECT_EQ(compile("<<SURNAME>>", false, &m), "Smith");
    EXPECT_EQ(m.lclength, std::optional<int>(7));
    EXPECT_FALSE(m.lcfoundtext.has_value());
}

TEST_F(LetterTest, LetterTextOfStoredForcedAndStatementRows) {
    // Merged attended: Ann's two GPs go to the contact form, which is closed without a choice.
    const std::string tmpl = "Dear <<SALUTATION>>, <<GP-NAME>>; <<PRACTITIONER>>";
    const char* merged = "Dear Ann, {GP-NAME - Contact ID Not Found}; JONES";
    struct Case {
        const char* name;
        const char* stored;
        bool statementRun, force;
        const char* text;
    };
    const Case cases[] = {
        {"stored", "Already written", false, false, "Already written"},
        {"stored, forced", "Already written", false, true, merged},
        {"empty", "", false, false, merged},
        {"blank", "  ", false, false, merged},
        {"statement run", "", true, false, ""},
        {"statement run, stored", "Owing", true, false, "Owing"},
        {"statement run, forced", "", true, true, merged},
    };
    for (const Case& c : cases) {
        mailRow(kAnn, "", c.stored, c.statementRun);
        cx.db.select(0);
        const int selected = cx.db.selected();
        EXPECT_EQ(lettertext(cx, tmpl, false, c.force), c.text) << c.name;
        EXPECT_EQ(cx.db.selected(), selected) << c.name;
        // Nothing is written back.
        EXPECT_EQ(cx.db.area("mail")->get("lettertext").text(), c.stored) << c.name;
    }
    EXPECT_EQ(host.count("selectcontact"), 4);
    // The template from the letter run's variable.
    mailRow(kBob, "", "");
    cx.db.vars.set("lettertext", Value("To <<SURNAME>>"));
    EXPECT_EQ(lettertext(cx, false, false), "To Roberts");
}

TEST_F(LetterTest, LetterTextWithoutAClient) {
    // Addressed to a contact: client codes give blank values, not the missing text.
    mailRow("", kRoe, "");
    EXPECT_EQ(lettertext(cx, "<<SURNAME>>|<<D.O.B>>|<<GP-NAME>>|<<INS-TITLE>>", false, false),
              "|  /  /    |Dr Bob Roe|Partner");
}

TEST_F(LetterTest, LetterTextReadsTheCurrentClientRowWhenItIsTheLettersClient) {
    opencursor(cx, "cclient");
    runtime::WorkArea& cclient = cx.db.selectedArea();
    cclient.append({{"clientno", Value(kAnn)}, {"surname", Value("Smith-Current")}, {"town", Value("York")}});
    mailRow(kAnn, "", "");
    EXPECT_EQ(lettertext(cx, "<<SURNAME>> <<TOWN>>", false, false), "Smith-Current York");
    // Another client's letter reads that client's row.
    mailRow(kBob, "", "");
    EXPECT_EQ(lettertext(cx, "<<SURNAME>> <<TOWN>>", false, false), "Roberts ");
}

TEST_F(LetterTest, EachLetterHasAMergeContextOfItsOwn) {
    mailRow(kAnn, kHill, "");
    EXPECT_EQ(lettertext(cx, "<<SURNAME>> <<INS-NAME>>", false, false), "Smith Acme Insurance");
    // The next letter, for a client without an insurer: nothing of Ann's is left.
    mailRow(kBob, "", "");
    EXPECT_EQ(lettertext(cx, "<<SURNAME>> <<INS-NAME>> <<GP-NAME>>", false, false),
              "Roberts {INS-NAME - Contact ID Not Found} Dr Jane Hill");
}

TEST_F(LetterTest, WithoutTheLetterCursor) { EXPECT_EQ(lettertext(cx, "<<SURNAME>>", false, false), ""); }

}  // namespace
}  // namespace zor
