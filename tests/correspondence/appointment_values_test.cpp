// Appointment merge values: the next and last dates, the DNA count, and
// one detail of the next, last or chosen appointment, with the pick through
// the clinic program's browse form.
#include "correspondence/appointment_values.h"

#include <gtest/gtest.h>

#include "foundation/datetime.h"
#include "foundation/tables.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

constexpr const char* kClient = "00001ABC123";
constexpr const char* kOther = "00002ABC123";    // a client with five past appointments
const Date kToday = Date::fromYmd(2024, 3, 15);  // the fixture's clock: Friday 15/03/2024 09:30

struct Appt {
    const char* aptindex;
    const char* clientno;
    Date date;
    const char* time;
    bool dna = false;
    const char* diaryuser = "ANN";
    const char* location = "";
    const char* appttype = "";
    const char* treatid = "";
    int duration = 30;
    const char* room = "";
    const char* notes = "";
};

class AppointmentValuesTest : public test::DataSetTest {
protected:
    AppointmentValuesTest() {
        cx.host = &host;
        runtime::Transaction fixture(cx.db.conn());  // one commit for the whole fixture
        insertRow(cx.db, "location",
                  {{"location", Value("Bath Clinic")},
                   {"labeltext", Value("Bath")},
                   {"locaddress", Value(" 1 Spa Rd\r\nBath ")}});
        insertRow(cx.db, "appttype", {{"appttype", Value("Massage")}, {"code", Value("MAS ")}});
        insertRow(cx.db, "appttype", {{"appttype", Value("Physio")}, {"code", Value("PHY")}});
        insertRow(cx.db, "charglst",
                  {{"code", Value("MAS")},
                   {"descriptn", Value(" Massage 45 ")},
                   {"gross", Value(40)},
                   {"net", Value(33.33)}});
        insertRow(cx.db, "charglst",
                  {{"code", Value("PHY")}, {"descriptn", Value("Physio")}, {"gross", Value(0)}, {"net", Value(25.5)}});
        // One client: a DNA, a past, a current-minute and a future appointment.
        add({"APT-DNA", kClient, Date::fromYmd(2024, 3, 13), "09:00", true});
        add({"APT-PAST", kClient, Date::fromYmd(2024, 3, 14), "10:00", false, "ANN", "Bath Clinic", "Physio", "T1", 30,
             "R1", " Knee review  "});
        add({"APT-NOW", kClient, kToday, "09:30", false, "ANN", "", "", ""});
        add({"APT-FUT", kClient, Date::fromYmd(2024, 3, 18), "14:15", false, "BOB ", "Bath Clinic", "Massage", "T2", 45,
             "R2"});
        // A walk-in without a client number who did not attend.
        add({"APT-WALK", "", Date::fromYmd(2024, 3, 12), "11:00", true});
        // Another client: the earliest DNA, two attended, a DNA in the same
        // minute as the third, and a later DNA.
        add({"B1", kOther, Date::fromYmd(2024, 3, 1), "09:00", true});
        add({"B2", kOther, Date::fromYmd(2024, 3, 2), "09:00"});
        add({"B3", kOther, Date::fromYmd(2024, 3, 3), "09:00"});
        add({"B4", kOther, Date::fromYmd(2024, 3, 3), "09:00", true});
        add({"B5", kOther, Date::fromYmd(2024, 3, 4), "09:00", true});
        fixture.commit();
        opendbf(cx, "charges");  // the caller's own table
        callers = cx.db.selected();
    }
    void add(const Appt& a) {
        insertRow(cx.db, "appointm",
                  {{"aptindex", Value(a.aptindex)},
                   {"clientno", Value(a.clientno)},
                   {"date", Value(a.date)},
                   {"time", Value(a.time)},
                   {"datetimlog", Value(static_cast<double>(DT2MINS(a.date, a.time)))},
                   {"dna", Value(a.dna)},
                   {"diaryuser", Value(a.diaryuser)},
                   {"location", Value(a.location)},
                   {"appttype", Value(a.appttype)},
                   {"treatid", Value(a.treatid)},
                   {"duration", Value(a.duration)},
                   {"room", Value(a.room)},
                   {"notes", Value::memo(a.notes)}});
    }
    MergeContext client(const char* clientno = kClient) {
        MergeContext mc;
        mc.vars.set("clientno", Value(clientno));
        mc.vars.set("fullname", Value(" Mrs Ann Smith "));
        return mc;
    }

    test::RecordingHost host;
    int callers = 0;
};

TEST_F(AppointmentValuesTest, NextAndLastDates) {
    struct Case {
        const char* name;
        Date got, want;
    };
    const Case cases[] = {
        {"next: the current minute is not after now", nextapptdate(cx, kClient), Date::fromYmd(2024, 3, 18)},
        {"next from a moment counts DNAs", nextapptdate(cx, kClient, Date::fromYmd(2024, 3, 12), "23:59"),
         Date::fromYmd(2024, 3, 13)},
        {"next without DNAs", nextapptdate(cx, kClient, Date::fromYmd(2024, 3, 12), "23:59", "", true),
         Date::fromYmd(2024, 3, 14)},
        {"next within an episode", nextapptdate(cx, kClient, Date::fromYmd(2024, 3, 12), "23:59", "T2"),
         Date::fromYmd(2024, 3, 18)},
        {"next for a time with seconds", nextapptdate(cx, kClient, Date::fromYmd(2024, 3, 14), "10:00:59"), kToday},
        {"next: none", nextapptdate(cx, kOther), Date{}},
        {"next: an empty client number", nextapptdate(cx, ""), Date{}},
        {"last before now", lastapptdate(cx, kClient), Date::fromYmd(2024, 3, 14)},
        {"last: an empty client number", lastapptdate(cx, ""), Date{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(cx.db.selected(), callers);
    // The latest before now is a DNA when the clock stands on the 14th.
    clock.set({Date::fromYmd(2024, 3, 14), 9 * 3600000});
    EXPECT_EQ(lastapptdate(cx, kClient), Date::fromYmd(2024, 3, 13));
}

TEST_F(AppointmentValuesTest, DnaCount) {
    struct Case {
        const char* name;
        const char* clientno;
        Date date;
        const char* time;
        std::optional<int> count;
        int dnas;
    };
    const Case cases[] = {
        {"before now", kClient, {}, "", std::nullopt, 1},
        {"all before now", kOther, {}, "", std::nullopt, 3},
        {"the three earliest, with the one sharing the third's minute", kOther, {}, "", 3, 2},
        {"the two earliest", kOther, {}, "", 2, 1},
        {"more than there are", kOther, {}, "", 9, 3},
        {"before a given moment", kOther, Date::fromYmd(2024, 3, 3), "09:00", std::nullopt, 1},
        {"an empty client number counts no walk-in", "", {}, "", std::nullopt, 0},
        {"an unknown client", "00009ABC123", {}, "", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dnacount(cx, c.clientno, c.date, c.time, c.count), c.dnas);
        EXPECT_EQ(cx.db.selected(), callers);
    }
}

TEST_F(AppointmentValuesTest, DetailsOfTheNextAndLastAppointment) {
    struct Case {
        int kind;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {1, "date", "18/03/2024"},
        {1, "fulldate", "18 March 2024"},
        {1, "day", "Monday"},
        {1, "time", "2:15 pm"},
        {1, "duration", "45"},
        {1, "diaryuser", "BOB"},
        {1, "location", "Bath Clinic"},
        {1, "room", "R2"},
        {1, "appttype", "Massage"},
        {1, "locationaddress", "1 Spa Rd\r\nBath"},
        {1, "chargedesc", "Massage 45"},
        {1, "chargecode", "MAS"},
        {1, "chargeamount", "40.00"},
        {-1, "chargeamount", "25.50"},  // a zero gross price: the net price
        {-1, "date", "14/03/2024"},     // the latest before now, not the DNA before it
        {-1, "NOTES", "Knee review"},
        {-1, "DNA", "{Not found}"},  // a logical field
        {-1, "NOSUCHFIELD", "{Not found}"},
        {-1, "DATETIMLOG", "65323320"},
        {-1, "TIME", "10:00"},  // only the lower-case key is the 12-hour time
        {-1, "ADDDATE", "  /  /    "},
        {-1, "CLIENTNO = '' OR 1", "{Not found}"},
        {-1, "locationaddress", "1 Spa Rd\r\nBath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.key);
        MergeContext mc = client();
        EXPECT_EQ(getapptmerge(cx, mc, c.key, c.kind), c.text);
        EXPECT_EQ(cx.g.gtreatid, c.kind > 0 ? "T2" : "T1");
        EXPECT_EQ(cx.db.selected(), callers);
        EXPECT_FALSE(cx.db.used("temp"));
    }
    EXPECT_EQ(host.count("browse"), 0);
}

TEST_F(AppointmentValuesTest, MissingClientsAndAppointments) {
    MergeContext none = client("");
    EXPECT_EQ(getapptmerge(cx, none, "date", 1), "{No Client selected - Appointment Details Not found}");
    MergeContext noCopy;  // no client memory copy at all
    EXPECT_EQ(getapptmerge(cx, noCopy, "date", 0), "{No Client selected - Appointment Details Not found}");
    MergeContext other = client(kOther);
    EXPECT_EQ(getapptmerge(cx, other, "date", 1), "{Not found}");
    // A client without appointments: no form, the pick's own text.
    MergeContext nobody = client("00009ABC123");
    EXPECT_EQ(getapptmerge(cx, nobody, "time", 0), "{Appointment Details not found}");
    EXPECT_EQ(host.count("browse"), 0);
    // The episode follows the merged appointment, also when it has none.
    cx.g.gtreatid = "T1";
    MergeContext mc = client();
    mc.xaptindex = "APT-NOW";
    EXPECT_EQ(getapptmerge(cx, mc, "time", 0), "9:30 am");
    EXPECT_EQ(cx.g.gtreatid, "");
}

TEST_F(AppointmentValuesTest, AppointmentInContextLimitsEveryKind) {
    struct Case {
        const char* aptindex;
        int kind;
        const char* text;
    };
    const Case cases[] = {
        {"APT-PAST", 1, "{Not found}"},  // a next code while a past appointment is in context
        {"APT-PAST", -1, "14/03/2024"}, {"APT-PAST", 0, "14/03/2024"}, {"APT-FUT", 1, "18/03/2024"},
        {"APT-FUT", -1, "{Not found}"}, {"APT-NOW", 1, "{Not found}"},  // the current minute is on neither side
        {"APT-NOW", -1, "{Not found}"}, {"B1", 0, "{Not found}"},       // another client's appointment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.aptindex) + " " + std::to_string(c.kind));
        MergeContext mc = client();
        mc.xaptindex = c.aptindex;
        EXPECT_EQ(getapptmerge(cx, mc, "date", c.kind), c.text);
    }
    EXPECT_EQ(host.count("browse"), 0);
}

TEST_F(AppointmentValuesTest, PickKeptForTheMergeOnlyWhenTheCallerHoldsIt) {
    host.answers["browse"] = {Value(1), Value(1), Value(1)};
    // The caller holds the appointment in context: the second code uses the choice.
    MergeContext held = client();
    held.xaptindex = "";
    EXPECT_EQ(getapptmerge(cx, held, "time", 0), "9:30 am");
    EXPECT_EQ(getapptmerge(cx, held, "time", 0), "9:30 am");
    EXPECT_EQ(host.count("browse"), 1);
    EXPECT_EQ(held.xaptindex, std::optional<std::string>("APT-NOW"));
    // Without such a caller each code asks.
    MergeContext passing = client();
    EXPECT_EQ(getapptmerge(cx, passing, "time", 0), "9:30 am");
    EXPECT_EQ(getapptmerge(cx, passing, "time", 0), "9:30 am");
    EXPECT_EQ(host.count("browse"), 3);
    EXPECT_FALSE(passing.xaptindex.has_value());

    const auto call = host.callsOf("browse").front();
    ASSERT_EQ(call.args.size(), 5u);
    EXPECT_EQ(call.args[0].text(), "temp");
    EXPECT_EQ(call.args[1].text(), "diaryuser,date,time,duration,room,appttype");
    EXPECT_EQ(call.args[2].text(),
              "Mrs Ann Smith:: Client Appointment Details Required. Select an appointment or press Cancel to abort");
    EXPECT_EQ(call.args[3], Value(false));
    EXPECT_EQ(call.args[4].number(), 3);  // by date and time: the first at or after now
    EXPECT_EQ(ui.notices.front(), "Please Wait... Retrieving appointment details");
    EXPECT_FALSE(ui.noticeShowing.has_value());
    EXPECT_FALSE(cx.db.used("temp"));
    EXPECT_EQ(cx.db.selected(), callers);
}

TEST_F(AppointmentValuesTest, PickedRowGoesToTheLetterCursor) {
    auto& mail = cx.db.createCursor("mail", {{"clientno", 'C', 11, 0}, {"aptindex", 'C', 22, 0}});
    mail.append({{"clientno", Value(kClient)}});
    cx.db.select(callers);
    host.answers["browse"] = {Value(1)};
    // The user moves to the last row, the future appointment.
    host.onBrowse = [&](std::string_view cursor) { cx.db.area(cursor)->goBottom(); };
    MergeContext mc = client();
    mc.xaptindex = "";
    EXPECT_EQ(getapptmerge(cx, mc, "diaryuser", 0), "BOB");
    EXPECT_EQ(mail.get("aptindex").text(), "APT-FUT");
    EXPECT_EQ(cx.g.gtreatid, "T2");
}

TEST_F(AppointmentValuesTest, PickCancelledOrStartingOnTheLast) {
    MergeContext mc = client();
    mc.xaptindex = "";
    EXPECT_EQ(getapptmerge(cx, mc, "time", 0), "{Appointment Details not found}");  // no answer: cancelled
    EXPECT_EQ(mc.xaptindex, std::optional<std::string>(""));
    EXPECT_FALSE(cx.db.used("temp"));
    // Only past appointments: the pick starts on the last one.
    MergeContext other = client(kOther);
    EXPECT_EQ(getapptmerge(cx, other, "time", 0), "{Appointment Details not found}");
    EXPECT_EQ(host.callsOf("browse").back().args[4].number(), 5);
}

TEST_F(AppointmentValuesTest, PickWhoseSelectFails) {
    cx.db.close("charges");
    cx.db.conn().exec("ALTER TABLE main.appointm DROP COLUMN room");
    // The user lets the failed statement go on.
    runtime::TrapScope goOn(cx.db, [](const runtime::ErrorEvent&) { return runtime::TrapAction::Resume; });
    MergeContext mc = client();
    mc.xaptindex = "";
    EXPECT_EQ(getapptmerge(cx, mc, "time", 0), "{Not found}");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "A problem has occured while retrieving appointment information from the file. Please try again.");
    EXPECT_EQ(host.count("browse"), 0);
    EXPECT_FALSE(ui.noticeShowing.has_value());
}

}  // namespace
}  // namespace zor
