// The upgrade steps 4.0.67 to 4.0.69; see upgrade_v67.h.
#include "maintenance/upgrade_v67.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

#include "foundation/context.h"
#include "foundation/msgbox.h"
#include "maintenance/datafolders.h"
#include "maintenance/table_repair.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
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

// --- step 4.0.67 ------------------------------------------------------------

// The stock-batch list of `lookups`, when no row's table_name, in lower
// case, begins with "stockbatch"; its list order is its own record number.
void stockBatchLookup(Context& cx) {
    if (!hasTable(cx, "lookups")) return;
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        {
            Statement st(c, "SELECT 1 FROM main.lookups WHERE substr(lower(table_name), 1, 10) = 'stockbatch' LIMIT 1");
            if (st.step()) return;
        }
        Statement in(c,
                     "INSERT INTO main.lookups (type, table_name, table_desc, tag_name, tablenote, listprog) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        in.bind(1, Value("ACCOUNTS"));
        in.bind(2, Value("stockbatch"));
        in.bind(3, Value("Stock Batches"));
        in.bind(4, Value(""));
        in.bind(5, Value::memo(kStockBatchNote));
        in.bind(6, Value("lustockbatch"));
        in.run();
        Statement up(c, "UPDATE main.lookups SET tableorder = rowid WHERE rowid = ?1");
        up.bind(1, Value(static_cast<long long>(c.lastRowId())));
        up.run();
    });
}

// The receipt printer's diary print style, when no style begins with "Receipt".
void receiptPrinterStyle(Context& cx) {
    if (!hasTable(cx, "diaryprt")) return;
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        {
            Statement st(c, "SELECT 1 FROM main.diaryprt WHERE substr(printstyle, 1, 7) = 'Receipt' LIMIT 1");
            if (st.step()) return;
        }
        Statement in(c, "INSERT INTO main.diaryprt (printstyle, \"columns\", portland) VALUES (?1, ?2, ?3)");
        in.bind(1, Value("Receipt Printer"));
        in.bind(2, Value(1.0));
        in.bind(3, Value("T"));
        in.run();
    });
}

// Whether the activity archive still lacks one of the columns that step
// 4.0.67 gives both activity tables; a data set without the archive counts
// as lacking them, so `activity` still gets its own.
bool activityColumnsDue(Context& cx) {
    return !hasTable(cx, "aarchive") || !hasColumn(cx, "aarchive", "treatid") ||
           !hasColumn(cx, "aarchive", "acategory");
}

// The data set's `backup` folder (made when missing); raises 1102 when it
// cannot be made.
std::string backupFolder(Context& cx) {
    const std::string set = withTrailingSlash(cx.g.currentdatafolder) + withTrailingSlash(cx.g.currentdatabase);
    std::string folder = makeDataFolder(set, "backup");
    if (folder.empty()) runtime::raise(runtime::err::kCannotCreate, set + "backup");
    return folder;
}

// The whole-table copy written beside the backup and then moved onto it,
// so that an earlier backup is replaced only by a complete one.
Status copyThenMove(Context& cx, std::string_view table, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path scratch = target.parent_path() / ".zor-new" / target.filename();
    std::error_code ec;
    fs::create_directories(scratch.parent_path(), ec);
    if (Status st = copyTableToFile(cx, table, scratch.string()); !st.ok()) {
        fs::remove(scratch, ec);
        return st;
    }
    fs::rename(scratch, target, ec);
    if (ec) {
        fs::remove(scratch, ec);
        return Status::failure(path + ": " + ec.message(), runtime::err::kWriteError);
    }
    fs::remove(scratch.parent_path(), ec);  // only when empty
    return Status::success();
}

// The backup of the activity tables, before the step's transaction (a
// table file is attached to the connection to be written, which SQLite
// allows only outside a transaction). The bar moves as the system's six
// file copies did; here a table's one file holds its memo and index too.
// A copy that fails goes to the armed trap and stops the step, whatever
// the trap answers (Retry tries the copy again).
bool activityBackup(Context& cx, const V67Services& services) {
    if (!activityColumnsDue(cx)) return true;
    struct Copy {
        const char* table;
        double bar[3];
    };
    static const Copy kCopies[] = {{"aarchive", {20, 40, 50}}, {"activity", {70, 90, 100}}};
    actIPERC(cx, kActivityBackupCaption);
    struct CloseProgress {
        Context& cx;
        ~CloseProgress() { deactIPERC(cx); }
    } closeProgress{cx};
    for (const Copy& c : kCopies) {
        bool copied = !hasTable(cx, c.table);  // nothing to back up
        if (!copied) {
            cx.db.guard([&] {
                const std::string path = backupFolder(cx) + c.table + ".dbf";
                Status st =
                    services.backupTable ? services.backupTable(cx, c.table, path) : copyThenMove(cx, c.table, path);
                if (!st.ok()) runtime::raise(st.code() ? st.code() : runtime::err::kWriteError, st.message());
                copied = true;
            });
        }
        if (!copied) return false;
        for (double b : c.bar) updPERC(cx, b);
    }
    return true;
}

bool step67(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("zorform2", "hfontbold", 1, "L");
    s.col("zorform2", "hljustify", 1, "L");
    s.col("zorcfg", "paydate", 3, "N");
    if (!s.ok()) return false;
    stockBatchLookup(cx);
    s.col("charglst", "totalstock", 10, "N", 2);
    s.col("uprofile", "email", 4, "M");
    s.col("uprofile", "btemplate", 30);
    s.col("uprofile", "dtemplate", 30);
    s.col("contacts", "cemail", 4, "M");
    s.col("contacts", "btemplate", 30);
    s.col("contacts", "dtemplate", 30);
    s.col("contacts", "ctemplate", 30);
    s.col("appttype", "category", 30);
    s.col("zorchart", "breakdown2", 40);
    s.col("appttype", "repgroup", 10);
    s.col("charges", "proccode", 20);
    s.col("charglst", "proccode", 20);
    s.col("customformsreports", "mailshot", 1, "L");
    s.col("invopts", "invtrtdiag", 1, "L");
    s.col("doclib", "treatid", 22);
    if (!s.ok()) return false;
    // The backup was made before the step began (activityBackup).
    if (activityColumnsDue(cx)) {
        s.col("activity", "treatid", 22);
        s.col("aarchive", "treatid", 22);
        s.col("activity", "acategory", 30);
        s.col("aarchive", "acategory", 30);
    }
    if (s.changed("diarweek", "webshow", 1, "L")) allTrue(cx, "diarweek", "webshow");
    // Codes are numbers from here on; a code that is not one fails the
    // change with a box naming it, rather than becoming 0.
    s.col("taxcodes", "code", 3, "N");
    for (const char* t : {"charges", "charglst", "expense", "estdet"}) s.col(t, "vatcode", 3, "N");
    s.col("charglst", "ismulti", 1, "L");
    s.col("estdet", "quantity", 10, "N", 2);
    if (s.changed("favourites", "style", 10))
        exec(cx, "UPDATE main.favourites SET style = ?1", {Value("LIST")});
    s.col("contacts", "bemail", 4, "M");
    s.col("appointm", "source", 1, "N");
    s.col("aappointm", "source", 1, "N");
    if (!s.ok()) return false;
    receiptPrinterStyle(cx);
    return true;
}

// --- step 4.0.68 ------------------------------------------------------------

bool step68(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    if (s.changed("expense", "invdate", 8, "D")) exec(cx, "UPDATE main.expense SET invdate = " + q("date"));
    if (s.changed("expense", "bankdate", 8, "D")) exec(cx, "UPDATE main.expense SET bankdate = datepaid");
    s.col("expense", "bankref", 6);
    s.col("medhistq", "alert", 1, "L");
    s.col("zorcfg", "ghealthcid", 10);
    s.col("zorcfg", "ghealthcur", 3);
    s.col("aappointm", "showattend", 1, "L");
    s.col("aappointm", "noattend", 3, "N");
    s.col("aappointm", "minattend", 3, "N");
    s.col("aappointm", "maxattend", 3, "N");
    s.col("aappointm", "eventid", 22);
    return s.ok();
}

// --- step 4.0.69 ------------------------------------------------------------

struct CategoryRule {
    const char* word;
    const char* category;
};

// In the order they are applied: the last rule whose word a name holds wins.
constexpr CategoryRule kCategoryRules[] = {
    {"CLIENT", "Client Reports"},          {"DIARY", "Diary Reports"},
    {"APPT", "Diary Reports"},             {"CHARGES", "Accounts Reports"},
    {"COMMISSON", "Accounts Reports"},     {"AGED", "Accounts Reports"},
    {"INVOICE", "Accounts Reports"},       {"EXPENSE", "Accounts Reports"},
    {"PAYMENTS", "Accounts Reports"},      {"STOCK", "Accounts Reports"},
    {"ACCOUNTS", "Accounts Reports"},      {"ACTIVITIES", "Activities Reports"},
    {"TREAT", "Clinical Reports"},         {"CONSULT", "Clinical Reports"},
    {"STATISTICS", "Statistics Reports"},  {"THIRD", "Third Party Reports"},
};

// The favourites' tag `category` and every row's report category. Errors
// are passed over, as the system's own trap does: the tag may be missing
// then (the final write of the run makes it), the categories are set.
void reportCategories(Context& cx) {
    cx.db.tryStep([&] {
        const runtime::TableDef* def = schema::findTable("favourites");
        const runtime::IndexDef* tag = def ? def->index("category") : nullptr;
        if (!tag) return;
        cx.db.conn().exec("DROP INDEX IF EXISTS main." + runtime::quoteIdent(runtime::indexName("favourites", "category")));
        cx.db.conn().exec(runtime::createIndexSql("main", "favourites", *tag));
    });
    for (const CategoryRule& r : kCategoryRules) {
        cx.db.tryStep([&] {
            Statement st(cx.db.conn(), "UPDATE main.favourites SET category = ?1 WHERE instr(name, ?2) > 0");
            st.bind(1, Value(r.category));
            st.bind(2, Value(r.word));
            st.run();
        });
    }
}

bool step69(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    for (const char* f : {"bsubject", "lsubject", "esubject", "ssubject", "tsubject"}) s.col("atemplate", f, 70);
    s.col("activity", "subject", 70);
    s.col("treatment", "areatreat", 30);
    s.col("charglst", "checkbatch", 1, "L");
    s.col("charges", "batchno", 30);
    s.col("charges", "expirydate", 8, "D");
    for (const char* f : {"notes", "accntnote", "warning"})
        if (s.changed("contacts", f, 4, "M")) exec(cx, "UPDATE main.contacts SET " + q(f) + " = trim(" + q(f) + ")");
    s.col("contacts", "refno", 30);
    s.col("favourites", "incblank3", 1, "L");
    s.col("favourites", "statcols", 4, "M");
    s.col("estdet", "proccode", 20);
    s.col("favourites", "tablenote", 4, "M");
    s.col("favourites", "diaryuser", 30);
    s.col("favourites", "department", 30);
    s.col("favourites", "location", 30);
    if (s.changed("favourites", "category", 30)) reportCategories(cx);
    s.col("favourites", "favuser", 40);
    s.col("defaappttype", "appttype", 40);
    for (const char* f : {"aptnotify1", "aptnotify2", "aptnotify3"})
        if (s.changed("uprofile", f, 1, "L")) allTrue(cx, "uprofile", f);
    s.col("uprofile", "telmobile", 30);
    s.col("clientcontact", "dateto", 8, "D");
    return s.ok();
}

}  // namespace

std::string favouriteCategory(std::string_view name) {
    std::string out;
    for (const CategoryRule& r : kCategoryRules)
        if (name.find(r.word) != std::string_view::npos) out = r.category;
    return out;
}

Status addV67Steps(UpgradeSteps& steps, V67Services services) {
    std::vector<UpgradeStep> list;
    {
        UpgradeStep s;
        s.version = "4.0.67";
        s.before = [services](Context& cx, UpgradeRun&) { return activityBackup(cx, services); };
        s.body = step67;
        list.push_back(std::move(s));
    }
    {
        UpgradeStep s;
        s.version = "4.0.68";
        s.untested = {{"log", "logheader", 60, "C", 0}};
        s.body = step68;
        list.push_back(std::move(s));
    }
    {
        UpgradeStep s;
        s.version = "4.0.69";
        s.body = step69;
        list.push_back(std::move(s));
    }
    for (UpgradeStep& s : list)
        if (Status st = steps.add(std::move(s)); !st.ok()) return st;
    return Status::success();
}

}  // namespace zor
