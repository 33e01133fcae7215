// Audit and activity archiving.
#include "maintenance/archiving.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "maintenance/datafolders.h"
#include "maintenance/siblings.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using runtime::Params;
using runtime::Value;

namespace {

// Moves old rows out of `audit` and `activity` in committed batches. Both movers first settle
// whether there is work and whether to ask, then read the list of what is due (month keys or
// rowids) before a row moves, and copy by the column names that source and target share. Audit
// rows are picked again by condition for each batch, while activities follow their rowid list. A
// sync installation narrows the audit condition and sends archived activities through the calls
// that write audit rows.
void outputLine(Context& cx, const std::string& text) {
    if (cx.ui) cx.ui->outputLine(text);
}

// The same string serves as INSERT list and SELECT list, so the two line up position by position.
std::string columnList(const std::vector<std::string>& names) {
    std::string cols;
    for (const auto& n : names) cols += (cols.empty() ? "" : ", ") + runtime::quoteIdent(n);
    return cols;
}

// The fields that both tables have, in the order of `target`.
std::vector<std::string> sharedColumns(const runtime::Structure& target, const runtime::Structure& source) {
    std::vector<std::string> out;
    for (const auto& t : target)
        for (const auto& s : source)
            if (t.name == s.name) {
                out.push_back(t.name);
                break;
            }
    return out;
}

// The audit order's key, as the tag `datetime` builds it.
constexpr const char* kAuditOrder = "printf('%-10s%s', date, time), rowid";

// Whether `audit` opens in the order of its tag `datetime`.
bool auditOrderUsable(Context& cx) {
    // Opens `audit` under an alias of its own, so an area already open as `audit` is not touched;
    // the alias is closed again whether or not the order was usable.
    const bool ok = cx.db.tryStep([&] { cx.db.use("audit", "zor_auditorder", false, "datetime"); });
    if (cx.db.used("zor_auditorder")) cx.db.close("zor_auditorder");
    return ok;
}

}  // namespace

// Zero-padded, so keys sort as text in month order: year 2024 and month 3 give "202403", the form
// that archiveAudit cuts from the stored date.
std::string monthKey(int year, int month) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
    return buf;
}

// Goes by the presence of the program file alone, not by whether the server is running.
bool syncInstallation(Context& cx) {
    return regularFileAt(withTrailingSlash(cx.g.currentdatafolder) + kSyncServerProgram);
}

long long archiveAudit(Context& cx, const ArchiveOptions& options) {
    runtime::ProcFrame frame(cx.db, "ARCHIVEAUDIT");
    if (!cx.db.tableExists("audit") || !auditOrderUsable(cx)) return 0;
    const runtime::Date today = cx.db.clock().today();
    // Rows of the current month stay: on 2024-03-15 the limit is 2024-03-01, and only dates before
    // it qualify.
    const runtime::Date monthStart = runtime::Date::fromYmd(today.year(), today.month(), 1);
    // The oldest row with a date; a row without one belongs to no month and stays.
    std::optional<Value> oldest = cx.db.scalar("SELECT '' || date FROM main.audit WHERE date <> '' ORDER BY " +
                                               std::string(kAuditOrder) + " LIMIT 1");
    if (!oldest || oldest->isNull()) return 0;
    auto first = runtime::dateFromStorageText(oldest->text());
    // An unreadable or empty date ends the run here, as does an oldest row of the current month,
    // so the question is put only when there is an earlier month.
    if (!first || first->empty() || !(*first < monthStart)) return 0;
    if (!yesnobox(cx,
                  "Do you also want to Archive your older Audit Records?\r\r(These are still accessible through "
                  "the Audit Viewer)"))
        return 0;
    // Read once, so every month and batch below is picked by the same condition.
    const bool processedOnly = syncInstallation(cx);

    outputLine(cx, "Archiving Audit records");
    const std::string setFolder = withTrailingSlash(cx.g.currentdatafolder) + withTrailingSlash(cx.g.currentdatabase);
    const std::string archiveFolder = makeDataFolder(setFolder, "auditarchive");
    if (archiveFolder.empty()) runtime::raise(runtime::err::kCannotCreate, setFolder + "auditarchive");

    // Shared by the month list and the batches, so both see the same rows. A NULL in `date` or
    // `processed` fails the `<> ''` test and keeps its row in `audit`.
    const std::string due =
        std::string("date <> '' AND date < :monthstart") + (processedOnly ? " AND processed <> ''" : "");
    const Params dueParams = {{"monthstart", Value(monthStart)}};
    std::vector<std::string> keys;
    {
        // The keys are read to the end and the statement leaves scope before any delete, so the
        // loop below does not walk a result that it changes itself. The oldest month comes first.
        runtime::Statement st =
            cx.db.prepare("SELECT DISTINCT substr(date, 1, 4) || substr(date, 6, 2) AS k FROM main.audit WHERE " + due +
                              " ORDER BY k",
                          dueParams);
        while (st.step()) keys.push_back(st.columnText(0));
    }
    const runtime::Structure auditFields = runtime::readStructure(cx.db.conn(), "main", "audit");
    long long moved = 0;
    for (const std::string& key : keys) {
        outputLine(cx, "Archiving month: " + key.substr(4, 2) + "/" + key.substr(0, 4));
        const std::string path = archiveFolder + "audit" + key + ".dbf";
        // An archive file left by an earlier run is added to, which lets rows that qualify later
        // join their month.
        if (!runtime::fileExists(path)) cx.db.createTableFile(path, auditFields);
        runtime::WorkArea& arc = cx.db.useFile(path, "zor_auditarc");
        const std::string target = arc.qualifiedName();
        // An existing archive file may have other fields than `audit` has now, so its own
        // structure is read and only common columns are named.
        const std::string cols = columnList(sharedColumns(arc.fields(), auditFields));
        const std::string inMonth = due + " AND substr(date, 1, 4) || substr(date, 6, 2) = :key";
        Params params = dueParams;
        params.emplace_back("key", Value(key));
        // Bound as given: a limit of 0 picks no rows and so moves nothing, and SQLite takes a
        // negative one as no limit.
        params.emplace_back("batch", Value(static_cast<double>(options.batchRows)));
        // Used in both the INSERT and the DELETE. The order by rowid makes the limited choice
        // repeatable, so both statements pick the same rows.
        const std::string batch = "SELECT rowid FROM main.audit WHERE " + inMonth + " ORDER BY rowid LIMIT :batch";
        // Each pass takes the first rows still left: 1200 rows at 500 per batch go as 500, 500 and
        // 200, and a fourth pass copies none and ends the month.
        for (;;) {
            runtime::Transaction tx(cx.db.conn());
            // The batch is chosen by rowid but written in date and time order.
            const int64_t copied =
                cx.db.execute("INSERT INTO " + target + " (" + cols + ") SELECT " + cols +
                                  " FROM main.audit WHERE rowid IN (" + batch + ") ORDER BY " + kAuditOrder,
                              params);
            if (copied == 0) break;
            const int64_t removed = cx.db.execute("DELETE FROM main.audit WHERE rowid IN (" + batch + ")", params);
            // Raised before the commit, so a mismatch between copied and deleted rows is not made
            // permanent.
            if (removed != copied) runtime::raise(runtime::err::kSqlError, "audit archive batch changed under it");
            tx.commit();
            moved += copied;
            if (options.afterBatch) options.afterBatch();
        }
        // The alias is used again for the next month's file, so it has to be free by then.
        cx.db.close("zor_auditarc");
    }
    return moved;
}

long long archiveActivities(Context& cx, const ArchiveOptions& options) {
    runtime::ProcFrame frame(cx.db, "ARCHIVEACTIVITIES");
    if (!cx.db.tableExists("zorcfg") || !cx.db.tableExists("activity") || !cx.db.tableExists("aarchive")) return 0;
    std::optional<Value> weeksValue = cx.db.scalar("SELECT archweeks FROM main.zorcfg LIMIT 1");
    // A missing configuration row or a NULL counts as 0, which turns activity archiving off.
    const double weeks = weeksValue && !weeksValue->isNull() ? weeksValue->number() : 0;
    if (!(weeks > 0)) return 0;
    outputLine(cx, "Archiving Activities");
    outputLine(cx, "");
    // Fractions of a day are dropped after the multiplication: 1.5 weeks is 10.5, so 10 days. An
    // activity completed exactly on the cutoff stays.
    const runtime::Date cutoff = cx.db.clock().today().plusDays(-static_cast<int>(weeks * 7));
    std::vector<int64_t> due;
    {
        // The rowids are fixed here; activities completed or changed later in the run do not join
        // the list.
        runtime::Statement st = cx.db.prepare(
            "SELECT rowid FROM main.activity WHERE completed <> '' AND completed < :cutoff ORDER BY rowid",
            {{"cutoff", Value(cutoff)}});
        while (st.step()) due.push_back(st.columnInt(0));
    }
    const long long n = static_cast<long long>(due.size());
    const bool sync = syncInstallation(cx);
    if (sync && n > 1000) {
        // Estimated at 240 records a minute and rounded to the nearest: 1500 records give 6.25,
        // shown as 6.
        const long long minutes = std::llround(static_cast<double>(n) / 240.0);
        if (!yesnobox(cx, "There are " + std::to_string(n) +
                              " Activity records to be archived. This will take approx. " + std::to_string(minutes) +
                              " Minutes to complete.\r\rDo you want to Archive these records now before "
                              "Re-Indexing starts?"))
            return 0;
    }
    const runtime::Structure archiveFields = runtime::readStructure(cx.db.conn(), "main", "aarchive");
    const runtime::Structure activityFields = runtime::readStructure(cx.db.conn(), "main", "activity");
    const std::string cols = columnList(sharedColumns(archiveFields, activityFields));
    const std::string copyOne =
        "INSERT INTO main.aarchive (" + cols + ") SELECT " + cols + " FROM main.activity WHERE rowid = :rowid";
    long long count = 0;
    // A step of 0 would keep the loop below from advancing, so the batch holds at least one row.
    const std::size_t batchRows = static_cast<std::size_t>(options.batchRows > 0 ? options.batchRows : 1);
    for (std::size_t start = 0; start < due.size(); start += batchRows) {
        const std::size_t end = std::min(due.size(), start + batchRows);
        long long inBatch = 0;
        {
            runtime::Transaction tx(cx.db.conn());
            for (std::size_t i = start; i < end; ++i) {
                const Params row = {{"rowid", Value(static_cast<double>(due[i]))}};
                if (cx.db.execute(copyOne, row) == 0) continue;  // gone since it was selected
                if (!sync) {
                    cx.db.execute("DELETE FROM main.activity WHERE rowid = :rowid", row);
                } else {
                    // Must be read straight after the copy, because a later insert on this
                    // connection, such as an audit row, would replace the value.
                    const int64_t copy = cx.db.conn().lastRowId();
                    // The copy is opened under an alias and positioned on the new row, because
                    // dosqlupdateaudit is given that alias to work from.
                    runtime::WorkArea& arc = cx.db.use("aarchive", "zor_aarchive");
                    arc.goTo(copy);
                    const std::string actindex = trim(arc.get("actindex").text());
                    const std::string clientno = trim(arc.get("clientno").text());
                    dosqlupdateaudit(cx, "INSERT", clientno, "zor_aarchive", actindex, {}, {}, "AARCHIVE");
                    cx.db.close("zor_aarchive");
                    if (actindex.empty()) {
                        // No key to delete by (and none to sync by): the row goes by its place.
                        cx.db.execute("DELETE FROM main.activity WHERE rowid = :rowid", row);
                    } else if (dosqldelete(cx, "activity", "actindex", actindex) < 0) {
                        // Leaves the batch uncommitted, so its copies and audit rows do not stay
                        // without the removal.
                        runtime::raise(runtime::err::kSqlError, "activity " + actindex + " could not be deleted");
                    }
                }
                ++inBatch;
            }
            tx.commit();
        }
        // Added only after the commit, so the progress line counts finished work. Rows that had
        // vanished are not counted, so the total can end below `n`.
        count += inBatch;
        if (cx.ui) cx.ui->outputAt(0, std::to_string(count) + " of " + std::to_string(n) + " Activities Archived");
        if (options.afterBatch) options.afterBatch();
    }
    outputLine(cx, std::to_string(count) + " Activities Archived");
    return count;
}

}  // namespace zor
