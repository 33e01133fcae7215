// The merge-field engine: fixed codes, client test, fields and variables,
// format letters, optional codes, rich text, and codes that must not run.
#include "correspondence/merge_engine.h"

#include <gtest/gtest.h>

#include "correspondence/customform_answers.h"
#include "correspondence/services.h"
#include "foundation/installation.h"
#include "merge_fixture.h"
#include "runtime/session.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::FieldDef;
using runtime::Value;
using test::kAnn;
using test::kBob;
using test::kHill;

class MergeEngineTest : public test::MergeTest {};

TEST_F(MergeEngineTest, CodesOfTheClientCopyAndTheRun) {
    struct Case {
        const char* marker;
        const char* clientno;
        const char* text;
    };
    const Case cases[] = {
        {"<<FIRSTNAME>>", kAnn, "Ann"},
        {"<<SURNAME>>", kAnn, "Smith"},
        {"<<TITLE>>", kAnn, "Mrs"},
        {"<<D.O.B>>", kAnn, "04/05/1980"},
        {"<<DATE>>", kAnn, "15/03/2024"},
        {"<<DATE>>", nullptr, "15/03/2024"},
        {"<<CURRENTUSER>>", nullptr, "Dr Who"},
        // The practitioner of the client copy (m.practitner), no letter cursor open.
        {"<<PRACTITIONER>>", kAnn, "SMITH"},
        {"<<PRACTITIONER>>", nullptr, "{PRACTITIONER- Practitioner Not Found}"},
        {"<<PRACTITIONER-TITLE>>", nullptr, "{PRACTITIONER-TITLE- Practitioner Title Not Found}"},
        {"<<PRACTITIONER-REGISTER-NO>>", nullptr,
         "{PRACTITIONER-REGISTER-NO- Practitioner Register No. Not Found}"},
        {"<<CUSTOMFORMURL>>", kAnn, "URL Index not found"},
        // Fields of the client copy through the fields-and-variables step.
        {"<<TOWN>>", kAnn, "Leeds"},
        {"<<M.TOWN>>", kAnn, "Leeds"},
        {"<<BALANCE>>", kAnn, "12.5"},
        {"<<GPID>>", kAnn, "G-77"},
        {"<<U:TOWN>>", kAnn, "LEEDS"},
        // A logical field: the not-found text, its format letter cancelled.
        {"<<MMEXCLUDE>>", kAnn, "{MMEXCLUDE Not Found}"},
        {"<<L:MMEXCLUDE>>", kAnn, "{MMEXCLUDE Not Found}"},
        {"<<l:mmexclude>>", kAnn, ""},
        // An empty client number passes the client test: blank values.
        {"<<SURNAME>>", "", ""},
        {"<<D.O.B>>", "", "  /  /    "},
        {"<<SALUTATION>>", "", "Sir/Madam"},
        // Below 1 or no number after the dash.
        {"<<MEDICALHISTORY-0>>", kAnn, "{MEDICALHISTORY-0 Not Found}"},
        {"<<MEDICALHISTORYNOTES-x>>", kAnn, "{MEDICALHISTORYNOTES-X Not Found}"},
        // No appointment: the error text is no date, so D gives "".
        {"<<D:LASTAPPTDATE>>", kAnn, ""},
    };
    for (const Case& c : cases) {
        std::string m = c.marker;
        // The marker as written, so that the optional-code rule sees its case.
        EXPECT_EQ(merge(m, c.clientno), c.text) << c.marker << " for " << (c.clientno ? c.clientno : "no client");
    }
    // m.town: the value itself is not lower-cased, the marker is only optional.
    EXPECT_EQ(merge("<<m.town>>"), "Leeds");
}

TEST_F(MergeEngineTest, ClientMissingTexts) {
    const char* codes[] = {"CLIENTNAME", "NAME", "NAME/FULLADDRESS", "NAME/POSTALADDRESS", "FULLADDRESS",
                           "POSTALADDRESS", "D.O.B", "FIRSTNAME", "TITLE", "SURNAME", "SALUTATION",
                           "FUTUREAPPOINTMENTS", "PASTAPPOINTMENTS", "NAME,ADDRESS,DOB", "NAME,ADDRESS",
                           "ADDRESS", "LOCATIONSC", "MEDICALHISTORY-2", "MEDICALHISTORYNOTES-1",
                           "CLIENTLOCATIONADDRESS", "TREATMENT-TREATNAME"};
    for (const char* code : codes) {
        std::string marker = "<<" + std::string(code) + ">>";
        EXPECT_EQ(merge(marker, nullptr), "{" + std::string(code) + "- Client No Not Found}") << code;
    }
    // The format letter applies to it; written wholly in lower case the code is optional.
    EXPECT_EQ(merge("<<L:SURNAME>>", nullptr), "{surname- client no not found}");
    EXPECT_EQ(merge("<<surname>>", nullptr), "");
    EXPECT_EQ(merge("<<u:surname>>", kAnn), "SMITH");
    EXPECT_EQ(merge("<<U:SURNAME>>", kAnn), "SMITH");
}

TEST_F(MergeEngineTest, SalutationRule) {
    struct Case {
        const char *salutation, *firstname, *title, *surname, *sex, *text;
    };
    const Case cases[] = {
        {" Dear Annie ", "Ann", "Mrs", "Smith", "Female", "Dear Annie"},
        {"", " Ann ", "Mrs", "Smith", "Female", "Ann"},
        {"", "", "Mrs", "Smith", "Female", "Mrs Smith"},
        {"", "", "", "Smith", "Male", "Sir"},
        {"", "", "Dr", "", "Female", "Madam"},
        {"", "", "", "", "male", "Madam"},
        {"", "", "", "", "", "Sir/Madam"},
    };
    for (const Case& c : cases) {
        MergeContext m;
        m.vars.set("clientno", Value(kAnn));
        m.vars.set("salutation", Value(c.salutation));
        m.vars.set("firstname", Value(c.firstname));
        m.vars.set("title", Value(c.title));
        m.vars.set("surname", Value(c.surname));
        m.vars.set("sex", Value(c.sex));
        EXPECT_EQ(merge(m, "<<SALUTATION>>"), c.text) << c.text;
    }
}

TEST_F(MergeEngineTest, FormatLetters) {
    struct Case {
        const char* marker;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {"<<U:FIELD1>>", "mary o'NEIL", "MARY O'NEIL"},
        {"<<l:FIELD1>>", "mary o'NEIL", "mary o'neil"},
        {"<<P:FIELD1>>", "mary o'NEIL", "Mary O'neil"},
        {"<<S:FIELD1>>", "mary o'NEIL", "Mary o'neil"},
        {"<<S:FIELD1>>", "x", "X"},
        {"<<H:FIELD1>>", "2:05 pm", "14:05"},
        {"<<h:FIELD1>>", "9:30 am", "09:30"},
        {"<<Q:FIELD1>>", "Kept", "Kept"},
        {"<<D:FIELD1>>", "no date", ""},
    };
    for (const Case& c : cases) {
        MergeContext m;
        m.vars.set("field1", Value(c.value));
        EXPECT_EQ(merge(m, c.marker), c.text) << c.marker << " of " << c.value;
    }
}

TEST_F(MergeEngineTest, NumbersAndDatesOfVariables) {
    struct Case {
        Value value;
        const char* text;
    };
    const Case cases[] = {
        {Value(3.14159265), "3.1416"}, {Value(2.0), "2"},      {Value(-0.00004), "0"},
        {Value(1234.5), "1234.5"},     {Value(0.1 + 0.2), "0.3"}, {Value(Date::fromYmd(2024, 1, 2)), "02/01/2024"},
        {Value::memo("  a memo \r\n"), "a memo"},
    };
    for (const Case& c : cases) {
        MergeContext m;
        m.vars.set("xamount", c.value);
        EXPECT_EQ(merge(m, "<<XAMOUNT>>"), c.text) << c.text;
    }
}

TEST_F(MergeEngineTest, FieldsOfTheCallersRowComeBeforeVariables) {
    runtime::WorkArea& row = cx.db.createCursor("letterrow", {FieldDef{"ref", 'C', 10, 0}});
    row.append({{"ref", Value("R-1")}});
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    m.selectedAlias = "letterrow";
    EXPECT_EQ(merge(m, "<<REF>>"), "R-1");
    EXPECT_EQ(merge(m, "<<M.REF>>"), "");  // the client copy's blank ref
    EXPECT_EQ(merge(m, "<<SURNAME>>"), "Smith");
}

TEST_F(MergeEngineTest, CodesNeverRunAsCode) {
    // The run's memory variables hold the document password; no code reaches it.
    cx.db.vars.set("wordpwd", Value("s3cret"));
    const std::size_t varsBefore = cx.db.vars.names().size();
    // Each is the custom-form look-up's not-found text; a marker with no
    // capital letter is an optional code, whose not-found text is "".
    const std::pair<const char*, const char*> codes[] = {
        {"<<WORDPWD>>", "{WORDPWD Not Found}"},
        {"<<M.WORDPWD>>", "{M.WORDPWD Not Found}"},
        {"<<UPPER(SURNAME)>>", "{UPPER(SURNAME) Not Found}"},
        {"<<1+1>>", ""},
        {"<<SURNAME+WORDPWD>>", "{SURNAME+WORDPWD Not Found}"},
        {"<<EVALUATE(\"x\")>>", "{EVALUATE(\"X\") Not Found}"},
        {"<<CLIENT.TOWN>>", "{CLIENT.TOWN Not Found}"},
        {"<<>>", ""},
    };
    for (const auto& [code, expected] : codes) {
        MergeContext m;
        m.vars.set("clientno", Value(kAnn));
        std::string text = merge(m, code);
        EXPECT_EQ(text, expected) << code;
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << code;
        EXPECT_EQ(text.find("SMITH"), std::string::npos) << code;
        EXPECT_NE(text, "2") << code;
        EXPECT_NE(text, "Leeds") << code;
    }
    EXPECT_EQ(cx.db.vars.names().size(), varsBefore);
    EXPECT_EQ(cx.db.vars.get("wordpwd").text(), "s3cret");
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(MergeEngineTest, PromptCode) {
    // Unattended: nothing is asked.
    EXPECT_EQ(merge("<<?Your age>>", kAnn, true), "");
    EXPECT_EQ(host.count("getvalue"), 0);
    // Attended: the prompt arrives upper-cased; the answer is the result.
    host.answers["getvalue"] = {Value("42")};
    MergeContext m;
    EXPECT_EQ(merge(m, "<<?Your age>>", false), "42");
    ASSERT_EQ(host.count("getvalue"), 1);
    EXPECT_EQ(host.calls[0].args[0].text(), "Merge Field Value");
    EXPECT_EQ(host.calls[0].args[1].text(), "YOUR AGE");
    EXPECT_EQ(m.xvalue, "42");
    // Cancelled: "".
    EXPECT_EQ(merge(m, "<<?Again>>", false), "");
    EXPECT_EQ(m.xvalue, "");
}

TEST_F(MergeEngineTest, CustomFormAddress) {
    cx.inst.customFormUrl = "https://forms.clinic.example";
    MergeContext m;
    m.xcustomformindexkey = "K42";
    EXPECT_EQ(merge(m, "<<CUSTOMFORMURL>>"), "https://forms.clinic.example/FormID/K42");
    m.xcustomformindexkey = "";
    EXPECT_EQ(merge(m, "<<CUSTOMFORMURL>>"), "https://forms.clinic.example/FormID/");
    m.xcustomformindexkey.reset();
    EXPECT_EQ(merge(m, "<<U:CUSTOMFORMURL>>"), "URL INDEX NOT FOUND");
}

TEST_F(MergeEngineTest, PractitionerOfTheLetterCursor) {
    runtime::WorkArea& mail = cx.db.createCursor(
        "mail", {FieldDef{"clientno", 'C', 11, 0}, FieldDef{"practitner", 'C', 30, 0}});
    mail.append({{"clientno", Value(kAnn)}, {"practitner", Value("JONES ")}});
    EXPECT_EQ(merge("<<PRACTITIONER>>"), "JONES");
    EXPECT_EQ(merge("<<PRACTITIONER>>", nullptr), "JONES");
    EXPECT_EQ(merge("<<PRACTITIONER-TITLE>>", nullptr), getpractitle(cx, "JONES"));
    // A letter cursor without the field: the context's practitioner.
    cx.db.close("mail");
    cx.db.createCursor("mail", {FieldDef{"clientno", 'C', 11, 0}}).append({{"clientno", Value(kAnn)}});
    EXPECT_EQ(merge("<<PRACTITIONER>>"), "SMITH");
}

TEST_F(MergeEngineTest, ValuesOfTheClinicRecords) {
    using test::insertRow;
    insertRow(cx.db, "treatment",
              {{"treatid", Value("T1")}, {"clientno", Value(kAnn)}, {"treatname", Value("Knee")},
               {"startdate", Value(Date::fromYmd(2024, 3, 1))}});
    auto appt = [&](const char* key, Date date, const char* time, const char* user) {
        insertRow(cx.db, "appointm",
                  {{"aptindex", Value(key)}, {"clientno", Value(kAnn)}, {"date", Value(date)}, {"time", Value(time)},
                   {"datetimlog", Value(static_cast<double>(DT2MINS(date, time)))}, {"diaryuser", Value(user)}});
    };
    appt("A1", Date::fromYmd(2024, 3, 16), "10:00", "O'Neil<b>");
    appt("A0", Date::fromYmd(2024, 3, 1), "09:00", "SMITH");
    EXPECT_EQ(merge("<<TREATMENT-TREATNAME>>"), "Knee");
    EXPECT_EQ(merge("<<FUTUREAPPOINTMENTS>>"), "Sat 16/03/2024 at 10:00 am with O'Neil<b>\r\n");
    EXPECT_EQ(merge("<<PASTAPPOINTMENTS>>"), "Fri 01/03/2024 at 9:00 am with SMITH\r\n");
    // An HTML e-mail: the list's own line marks; escaped where an HTML text takes it.
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    m.emailhtml = "yes";
    EXPECT_EQ(merge(m, "<<FUTUREAPPOINTMENTS>>"), "Sat 16/03/2024 at 10:00 am with O'Neil<b><br/>\r\n");
    setmergecode(m, "<<FUTUREAPPOINTMENTS>>");
    EXPECT_EQ(processmergefield(cx, m, true, MergeMarkup::Html),
              "Sat 16/03/2024 at 10:00 am with O&#39;Neil&lt;b&gt;<br/>\r\n");
}

TEST_F(MergeEngineTest, RichText) {
    MergeContext m;  // a letter without a client, addressed to the GP
    m.xmergeisrtf = true;
    m.contactid = kHill;
    EXPECT_EQ(merge(m, "<<GP-ADDRESS>>"), "Hill Surgery\r\n\\par 1 High St\r\n\\par AB1 2CD\r\n\\par ");
    // Texts in braces and backslashes are escaped.
    m.vars.set("field1", Value("a\\b {c}"));
    EXPECT_EQ(merge(m, "<<FIELD1>>"), "a\\\\b \\{c\\}");
    MergeContext none;
    none.xmergeisrtf = true;
    EXPECT_EQ(merge(none, "<<SURNAME>>"), "\\{SURNAME- Client No Not Found\\}");
}

TEST_F(MergeEngineTest, ClientCopyIsLoadedOnceAndOnlyWithoutASurname) {
    MergeContext m;
    m.vars.set("clientno", Value(kBob));
    EXPECT_EQ(merge(m, "<<SURNAME>>"), "Roberts");
    // The copy stays; a changed row is not read again for the same merge.
    cx.db.execute("UPDATE main.client SET surname = 'Changed' WHERE clientno = :c", {{"c", Value(kBob)}});
    EXPECT_EQ(merge(m, "<<SURNAME>>"), "Roberts");
    // A caller's own copy is used as it is.
    MergeContext own;
    own.vars.set("clientno", Value(kBob));
    own.vars.set("surname", Value("Given"));
    EXPECT_EQ(merge(own, "<<SURNAME>>"), "Given");
    EXPECT_FALSE(own.vars.exists("town"));
    // An unknown client: blank values.
    EXPECT_EQ(merge("<<SURNAME>>", "00099ABC123"), "");
}

}  // namespace
}  // namespace zor
