// Schema catalogue, diary group: the appointments `appointm`, the working
// weeks `diarweek` and `workweek`, the holding list `holding` and the diary's
// look-up tables (`location`, `room`, `appttype`, `rfna`, `diarylog`,
// `blckappt`, `defaappttype`, `slotdesc`). User names are 30 wide, location
// and department names 30, appointment type names 40, reasons for
// non-attendance 35.
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

TableDef appointmTable() {
    TableDef t{"appointm", {}, {}};
    auto& f = t.fields;
    f = {
        C("aptindex", 22),
        C("clientno", 11),
        C("clientname", 80),   // chosen: a client's fullname, or a name typed at the kiosk
        D("date"),
        C("time", 8),          // chosen: "hh:mm", or "hh:mm:ss" on kiosk walk-ins
        N("datetimlog", 12),   // minutes since 01/01/1900
        N("duration", 4),      // minutes
        C("diaryuser", 30),
        C("room", 30),         // chosen
        C("location", 30),
        C("apttype", 1),
        C("appttype", 40),
        L("arrived"),
        C("tarrived", 8),      // chosen: "hh:mm:ss"
        L("beingseen"),
        L("complete"),
        L("dna"),
        C("rfna", 35),         // as rfna.rfna
        M("notes"),            // memo: the group conversions copy event notes of any length
        L("newclient"),
        C("eventid", 22),
        C("haptindex", 22),
        C("treatid", 22),
        L("tobeconf"),
        C("department", 30),
        L("showattend"),
        N("noattend", 3),
        N("minattend", 3),
        N("maxattend", 3),
        C("equipment", 50),    // chosen: equipment, or a group header's name
        C("rptindex", 22),     // chosen: a record id shared by one repeat booking
        N("ticketno", 5),
        N("source", 1),
    };
    addStampFields(f);
    t.indexes = {
        tag("aptindex", "aptindex"),
        tag("clientno", "clientno"),  // a client's appointments for merged letters
        tag("eventid", "eventid"),
        tag("haptindex", "haptindex"),
        tag("appdate", "printf('%-30s%s', diaryuser, date)"),
        // The day's appointments of every diary (the kiosk's waiting list).
        tag("date", "date"),
        tagDescending("clientno_d", "printf('%-11s%-10s%s', clientno, date, time)"),
        // User, start, duration, header, then 200 less the kind's character
        // code (an empty kind counts as a blank), so that one start's entries
        // sort W, U, N, E, A, then normal bookings.
        tag("chdatetiml",
            "printf('%-30s%12d%4d%-22s%3d', diaryuser, datetimlog, duration, haptindex, "
            "200 - unicode(printf('%-1s', apttype)))"),
    };
    return t;
}

TableDef diarweekTable() {
    TableDef t{"diarweek", {}, {}};
    t.fields = {
        C("diaryuser", 30),
        C("room", 30),
        D("wcommdate"),
        C("day", 9),           // chosen: "WEDNESDAY"
        C("starttime", 5),
        C("endtime", 5),
        N("slotminute", 3),    // chosen: minutes
        C("slotdesc", 30),     // chosen
        C("location", 30),
        C("department", 30),
        L("webshow"),
        C("indexkey", 22),
    };
    t.indexes = {indexkeyTag()};
    return t;
}

TableDef workweekTable() {
    return {"workweek", {C("day", 9), C("starttime", 5), C("endtime", 5)}, {}};
}

TableDef holdingTable() {
    return {"holding",
            {
                C("holdindex", 22),    // chosen: a record id
                C("clientno", 11),
                D("date"),
                C("holdingfor", 40),   // chosen: an appointment type name
                C("diaryuser", 30),
                C("location", 30),
                L("newclient"),
                C("department", 30),
            },
            {}};
}

TableDef locationTable() {
    return {"location",
            {
                C("location", 30),
                C("shortloc", 10),     // chosen
                C("labeltext", 30),
                M("locaddress"),
                C("webname", 60),
                L("webshow"),
                C("indexkey", 22),
            },
            {indexkeyTag()}};
}

TableDef roomTable() {
    return {"room", {C("room", 30), M("jayexroom"), M("jayexaudio"), C("indexkey", 22)}, {indexkeyTag()}};
}

TableDef appttypeTable() {
    // The first four fields stand in this order: the active-types list is
    // read by column number.
    TableDef t{"appttype", {}, {}};
    t.fields = {
        C("appttype", 40),
        N("remindunit", 3),    // chosen, as rfna.remindunit
        C("unitfreq", 6),      // chosen, as rfna.unitfreq
        C("lettername", 30),   // chosen, as rfna.lettername
        L("isactive"),
        C("code", 20),         // chosen, as charglst.code
        C("btemplate", 30),
        N("diarycolor", 10),
        C("formid", 22),
        C("department", 30),
        C("webname", 60),
        L("webshow"),
        N("weborder", 3),
        M("duserlist"),
        C("category", 30),
        C("repgroup", 10),
        C("indexkey", 22),
    };
    t.indexes = {tag("appttype", "appttype"), indexkeyTag()};
    return t;
}

TableDef rfnaTable() {
    return {"rfna",
            {
                // 35: the client alerts list "DNA: " and the reason in a
                // status column of 40.
                C("rfna", 35),
                L("newslot"),
                C("code", 20),         // chosen, as charglst.code
                N("remindunit", 3),
                C("unitfreq", 6),
                C("lettername", 30),
                N("diarycolor", 10),
                C("indexkey", 22),
            },
            {indexkeyTag()}};
}

TableDef diarylogTable() {
    return {"diarylog",
            {C("diaryuser", 30), D("date"), L("everyyear"),
             C("desc", 100),  // chosen: the note
             C("indexkey", 22)},
            {indexkeyTag()}};
}

}  // namespace

void diaryTables(std::vector<TableDef>& out) {
    out.push_back(appointmTable());
    // The appointment archive: appointments moved out of the diary, in the
    // diary's own form.
    {
        TableDef a = appointmTable();
        a.name = "aappointm";
        a.fields.push_back(L("reopen"));
        a.indexes = {tag("aptindex", "aptindex"), tag("clientno", "clientno")};
        out.push_back(std::move(a));
    }
    out.push_back(diarweekTable());
    out.push_back(workweekTable());
    out.push_back(holdingTable());
    out.push_back(locationTable());
    out.push_back(roomTable());
    out.push_back(appttypeTable());
    out.push_back(rfnaTable());
    out.push_back(diarylogTable());
    // Only the columns that the system reads; the clinic program's own
    // columns of these three are not catalogued.
    out.push_back({"blckappt", {C("blckappt", 40), N("duration", 4), N("diarycolor", 10), C("indexkey", 22)}, {indexkeyTag()}});
    out.push_back({"defaappttype", {C("appttype", 40)}, {}});
    out.push_back({"slotdesc",
                   {C("slotdesc", 30),  // chosen: the description a diary week's slotdesc names
                    C("indexkey", 22)},
                   {indexkeyTag()}});
    // The diary's print styles.
    out.push_back({"diaryprt",
                   {C("printstyle", 30),  // chosen: the style's name
                    N("columns", 2),      // chosen
                    C("portland", 1)},    // "T" ...
                   {}});
}

}  // namespace zor::schema
