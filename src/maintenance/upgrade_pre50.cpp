// The earlier upgrade steps, 4.0.23 to 4.0.49; see upgrade_pre50.h.
#include "maintenance/upgrade_pre50.h"

#include <sqlite3.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "foundation/context.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "maintenance/client_numbers.h"
#include "maintenance/preferences_migration.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
#include "records/names.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using namespace steps;

using runtime::Statement;
using runtime::Value;

namespace {

// Brings an older data set up to the structure of 4.0.49, one registry entry per version. Step
// bodies make their column and key changes through a `Calls` object and mostly fill data only
// where `changed` answers true, so values entered later survive a repeated run. Questions to the
// user sit in the `before` functions, which the step runner calls before it opens the transaction.
// A body that answers false has its whole step rolled back, so structure and data move together.
// Order inside a body matters wherever a fill reads or writes columns added just above it.
std::vector<std::string> columnsOf(Context& cx, const std::string& t) {
    std::vector<std::string> out;
    cx.db.guard([&] {
        // A Retry from the armed trap can run this block again, so the list starts empty on each
        // pass and no column is listed twice.
        out.clear();
        for (const auto& f : runtime::readStructure(cx.db.conn(), "main", t)) out.push_back(f.name);
    });
    return out;
}

// Answers 0 when the table has no such column, which `rebuildFullNames` takes as the sign to use
// its own default width.
int widthOf(Context& cx, const std::string& t, const std::string& column) {
    int w = 0;
    cx.db.guard([&] {
        for (const auto& f : runtime::readStructure(cx.db.conn(), "main", t))
            if (f.name == column) w = f.width;
    });
    return w;
}

// The short contact reference widened to a record id: the site code, six
// zeros and the old value's first ten characters. `everyRow`: also the
// empty ones.
void widenContactRef(Context& cx, const char* table, const char* field, bool everyRow) {
    // With a six-character site code the parts are 6 + 6 + 10 = 22, the full width of the field; a
    // shorter code gives a shorter id. A second pass over the same rows would put the prefix in
    // front of an already widened value and keep just its first ten characters, so callers run
    // this only when the width has just changed.
    const std::string f = q(field);
    exec(cx,
         "UPDATE main." + q(table) + " SET " + f + " = substr(?1 || '000000' || substr(" + f + ", 1, 10), 1, 22)" +
             (everyRow ? std::string() : " WHERE " + f + " <> ''"),
         {Value(trim(cx.inst.systemId))});
}

// --- names in stored case --------------------------------------------------

void storedNameFunction(sqlite3_context* c, int, sqlite3_value** v) {
    // SQLite hands over a null pointer for an SQL NULL; it is taken as empty text, so the function
    // answers text and never NULL.
    const unsigned char* t = sqlite3_value_text(v[0]);
    std::string out = storedName(t ? reinterpret_cast<const char*>(t) : "");
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because `out` is destroyed
    // when this function returns.
    sqlite3_result_text(c, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}
// The same bridge for surnames, kept apart because `storedSurname` applies rules of its own that
// must not touch first names or addresses.
void storedSurnameFunction(sqlite3_context* c, int, sqlite3_value** v) {
    const unsigned char* t = sqlite3_value_text(v[0]);
    std::string out = storedSurname(t ? reinterpret_cast<const char*>(t) : "");
    sqlite3_result_text(c, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// The stored-case functions, known to the connection while it lives.
struct NameFunctions {
    // A borrowed handle: the connection owns it and must outlive this object, since the destructor
    // uses it again.
    sqlite3* db;
    explicit NameFunctions(Context& cx) : db(cx.db.conn().handle()) {
        // The names registered here are the ones `recase` writes into its SQL, so the two must be
        // changed together.
        sqlite3_create_function_v2(db, "zor_storedname", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   storedNameFunction, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(db, "zor_storedsurname", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   storedSurnameFunction, nullptr, nullptr, nullptr);
    }
    ~NameFunctions() {
        // Registering a name again with null callbacks removes it. Name, argument count and
        // encoding must match the registration above, or the function would stay behind.
        sqlite3_create_function_v2(db, "zor_storedname", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(db, "zor_storedsurname", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    }
};

// The value of `column` in the first (or last) row of `table` in stored
// order; nullopt for an empty table.
std::optional<std::string> edgeValue(Context& cx, const std::string& table, const std::string& column, bool last) {
    // An empty optional means the table has no rows, which `inCapitals` treats differently from a
    // row that holds a value with small letters.
    std::optional<std::string> out;
    cx.db.guard([&] {
        out.reset();
        Statement st(cx.db.conn(), "SELECT " + q(column) + " FROM main." + q(table) + " ORDER BY rowid " +
                                       (last ? "DESC" : "ASC") + " LIMIT 1");
        if (st.step()) out = st.columnText(0);
    });
    return out;
}

// Text without letters, such as an empty value or "123", equals its own upper form and so counts
// as capitals. An empty table does too, which costs nothing because the update that follows finds
// no rows.
bool inCapitals(const std::optional<std::string>& v) { return !v || *v == upper(*v); }

// `function` applied to each of `columns` of every row of `table`, one
// statement; the columns the table lacks are passed over.
void recase(Context& cx, const std::string& table, std::initializer_list<const char*> columns,
            const char* function = "zor_storedname") {
    // The present columns are read first because one unknown name would make the whole UPDATE
    // fail. For `county` and `country` the list becomes county = f(county), country = f(country),
    // so each row is written once.
    const std::vector<std::string> present = columnsOf(cx, table);
    std::string sets;
    for (const char* c : columns) {
        if (std::find(present.begin(), present.end(), c) == present.end()) continue;
        sets += (sets.empty() ? "" : ", ") + q(c) + " = " + function + "(" + q(c) + ")";
    }
    // With none of the columns present there is nothing to set, and an UPDATE with an empty SET
    // list is not valid SQL.
    if (!sets.empty()) exec(cx, "UPDATE main." + q(table) + " SET " + sets);
}

void storedCaseNames(Context& cx) {
    // Must stay alive until the last `recase` below, because those statements call the functions
    // it registers.
    NameFunctions functions(cx);
    // One row stands for the whole table: a last surname "SMITH" has all names recased, while
    // "Smith" is taken as a sign that they are in stored case already, and spellings corrected by
    // hand are left alone. This test of the data takes the place of a `changed` test, so the
    // function can run again.
    if (hasTable(cx, "client") && inCapitals(edgeValue(cx, "client", "surname", true))) {
        // (a) proper case; (b) to (d), the apostrophe, hyphen and "MC"
        // rules on its result, are the stored surname rule.
        recase(cx, "client", {"title", "firstname", "knownas"});
        recase(cx, "client", {"surname"}, "zor_storedsurname");
        recase(cx, "client", {"address1", "address2", "address3", "county", "country"});
        recase(cx, "client", {"paddress1", "paddress2", "paddress3", "pcounty", "pcountry"});
    }
    if (hasTable(cx, "contacts") && inCapitals(edgeValue(cx, "contacts", "county", false)))
        recase(cx, "contacts", {"county", "country"});
    if (hasTable(cx, "title") && inCapitals(edgeValue(cx, "title", "title", false))) recase(cx, "title", {"title"});
}

// --- payments' bank references --------------------------------------------

void bankReferences(Context& cx, const Pre50Services& services) {
    // The tags are rebuilt before the numbering because the query below orders the payments by the
    // key of the tag `bankmdate`.
    if (services.redocdx) services.redocdx(cx, "PAYHEAD");
    else rebuildCatalogueTags(cx, "payhead");
    // Comes before the numbering, which groups the payments by the two columns filled here.
    exec(cx, "UPDATE main.payhead SET bankdate = datepaid, bankmethod = howpaid");
    const std::string key = catalogueTagKey("payhead", "bankmdate");
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        // The rows are collected and the query closed before the updates begin, so writing
        // `bankref` cannot disturb a read still in progress.
        std::vector<std::pair<int64_t, std::string>> rows;
        {
            // The numbering compares neighbours only, so the order decides which payments share a
            // reference; rowid settles ties. Method and date are joined with a separator
            // character, so that two different pairs do not run together into the same group text.
            Statement st(c, "SELECT rowid, bankmethod, bankdate FROM main.payhead ORDER BY " +
                                (key.empty() ? std::string() : key + ", ") + "rowid");
            while (st.step()) rows.emplace_back(st.columnInt(0), rtrim(st.columnText(1)) + "\x1f" + st.columnText(2));
        }
        Statement up(c, "UPDATE main.payhead SET bankref = ?1 WHERE rowid = ?2");
        int counter = 0;
        std::optional<std::string> previous;
        for (const auto& [rowid, group] : rows) {
            // The first row has no predecessor and so starts group 1. Groups A, A, B give 000001,
            // 000001, 000002.
            if (!previous || *previous != group) ++counter;
            previous = group;
            char ref[16];
            // The remainder keeps the text at the six characters of `bankref`: group 999999 gives
            // 999999 and group 1000000 gives 000000.
            std::snprintf(ref, sizeof ref, "%06d", counter % 1000000);
            up.bind(1, Value(std::string(ref)));
            up.bind(2, Value(static_cast<long long>(rowid)));
            up.run();
            // SQLite takes new bindings only after the statement is reset, so the loop needs this
            // before its next row.
            up.reset();
        }
    });
}

// --- the steps --------------------------------------------------------------

bool refuseWithoutSiteCode(Context& cx) {
    // The steps that call this write the system id into record keys, so they must not start while
    // it is empty or still the placeholder.
    if (siteCodeSetUp(cx)) return true;
    OKbox(cx, siteCodeRefusal());
    return false;
}

bool step23Before(Context& cx, UpgradeRun& run) {
    if (isDemoData(cx)) return true;
    if (!refuseWithoutSiteCode(cx)) return false;
    // Without a host to ask, the installation is taken as shared, so the user is asked rather than
    // passed over. A support log-in or a suppressed run skips the question but not the site code
    // test above.
    const bool shared = cx.host ? cx.host->sharedinstallation() : true;
    if (shared && !cx.g.developer && !run.xsupress && !yesnobox(cx, sharedInstallationQuestion())) return false;
    return true;
}

bool step23(Context& cx, UpgradeRun& run) {
    // Answering true without changes still lets the step commit, so the demonstration data gets
    // its stored version raised.
    if (isDemoData(cx)) return true;
    Calls s{cx, run};
    s.col("payhead", "howpaid", 20);
    s.col("howpaid", "howpaid", 20);
    s.col("apptcfg", "remindintv", 6);
    s.col("apptcfg", "notsunday", 1, "L");
    s.col("apptcfg", "compappt", 1, "L");
    s.col("audit", "fields", 4, "M");
    s.keys({"forms", "invoice"});
    if (s.changed("contacts", "contactid", 22)) {
        showNotice(cx, "Please wait, making updates to Contacts table");
        // The contact's own id must not stay empty, so every row is widened here. References to a
        // contact are widened only where filled, so that "no contact" stays empty.
        widenContactRef(cx, "contacts", "contactid", true);
    }
    if (s.changed("contacts", "companyid", 22)) {
        showNotice(cx, "Please wait, making updates to Contacts table");
        widenContactRef(cx, "contacts", "companyid", false);
    }
    // One table that refers to a contact: its name, the notice shown while it is widened, and
    // whether its `invoicee` is put into capitals as well.
    struct Ref {
        const char* table;
        const char* status;
        bool invoicee;
    };
    static const Ref kRefs[] = {
        {"charges", "Please wait, making updates to Charges table", true},
        {"invoice", "Please wait, making updates to Invoice table", true},
        {"payhead", "Please wait, making updates to Payments table", true},
        {"activity", "Please wait, making updates to Activity table", false},
        {"clientcontact", "Please wait, making updates to clientcontact table", false},
        {"provcode", "Please wait, making updates to ProvCode table", false},
    };
    for (const Ref& r : kRefs) {
        // A table whose column was not changed is passed over whole, which keeps its references
        // from being prefixed twice and leaves `invoicee` as it is.
        if (!s.changed(r.table, "contactid", 22)) continue;
        showNotice(cx, r.status);
        widenContactRef(cx, r.table, "contactid", false);
        if (r.invoicee) exec(cx, "UPDATE main." + q(r.table) + " SET invoicee = upper(invoicee)");
    }
    s.keys({"clientcontact", "authcode", "taxcodes"});
    s.stamps("taxcodes");
    s.stamps("eventid");
    s.keys({"diarweek", "medhist", "charglst", "annotations"});
    if (s.changed("client", "lastcharge", 22)) {
        showNotice(cx, "Please wait, making updates to client table");
        widenContactRef(cx, "client", "lastcharge", false);
    }
    s.col("treatment", "contactid", 22);
    s.col("treatment", "contlistid", 10);
    s.keys({"letters", "smsmessages"});
    // A false answer leaves the step's transaction uncommitted, so the widened references go back
    // together with the columns.
    return s.ok();
}

bool step28(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.keys({"diarylog", "introsourc", "title", "occupation"});
    // An added column starts with its empty value, which is false for a logical one; existing rows
    // are switched on here, once, when the column arrives.
    if (s.changed("apptcfg", "durwarn", 1, "L")) allTrue(cx, "apptcfg", "durwarn");
    return s.ok();
}

bool step30(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.keys({"paydet"});
    return s.ok();
}

bool step33(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.keys({"noteitms", "trtitms", "blckappt", "lfield1", "lfield2", "lfield3", "lfield4", "lfield5", "appttype",
            "commsn", "diagnosi", "disstat", "equipmnt", "howpaid", "location", "outcome", "provcode", "referral",
            "rfna", "room", "slotdesc", "supplier", "treatcat"});
    return s.ok();
}

// Unlike the question of 4.0.23, this one is also asked in a suppressed run and on a support
// log-in. Cancel ends the upgrade before anything of this step is changed.
bool step35Before(Context& cx, UpgradeRun&) {
    if (isDemoData(cx)) return true;
    if (!refuseWithoutSiteCode(cx)) return false;
    return okcancbox(cx, clientNumberQuestion());
}

bool step35(Context& cx, UpgradeRun& run) {
    if (isDemoData(cx)) return true;
    // The client numbers come first; when that work answers false, the step stops and is rolled
    // back before the key of `uprofile` is touched.
    if (!updateclientno(cx, run)) return false;
    Calls s{cx, run};
    s.keys({"uprofile"});
    return s.ok();
}

bool step36(Context& cx, UpgradeRun& run, const Pre50Services& services) {
    Calls s{cx, run};
    s.col("favourites", "include6", 1, "L");
    s.col("aarchive", "contactid", 22);
    // `bankdate` and `bankref` must exist before `bankmethod` is tested, because the fill that
    // follows it writes all three columns.
    s.col("payhead", "bankdate", 8, "D");
    s.col("payhead", "bankref", 6);
    if (s.changed("payhead", "bankmethod", 20)) bankReferences(cx, services);
    if (s.changed("howpaid", "bankmethod", 20)) {
        exec(cx, "UPDATE main.howpaid SET bankmethod = howpaid");
        setLookupRow(cx, "howpaid", "luproca = ?1, luprocm = ?2", {Value("addhowpaid"), Value("modhowpaid")});
    }
    s.col("howpaid", "autodays", 2, "N");
    // Names are recased only when the structure changes went through, since a failed step is
    // rolled back anyway.
    if (!s.ok()) return false;
    storedCaseNames(cx);
    return true;
}

bool step38(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    if (s.changed("zorcfg", "autocladdr", 1, "L")) allTrue(cx, "zorcfg", "autocladdr");
    // Makes `subhead1` to `subhead10`. The temporary string lives until the end of the full call,
    // so passing its `c_str()` is valid there.
    for (int i = 1; i <= 10; ++i) s.col("zorfield", ("subhead" + std::to_string(i)).c_str(), 100);
    if (s.changed("apptcfg", "gapptlabel", 1, "L")) allTrue(cx, "apptcfg", "gapptlabel");
    return s.ok();
}

// The full names rebuilt when the last client's trimmed surname is not
// within its full name: trimmed title, blank, trimmed first name, blank,
// trimmed surname (a client without a title keeps the leading blank).
void rebuildFullNames(Context& cx) {
    if (!hasTable(cx, "client")) return;
    bool due = false;
    cx.db.guard([&] {
        Statement st(cx.db.conn(), "SELECT trim(surname), fullname FROM main.client ORDER BY rowid DESC LIMIT 1");
        // An empty table leaves `due` false and nothing is rebuilt.
        if (!st.step()) return;
        const std::string surname = st.columnText(0);
        // Surname "Smith" within "Mr John Smith" needs no rebuild. An empty surname is tested on
        // its own because a search for empty text always succeeds and would hide it.
        due = surname.empty() || st.columnText(1).find(surname) == std::string::npos;
    });
    if (!due) return;
    // The new name is cut to the declared width of the column, or to 254 characters when no width
    // is found. The `rtrim` in the statement then removes the blank left by a missing surname or
    // by a cut that falls on a blank.
    const int w = widthOf(cx, "client", "fullname");
    exec(cx, "UPDATE main.client SET fullname = rtrim(substr(trim(title) || ' ' || trim(firstname) || ' ' || "
             "trim(surname), 1, ?1))",
         {Value(static_cast<long long>(w > 0 ? w : 254))});
}

bool step40(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    if (s.changed("letters", "interval", 6)) exec(cx, "UPDATE main.letters SET interval = 'Weeks'");
    s.col("charges", "quantity", 7, "N", 2);
    s.col("charglst", "warning", 1, "L");
    // The full names are rebuilt from the data's own state, not from a column change, so this runs
    // on each pass that gets here.
    if (!s.ok()) return false;
    rebuildFullNames(cx);
    return true;
}

bool step41(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("apptcfg", "endsession", 1, "L");
    // The order of the two tests keeps the preferences work from starting after a failed column
    // change, and its own failure stops the step before the `favourites` columns.
    if (!s.ok() || !updateclientpreferences1(cx, run)) return false;
    if (s.changed("favourites", "incblank1", 1, "L")) allTrue(cx, "favourites", "incblank1");
    if (s.changed("favourites", "incblank2", 1, "L")) allTrue(cx, "favourites", "incblank2");
    return s.ok();
}

std::string rfnaBrowseExpression() {
    return "rfna,Reason for Non-Attendance,250,rfna\r\n"
           "newslot,Re-Open Slot?,50,newslot\r\n"
           "code,Charge Code,100,code\r\n"
           "remindunit,Follow Up,50,remindunit\r\n"
           "unitfreq, ,50,unitfreq";
}

// Each charge's location from the first appointment of its visit in the
// order of the appointments' tag `eventid`; a charge without a visit, or
// whose visit has no appointment, stays without one.
void chargeLocations(Context& cx) {
    // Without an appointments table the added column keeps its empty value.
    if (!hasTable(cx, "appointm")) return;
    const std::string key = catalogueTagKey("appointm", "eventid");
    // The EXISTS test keeps a charge whose visit has no appointment out of the update; otherwise
    // the inner query would give NULL for a column declared NOT NULL. Charges with an empty
    // `eventid` are left out so that they cannot match appointments that also have none. If a
    // visit has appointments in Room 1 and then Room 2 by tag order, its charges get Room 1.
    exec(cx, "UPDATE main.charges SET location = (SELECT location FROM main.appointm WHERE appointm.eventid = "
             "charges.eventid ORDER BY " +
                 (key.empty() ? std::string() : key + ", ") +
                 "appointm.rowid LIMIT 1) WHERE eventid <> '' AND EXISTS (SELECT 1 FROM main.appointm WHERE "
                 "appointm.eventid = charges.eventid)");
}

bool step48(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("client", "appttype", 40);
    s.col("client", "emailcc", 50);
    s.col("activity", "emailcc", 50);
    s.col("aarchive", "emailcc", 50);
    s.col("contacts", "warning", 4, "M");
    s.col("contacts", "incredit", 1, "L");
    s.col("contacts", "crlimit", 10, "N", 2);
    s.col("contacts", "warnlevel", 10, "N", 2);
    for (const char* f : {"lsubject", "esubject", "ssubject", "tsubject"}) s.col("atemplate", f, 70);
    if (s.changed("rfna", "remindunit", 3, "N"))
        setLookupRow(cx, "rfna", "luproca = ?1, luprocm = ?2, browseexpr = ?3",
                     {Value("addrfna"), Value("modrfna"), Value::memo(rfnaBrowseExpression())});
    s.col("rfna", "unitfreq", 6);
    s.col("rfna", "lettername", 30);
    if (s.changed("client", "call", 1, "L")) allTrue(cx, "client", "call");
    s.col("client", "callnote", 30);
    s.col("apptcfg", "usejayex", 1, "L");
    // The user's own name serves as the starting value and is copied only when the column arrives
    // or changes, so a name entered later is kept.
    if (s.changed("uprofile", "jayexname", 30)) exec(cx, "UPDATE main.uprofile SET jayexname = user_name");
    if (s.changed("room", "jayexroom", 4, "M")) exec(cx, "UPDATE main.room SET jayexroom = room");
    s.col("charglst", "location", 30);
    // Reads the appointments once for the existing charges, at the moment the column is added or
    // changed.
    if (s.changed("charges", "location", 30)) chargeLocations(cx);
    s.col("zorcfg", "glocation", 30);
    s.col("invopts", "invloc", 1, "L");
    s.col("zorfield", "ftype", 2, "N");
    return s.ok();
}

bool step49(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    if (s.changed("apptcfg", "jayexname", 1, "L")) allTrue(cx, "apptcfg", "jayexname");
    if (s.changed("apptcfg", "jayexname1", 1, "N")) exec(cx, "UPDATE main.apptcfg SET jayexname1 = 4");
    s.col("apptcfg", "jayexref", 1, "L");
    s.col("apptcfg", "jayexclno", 1, "L");
    s.col("apptcfg", "wlkrefresh", 4, "N");
    s.col("apptcfg", "tktprint", 1, "L");
    s.col("apptcfg", "tktclient", 1, "L");
    s.col("apptcfg", "tktroom", 1, "L");
    s.col("apptcfg", "tktheader", 40);
    s.col("apptcfg", "tktfooter", 150);
    // Fills `wlkrefresh`, a column added further up, at the arrival of `tktimage`. The extra `ok`
    // test holds the fill back when an earlier change failed, in which case `wlkrefresh` might not
    // exist.
    if (s.changed("apptcfg", "tktimage", 250) && s.ok()) exec(cx, "UPDATE main.apptcfg SET wlkrefresh = 20");
    s.col("client", "callname", 30);
    // Red 62, green 154, blue 222.
    if (s.changed("zorform1", "bcolor", 10, "N"))
        exec(cx, "UPDATE main.zorform1 SET bcolor = ?1", {Value(62.0 + 256.0 * 154 + 65536.0 * 222)});
    s.col("appointm", "ticketno", 5, "N");
    for (const char* f : {"gmintrosrc", "gmocc", "gmlfield1", "gmlfield2", "gmlfield3", "gmlfield4", "gmlfield5",
                          "gmfield1", "gmfield2", "gmfield3", "gmfield4"})
        s.col("zorcfg", f, 1, "L");
    s.col("uprofile", "usergroup", 30);
    s.col("apptcfg", "compappt1", 1, "L");
    s.col("client", "location", 30);
    // Also asked for in 4.0.48. Asking again does no harm, since a column that is already as asked
    // is left alone.
    s.col("zorcfg", "glocation", 30);
    s.col("location", "locaddress", 4, "M");
    return s.ok();
}

}  // namespace

void rebuildCatalogueTags(Context& cx, std::string_view table) {
    const std::string t = lower(trim(table));
    const runtime::TableDef* def = schema::findTable(t);
    // A table outside the catalogue or not in the data set is passed over without a message.
    if (!def || !hasTable(cx, t)) return;
    for (const runtime::IndexDef& tag : def->indexes) {
        // The drop is guarded, so an error reaches the trap; IF EXISTS lets a tag that was never
        // built pass. The old index has to go first because the new one takes the same name.
        cx.db.guard([&] {
            cx.db.conn().exec("DROP INDEX IF EXISTS main." + runtime::quoteIdent(runtime::indexName(t, tag.tag)));
        });
        // A tag on a column the table does not have yet is passed over.
        cx.db.tryStep([&] { cx.db.conn().exec(runtime::createIndexSql("main", t, tag)); });
    }
}

bool siteCodeSetUp(const Context& cx) {
    const std::string id = trim(cx.inst.systemId);
    // Both sides are trimmed, so padding around the placeholder cannot make it pass for a real id.
    return !id.empty() && id != trim(cx.inst.placeholderSystemId);
}

std::string sharedInstallationQuestion() {
    return "There are updates that need to be made to your database. Please make sure that no other users are "
           "logged into ZOR before proceeding with this updates.\r\r"
           "These updates could take 5 or 10 minutes to complete. Please make sure that no other users try to log "
           "into ZOR during this period.\r\r"
           "OK to proceed with the updates?";
}

std::string clientNumberQuestion() {
    return "*** IMPORTANT *** There are important updates that need to be made to the main Database. Please ensure "
           "that no other users are currently logged in before proceeding. Press cancel if you do NOT want to "
           "proceed with these updates at this time.";
}

std::string siteCodeRefusal() {
    return "This installation has not been set up yet: it has no system id of its own. The database updates write "
           "the system id into the record keys, so they cannot be made until the installation has been set up. "
           "Please complete the installation's set-up and log in again.";
}

Status addPre50Steps(UpgradeSteps& steps, Pre50Services services) {
    // Kept in ascending version order. The driver's loop for the earlier steps ends at the first
    // version that is not below its own first step, and each step builds on the columns of those
    // before it.
    std::vector<UpgradeStep> list;
    {
        UpgradeStep s = make("4.0.23", step23);
        s.before = step23Before;
        list.push_back(std::move(s));
    }
    {
        UpgradeStep s = make("4.0.28", step28);
        // The driver makes these calls ahead of the body and does not look at their answers, so a
        // failure here does not fail the step. In later runs it makes them again while the table
        // exists and the column is missing.
        s.untested = {{"sms", "smsprefix", 10, "C", 0}};
        list.push_back(std::move(s));
    }
    {
        // A step without a body counts as successful, so this one makes its untested call and
        // raises the stored version.
        UpgradeStep s = make("4.0.29", nullptr);
        s.untested = {{"audit", "processed", 8, "T", 0}};
        list.push_back(std::move(s));
    }
    list.push_back(make("4.0.30", step30));
    {
        UpgradeStep s = make("4.0.32", nullptr);
        s.untested = {{"audit", "syncstatus", 1, "C", 0}};
        list.push_back(std::move(s));
    }
    list.push_back(make("4.0.33", step33));
    {
        UpgradeStep s = make("4.0.35", step35);
        s.before = step35Before;
        list.push_back(std::move(s));
    }
    // The services are captured by value because the step runs long after this function has
    // returned and its parameter is gone.
    list.push_back(make("4.0.36", [services](Context& cx, UpgradeRun& run) { return step36(cx, run, services); }));
    // Changes no table structure; running it just raises the stored version to 4.0.37.
    list.push_back(make("4.0.37", nullptr));
    list.push_back(make("4.0.38", step38));
    list.push_back(make("4.0.40", step40));
    list.push_back(make("4.0.41", step41));
    list.push_back(make("4.0.48", step48));
    list.push_back(make("4.0.49", step49));
    for (UpgradeStep& s : list)
        if (Status st = steps.add(std::move(s)); !st.ok()) return st;
    // Reached when the registry took each step; the first refusal is handed back at once, and the
    // steps after it are not added.
    return Status::success();
}

}  // namespace zor
