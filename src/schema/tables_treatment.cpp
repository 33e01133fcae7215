// Schema catalogue, treatment group: treatment episodes, consultations, the
// medical-history questions and answers, and the waiting-room ticket
// counters.
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

TableDef treatmentTable() {
    TableDef t{"treatment", {}, {}};
    t.fields = {
        C("treatid", 22),
        C("clientno", 11),
        C("treatname", 50),    // chosen
        D("startdate"),
        D("enddate"),
        N("conslimit", 10),
        N("conssofar", 10),    // chosen, as conslimit
        N("constotal", 10),    // chosen, as conslimit
        M("milestones"),
        D("referdate"),
        C("referref", 20),
        C("contactid", 22),
        C("contlistid", 10),
        N("invoiceto", 1),
        C("bcontactid", 22),
        C("bcontlstid", 10),
        C("invoicee", 40),
        C("authcode", 30),
        N("spendlimit", 10, 2),
        C("billcode", 20),
        C("department", 30),
        C("areatreat", 30),
        M("descriptn"),
        C("ractindex", 22),    // chosen: record ids
        C("dactindex", 22),
    };
    addStampFields(t.fields);
    // The sync key: the merge-field menu offers it with the other fields.
    t.fields.push_back(C("indexkey", 22));
    // A client's episodes in order of commencement; what follows the
    // client number is chosen.
    t.indexes = {tag("cldate", "printf('%-11s%s', clientno, startdate)"), tag("treatid", "treatid"), indexkeyTag()};
    return t;
}

TableDef consultationTable() {
    TableDef t{"consultation", {}, {}};
    auto& f = t.fields;
    f = {
        C("consultid", 22),    // chosen: a record id
        C("clientno", 11),
        D("date"),
        C("eventid", 22),
        C("treatid", 22),
    };
    addNumbered(f, "notes", 1, 6, [](std::string n) { return M(std::move(n)); });
    f.push_back(M("docindex"));
    f.push_back(M("actindex"));
    t.indexes = {tag("eventid", "eventid"), tag("treatid", "treatid")};
    return t;
}

TableDef medhistqTable() {
    return {"medhistq",
            {
                C("questionid", 22),   // chosen
                C("question", 100),    // chosen
                C("yesno", 3),         // chosen: "Yes" or "No"
                C("summary", 100),     // chosen
                L("include"),
                L("alert"),
            },
            {tag("questionid", "questionid")}};
}

TableDef medhistTable() {
    return {"medhist",
            {
                C("clientno", 11),
                C("questionid", 22),   // as medhistq.questionid
                C("answer", 30),       // chosen
                M("notes"),            // chosen: notes of any length
                D("reviewdate"),
                C("indexkey", 22),
            },
            {tag("clientno", "printf('%-11s%s', clientno, questionid)"), indexkeyTag()}};
}

TableDef ticketnoTable() {
    return {"ticketno",
            {
                C("department", 30),
                C("room", 30),         // as room.room
                D("ticketdate"),
                N("ticketno", 5),      // as appointm.ticketno
                N("ticketfrom", 5),
                N("ticketto", 5),
                L("callbyno"),
                M("callprefix"),       // chosen: may hold line breaks
                M("audio"),            // chosen: one clip file name a line
            },
            {
                // The department padded to its 30 characters, then the room.
                tag("deproom", "printf('%-30s%s', department, room)"),
                tag("department", "department"),
                tag("room", "room"),
            }};
}

// The clinical-notes symbol sets `symbolh` and their entries `symbold`,
// which insert standard text and symbols into a note. Widths chosen: a set's
// name as the dictionaries' titles, an entry's description as an old
// dictionary item (C(60)).
TableDef symbolhTable() {
    return {"symbolh",
            {C("setname", 60), C("settype", 1), C("indexkey", 22), C("category", 30), L("inuse")},
            {tag("setname", "setname"), indexkeyTag()}};
}

TableDef symboldTable() {
    return {"symbold",
            {C("hindexkey", 22), C("symboldesc", 60), C("indexkey", 22), M("text"), M("textrtf"), C("subindex", 22)},
            {tag("hindexkey", "hindexkey"), indexkeyTag()}};
}

}  // namespace

void treatmentTables(std::vector<TableDef>& out) {
    out.push_back(treatmentTable());
    out.push_back(consultationTable());
    out.push_back(medhistqTable());
    out.push_back(medhistTable());
    out.push_back(ticketnoTable());
    out.push_back(symbolhTable());
    out.push_back(symboldTable());
}

}  // namespace zor::schema
