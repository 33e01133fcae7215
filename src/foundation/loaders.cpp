// The configuration loaders: zorcfg, apptcfg, the user lists and the
// contact types.
#include "foundation/loaders.h"

#include <cmath>
#include <variant>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/rights.h"
#include "foundation/tables.h"
#include "platform/profile.h"
#include "runtime/errors.h"
#include "schema/clinic.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

constexpr const char* kNoneSetUp = "{None Set Up}";
constexpr const char* kApptcfgCursor = "apptcfgtemp";

// Rounds to the nearest whole number, halves away from zero, so 2.5 becomes 3 and is not cut to 2.
int wholeNumber(const Value& v) { return static_cast<int>(std::lround(v.number())); }

// One apptcfg field and the globals it fills.
using GlobalRef = std::variant<std::string Globals::*, int Globals::*, bool Globals::*>;
// Pairs a field name with pointers to members of Globals, so one loop in loadapptcfg can fill
// settings of different types. When a field lists several globals, each gets the same value.
struct ApptSetting {
    const char* field;
    std::vector<GlobalRef> globals;
};

const std::vector<ApptSetting>& apptSettings() {
    using G = Globals;
    // Built once, on the first call. Field and global names do not always match (remindafte fills
    // gremindafter, gapptlabel fills gprintlabel), so the pairing has to be read from this table.
    // A new setting needs a row here and a global of type text, int or bool.
    static const std::vector<ApptSetting> s = {
        {"daystart", {&G::gdaystart}},
        {"dayend", {&G::gdayend}},
        {"slotminute", {&G::gslotminute}},
        {"treatrooms", {&G::gtreatrooms}},
        {"dispstyle", {&G::gdispstyle}},
        {"includedet", {&G::gincludedet}},
        {"diarydisp", {&G::gdiarydisp}},
        {"lstrefresh", {&G::glstrefresh}},
        {"wlkrefresh", {&G::gwlkrefresh}},
        {"reminddays", {&G::greminddays}},
        {"remindtype", {&G::gremindtype}},
        {"remindlett", {&G::gremindlett}},
        {"remindafte", {&G::gremindafter}},
        {"useemail", {&G::guseemail}},
        {"l_fontname", {&G::gl_fontname}},
        {"l_fontsize", {&G::gl_fontsize}},
        {"ledstyle", {&G::gledstyle}},
        {"printhead", {&G::gprinthead}},
        {"showdur", {&G::gshowdur}},
        {"liststyle", {&G::gliststyle}},
        {"clientonly", {&G::gclientonly}},
        {"showtype", {&G::gshowtype}},
        {"locheader", {&G::glocheader}},
        {"showclno", {&G::gshowclno}},
        {"showroom", {&G::gshowroom}},
        {"showequip", {&G::gshowequip}},
        {"showloc", {&G::gshowloc}},
        {"duwarning", {&G::gduwarning}},
        {"roomheader", {&G::groomheader}},
        {"descheader", {&G::gdescheader}},
        {"aptrefresh", {&G::gaptrefresh}},
        {"notweekend", {&G::gnotweekend}},
        {"naoption", {&G::gnaoption}},
        {"remindintv", {&G::gremindintv}},
        {"notsunday", {&G::gnotsunday}},
        {"schedtime", {&G::gschedtime}},
        {"sendmsg", {&G::gsendmsg}},
        {"showclid", {&G::gshowclid}},
        {"compappt", {&G::gcompappt}},
        {"compappt1", {&G::gcompappt1}},
        {"compappt2", {&G::gcompappt2}},
        {"beingseen1", {&G::gbeingseen1}},
        {"durwarn", {&G::gdurwarn}},
        {"gapptlabel", {&G::gprintlabel}},
        {"endsession", {&G::gendsession}},
        {"contact1pl", {&G::gcontact1pl}},
        {"contact1pe", {&G::gcontact1pe}},
        {"contact1ps", {&G::gcontact1ps}},
        {"contact1pt", {&G::gcontact1pt}},
        {"contact2p", {&G::gcontact2p, &G::gcontact2pl, &G::gcontact2pe, &G::gcontact2ps, &G::gcontact2pt}},
        {"contact3p", {&G::gcontact3p, &G::gcontact3pl, &G::gcontact3pe, &G::gcontact3ps, &G::gcontact3pt}},
        {"contact1x", {&G::gcontact1x}},
        {"contact2x", {&G::gcontact2x}},
        {"contact3x", {&G::gcontact3x}},
        {"btemplate", {&G::gbtemplate}},
        {"reminduser", {&G::greminduser}},
        {"followuser", {&G::gfollowuser}},
        {"usejayex", {&G::gusejayex}},
        {"jayexname", {&G::gjxname}},
        {"jayexclno", {&G::gjxclno}},
        {"jayexname1", {&G::gjxname1}},
        {"jayexref", {&G::gjxref}},
        {"tktprint", {&G::gtktprint}},
        {"gappttreat", {&G::gappttreat}},
        {"jxdisptype", {&G::gjxdisptype}},
    };
    return s;
}

// The declared type of the global picks the conversion, not the type of the field, so changing a
// global's type in Globals also changes how its field is read.
void assign(Globals& g, const GlobalRef& ref, const Value& v) {
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(g.*member)>;
            // The choice must be made at compile time, because the assignment for one member type
            // need not compile for another.
            if constexpr (std::is_same_v<T, std::string>) g.*member = v.text();
            else if constexpr (std::is_same_v<T, int>) g.*member = wholeNumber(v);
            else g.*member = v.logical();
        },
        ref);
}

// The fields of a table as the data set holds them, else as catalogued.
runtime::Structure liveFields(Context& cx, std::string_view table) {
    // The live table comes first because a data set can differ from the catalogue. A table known
    // to neither gives an empty structure, so the caller's loop declares nothing.
    if (cx.db.tableExists(table)) return cx.db.structureOf(table);
    if (const runtime::TableDef* def = schema::findTable(table)) return def->fields;
    return {};
}

}  // namespace

void loadzorcfg(Context& cx) {
    runtime::ProcFrame frame(cx.db, "LOADZORCFG");
    // Declares the missing variables before the select, so that each field has a typed value to be
    // read below even when the table has no row. Variables that already exist are left for the
    // select to overwrite.
    for (const auto& f : liveFields(cx, "zorcfg"))
        if (!cx.db.vars.exists(f.name)) cx.db.vars.set(f.name, Value::emptyOf(f.type));
    dosqlselect(cx, "*", "zorcfg", "MEMVAR", "zorcfg");

    // A name that was never declared, such as a field absent from both the data set and the
    // catalogue, gives a default Value instead of failing.
    auto copy = [&](const char* name) { return cx.db.vars.find(name).value_or(Value()); };
    cx.g.gvatreg = copy("vatreg").logical();
    cx.g.gvatregno = copy("vatregno").text();
    cx.g.gpaydate = wholeNumber(copy("paydate"));
    if (cx.host) cx.host->setFadeout(copy("usefadeout"));
    std::string heading = trim(copy("taxheading").text());
    // Only the global gets the fallback heading; the memory variable taxheading stays as loaded.
    cx.g.gtaxheading = heading.empty() ? "VAT" : heading;

    const std::string& ini = cx.g.ginifile;
    cx.g.glabelprint = readPrivStr(ini, "Printers", "LabelPrinter");
    cx.g.grecprint = readPrivStr(ini, "Printers", "ReceiptPrinter");
    cx.g.greclayout = readPrivStr(ini, "Printers", "ReceiptLayout");
    cx.g.gbullziplocation = readPrivStr(ini, "Printers", "BullzipLocation");

    // Only the value's first character is fetched.
    std::string via = readPrivStr(ini, "EMailSettings", "SENDVIA", 2);
    // The empty check comes first because a missing key gives an empty text.
    cx.g.gsendmailvia = (!via.empty() && via[0] == '1') ? 1 : 0;
}

void loadapptcfg(Context& cx) {
    runtime::ProcFrame frame(cx.db, "LOADAPPTCFG");
    int n = selectOrMinusOne(cx, "*", "apptcfg", "CURSOR", kApptcfgCursor);
    // No row and a failed select are treated alike: the globals keep what an earlier run gave
    // them, and a cursor that was opened is still closed.
    if (n <= 0) {
        closeIfUsed(cx, kApptcfgCursor);
        return;
    }
    runtime::WorkArea* wa = cx.db.area(kApptcfgCursor);
    // The field is looked up before its value is read, since an older data set may lack
    // remindintv; the repair is then skipped.
    if (wa && wa->field("remindintv") && blank(wa->get("remindintv").text())) {
        // A failed write is not reported; the row is read again as it stands.
        try {
            // The condition 1 = 1 is true for every row, so all rows get the value, not just the
            // one read here.
            dosqlupdate(cx, "apptcfg", {{"remindintv", Value("Weeks")}}, "", "", "1 = 1");
        } catch (const runtime::RuntimeError&) {
        }
        // The cursor still holds the row as it was before the update, so it is selected again to
        // let the copy loop below see "Weeks". The area pointer is fetched anew too, as the old
        // one belongs to the earlier cursor. If this second select finds nothing, the function
        // leaves before any global is changed.
        n = selectOrMinusOne(cx, "*", "apptcfg", "CURSOR", kApptcfgCursor);
        wa = n > 0 ? cx.db.area(kApptcfgCursor) : nullptr;
        if (!wa) {
            closeIfUsed(cx, kApptcfgCursor);
            return;
        }
    }
    if (!wa) return;
    wa->goTop();
    for (const auto& s : apptSettings()) {
        if (!wa->field(s.field)) continue;  // an older data set without the field: the globals keep their values
        Value v = wa->get(s.field);
        // The value is read once per field and handed to each of its globals: contact2p, for
        // example, fills gcontact2p, gcontact2pl, gcontact2pe, gcontact2ps and gcontact2pt.
        for (const auto& ref : s.globals) assign(cx.g, ref, v);
    }
    cx.g.gl_fontname = trim(cx.g.gl_fontname);

    // Cleared on every run that has a row, so that values from an earlier run do not stay behind
    // once gjxdisptype is no longer 3. This must come after the loop, which loads gjxdisptype.
    cx.g.gnavahoip.clear();
    cx.g.gnavahoport.clear();
    if (cx.g.gjxdisptype == 3) {
        // The file name is joined on directly, so currentdatafolder has to end with a path
        // separator.
        std::string navaho = cx.g.currentdatafolder + "navaho.ini";
        cx.g.gnavahoip = lower(readPrivStr(navaho, "Navaho", "IPAddress"));
        cx.g.gnavahoport = lower(readPrivStr(navaho, "Navaho", "Port"));
    }
    cx.g.gticketprint = readPrivStr(cx.g.ginifile, "Printers", "TicketPrinter");
    closeIfUsed(cx, kApptcfgCursor);
}

void loaduserarrays(Context& cx) {
    runtime::ProcFrame frame(cx.db, "LOADUSERARRAYS");
    auto& vars = cx.db.vars;
    // The placeholder is stored in all three arrays before the selects, so a list whose select
    // finds no user still holds one readable row, and names from an earlier run are gone.
    const runtime::MemVars::Array none = {{Value(kNoneSetUp)}};
    vars.setArray("asystemusers", none);
    vars.setArray("apractitioner", none);
    vars.setArray("adiaryuser", none);

    selectOrMinusOne(cx, "user_name", "uprofile", "ARRAY", "asystemusers", "login", "user_name");
    selectOrMinusOne(cx, "user_name", "uprofile", "ARRAY", "apractitioner", "upper(practitner) = 'YES'", "user_name");
    // When the right is refused, the diary list is narrowed to the logged-in user, who must still
    // be marked as a diary user; otherwise the list keeps its placeholder.
    if (!menucheck(cx, "0201", "O")) {
        // The name is bound as a parameter, so a quote in it cannot break the condition. The
        // column order is in double quotes because ORDER is an SQL keyword.
        selectOrMinusOne(cx, "user_name", "uprofile", "ARRAY", "adiaryuser",
                       "upper(diaryuser) = 'YES' AND user_name = :zor_uname", "\"order\"",
                       {{"zor_uname", Value(rtrim(cx.g.uname))}});
    } else {
        selectOrMinusOne(cx, "user_name", "uprofile", "ARRAY", "adiaryuser", "upper(diaryuser) = 'YES'", "\"order\"");
    }
}

void loadaclientcontact(Context& cx) {
    runtime::ProcFrame frame(cx.db, "LOADACLIENTCONTACT");
    // This order is also the column order of acontactlist, for the placeholder row and the
    // selected rows alike. Moving a name shifts the columns for every reader that uses their
    // position.
    static const char* kColumns[] = {"type",     "compname", "contname", "contlistid", "theading",   "nheading",
                                     "incnotes", "namecomp", "numbmask", "xsummary",   "incprofile", "mergeid"};
    const runtime::TableDef* def = schema::findTable("contactlist");
    std::vector<Value> empty;
    std::string select;
    for (const char* c : kColumns) {
        const runtime::FieldDef* f = def ? def->field(c) : nullptr;
        // Each empty cell takes its type from the catalogue, so the placeholder row matches a real
        // one; a column that is not catalogued becomes an empty text.
        empty.push_back(f ? Value::emptyOf(f->type) : Value(std::string()));
        if (!select.empty()) select += ", ";
        select += c;
    }
    // Stored before the select so that it remains when no row is found.
    cx.db.vars.setArray("acontactlist", {empty});
    // The condition is empty, so contact types are not filtered.
    selectOrMinusOne(cx, select, "contactlist", "ARRAY", "acontactlist", "", "corder");
}

}  // namespace zor
