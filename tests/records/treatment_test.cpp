// Treatment episodes: milestones and limits, the current episode, the
// merge codes, linking appointments; with them the contact getters and the
// appointment list that the merge codes use.
#include "records/treatment.h"

#include <gtest/gtest.h>

#include "foundation/context.h"
#include "foundation/datetime.h"
#include "foundation/ui.h"
#include "records/appointment_lists.h"
#include "records/contact_merge.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;
using test::insertRow;

constexpr const char* kAnn = "00001ABC123";
constexpr const char* kBob = "00002ABC123";
constexpr const char* kReferrer = "ABC1232024031500000007";

// The treatment code works on the treatment and appointm tables, on a few program variables and on
// answers from the host. The fixture supplies a host that records the calls and returns prepared
// answers, so a test can check both the result and whether anything was asked.
class TreatmentTest : public test::DataSetTest {
protected:
    TreatmentTest() { cx.host = &host; }
    Date day(int d) { return Date::fromYmd(2024, 3, d); }
    // Each episode starts on 1 March and has spend limit 10 and referral date 2 March. An empty
    // end date makes it open, and a limit of 0 means that consultations are not limited.
    void episode(const char* id, const char* clientno, const char* name, double limit, double sofar,
                 const char* milestones = "", Date end = {}, double total = 0) {
        insertRow(cx.db, "treatment",
                  {{"treatid", Value(id)}, {"clientno", Value(clientno)}, {"treatname", Value(name)},
                   {"startdate", Value(day(1))}, {"enddate", Value(end)}, {"conslimit", Value(limit)},
                   {"conssofar", Value(sofar)}, {"constotal", Value(total)}, {"milestones", Value(milestones)},
                   {"contactid", Value(kReferrer)}, {"spendlimit", Value(10.0)}, {"referdate", Value(day(2))}});
    }
    // datetimlog is worked out from the same date and time as the other two columns, so the three
    // agree whichever one is read. The blank after SMITH has to disappear from the list lines.
    void appt(const char* key, const char* clientno, Date date, const char* time, const char* treatid = "",
              bool dna = false, const char* location = "") {
        insertRow(cx.db, "appointm",
                  {{"aptindex", Value(key)}, {"clientno", Value(clientno)}, {"date", Value(date)}, {"time", Value(time)},
                   {"datetimlog", Value(static_cast<double>(DT2MINS(date, time)))}, {"diaryuser", Value("SMITH ")},
                   {"treatid", Value(treatid)}, {"dna", Value(dna)}, {"location", Value(location)}});
    }
    void referrer() {
        insertRow(cx.db, "contacts", {{"contactid", Value(kReferrer)}, {"contact", Value("Dr Jane Hill")},
                                      {"company", Value("Hill Surgery")}, {"address1", Value("1 High St")},
                                      {"postcode", Value("AB1 2CD")}});
    }
    // The host's main answer is the appointment's position in the episode; the consultations so
    // far and the total come back under the call's name with the variable's name added.
    void countsFromHost(int position, int sofar, int total) {
        host.answers["loadtreatmentapptcons"] = {Value(position)};
        host.answers["loadtreatmentapptcons.conssofar"] = {Value(sofar)};
        host.answers["loadtreatmentapptcons.totalappts"] = {Value(total)};
    }
    test::RecordingHost host;
    MergeContext mc;
};

TEST_F(TreatmentTest, MilestonesAreSeparatedByTheirSeparatorsOnly) {
    struct Case {
        const char* milestones;
        int position;
        bool noted;
    };
    // A number counts as a milestone when it stands alone between separators: 1 is not found in
    // 12, nor 6 in 16. With just a line break between 6 and 12, the 6 is not recognised either.
    const Case cases[] = {
        {"6, 12", 6, true}, {"6, 12", 12, true}, {"6, 12", 1, false}, {"6;8=10-12:14", 10, true},
        {"16", 6, false},   {"6\r\n12", 6, false},  // line breaks are not separators
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milestones + std::string(" #") + std::to_string(c.position));
        cx.db.execute("DELETE FROM main.treatment");
        // Limit 0 keeps the limit warning out of the way, so the return value stays empty and the
        // milestone note is read from xmilestonemsg.
        episode("T1", kAnn, "Back pain", 0, 0, c.milestones);
        countsFromHost(c.position, 0, 0);
        cx.db.vars.set("xmilestonemsg", Value("old"));
        EXPECT_EQ(checktreatmentepisode(cx, kAnn, "T1", "A1"), "");
        std::string msg = cx.db.vars.get("xmilestonemsg").text();
        if (c.noted)
            EXPECT_EQ(msg, "This is Appointment # " + std::to_string(c.position) +
                               " which is noted in your Treatment Milestones.\r\r" + std::string(c.milestones));
        else
            EXPECT_EQ(msg, "");
    }
}

TEST_F(TreatmentTest, LimitWarnings) {
    struct Case {
        double limit, sofar;
        bool warns;
    };
    // The warning begins one consultation before the limit: 8 of 10 is quiet, 9 of 10 warns, and
    // so does 0 of 1. A limit of 0 stands for no limit, so 50 gives nothing.
    const Case cases[] = {{10, 8, false}, {10, 9, true}, {10, 12, true}, {1, 0, true}, {0, 50, false}};
    for (const Case& c : cases) {
        cx.db.execute("DELETE FROM main.treatment");
        episode("T1", kAnn, "Knee ", c.limit, c.sofar);
        std::string w = checktreatmentepisode(cx, kAnn, "", "A1");
        if (c.warns)
            EXPECT_EQ(w, "The current Treatment Episode for this client has reached (or is near) the limit of "
                         "consultations allowed\r\rKnee, commenced 01/03/2024 Total so far: " +
                             runtime::formatNumber(c.sofar, 0) + ", limit: " + runtime::formatNumber(c.limit, 0) + "\r")
                << c.limit << "/" << c.sofar;
        else
            EXPECT_EQ(w, "") << c.limit << "/" << c.sofar;
    }
    // Without an episode id nothing asks the host.
    EXPECT_EQ(host.count("loadtreatmentapptcons"), 0);
}

// T3 stays out because it has an end date at all: the 20th is still ahead of the test clock on the
// 15th. T4 is at its limit too but belongs to another client.
TEST_F(TreatmentTest, TwoOpenEpisodesNearTheirLimits) {
    episode("T1", kAnn, "Knee", 10, 9);
    episode("T2", kAnn, "Back", 5, 5);
    episode("T3", kAnn, "Closed", 5, 5, "", day(20));
    episode("T4", kBob, "Bob's", 1, 1);
    std::string w = checktreatmentepisode(cx, kAnn, "", "A1");
    EXPECT_EQ(w.rfind("One or more Treatment Episodes for this client has reached (or is near) the limit of "
                      "consultations allowed\r\r",
                      0),
              0u);
    EXPECT_NE(w.find("Knee, commenced"), std::string::npos);
    EXPECT_NE(w.find("Back, commenced"), std::string::npos);
    EXPECT_EQ(w.find("Closed"), std::string::npos);
    EXPECT_EQ(checktreatmentepisode(cx, "", "", "A1"), "");
}

// The stored 3 of 10 would give no warning; the 9 from the host does. So the counts must be read
// again before the limit is tested, and the new total of 11 replaces the stored 4.
TEST_F(TreatmentTest, RefreshedCountsAreStoredWithTheirAuditRow) {
    episode("T1", kAnn, "Knee", 10, 3, "", {}, 4);
    countsFromHost(2, 9, 11);
    std::string w = checktreatmentepisode(cx, kAnn, "T1", "A1", "K1", "E1");
    EXPECT_NE(w.find("Total so far: 9, limit: 10"), std::string::npos) << w;  // from the counts read again
    // The host receives two of the arguments in the other order than the caller passes them: A1
    // comes before K1 in the call above and after it here.
    auto call = host.callsOf("loadtreatmentapptcons").at(0).args;
    EXPECT_EQ(call[0].text(), "T1");
    EXPECT_EQ(call[1].text(), "K1");
    EXPECT_EQ(call[2].text(), "A1");
    EXPECT_EQ(cx.db.scalar("SELECT constotal FROM main.treatment WHERE treatid = 'T1'")->number(), 11);
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM main.audit WHERE \"table\" = 'TREATMENT' AND action = 'UPDATE'")
                  ->number(),
              1);
    EXPECT_EQ(cx.db.vars.get("xconslimit").number(), 10);
}

TEST_F(TreatmentTest, CurrentEpisode) {
    // None open: the selection form, gtreatid empty.
    cx.g.gtreatid = "STALE";
    // No episode exists yet and the form has no prepared answer, so the stale id must give way to
    // an empty one. An id kept here could belong to another client.
    setglobaltreatid(cx, kAnn);
    EXPECT_EQ(cx.g.gtreatid, "");
    ASSERT_EQ(host.count("treatmentselect"), 1);
    auto args = host.callsOf("treatmentselect")[0].args;
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1].text(), kAnn);
    EXPECT_EQ(cx.db.vars.get("xtreatid").text(), "");
    // One open: taken without a form.
    episode("T1", kAnn, "Knee", 0, 0);
    setglobaltreatid(cx, kAnn);
    EXPECT_EQ(cx.g.gtreatid, "T1");
    EXPECT_EQ(host.count("treatmentselect"), 1);
    // Several: the form chooses.
    episode("T2", kAnn, "Back", 0, 0);
    host.answers["treatmentselect"] = {Value("T2")};
    setglobaltreatid(cx, kAnn);
    EXPECT_EQ(cx.g.gtreatid, "T2");
}

// No current episode is set beforehand: T1 is the client's one open episode, so the first code
// picks it and the later codes work with it.
TEST_F(TreatmentTest, MergeCodes) {
    referrer();
    episode("T1", kAnn, "Knee pain ", 12, 3);
    insertRow(cx.db, "location", {{"location", Value("MAIN")}, {"labeltext", Value("Main Clinic")}});
    appt("A1", kAnn, day(14), "10:00", "T1");
    appt("A2", kAnn, day(15), "14:30", "T1", false, "MAIN");
    appt("A3", kAnn, day(16), "09:00", "T1", true);  // DNA: left out
    appt("A4", kAnn, day(16), "11:00", "");          // another episode's
    mc.vars.set("clientno", Value(kAnn));
    // Times are turned into the twelve-hour form, 14:30 into 2:30 pm, and the location's label
    // follows after a comma when the appointment has a location. A1 lies before the clock and A2
    // five hours after it.
    const std::string past = "Thu 14/03/2024 at 10:00 am with SMITH\r\n";
    const std::string future = "Fri 15/03/2024 at 2:30 pm with SMITH, Main Clinic\r\n";  // the clock is 09:30 on the 15th
    struct Case {
        const char* code;
        std::string text;
    };
    // The number after the colon picks what is given: -1 leaves the past appointments, 7 gives
    // them all, and for the referral 1 gives the contact name and 3 the company and the name
    // together. Numeric fields come out with two decimals, so 12 becomes 12.00. A field name that
    // is not a column gives an empty text.
    const Case cases[] = {
        {"<<TREATMENT-APPOINTMENTS>>", past + future},
        {"<<TREATMENT-ALL-APPOINTMENTS>>", past + future},
        {"<<TREATMENT-APPOINTMENTS:-1>>", past},
        {"<<TREATMENT-PAST-APPOINTMENTS>>", past},
        {"<<TREATMENT-FUTURE-APPOINTMENTS>>", future},
        {"<<TREATMENT-APPOINTMENTS:7>>", past + future},
        {"<<TREATMENT-REFERRAL-CONTACT>>", "Dr Jane Hill"},
        {"<<TREATMENT-REFERRAL-COMPANY>>", "Hill Surgery"},
        {"<<TREATMENT-REFERRAL-COMPANY:1>>", "Dr Jane Hill"},
        {"<<TREATMENT-REFERRAL-CONTACT:3>>", "Hill Surgery, Dr Jane Hill"},
        {"<<TREATMENT-TREATNAME>>", "Knee pain"},
        {"<<TREATMENT-CONSLIMIT>>", "12.00"},
        {"<<TREATMENT-SPENDLIMIT>>", "10.00"},
        {"<<TREATMENT-REFERDATE>>", "02/03/2024"},
        {"<<TREATMENT-NOSUCHFIELD>>", ""},
        {"<<TREATMENT-TREATNAME) FROM client; --", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(gettreatmentmergefield(cx, mc, c.code), c.text) << c.code;
    EXPECT_EQ(cx.g.gtreatid, "T1");
}

TEST_F(TreatmentTest, AnotherPatientsEpisodeIsNeverMerged) {
    episode("T1", kAnn, "Ann's knee", 0, 0);
    episode("T2", kBob, "Bob's back", 0, 0);
    cx.g.gtreatid = "T1";  // chosen while merging Ann's letter
    mc.vars.set("clientno", Value(kBob));
    // The kept T1 is Ann's, so it is passed over although it is set; Bob's one open episode is
    // looked up instead and becomes the current one. Without the check on the client, Ann's
    // details would stand in Bob's letter.
    EXPECT_EQ(gettreatmentmergefield(cx, mc, "<<TREATMENT-TREATNAME>>"), "Bob's back");
    EXPECT_EQ(cx.g.gtreatid, "T2");
    // No episode for the client: the braces text.
    mc.vars.set("clientno", Value("00003ABC123"));
    EXPECT_EQ(gettreatmentmergefield(cx, mc, "<<TREATMENT-TREATNAME>>"), "{No Treatment Details Selected}");
}

TEST_F(TreatmentTest, CustomFormEpisode) {
    episode("T1", kAnn, "Knee", 0, 0);
    episode("T2", kAnn, "Back", 0, 0);
    mc.vars.set("clientno", Value(kAnn));
    mc.vars.set("xxformtreatid", Value("T2"));
    EXPECT_EQ(gettreatmentmergefield(cx, mc, "<<TREATMENT-TREATNAME>>"), "Back");
    mc.vars.set("xxformtreatid", Value(""));
    EXPECT_EQ(gettreatmentmergefield(cx, mc, "<<TREATMENT-TREATNAME>>"), "Back");  // the kept episode
    // The empty variable is filled from the kept episode, so both hold T2 from here on.
    EXPECT_EQ(mc.vars.get("xxformtreatid").text(), "T2");
}

TEST_F(TreatmentTest, LinkingAppointments) {
    cx.g.gappttreat = true;
    appt("A1", kAnn, day(10), "10:00");
    appt("A2", kAnn, day(20), "10:00");
    appt("A3", kAnn, day(25), "10:00", "OTHER");
    appt("A4", kBob, day(20), "10:00");
    // One candidate: linked without a question.
    updateapptswithtreatid(cx, "T1", kAnn, day(15), day(22));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(cx.db.scalar("SELECT treatid FROM main.appointm WHERE aptindex = 'A2'")->text(), "T1");
    EXPECT_EQ(cx.db.scalar("SELECT treatid FROM main.appointm WHERE aptindex = 'A4'")->text(), "");
    // Two candidates without an end date: asked; No links nothing.
    appt("A5", kAnn, day(28), "10:00");
    ui.answers = {ui::kNo};
    // A2 now has T1, so from 1 March on A1 and A5 are free, and the question names 2. The missing
    // end date leaves the range open.
    updateapptswithtreatid(cx, "T9", kAnn, day(1), {});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "This Client has 2 Appointments booked on or after the Start date of this Treatment Episode.\r\r"
              "These Appointments are not currently assigned to a Treatment Episode\r\r"
              "Do you want to assign these Appointments to this Treatment Episode?");
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM main.appointm WHERE treatid = 'T9'")->number(), 0);
    ui.answers = {ui::kYes};
    updateapptswithtreatid(cx, "T9", kAnn, day(1), {});
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM main.appointm WHERE treatid = 'T9'")->number(), 2);
    // One audit row for each linked appointment: A2 earlier, then A1 and A5. The refused call adds
    // none.
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM main.audit WHERE \"table\" = 'APPOINTM'")->number(), 3);
    // Off, or without a start date: nothing.
    appt("A6", kAnn, day(29), "10:00");
    // A6 is free and in range, so each of the two calls is stopped by one condition alone: here
    // the start date is missing, then the setting is off.
    updateapptswithtreatid(cx, "T8", kAnn, {}, {});
    cx.g.gappttreat = false;
    updateapptswithtreatid(cx, "T8", kAnn, day(1), {});
    EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM main.appointm WHERE treatid = 'T8'")->number(), 0);
}

TEST_F(TreatmentTest, AppointmentListEdges) {
    // The current minute is neither past nor future; at most 101 lines.
    appt("NOW", kAnn, day(15), "09:30");
    EXPECT_EQ(getpastappts(cx, kAnn), "No Past Appointments Booked");
    EXPECT_EQ(getfutureappts(cx, kAnn), "No Future Appointments Booked");
    EXPECT_EQ(getallappts(cx, kAnn), "Fri 15/03/2024 at 9:30 am with SMITH\r\n");
    EXPECT_EQ(getallappts(cx, ""), "No Appointments Booked");
    for (int i = 0; i < 150; ++i) {
        std::string key = "F" + std::to_string(i);
        appt(key.c_str(), kBob, day(16).plusDays(i), "10:00");
    }
    std::string list = getfutureappts(cx, kBob);
    int lines = 0;
    for (std::size_t p = list.find("\r\n"); p != std::string::npos; p = list.find("\r\n", p + 2)) ++lines;
    EXPECT_EQ(lines, 101);
    mc.emailhtml = "yes";
    // The HTML break comes from the merge context, passed last; the same list without it, above,
    // has the plain line.
    EXPECT_EQ(getallappts(cx, kAnn, {}, {}, false, {}, &mc), "Fri 15/03/2024 at 9:30 am with SMITH<br/>\r\n");
}

TEST_F(TreatmentTest, ContactGetters) {
    // The row has no contact name, so the company stands in for the name and the salutation
    // becomes the general one. The address has a line for each of the three parts filled here and
    // leaves out the telephone number.
    insertRow(cx.db, "contacts", {{"contactid", Value("C1")}, {"company", Value("Acme Ltd")},
                                  {"address1", Value("1 Long Road")}, {"postcode", Value("AB1 2CD")},
                                  {"tel", Value("0123")}});
    insertRow(cx.db, "clientcontact", {{"clientno", Value(kAnn)}, {"contactid", Value("C1")}, {"number", Value(12.5)},
                                       {"text", Value(" policy 7 ")}});
    mc.acontact = runtime::MemVars::Array{};  // the merge declares the cache
    EXPECT_EQ(MergeGetcontactName(cx, mc, "C1"), "Acme Ltd");
    EXPECT_EQ(MergeGetCompanycontact(cx, mc, "C1"), "Acme Ltd");
    EXPECT_EQ(mergegetcontactsalutation(cx, mc, "C1"), "Sir/Madam");
    EXPECT_EQ(mergegetcontactaddress(cx, mc, "C1"), "Acme Ltd\r\n1 Long Road\r\nAB1 2CD\r\n");
    EXPECT_EQ(mc.acontact->front()[0].text(), "C1");
    // These two read the link between client and contact, not the contact itself, so they need
    // both ids. The number gets two decimals, and the blanks around the text go.
    EXPECT_EQ(MergeGetcontactnumber(cx, kAnn, "C1"), "12.50");
    EXPECT_EQ(MergeGetcontacttext(cx, kAnn, "C1"), "policy 7");
    EXPECT_EQ(MergeGetcontacttext(cx, "", "C1"), "");
    EXPECT_EQ(MergeGetcontactDetails(cx, mc, "C1", "TEL").text(), "0123");
    // The value is also left in the merge variables under the field's name in small letters,
    // though TEL was asked for.
    EXPECT_EQ(mc.vars.get("tel").text(), "0123");
    EXPECT_EQ(MergeGetcontactDetails(cx, mc, "C1", "tel) FROM client --").text(), "");
    // An unknown id: every getter empty, the salutation "Sir/Madam".
    EXPECT_EQ(MergeGetcontact(cx, mc, "C9"), "");
    EXPECT_EQ(mergegetcontactaddress(cx, mc, "C9"), "");
    EXPECT_EQ(mergegetcontactsalutation(cx, mc, "C9"), "Sir/Madam");
    EXPECT_EQ(MergeGetcontact(cx, mc, ""), "");
}

}  // namespace
}  // namespace zor
