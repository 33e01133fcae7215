// The practitioner and medical-history values: whole-value matches on the
// user and the client, the n-th question as the questions are stored now,
// and the two message texts.
#include "correspondence/services.h"

#include <gtest/gtest.h>

#include "foundation/dataaccess.h"
#include "foundation/tables.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Value;

// Looks up values through the legacy work-area database against rows that each fixture inserts
// into its tables before a test. The practitioner half reads a user's title and registration
// number by name; the history half turns a question's position into its id and then finds that
// client's answer. The rows hold near-identical keys, one being the beginning of another, so a
// lookup that compared only a prefix would return the wrong row's value. The last test uses the
// session's shared state, the selected work area and an already open table, and requires a lookup
// to leave both as it found them.
class PractitionerTest : public test::DataSetTest {
protected:
    void SetUp() override {
        // The blanks around the title and the number are deliberate: the expected values carry
        // none, so the lookups must trim what is stored.
        test::insertRow(cx.db, "uprofile",
                        {{"user_name", Value("Dr Smith")}, {"user_title", Value("  Consultant Physiotherapist  ")},
                         {"registerno", Value(" PH12345 ")}});
        // This name begins with the other user's name, and the row has no registration number,
        // which must read back as an empty string.
        test::insertRow(cx.db, "uprofile", {{"user_name", Value("Dr Smithson")}, {"user_title", Value("Osteopath")}});
    }
};

// Trailing blanks in the name asked for don't count, so "Dr Smith   " finds the same row as "Dr
// Smith". A name that matches no user gives an empty string rather than an error, and so does one
// with quotes in it, which must be compared as plain text.
TEST_F(PractitionerTest, TitleAndRegistrationNumberOfTheWholeUserName) {
    struct Case {
        const char* user;
        const char* title;
        const char* regno;
    } cases[] = {
        {"Dr Smith", "Consultant Physiotherapist", "PH12345"},
        {"Dr Smith   ", "Consultant Physiotherapist", "PH12345"},
        {"Dr Smithson", "Osteopath", ""},
        {"Dr Smi", "", ""},  // a prefix of two users matches neither
        {"Nobody", "", ""},
        {"", "", ""},
        {"Dr Smith' OR '1'='1", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getpractitle(cx, c.user), c.title) << c.user;
        EXPECT_EQ(getpracregno(cx, c.user), c.regno) << c.user;
    }
}

// Client 00001ABC123 answers Q1 and Q3 but not Q2, so the cases can tell a question without an
// answer from a question that does not exist.
class MedicalHistoryTest : public test::DataSetTest {
protected:
    void SetUp() override {
        for (const char* q : {"Q1", "Q2", "Q3"}) test::insertRow(cx.db, "medhistq", {{"questionid", Value(q)}});
        test::insertRow(cx.db, "medhist",
                        {{"clientno", Value("00001ABC123")}, {"questionid", Value("Q1")}, {"answer", Value("Yes")},
                         {"notes", Value::memo("Since 2019, both knees  ")}, {"indexkey", Value("M1")}});
        test::insertRow(cx.db, "medhist",
                        {{"clientno", Value("00001ABC123")}, {"questionid", Value("Q3")}, {"answer", Value("No")},
                         {"indexkey", Value("M3")}});
        // The number is the other client's with a 4 added. If client numbers matched by prefix,
        // question 2 for 00001ABC123 would return "Other".
        test::insertRow(cx.db, "medhist",
                        {{"clientno", Value("00001ABC1234")}, {"questionid", Value("Q2")}, {"answer", Value("Other")},
                         {"indexkey", Value("M4")}});
    }
};

TEST_F(MedicalHistoryTest, AnswersNotesAndMessages) {
    struct Case {
        const char* clientno;
        int n;
        bool notes;
        const char* expected;
    } cases[] = {
        {"00001ABC123", 1, false, "Yes"},
        {"00001ABC123", 1, true, "Since 2019, both knees  "},  // as stored, not trimmed
        {"00001ABC123", 3, false, "No"},
        {"00001ABC123", 3, true, ""},
        {"00001ABC123", 2, false, "question 2 not answered"},  // another client's longer number holds it
        {"00001ABC12", 1, false, "question 1 not answered"},
        {"", 1, false, "question 1 not answered"},
        {"00001ABC123", 4, false, "Question 4 not found"},
        {"00001ABC123", 0, false, "Question 0 not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getmedicalhistory(cx, c.clientno, c.n, c.notes), c.expected) << c.clientno << " n=" << c.n;
}

// The number n is a position, not part of the id. With Q1 deleted the list is Q2, Q3, so n=1
// reaches the unanswered Q2, n=2 reaches Q3 with "No", and n=3 is past the end.
TEST_F(MedicalHistoryTest, CountsTheQuestionsAsStoredNow) {
    ASSERT_EQ(dosqldelete(cx, "medhistq", "questionid", "Q1"), 1);
    EXPECT_EQ(getmedicalhistory(cx, "00001ABC123", 1, false), "question 1 not answered");  // Q2 now
    EXPECT_EQ(getmedicalhistory(cx, "00001ABC123", 2, false), "No");                       // Q3 now
    EXPECT_EQ(getmedicalhistory(cx, "00001ABC123", 3, false), "Question 3 not found");
}

// Covers both starting states: a questionnaire table that was closed must be closed again, and one
// the caller had open must stay open with its order and row.
TEST_F(MedicalHistoryTest, LeavesTheCallersQuestionnaireAsFound) {
    ASSERT_TRUE(opendbf(cx, "appointm"));
    const int callerArea = cx.db.selected();
    EXPECT_EQ(getmedicalhistory(cx, "00001ABC123", 1, false), "Yes");
    EXPECT_EQ(cx.db.selected(), callerArea);
    EXPECT_FALSE(cx.db.used("medhistq"));

    ASSERT_TRUE(opendbf(cx, "medhistq", "questionid"));
    // A reference to the work area itself, so the checks after the call read its state at that
    // time and not a copy taken earlier.
    runtime::WorkArea& q = cx.db.selectedArea();
    q.goBottom();
    const auto row = q.recno();
    EXPECT_EQ(getmedicalhistory(cx, "00001ABC123", 3, false), "No");
    EXPECT_TRUE(cx.db.used("medhistq"));
    EXPECT_EQ(q.order(), "questionid");
    EXPECT_EQ(q.recno(), row);
}

}  // namespace
}  // namespace zor
