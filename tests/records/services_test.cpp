// A client's spend and visit count over a period, commission, and the
// medical-history tests.
#include "records/services.h"

#include <gtest/gtest.h>

#include "foundation/tables.h"
#include "runtime/errors.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

constexpr const char* kClient = "00001ABC123";
const Date kFrom = Date::fromYmd(2024, 3, 1);
const Date kTo = Date::fromYmd(2024, 3, 31);

// Writes rows straight into the tables, so each figure rests on exactly the rows a test has put
// there. The two helpers fill the columns that decide whether a row counts and, for charges, what
// it adds.
class ServicesTest : public test::DataSetTest {
protected:
    void charge(const char* clientno, Date date, double net) {
        insertRow(cx.db, "charges", {{"clientno", Value(clientno)}, {"date", Value(date)}, {"net", Value(net)}});
    }
    void appointment(const char* clientno, Date date, const char* apttype = "", bool dna = false) {
        insertRow(cx.db, "appointm",
                  {{"clientno", Value(clientno)}, {"date", Value(date)}, {"time", Value("09:00")},
                   {"apttype", Value(apttype)}, {"dna", Value(dna)}});
    }
};

// The client's own two charges sit on the first and last day, 40 + 25.5 = 65.5. The rows that must
// stay out carry 1000 each, so a single one let in would show plainly in the sum.
TEST_F(ServicesTest, SpendOverAPeriod) {
    charge(kClient, kFrom, 40);
    charge(kClient, kTo, 25.5);
    charge(kClient, kTo.plusDays(1), 1000);
    charge(kClient, kFrom.plusDays(-1), 1000);
    charge("00001ABC12", kFrom.plusDays(3), 1000);  // a number that is the start of the client's
    // Equal to the empty number asked for below, yet the expected spend is 0: an empty number has
    // to be turned away, not matched with rows that have none.
    charge("", kFrom.plusDays(3), 1000);
    struct Case {
        const char* name;
        const char* clientno;
        Date from, to;
        double spend;
    };
    const Case cases[] = {
        {"both ends included", kClient, kFrom, kTo, 65.5},
        {"no charges in the period", kClient, kFrom.plusDays(1), kTo.plusDays(-1), 0},
        {"first date after the second", kClient, kTo, kFrom, 0},
        {"an empty client number names no client", "", kFrom, kTo, 0},
        {"an unknown client", "00009ABC123", kFrom, kTo, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(getspend(cx, c.clientno, c.from, c.to), c.spend);
    }
    // The sum leaves no xspend variable behind, unlike the count, which does leave its result in
    // xappts.
    EXPECT_FALSE(cx.db.vars.exists("xspend"));
}

TEST_F(ServicesTest, OrdinaryAppointmentsOverAPeriod) {
    appointment(kClient, kFrom);
    appointment(kClient, kTo);                        // the last day counts
    appointment(kClient, kTo, "", true);              // did not attend
    appointment(kClient, kFrom.plusDays(4), "W");     // a walk-in
    appointment(kClient, kFrom.plusDays(4), "A");     // a group attendee
    appointment(kClient, kTo.plusDays(1));
    appointment("00001ABC12", kFrom.plusDays(2));
    appointment("", kFrom.plusDays(2));
    struct Case {
        const char* name;
        const char* clientno;
        Date from, to;
        int count;
    };
    // Of the five rows the client has in March, the missed one, the W and the A drop out and two
    // remain. On the 31st alone there are two rows, and the missed one drops out again, leaving
    // one.
    const Case cases[] = {
        {"ordinary entries kept, both ends included", kClient, kFrom, kTo, 2},
        {"one day", kClient, kTo, kTo, 1},
        {"first date after the second", kClient, kTo, kFrom, 0},
        {"an empty client number names no client", "", kFrom, kTo, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getnoofappointments(cx, c.clientno, c.from, c.to), c.count);
    }
}

TEST_F(ServicesTest, FiguresSelectTheCallersWorkAreaAgain) {
    opendbf(cx, "client");
    int client = cx.db.selected();
    cx.db.vars.set("xappts", Value(7));
    getspend(cx, kClient, kFrom, kTo);
    getnoofappointments(cx, kClient, kFrom, kTo);
    EXPECT_EQ(cx.db.selected(), client);
    EXPECT_FALSE(cx.db.used("charges"));
    EXPECT_FALSE(cx.db.used("appointm"));
    EXPECT_EQ(cx.db.vars.get("xappts").number(), 0);  // the caller's variable holds the figure
}

// The rows are laid out to expose loose matching: PHYSIO EXTRA is stored before PHYSIO, and ANNA
// begins with ANN. The areas are opened here because the commission lookup expects to find them
// open and raises an error otherwise.
class CommissionTest : public ServicesTest {
protected:
    CommissionTest() {
        insertRow(cx.db, "uprofile", {{"user_name", Value("ANN")}, {"commsn", Value(10)}});
        insertRow(cx.db, "uprofile", {{"user_name", Value("ANNA")}, {"commsn", Value(50)}});
        insertRow(cx.db, "commsn",
                  {{"practitner", Value("ANN")}, {"type", Value("PHYSIO EXTRA")}, {"fixedfee", Value(99)}});
        insertRow(cx.db, "commsn", {{"practitner", Value("ANN")}, {"type", Value("PHYSIO")}, {"commsn", Value(12.5)}});
        insertRow(cx.db, "commsn", {{"practitner", Value("ANN")}, {"type", Value("MASSAGE")}, {"fixedfee", Value(20)},
                                    {"commsn", Value(40)}});
        opendbf(cx, "uprofile", "user_name");
        opendbf(cx, "commsn", "practitner");
        // Opened last, so charges is the selected area when a test starts; Rates checks that it
        // still is after each lookup.
        opendbf(cx, "charges");  // the report's own table
    }
};

TEST_F(CommissionTest, Rates) {
    struct Case {
        const char* practitioner;
        const char* type;
        double rate;
    };
    // A type without a row of its own falls back to the practitioner's default in uprofile, 10 for
    // ANN. PHYSIO E is just the beginning of PHYSIO EXTRA and falls back too. MASSAGE has a fee of
    // 20 and a rate of 40, and the fee wins. BOB and AN have no profile, which gives 0.
    const Case cases[] = {
        {"ANN", "PHYSIO", 12.5},  {"ANN", "MASSAGE", 20}, {"ANN", "OTHER", 10},
        {"ANN", "PHYSIO E", 10},  {"BOB", "PHYSIO", 0},   {"AN", "PHYSIO", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.practitioner) + "/" + c.type);
        EXPECT_DOUBLE_EQ(commsnrate(cx, c.practitioner, c.type), c.rate);
        EXPECT_EQ(cx.db.selectedArea().alias(), "charges");
    }
}

TEST_F(CommissionTest, Amounts) {
    struct Case {
        const char* name;
        const char* type;
        double net;
        // No value means the fixed fee is due in full; 0 means nothing is paid and the fee is 0.
        std::optional<double> paid;
        double amount;
    };
    // 12.5 per cent of 33.33 is 4.16625, which rounds to 4.17, and 10 per cent is 3.333, which
    // rounds to 3.33. A fixed fee is not shared out: half paid earns 0, not 10.
    const Case cases[] = {
        {"a fixed fee half paid", "MASSAGE", 100, 50, 0},
        {"a fixed fee paid in full", "MASSAGE", 100, 100, 20},
        {"a fixed fee, no paid percentage", "MASSAGE", 100, std::nullopt, 20},
        {"a fixed fee, nothing paid", "MASSAGE", 100, 0, 0},
        {"the row's rate to the nearest hundredth", "PHYSIO", 33.33, std::nullopt, 4.17},
        {"a rate ignores the paid percentage", "PHYSIO", 33.33, 10, 4.17},
        {"no row: the practitioner's default", "OTHER", 33.33, std::nullopt, 3.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(commsncalc(cx, "ANN", c.type, c.net, c.paid), c.amount);
    }
}

// Built on ServicesTest, whose set-up opens no commission tables, so the lookup raises the alias
// error instead of returning 0.
TEST_F(ServicesTest, CommissionNeedsItsTablesOpen) {
    try {
        commsnrate(cx, "ANN", "PHYSIO");
        FAIL() << "no error";
    } catch (const runtime::RuntimeError& e) {
        EXPECT_EQ(e.number(), runtime::err::kAliasNotFound);
    }
}

TEST_F(ServicesTest, MedicalHistoryAnswers) {
    auto answer = [&](const char* clientno, const char* question, const char* text) {
        insertRow(cx.db, "medhist",
                  {{"clientno", Value(clientno)}, {"questionid", Value(question)}, {"answer", Value(text)}});
    };
    answer(kClient, "Q1", "Yes, daily");
    answer(kClient, "Q2", "No");
    answer(kClient, "Q3", "yes");
    answer("00002ABC123", "Q10", "Yes");
    struct Case {
        const char* name;
        const char* clientno;
        const char* question;
        bool yes, no;
    };
    // The two functions are not opposites: yes in small letters, a missing answer and an empty
    // client number make both false.
    const Case cases[] = {
        {"begins with Yes", kClient, "Q1", true, false},
        {"No", kClient, "Q2", false, true},
        {"the case counts", kClient, "Q3", false, false},
        {"not answered", kClient, "Q4", false, false},
        {"a question id that is the start of another", "00002ABC123", "Q1", false, false},
        {"an empty client number", "", "Q1", false, false},
    };
    opendbf(cx, "client");
    int client = cx.db.selected();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mhyes(cx, c.clientno, c.question), c.yes);
        EXPECT_EQ(mhno(cx, c.clientno, c.question), c.no);
        EXPECT_EQ(cx.db.selected(), client);
    }
    // Unlike charges and appointm above, medhist stays open after the lookup, though the caller's
    // area is selected again.
    EXPECT_TRUE(cx.db.used("medhist"));
}

}  // namespace
}  // namespace zor
