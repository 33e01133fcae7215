// Schema catalogue, service group: the tables that the library's services
// read or write beyond the clinic records: the appointment settings row
// `apptcfg`, the title and introduction-source lists, the access-right names
// `security`, the activities with their archive and templates, the SMS
// account, custom-form lines `zorform2`, answers and annotations, the
// reindex table `reindex`, the look-up list table `lookups`, the clinic
// program's log `log` and print spool `spool`, and the custom-forms log
// `formlog`. Widths the shipped database left open
// are chosen to hold every value the system writes; each is marked "chosen".
#include "schema/clinic.h"
#include "schema/fields.h"

namespace zor::schema {

using namespace fields;

namespace {

TableDef apptcfgTable() {
    TableDef t{"apptcfg", {}, {}};
    t.fields = {
        C("daystart", 5),      // "hh:mm"
        C("dayend", 5),
        N("slotminute", 3),    // chosen: minutes
        N("treatrooms", 2),    // chosen: a number of rooms
        N("dispstyle", 1),     // chosen, as every setting only the clinic program reads
        L("includedet"),
        N("diarydisp", 1),
        N("lstrefresh", 4),
        N("wlkrefresh", 4),
        N("reminddays", 3),    // chosen: days
        N("remindtype", 1),
        C("remindlett", 30),   // chosen, as the other template names
        N("remindafte", 3),
        L("useemail"),
        C("l_fontname", 50),   // chosen
        N("l_fontsize", 3),    // chosen
        N("ledstyle", 1),      // chosen
        L("printhead"),
        L("showdur"),
        N("liststyle", 1),
        L("clientonly"),
        L("showtype"),
        L("locheader"),
        L("showclno"),
        L("showroom"),
        L("showequip"),
        L("showloc"),
        L("duwarning"),
        L("roomheader"),
        L("descheader"),
        N("aptrefresh", 4),
        L("notweekend"),
        N("naoption", 1),
        C("remindintv", 6),
        L("notsunday"),
        N("schedtime", 1),
        L("sendmsg"),
        L("showclid"),
        L("compappt"),
        L("compappt1"),
        L("compappt2"),
        L("beingseen1"),
        L("durwarn"),
        L("gapptlabel"),
        L("endsession"),
        N("contact1pl", 1),
        N("contact1pe", 1),
        N("contact1ps", 1),
        N("contact1pt", 1),
        N("contact2p", 1),
        N("contact3p", 1),
        L("contact1x"),
        L("contact2x"),
        L("contact3x"),
        C("btemplate", 30),
        C("reminduser", 30),
        C("followuser", 30),
        L("usejayex"),
        L("jayexname"),
        L("jayexclno"),
        N("jayexname1", 1),
        L("jayexref"),
        L("tktprint"),
        L("gappttreat"),
        N("jxdisptype", 1),
        L("tktclient"),
        L("tktroom"),
        C("tktheader", 40),
        C("tktfooter", 150),
        C("tktimage", 250),
        L("includena"),
    };
    // The loader writes its "Weeks" default with the update stamps, so the
    // row carries them.
    addStampFields(t.fields);
    return t;
}

// The fields of `activity`, which its archive `aarchive` shares.
std::vector<FieldDef> activityFields() {
    std::vector<FieldDef> f = {
        C("actindex", 22),
        C("type", 10),         // chosen: the longest type names are ten characters
        C("subject", 70),
        M("text"),
        M("notes"),
        D("duedate"),
        C("duetime", 8),       // chosen: "hh:mm" or "hh:mm:ss"
        C("clientno", 11),
        C("contactid", 22),
        N("addressee", 1),
        C("fullname", 80),     // chosen, as client.fullname
        C("user", 30),         // chosen: a user name, "{All Users}", "{Any User}"
        C("practitner", 30),   // chosen: a user name or "{All Practitioners}"
        C("lettername", 30),   // chosen, as the other template names
        C("document", 254),    // chosen: a relative path
        M("attachment"),
        C("email", 254),       // chosen: addresses separated by ";"
        C("emailcc", 50),
        C("telephone", 60),
        L("plabel"),
        C("aptindex", 22),
        N("category", 2),
        C("treatid", 22),
        C("acategory", 30),
        C("outcome", 40),      // chosen: the outcomes with a time need 28
        D("completed"),
        C("compinits", 10),    // chosen, as the stamps' users
        L("ontasklist"),
        L("read"),
    };
    addStampFields(f);
    return f;
}

TableDef atemplateTable() {
    TableDef t{"atemplate", {}, {}};
    t.fields = {
        C("templname", 30),    // chosen: templates are named in C(30) fields elsewhere
        C("type", 30),
        L("isactive"),
        M("letter"),
        C("document", 100),    // chosen: a file name in the standard letters folder
        L("printlabel"),
        C("lsubject", 70),
        M("emailtext"),
        C("emailhtml", 100),   // chosen: a file name or a path below that folder
        C("esubject", 70),
        M("attachment"),
        M("smstext"),
        C("ssubject", 70),
        M("phonetext"),
        C("tsubject", 70),
        C("bsubject", 70),
        M("labeltext"),
        M("lablayout"),
        L("dofollow"),
        N("followtype", 1),
        C("followup", 30),     // chosen, as templname
        N("weeks", 3),         // chosen
        C("interval", 6),      // chosen: "YEAR", "MONTH", "DAY" or weeks
        M("htmlimage1"),
        N("htmljust1", 2),
        M("htmlimage2"),
        N("htmljust2", 2),
        M("htmltext1"),
        M("htmltext2"),
        N("htmlcolor1", 10),
        L("htmlusewiz"),
        N("htmlwidth", 5),
    };
    return t;
}

TableDef smsTable() {
    return {"sms",
            {
                C("accountid", 30),    // chosen
                C("password", 60),     // chosen: the enciphered password
                C("smsid", 30),        // chosen
                N("sendvia", 1),
                L("notify"),
                C("smsprefix", 10),
            },
            {},
            // Made by the SMS set-up: no table means the clinic has no
            // gateway account.
            true};
}

// The clinic program's mail shots: per channel letter k (l letter, e e-mail,
// s SMS, t telephone) the key of that channel's activity for the row's
// recipient `<k>actindex` and whether it went `x<k>`. The queue's sent
// event finds the rows of an activity by `eactindex`, hence its tag.
TableDef mailshotTable() {
    TableDef t{"mailshot", {}, {}};
    t.fields = {
        C("indexkey", 22),     // chosen: the row's record id
        C("clientno", 11),     // chosen: the recipient
    };
    for (const char* k : {"l", "e", "s", "t"}) {
        t.fields.push_back(C(std::string(k) + "actindex", 22));
        t.fields.push_back(L(std::string("x") + k));
    }
    t.indexes = {indexkeyTag(), tag("eactindex", "eactindex")};
    return t;
}

// Per third party and appointment type, the booking-notice template that
// replaces the third party's default (an empty template: no notice).
TableDef contactbxrefTable() {
    return {"contactbxref",
            {
                C("contactid", 22),
                C("appttype", 40),     // as appointm.appttype
                C("btemplate", 30),    // as contacts.btemplate
                C("indexkey", 22),     // chosen
            },
            {tag("contactid", "printf('%-22s%s', contactid, appttype)"), indexkeyTag()}};
}

// Per third party and reason for non-attendance, the missed-appointment
// template (an empty template: no notice).
TableDef contactdxrefTable() {
    return {"contactdxref",
            {
                C("contactid", 22),
                C("rfna", 35),         // as appointm.rfna
                C("dtemplate", 30),    // as contacts.dtemplate
                C("indexkey", 22),     // chosen
            },
            {tag("contactid", "printf('%-22s%s', contactid, rfna)"), indexkeyTag()}};
}

TableDef formsTable() {
    TableDef t{"forms", {}, {}};
    auto& f = t.fields;
    f = {
        C("indexkey", 22),
        C("questionid", 22),
        C("clientno", 11),
        C("consultid", 22),    // as consultation.consultid
        C("formno", 22),       // chosen: a filled-in form's id, equal to its consultid when made from one
        C("formid", 22),       // as appttype.formid
        C("treatid", 22),
        N("qorder", 5),        // chosen: the question's order
        N("recordtype", 2),
    };
    addNumbered(f, "text", 1, 8, [](std::string n) { return M(std::move(n)); });
    // number1 to number4 chosen as number5 to number8.
    addNumbered(f, "number", 1, 8, [](std::string n) { return N(std::move(n), 20, 6); });
    addNumbered(f, "date", 1, 8, [](std::string n) { return D(std::move(n)); });
    addNumbered(f, "check", 1, 12, [](std::string n) { return L(std::move(n)); });
    f.push_back(N("radio", 2));
    f.push_back(M("notes"));
    addStampFields(f);
    // The merged answers of a client are looked up by client number.
    t.indexes = {tag("formno", "formno"), indexkeyTag(), tag("clientno", "clientno")};
    return t;
}

TableDef zorform2Table() {
    // One line of a custom form: the line's own columns, then the question
    // properties each question line carries from its library question (the
    // structure upgrade adds them in this order), then the sync key.
    TableDef t{"zorform2", {}, {}};
    auto& f = t.fields;
    f = {
        C("formid", 22),
        C("questionid", 22),
        N("qorder", 5),        // chosen: the line's order in its form
        C("type", 20),         // chosen: "Question" for a question line
        N("ftype", 2),         // 1 and 4 text, 2 number, 3 date, 5 check boxes, 6 options, 7 notes, 10 scale
        N("len", 3),
        N("dec", 3),
        N("fpicture", 1),
        L("mandatory"),
        N("quantity", 10),
        N("spacing", 1),
        N("minvalue", 10, 4),
        N("maxvalue", 10, 4),
        M("fixedvalue"),
        L("allownew"),
        M("inputnotes"),
        M("comments"),
    };
    addNumbered(f, "subhead", 1, 12, [](std::string n) { return C(std::move(n), 100); });
    f.push_back(L("incnotes"));
    f.push_back(C("ftable", 50));
    f.push_back(N("fbackcolor", 10));
    f.push_back(M("ann_font"));
    f.push_back(N("ann_fcolor", 10));
    f.push_back(N("ann_bcolor", 10));
    f.push_back(N("ann_pcolor", 10));
    f.push_back(L("incheading"));
    f.push_back(M("mergehead"));
    addNumbered(f, "merge", 1, 12, [](std::string n) { return M(std::move(n)); });
    addNumbered(f, "mergeinc", 1, 12, [](std::string n) { return L(std::move(n)); });
    f.push_back(C("mergefield", 50));  // with or without the "<<" and ">>"
    f.push_back(C("heading", 200));
    f.push_back(C("indexkey", 22));
    f.push_back(L("hfontbold"));   // the heading's style
    f.push_back(L("hljustify"));
    t.indexes = {indexkeyTag()};
    return t;
}

TableDef annotationsTable() {
    // Only the columns that the system names; the annotation's own content
    // columns belong to the clinic program's forms.
    return {"annotations",
            {
                C("indexkey", 22),
                C("clientno", 11),
                C("questionid", 22),
                N("annot_no", 5),      // chosen: the annotation's number
            },
            {indexkeyTag()}};
}

TableDef reindexTable() {
    // One row per index tag to build. The names of the second and third
    // columns and the key of tag `tag` are chosen.
    return {"reindex",
            {
                C("dbf", 30),          // the table's name in capitals
                C("tag", 10),          // the tag's name
                C("expression", 254),  // the tag's key expression
            },
            {tag("dbf", "dbf"), tag("tag", "printf('%-30s%s', dbf, tag)")}};
}

TableDef lookupsTable() {
    // Widths chosen to hold the rows that the structure upgrade writes.
    return {"lookups",
            {
                C("type", 20),         // "CONSULTATION", "ACCOUNTS"
                N("tableorder", 5),
                C("table_name", 30),
                C("table_desc", 60),
                C("tag_name", 10),
                M("tablenote"),        // explanations of up to some 160 characters
                C("listprog", 30),
                C("luproca", 30),
                C("luprocm", 30),
                C("lufield2", 30),
                C("descfld1", 30),
                C("descfld2", 30),
                M("browseexpr"),
            },
            {}};
}

// The clinic program's own log `log`, which every full reindex empties, and
// its print spool `spool`, whose memo field a data set must carry. Their
// fields are the clinic program's; all chosen.
TableDef logTable() {
    return {"log",
            {
                C("clientno", 11),
                D("date"),
                C("time", 8),
                C("user", 10),
                M("text"),
                C("logheader", 60),
            },
            {tag("date", "printf('%-10s%s', date, time)"), tag("clientno", "clientno")}};
}

TableDef spoolTable() {
    return {"spool",
            {
                C("report", 30),
                C("printer", 60),
                M("text"),
            },
            {}};
}

// The custom-forms log: one row per filled-in custom form.
TableDef formlogTable() {
    TableDef t{"formlog", {}, {}};
    t.fields = {
        C("formid", 22),       // as forms.formid
        C("formno", 22),       // as forms.formno
        C("heading", 60),      // chosen: the form's heading
        C("clientno", 11),
        D("date"),
    };
    addStampFields(t.fields);
    t.indexes = {tag("formno", "formno")};
    return t;
}

// A client's document library: one row per document, the file itself in the
// data set's `documents` folder.
TableDef doclibTable() {
    std::vector<FieldDef> f = {
        C("docindex", 22),
        C("practitner", 30),
        C("clientno", 11),
        D("date"),
        C("heading", 100),
        M("notes"),
        C("sourcefile", 254),  // relative to the documents folder
        C("treatid", 22),
    };
    addStampFields(f);
    return {"doclib", f, {tag("docindex", "docindex"), tag("clientno", "clientno")}};
}

}  // namespace

void serviceTables(std::vector<TableDef>& out) {
    out.push_back(apptcfgTable());
    out.push_back({"title",
                   {C("title", 15),  // chosen, as client.title
                    C("sex", 10),    // chosen, as client.sex
                    C("indexkey", 22)},
                   {indexkeyTag()}});
    out.push_back({"introsourc", {C("introsourc", 40), C("descriptn", 40), C("indexkey", 22)}, {indexkeyTag()}});
    out.push_back({"security",
                   {C("id", 4),
                    C("item", 60),       // chosen
                    C("subgroup", 60)},  // chosen
                   {tag("id", "id")}});
    out.push_back({"activity", activityFields(), {tag("actindex", "actindex"), tag("aptindex", "aptindex")}});
    out.push_back({"aarchive", activityFields(), {tag("actindex", "actindex")}});
    out.push_back(atemplateTable());
    out.push_back(smsTable());
    out.push_back(mailshotTable());
    out.push_back(contactbxrefTable());
    out.push_back(contactdxrefTable());
    out.push_back(formsTable());
    out.push_back(zorform2Table());
    out.push_back(annotationsTable());
    out.push_back(reindexTable());
    out.push_back(lookupsTable());
    out.push_back(logTable());
    out.push_back(spoolTable());
    out.push_back(formlogTable());
    out.push_back(doclibTable());
    // The custom-form reports: their name (chosen 40) and the column the
    // upgrade brings; the report's own columns belong to the clinic
    // program's forms.
    out.push_back({"customformsreports", {C("reportname", 40), L("mailshot")}, {}});
    // A custom form's stored answers, keyed for the sync by their question
    // and its order; only the columns the system names, the answer's own
    // columns belong to the clinic program's forms. qorder as zorform2's.
    out.push_back({"answers", {C("questionid", 22), N("qorder", 5), C("indexkey", 22)}, {indexkeyTag()}});
    // The clients' notes: only their kind `type` ("ACCNTNOTE"), chosen 10;
    // the note's own columns belong to the clinic program's forms.
    out.push_back({"clientnotes", {C("type", 10)}, {}});
}

}  // namespace zor::schema
