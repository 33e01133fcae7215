// Upgrade step 4.0.53; see upgrade_v53.h.
#include "maintenance/upgrade_v53.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <vector>

#include "foundation/context.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "maintenance/datafolders.h"
#include "maintenance/report_layouts.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
#include "maintenance/upgrade_pre50.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using namespace steps;

using runtime::Statement;
using runtime::Value;

namespace {

// A text cut to its field as the store keeps it.
Value fit(const std::optional<runtime::FieldDef>& f, const std::string& text) {
    // Without a field definition the text goes through whole, since there is no width to cut it
    // to. A memo field ('M') is not cut either; any other type is coerced to its width and
    // decimals.
    if (!f) return Value(text);
    if (f->type == 'M') return Value::memo(text);
    return runtime::coerceForField(Value(text), f->type, f->width, f->decimals);
}

// Six digits is the least width, not a limit: 42 gives "000042", while 1234567 keeps its seven
// digits.
std::string zeroPadded(long long n) {
    char out[32];
    std::snprintf(out, sizeof out, "%06lld", n);
    return out;
}

// The first row of `lookups` whose table_name, in lower case, begins with
// `list` gets `field` = `value`.
void setLookupField(Context& cx, const std::string& list, const char* field, const Value& value) {
    if (!hasTable(cx, "lookups")) return;
    // The column name cannot be a bound parameter, so it is quoted into the text, while the value
    // and the list name are bound. `list` must come in lower case, because only table_name is
    // lowered before the comparison. When no row matches, the subquery is NULL, `rowid = NULL`
    // holds for no row and nothing is written.
    exec(cx,
         "UPDATE main.lookups SET " + q(field) +
             " = ?1 WHERE rowid = (SELECT rowid FROM main.lookups WHERE substr(lower(table_name), 1, length(?2)) "
             "= ?2 ORDER BY rowid LIMIT 1)",
         {value, Value(list)});
}

// --- payment locations -------------------------------------------------------

// Each payment's location: the first charge of the invoice of its first
// allocation, else its client's; empty when neither gives one. Empty keys
// find nothing.
void paymentLocations(Context& cx) {
    // The charge look-up joins both tables, so it needs both. Each flag decides below whether its
    // statement is prepared at all, because preparing against a missing table would fail.
    const bool allocations = hasTable(cx, "paydet") && hasTable(cx, "charges");
    const bool clients = hasTable(cx, "client");
    actIPERC(cx, kPaymentLocationsCaption);
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        // All payments are read into memory first, so that no cursor is open on payhead while its
        // rows are updated.
        std::vector<std::pair<int64_t, std::pair<std::string, std::string>>> payments;
        {
            Statement st(c, "SELECT rowid, payindex, clientno FROM main.payhead ORDER BY rowid");
            while (st.step()) payments.push_back({st.columnInt(0), {st.columnText(1), st.columnText(2)}});
        }
        std::optional<Statement> charge, client;
        if (allocations) {
            const std::string paydetKey = catalogueTagKey("paydet", "payindex");
            // The inner select picks one allocation, the first in the tag's order and then by
            // rowid. The test for an empty invoice number stands outside it, so a first allocation
            // without an invoice gives no row and the search does not go on to the second
            // allocation. Of the invoice's charges, matched on number and system id together, the
            // one with the lowest rowid gives the location.
            charge.emplace(c, "SELECT c.location FROM main.paydet AS d JOIN main.charges AS c ON c.invoiceno = "
                              "d.invoiceno AND c.systemid = d.systemid WHERE d.rowid = (SELECT rowid FROM "
                              "main.paydet WHERE payindex = ?1 ORDER BY " +
                                  (paydetKey.empty() ? std::string() : paydetKey + ", ") +
                                  "rowid LIMIT 1) AND d.invoiceno <> '' ORDER BY c.rowid LIMIT 1");
        }
        if (clients) {
            // The tag's key sets which client row wins when several share a number. If the
            // catalogue has no such key, rowid alone decides.
            const std::string clientKey = catalogueTagKey("client", "clientno");
            client.emplace(c, "SELECT location FROM main.client WHERE clientno = ?1 ORDER BY " +
                                  (clientKey.empty() ? std::string() : clientKey + ", ") + "rowid LIMIT 1");
        }
        Statement up(c, "UPDATE main.payhead SET location = ?1 WHERE rowid = ?2");
        const double count = static_cast<double>(payments.size());
        for (std::size_t i = 0; i < payments.size(); ++i) {
            const auto& [rowid, keys] = payments[i];
            std::string location;
            // The look-ups run in order of preference: the charge first, then the client. A
            // payment without a payindex skips the charge and goes straight to the client.
            if (charge && !keys.first.empty()) {
                charge->bind(1, Value(keys.first));
                if (charge->step()) location = charge->columnText(0);
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so each look-up is reset before the next payment uses it.
                charge->reset();
            }
            // A charge that is found but has a blank location counts as no answer, so the client
            // is asked as well.
            if (trim(location).empty() && client && !trim(keys.second).empty()) {
                client->bind(1, Value(keys.second));
                if (client->step()) location = client->columnText(0);
                client->reset();
            }
            // Every payment is written, also one for which neither look-up gave a location; its
            // column is then set to an empty text.
            up.bind(1, Value(rtrim(location)));
            up.bind(2, Value(static_cast<long long>(rowid)));
            up.run();
            up.reset();
            // Progress is shown once in a hundred payments: after the 100th of 400 it stands at
            // 25.0. With no payments the loop is never entered, so the division by `count` cannot
            // meet a zero.
            if ((i + 1) % 100 == 0) updPERC(cx, static_cast<double>(i + 1) / count * 100.0);
        }
    });
    deactIPERC(cx);
}

// --- the client-log tree -------------------------------------------------------

// A branch of `logtree`: its key and the nine values that move with it.
struct Branch {
    // The record number says which row `write` updates. The row's place in the table is therefore
    // fixed, and a branch moves by having its values written under another rowid.
    int64_t rowid = 0;
    std::string key;
    std::string parent, text;
    bool add = false, toolbar = false;
    std::string addheader, addprog, parenttext, custom, buildkey;
};

std::vector<Branch> readBranches(Context& cx) {
    std::vector<Branch> out;
    cx.db.guard([&] {
        // Clearing inside the guarded body means that a repeated pass would start from an empty
        // list and not double the branches.
        out.clear();
        // Row order matters to the callers: `findBranch` takes the first match, and the insertion
        // in `clientLogBranches` shifts values from each row to the next. The column positions
        // read below follow this select list.
        Statement st(cx.db.conn(),
                     "SELECT rowid, \"key\", parent, \"text\", \"add\", toolbar, addheader, addprog, parenttext, "
                     "custom, buildkey FROM main.logtree ORDER BY rowid");
        while (st.step()) {
            Branch b;
            b.rowid = st.columnInt(0);
            b.key = st.columnText(1);
            b.parent = st.columnText(2);
            b.text = st.columnText(3);
            b.add = st.columnInt(4) != 0;
            b.toolbar = st.columnInt(5) != 0;
            b.addheader = st.columnText(6);
            b.addprog = st.columnText(7);
            b.parenttext = st.columnText(8);
            b.custom = st.columnText(9);
            b.buildkey = st.columnText(10);
            out.push_back(std::move(b));
        }
    });
    return out;
}

// Looks up the field definitions once, so that each write can cut its texts to the widths of
// `logtree`. It keeps a reference to the context, which must outlive it.
struct LogTree {
    Context& cx;
    std::optional<runtime::FieldDef> fKey, fParent, fText, fAddheader, fAddprog, fParenttext, fCustom, fBuildkey;

    explicit LogTree(Context& c) : cx(c) {
        fKey = fieldOf(cx, "logtree", "key");
        fParent = fieldOf(cx, "logtree", "parent");
        fText = fieldOf(cx, "logtree", "text");
        fAddheader = fieldOf(cx, "logtree", "addheader");
        fAddprog = fieldOf(cx, "logtree", "addprog");
        fParenttext = fieldOf(cx, "logtree", "parenttext");
        fCustom = fieldOf(cx, "logtree", "custom");
        fBuildkey = fieldOf(cx, "logtree", "buildkey");
    }

    // Writes every value of `b` into its row.
    void write(const Branch& b) {
        // All ten columns are overwritten, so `b` must be complete. To change one value, copy a
        // branch that was read from the table and alter the copy; a member left at its default
        // would blank its column.
        exec(cx,
             "UPDATE main.logtree SET \"key\" = ?1, parent = ?2, \"text\" = ?3, \"add\" = ?4, toolbar = ?5, "
             "addheader = ?6, addprog = ?7, parenttext = ?8, custom = ?9, buildkey = ?10 WHERE rowid = ?11",
             {fit(fKey, b.key), fit(fParent, b.parent), fit(fText, b.text), Value(b.add), Value(b.toolbar),
              fit(fAddheader, b.addheader), fit(fAddprog, b.addprog), fit(fParenttext, b.parenttext),
              fit(fCustom, b.custom), fit(fBuildkey, b.buildkey), Value(static_cast<long long>(b.rowid))});
    }
    // Appends an empty row; answers its record number.
    int64_t append() {
        int64_t rowid = 0;
        // The record number is read straight after the insert on the same connection, before
        // another insert can replace it.
        cx.db.guard([&] {
            cx.db.conn().exec("INSERT INTO main.logtree DEFAULT VALUES");
            rowid = cx.db.conn().lastRowId();
        });
        return rowid;
    }
    // Adds a branch at the end of the table. Only the caption, the parent's caption and the build
    // key are set; `key` and `parent` stay empty, so `parenttext` is the only link to the parent.
    void appendBranch(const std::string& text, const std::string& parenttext, const std::string& buildkey) {
        Branch b;
        b.rowid = append();
        b.text = text;
        b.parenttext = parenttext;
        b.buildkey = buildkey;
        write(b);
    }
};

// The first branch whose caption begins with `text` (exact in case).
const Branch* findBranch(const std::vector<Branch>& branches, std::string_view text) {
    // The result points into `branches`, so it is void as soon as that list is read again or
    // grows. It is a prefix test: "Accounts" also finds a caption such as "Accounts 2".
    for (const Branch& b : branches)
        if (startsWith(b.text, text)) return &b;
    return nullptr;
}

// Brings the tree's branches up to date without relying on a column change, so each part first
// tests whether its branch or code is already there. "Custom Forms" comes first because its
// insertion moves other rows; the list is read again after it.
void clientLogBranches(Context& cx) {
    if (!hasTable(cx, "logtree")) return;
    LogTree tree(cx);
    std::vector<Branch> branches = readBranches(cx);
    if (!findBranch(branches, "Custom Forms")) {
        Branch inserted;
        inserted.parent = "1_";
        inserted.text = "Custom Forms";
        inserted.parenttext = "Client Log";
        inserted.buildkey = "FRM";
        auto accounts = std::find_if(branches.begin(), branches.end(),
                                     [](const Branch& b) { return startsWith(b.text, "Accounts"); });
        // The empty row is appended before anything moves: it makes room for the last row's
        // values, or takes the new branch itself when there is no "Accounts".
        const int64_t appended = tree.append();
        if (accounts == branches.end()) {
            // No place to insert it: the new branch goes at the end.
            inserted.rowid = appended;
            // The key is made from the record number: a branch appended as row 12 gets the key
            // "12_".
            inserted.key = std::to_string(appended) + "_";
            tree.write(inserted);
        } else {
            Branch last;
            last.rowid = appended;
            branches.push_back(last);
            // `push_back` may move the list's storage and void the iterator found above, so
            // "Accounts" is searched for again.
            accounts = std::find_if(branches.begin(), branches.end(),
                                    [](const Branch& b) { return startsWith(b.text, "Accounts"); });
            // Each row from the insertion point on takes the values of the
            // row before it and keeps its own key.
            Branch carried = *accounts;
            // "Custom Forms" takes over the row of "Accounts", and the rows from there on shift by
            // one. With Accounts in row 5, Letters in row 6 and row 7 just appended, row 5 becomes
            // Custom Forms, row 6 Accounts and row 7 Letters.
            inserted.rowid = accounts->rowid;
            inserted.key = std::to_string(accounts->rowid) + "_";
            tree.write(inserted);
            for (auto it = accounts + 1; it != branches.end(); ++it) {
                // The row's old values are kept aside before `carried` is written over it; they
                // are what the following row receives. They come from the list in memory, so the
                // writes already made do not disturb them.
                Branch next = *it;
                carried.rowid = it->rowid;
                carried.key = it->key;
                tree.write(carried);
                carried = next;
            }
        }
        // The rows have moved, so the old list would pair captions with the wrong record numbers
        // in the writes below.
        branches = readBranches(cx);
    }
    if (const Branch* log = findBranch(branches, "Client Log")) {
        Branch b = *log;
        b.buildkey = trim(b.buildkey);
        const std::string before = b.buildkey;
        // Each code is added only when the key lacks it, so a later run adds nothing twice: "ACT"
        // becomes "ACT FRM EST", and "ACT FRM" gains only " EST".
        if (b.buildkey.find("FRM") == std::string::npos) b.buildkey += " FRM";
        if (b.buildkey.find("EST") == std::string::npos) b.buildkey += " EST";
        // The comparison is with the stored text, so a key that was merely trimmed is written too,
        // while an unchanged one costs no write.
        if (b.buildkey != log->buildkey) tree.write(b);
    }
    if (!findBranch(branches, "Estimates")) tree.appendBranch("Estimates", "Accounts", "EST");
    // Read again so that the copy of "Accounts" made below holds current values, since `write`
    // stores every column and not just the build key.
    branches = readBranches(cx);
    if (const Branch* accounts = findBranch(branches, "Accounts")) {
        if (upper(accounts->buildkey).find("EST") == std::string::npos) {
            Branch b = *accounts;
            b.buildkey = trim(b.buildkey) + " EST";
            tree.write(b);
        }
    }
    static const std::pair<const char*, const char*> kActivityBranches[] = {
        {"SMS Messages", "ACTSMS"},
        {"Booking Confirmations", "ACTCNF"},
        {"Appointment Reminders", "ACTDUE"},
        {"Appointment Follow-Ups", "ACTFLW"},
    };
    for (const auto& [text, buildkey] : kActivityBranches)
        if (!findBranch(branches, text)) tree.appendBranch(text, "Activities", buildkey);
}

// --- estimates -------------------------------------------------------------------

// Every estimate numbered by its record number; the next number after the
// last row's into `nextestno`.
void renumberEstimates(Context& cx) {
    // Stays empty when there are no estimates, and the configured next number is then left as it
    // is.
    std::optional<long long> last;
    cx.db.guard([&] {
        last.reset();
        runtime::Connection& c = cx.db.conn();
        // The record numbers are collected before the first update, so the reading cursor is
        // closed by then. They come in ascending order, which makes the last one the highest.
        std::vector<int64_t> rows;
        {
            Statement st(c, "SELECT rowid FROM main.esthead ORDER BY rowid");
            while (st.step()) rows.push_back(st.columnInt(0));
        }
        Statement up(c, "UPDATE main.esthead SET estno = ?1 WHERE rowid = ?2");
        for (int64_t r : rows) {
            // Gaps in the record numbers remain as gaps: rows 1, 2 and 5 get "000001", "000002"
            // and "000005", and the next number becomes "000006".
            up.bind(1, Value(zeroPadded(r)));
            up.bind(2, Value(static_cast<long long>(r)));
            up.run();
            up.reset();
        }
        if (!rows.empty()) last = rows.back();
    });
    if (last && hasTable(cx, "zorcfg"))
        exec(cx, "UPDATE main.zorcfg SET nextestno = ?1", {Value(zeroPadded(*last + 1))});
}

// Every estimate's invoicee: its full name in capitals.
void invoiceesInCapitals(Context& cx) {
    // The definition supplies the width to which each name is cut. It is read once, before the
    // loop over the estimates.
    const auto field = fieldOf(cx, "esthead", "invoicee");
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        std::vector<std::pair<int64_t, std::string>> rows;
        {
            Statement st(c, "SELECT rowid, fullname FROM main.esthead ORDER BY rowid");
            while (st.step()) rows.emplace_back(st.columnInt(0), st.columnText(1));
        }
        Statement up(c, "UPDATE main.esthead SET invoicee = ?1 WHERE rowid = ?2");
        for (const auto& [rowid, name] : rows) {
            // Capitals first, then the cut, so the width is applied to the text that is really
            // stored.
            up.bind(1, fit(field, upper(name)));
            up.bind(2, Value(static_cast<long long>(rowid)));
            up.run();
            up.reset();
        }
    });
}

// --- the chart settings -------------------------------------------------------------

void chartKeys(Context& cx) {
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        std::vector<int64_t> rows;
        {
            Statement st(c, "SELECT rowid FROM main.zorchart ORDER BY rowid");
            while (st.step()) rows.push_back(st.columnInt(0));
        }
        // One id per row is asked for in a single call, and the loop pairs ids[i] with rows[i], so
        // the two lists must have the same length and order.
        const std::vector<std::string> ids = uniqueids(cx, rows.size());
        Statement up(c, "UPDATE main.zorchart SET indexkey = ?1 WHERE rowid = ?2");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            up.bind(1, Value(ids[i]));
            up.bind(2, Value(static_cast<long long>(rows[i])));
            up.run();
            up.reset();
        }
    });
}

// --- the report layouts ------------------------------------------------------------

std::string dataSetFolder(const Context& cx) {
    return runtime::withSlash(cx.g.currentdatafolder) + runtime::withSlash(cx.g.currentdatabase);
}
// The `update` folder lies directly in the data folder, whereas the two folders below belong to
// the current data set. Stock layouts are thus copied from a common place into one data set.
std::string updateFolder(const Context& cx) { return dataFolderPath(cx.g.currentdatafolder, "update"); }
std::string formatsFolder(const Context& cx) { return dataFolderPath(dataSetFolder(cx), "Formats"); }
std::string invoiceLayoutsFolder(const Context& cx) { return dataFolderPath(dataSetFolder(cx), "InvoiceLayouts"); }

// The first object that `matches`, or nullptr.
template <class Match>
const LayoutObject* firstObject(const std::vector<LayoutObject>& objects, Match matches) {
    // The result points into `objects`, so the caller must keep that list in a variable while it
    // uses the object; a list passed as a temporary would already be gone.
    for (const LayoutObject& o : objects)
        if (matches(o)) return &o;
    return nullptr;
}

// Edits one layout in its own transaction; a layout that cannot be opened
// or written keeps its old form, and nothing is reported.
template <class Edit>
void editLayout(const std::string& path, Edit edit) {
    // An empty path means there is no layout to edit. The edits count only once `commit` has run;
    // an exception skips it, and the caller goes on to its next layout.
    if (path.empty()) return;
    std::optional<ReportLayout> layout = ReportLayout::open(path);
    if (!layout) return;
    try {
        edit(*layout);
        (void)layout->commit();
    } catch (const std::exception&) {
    }
}

// --- the step -------------------------------------------------------------------------

bool step53(Context& cx, UpgradeRun& run, const V53Services& services) {
    // `s.col` only brings a column to the given form. `s.changed` does the same and also tells
    // whether there was something to change, which is what ties a conversion to its column.
    // `s.ok()` is asked before work that no column triggers, so a failed column ends the step
    // ahead of it.
    Calls s{cx, run};
    // 1 to 9.
    s.col("holding", "location", 30);
    s.col("holding", "newclient", 1, "L");
    for (const char* f : {"telhome", "telwork", "telmobile", "ptel"}) s.col("client", f, 30);
    s.col("activity", "telephone", 60);
    s.col("zorcfg", "gfinyear", 2, "N");
    // Tied to the column's change, so a later run does not overwrite a value chosen since.
    if (s.changed("zorcfg", "gchgstyle", 1, "N")) exec(cx, "UPDATE main.zorcfg SET gchgstyle = 1");
    s.col("apptcfg", "sendmsg", 1, "L");
    s.col("zorcfg", "gissueinv", 1, "L");
    s.col("zorform1", "favourite", 1, "L");
    // The old yes/no setting is turned into a choice: nonzero gives 1, and zero gives 2. A NULL
    // also gives 2, because its comparison is not true.
    if (s.changed("apptcfg", "naoption", 1, "N"))
        exec(cx, "UPDATE main.apptcfg SET naoption = CASE WHEN includena <> 0 THEN 1 ELSE 2 END");
    s.col("location", "labeltext", 30);
    // 10: the provider-code list.
    if (s.changed("provcode", "location", 30)) {
        // An empty `std::function` tests false, so the table's tags are rebuilt here when the
        // caller has supplied no reindex of its own.
        if (services.redocdx) services.redocdx(cx, "PROVCODE");
        else rebuildCatalogueTags(cx, "provcode");
        setLookupField(cx, "provcode", "browseexpr", Value::memo(provcodeBrowseExpression()));
    }
    // 11 to 13.
    s.col("activity", "plabel", 1, "L");
    s.col("aarchive", "plabel", 1, "L");
    s.col("atemplate", "printlabel", 1, "L");
    s.col("payhead", "cardno", 4, "M");
    s.col("payhead", "startdate", 6);
    s.col("payhead", "expdate", 6);
    s.col("payhead", "issueno", 5, "N");
    if (s.changed("payhead", "location", 30)) paymentLocations(cx);
    if (!s.ok()) return false;
    // 14: every run.
    clientLogBranches(cx);
    // 15.
    if (s.changed("zorfield", "incheading", 1, "L")) {
        // The general value goes in first and the rows of type 8 are then overwritten from
        // `incnotes`. In the other order this statement would wipe out their values.
        exec(cx, "UPDATE main.zorfield SET incheading = 1");
        // A missing `incnotes` would make the statement fail, so the column is looked up first;
        // without it the type 8 rows keep 1 as well.
        if (fieldOf(cx, "zorfield", "incnotes"))
            exec(cx, "UPDATE main.zorfield SET incheading = incnotes WHERE ftype = 8");
    }
    if (!s.ok()) return false;
    // 16: every run.
    bringInEstimateLayouts(cx);
    // 17 to 21.
    s.col("zorcfg", "gpelactive", 1, "L");
    s.col("zorcfg", "gpelkey", 6);
    s.col("zorcfg", "gpelname", 50);
    if (s.changed("zorcfg", "gmedhistn", 1, "L")) exec(cx, "UPDATE main.zorcfg SET gmedhistn = 1");
    s.col("apptcfg", "showclno", 1, "L");
    s.col("charglst", "warnmsg", 50);
    s.col("charglst", "chgnotes", 4, "M");
    if (s.changed("charges", "chgnotes", 4, "M")) adjustInvoiceLayouts(cx);
    s.col("estdet", "chgnotes", 4, "M");
    // 22 to 26: the estimates.
    if (s.changed("zorcfg", "nextestno", 6)) exec(cx, "UPDATE main.zorcfg SET nextestno = '000001'");
    // Saves the old estimate number as the reference. This has to happen before `estno` is altered
    // and renumbered below, after which the old number is no longer in that column.
    if (s.changed("esthead", "estref", 20)) exec(cx, "UPDATE main.esthead SET estref = substr(rtrim(estno), 1, 20)");
    if (s.changed("esthead", "systemid", 6))
        exec(cx, "UPDATE main.esthead SET systemid = rtrim(substr(estindex, 1, 6))");
    // Renumbering and the layouts' new label go together, as the printed "Estimate No." is the
    // number written here.
    if (s.changed("esthead", "estno", 6)) {
        renumberEstimates(cx);
        adjustEstimateLayouts(cx);
    }
    if (s.changed("esthead", "invoiceto", 1, "N")) exec(cx, "UPDATE main.esthead SET invoiceto = 1");
    if (s.changed("esthead", "invoicee", 40)) invoiceesInCapitals(cx);
    s.col("esthead", "contactid", 22);
    s.col("esthead", "contlistid", 10);
    // 27 to 29.
    for (const char* f : {"docindex", "actindex"})
        if (s.changed("consultation", f, 4, "M"))
            exec(cx, "UPDATE main.consultation SET " + q(f) + " = trim(" + q(f) + ")");
    s.col("uprofile", "taskbar", 4, "M");
    s.col("appttype", "diarycolor", 10, "N");
    s.col("rfna", "diarycolor", 10, "N");
    if (s.changed("blckappt", "diarycolor", 10, "N")) setLookupField(cx, "blckappt", "listprog", Value("lublckappt"));
    if (!s.ok()) return false;
    // 30: the heading and sub-heading fonts, each from the form's own.
    struct FontCopy {
        const char* field;
        int width;
        const char* type;
        const char* from;
        // Added to the copied value; 0 copies it unchanged.
        int add;
    };
    // Headings come out larger than the form's text: a font size of 10 gives 13 for the heading
    // and 11 for the sub-heading. Colours and font names are copied as they are.
    static const FontCopy kFonts[] = {
        {"hforecolor", 10, "N", "fforecolor", 0}, {"sforecolor", 10, "N", "fforecolor", 0},
        {"hfontname", 4, "M", "fontname", 0},     {"sfontname", 4, "M", "fontname", 0},
        {"hfontsize", 2, "N", "fontsize", 3},     {"sfontsize", 2, "N", "fontsize", 1},
    };
    for (const FontCopy& f : kFonts) {
        // A column that is already in place is skipped, so fonts set by the user survive another
        // run.
        if (!s.changed("zorform1", f.field, f.width, f.type)) continue;
        if (!fieldOf(cx, "zorform1", f.from)) continue;
        exec(cx, "UPDATE main.zorform1 SET " + q(f.field) + " = " + q(f.from) +
                     (f.add ? " + " + std::to_string(f.add) : std::string()));
    }
    // 31 and 32.
    s.col("atemplate", "bsubject", 70);
    s.col("atemplate", "labeltext", 4, "M");
    s.col("zorchart", "category", 40);
    s.col("zorchart", "catorder", 10, "N");
    if (s.changed("zorchart", "indexkey", 22)) chartKeys(cx);
    for (const char* f : {"hasaxis1", "hasaxis2", "hasdattab", "haslegend", "hastitle"}) s.col("zorchart", f, 1, "L");
    for (const char* f : {"a1fsize", "a2fsize", "titfsize", "dtfsize", "legfsize"}) s.col("zorchart", f, 10, "N");
    // One CASE maps every row from its old value. Separate updates would chain, 4 becoming 5 and
    // then 6 and so on up to 13. The mapping must not run twice either, since a converted 5 would
    // become 6; the column's change is what guards it.
    if (s.changed("zorchart", "dateselect", 2, "N"))
        exec(cx, "UPDATE main.zorchart SET dateselect = CASE dateselect WHEN 4 THEN 5 WHEN 5 THEN 6 WHEN 6 THEN 7 "
                 "WHEN 7 THEN 13 ELSE dateselect END");
    if (!s.ok()) return false;
    // 33: every run.
    bringInReceiptLayout(cx);
    return true;
}

}  // namespace

// The stock layouts missing from the data set, each judged by itself.
void bringInEstimateLayouts(Context& cx) {
    // The result is dropped on purpose, so one layout that cannot be brought in does not keep the
    // other from being tried.
    for (const char* name : {"estimate", "default estimate"})
        (void)bringInLayout(updateFolder(cx), formatsFolder(cx), name);
}

void bringInReceiptLayout(Context& cx) {
    (void)bringInLayout(updateFolder(cx), invoiceLayoutsFolder(cx), "ReceiptPrinter");
}

// The practitioner's register number, provider code and authorisation code
// of every invoice layout fixed to the bottom of their band, so that the
// charge notes above them may grow.
void adjustInvoiceLayouts(Context& cx) {
    // `label` chooses the test: true looks for a label with this text, false for an expression
    // that begins with it.
    struct Search {
        const char* text;
        bool label;
    };
    static const Search kSearches[] = {
        {"practitioner", true},      {"invdet.invpractnr", false}, {"register no", true},
        {"invdet.invprreg", false},  {"provider code", true},      {"invdet.invprprov", false},
        {"authorisation code", true}, {"invdet.authcode", false},
    };
    for (const std::string& path : layoutFilesIn(invoiceLayoutsFolder(cx))) {
        editLayout(path, [](ReportLayout& layout) {
            for (const Search& s : kSearches) {
                // The objects are read anew for each search, because the previous search may have
                // moved one. `o` points into this list, which lives until the end of the pass.
                const std::vector<LayoutObject> objects = layout.objects();
                const LayoutObject* o = firstObject(objects, [&](const LayoutObject& x) {
                    return s.label ? isLabel(x.expr, s.text) : exprBegins(x.expr, s.text);
                });
                if (o) layout.moveToBottom(o->rowid);
            }
        });
    }
}

// The estimate layouts: the new number's label, the line cursor's new
// name, the lines' charge notes, the third party's client, and the tax
// heading and the closing box fixed to the bottom of their band.
void adjustEstimateLayouts(Context& cx) {
    for (const char* name : {"estimate", "default estimate"}) {
        editLayout(findLayoutFile(formatsFolder(cx), name), [](ReportLayout& layout) {
            std::vector<LayoutObject> objects = layout.objects();
            if (const LayoutObject* o =
                    firstObject(objects, [](const LayoutObject& x) { return isLabel(x.expr, "estimate ref."); }))
                layout.setExpression(o->rowid, "\"Estimate No.\"");
            // The line cursor is renamed before the search for "echglist.descriptn" below, which
            // could not match a layout that still says "ichglist". The loop walks a list taken
            // beforehand while the layout itself is edited.
            for (const LayoutObject& o : layout.objects()) {
                const std::string renamed = renameLineCursor(o.expr);
                if (renamed != o.expr) layout.setExpression(o.rowid, renamed);
            }
            // Read again to see the renamed expressions; the earlier list still holds the old
            // ones.
            objects = layout.objects();
            if (const LayoutObject* o = firstObject(
                    objects, [](const LayoutObject& x) { return exprBegins(x.expr, "echglist.descriptn"); }))
                layout.setExpression(o->rowid, estimateDescriptionExpression());
            if (const LayoutObject* o =
                    firstObject(objects, [](const LayoutObject& x) { return exprBegins(x.expr, "qhead.details"); }))
                layout.setExpression(o->rowid, estimateDetailsExpression());
            // Here every match is moved, not just the first, since a layout may hold several such
            // boxes. A box must agree in all three numbers.
            for (const LayoutObject& o : layout.objects()) {
                const bool box = o.objtype == 7 && o.objcode == 4 && o.fillpat == 1;
                if (exprBegins(o.expr, "gtaxheading") || box) layout.moveToBottom(o.rowid);
            }
        });
    }
}

std::string estimateDescriptionExpression() {
    // Blank or NULL notes add nothing, so the line does not grow by an empty row. Otherwise a
    // carriage return and line feed come between the description and the notes.
    return "echglist.descriptn || CASE WHEN trim(echglist.chgnotes) <> '' THEN char(13, 10) || echglist.chgnotes "
           "ELSE '' END";
}

std::string estimateDetailsExpression() {
    // Only `invoiceto` = 2 adds the client. With blank details the result starts at once with
    // "Client: ", then five characters of the number, a space and the name; with details present a
    // line break comes first.
    return "qhead.details || CASE WHEN qhead.invoiceto = 2 THEN CASE WHEN trim(qhead.details) <> '' THEN "
           "char(13, 10) ELSE '' END || 'Client: ' || substr(qhead.clientno, 1, 5) || ' ' || trim(qhead.fullname) "
           "ELSE '' END";
}

std::string renameLineCursor(std::string_view expr) {
    static constexpr std::string_view kOld = "ichglist";
    // The search runs on a lower-case copy while the pieces are cut from the original, so the rest
    // of the expression keeps its letter case. This needs `lower` to leave the length unchanged,
    // as positions are shared between the two.
    const std::string low = lower(expr);
    std::string out;
    std::size_t at = 0;
    // "ICHGLIST.Fee + ichglist.Tax" becomes "echglist.Fee + echglist.Tax". Word limits are not
    // tested, so the name is also replaced inside a longer one. The search resumes behind each
    // hit, so the loop ends.
    for (std::size_t hit = low.find(kOld); hit != std::string::npos; hit = low.find(kOld, at)) {
        out.append(expr.substr(at, hit - at));
        out += "echglist";
        at = hit + kOld.size();
    }
    out.append(expr.substr(at));
    return out;
}

std::string provcodeBrowseExpression() {
    return "Practitner,Practitioner,100\r"
           "lucontact.company,Insurance Co.,160\r"
           "location,Location,160\r"
           "provcode,Code,100";
}

Status addV53Steps(UpgradeSteps& steps, V53Services services) {
    UpgradeStep s;
    s.version = "4.0.53";
    // The services are captured by value because the body runs later, when this function's
    // parameter no longer exists.
    s.body = [services](Context& cx, UpgradeRun& run) { return step53(cx, run, services); };
    return steps.add(std::move(s));
}

}  // namespace zor
