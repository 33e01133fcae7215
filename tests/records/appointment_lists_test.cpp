// A client's appointment list for merged letters: which side of now, DNAs,
// HTML line ends, labels and the line cap.
#include "records/appointment_lists.h"

#include <gtest/gtest.h>

#include "foundation/datetime.h"
#include "foundation/tables.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

constexpr const char* kClient = "00001ABC123";

class AppointmentListTest : public test::DataSetTest {
protected:
    // The rows are committed in one transaction before a test body runs. They lie on both sides of
    // the stopped clock, so one data set serves the past, the future and the combined list.
    AppointmentListTest() {
        runtime::Transaction fixture(cx.db.conn());
        insertRow(cx.db, "location", {{"location", Value("Bath Clinic")}, {"labeltext", Value(" Bath ")}});
        insertRow(cx.db, "location", {{"location", Value("Annex")}, {"labeltext", Value("")}});
        // The fixture's clock stands on Friday 15/03/2024 09:30.
        add(Date::fromYmd(2024, 3, 13), "09:00", true, "ANN", "");              // a DNA
        add(Date::fromYmd(2024, 3, 14), "10:00", false, "ANN", "Bath Clinic");  // past
        // The blank after ANN is stored on purpose: the expected line reads "with ANN" with
        // nothing after it, so the list has to trim the user name.
        add(Date::fromYmd(2024, 3, 15), "09:30", false, "ANN ", "Annex");       // the current minute
        add(Date::fromYmd(2024, 3, 18), "14:15", false, "BOB", "Bath Clinic");  // future
        fixture.commit();
    }
    // datetimlog is worked out from the same date and time as the other two columns, so the three
    // cannot disagree within a row.
    void add(Date d, const char* time, bool dna, const char* user, const char* location,
             const char* clientno = kClient) {
        insertRow(cx.db, "appointm",
                  {{"clientno", Value(clientno)},
                   {"date", Value(d)},
                   {"time", Value(time)},
                   {"datetimlog", Value(static_cast<double>(DT2MINS(d, time)))},
                   {"dna", Value(dna)},
                   {"diaryuser", Value(user)},
                   {"location", Value(location)}});
    }
};

// -1 asks for the past, 1 for the future and 0 for both. The appointment at the current minute
// counts as neither past nor future, so it shows up only in the two cases with 0.
TEST_F(AppointmentListTest, WhichSideDnasAndHtml) {
    const std::string dna = "Wed 13/03/2024 at 9:00 am with ANN";
    const std::string past = "Thu 14/03/2024 at 10:00 am with ANN, Bath";
    const std::string now = "Fri 15/03/2024 at 9:30 am with ANN";  // its location has no label
    const std::string future = "Mon 18/03/2024 at 2:15 pm with BOB, Bath";
    struct Case {
        int which;
        bool dnas, html;
        std::string text;
    };
    const Case cases[] = {
        {-1, false, false, past + "\r\n"},
        {-1, true, false, dna + "\r\n" + past + "\r\n"},
        {1, false, false, future + "\r\n"},
        {1, true, true, future + "<br/>\r\n"},
        {0, false, false, past + "\r\n" + now + "\r\n" + future + "\r\n"},
        {0, true, true, dna + "<br/>\r\n" + past + "<br/>\r\n" + now + "<br/>\r\n" + future + "<br/>\r\n"},
    };
    // A work area is selected beforehand so that each call can be checked for handing the same one
    // back.
    opendbf(cx, "charges");
    const int callers = cx.db.selected();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + (c.dnas ? " with DNAs" : "") + (c.html ? " html" : ""));
        MergeContext mc;
        // Without html the field keeps its initial state, which is a different case from the empty
        // string tried further down.
        if (c.html) mc.emailhtml = "1";
        EXPECT_EQ(getmergeappts(cx, kClient, {}, {}, c.dnas, {}, c.which, &mc), c.text);
        EXPECT_EQ(cx.db.selected(), callers);
    }
    MergeContext plain;
    plain.emailhtml = "";  // set but empty: not an HTML e-mail
    EXPECT_EQ(getfutureappts(cx, kClient, {}, {}, false, {}, &plain), future + "\r\n");
    EXPECT_EQ(getpastappts(cx, "00002ABC123"), "No Past Appointments Booked");
    EXPECT_EQ(getfutureappts(cx, ""), "No Future Appointments Booked");
    EXPECT_EQ(getallappts(cx, "00001ABC12"), "No Appointments Booked");  // a shorter number is another client
}

TEST_F(AppointmentListTest, AtMostOneHundredAndOneLines) {
    {
        runtime::Transaction many(cx.db.conn());
        // The days run on from 1 April, after the fixture's clock, so all 150 rows qualify as
        // future and only the cap can shorten the list.
        for (int i = 0; i < 150; ++i)
            add(Date::fromYmd(2024, 4, 1).plusDays(i), "09:00", false, "ANN", "", "00003ABC123");
        many.commit();
    }
    const std::string list = getfutureappts(cx, "00003ABC123");
    std::size_t lines = 0;
    // The search resumes two characters on, past the pair just found; otherwise it would find the
    // same line end for ever.
    for (std::size_t at = list.find("\r\n"); at != std::string::npos; at = list.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 101u);
    // The cap falls between lines, so the last one kept still has its line end.
    EXPECT_TRUE(list.ends_with("\r\n"));
}

}  // namespace
}  // namespace zor
