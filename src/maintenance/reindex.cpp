// redocdx: the full and the single-table reindex.
#include "maintenance/reindex.h"

#include <fcntl.h>
#include <unistd.h>
#include <cctype>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/errorlog.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "maintenance/datafolders.h"
#include "maintenance/reindexerror.h"
#include "maintenance/siblings.h"
#include "maintenance/table_repair.h"
#include "platform/running_flag.h"
#include "records/visits.h"
#include "runtime/errors.h"
#include "runtime/filelock.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using runtime::Params;
using runtime::Value;

namespace {

// Rebuilds the index tags listed in the reindex table, for one table or for the whole data set.
// redocdx drives the run: on a live data set it takes a lock and asks the sync server to pause,
// then it tests the files, holds the listed tables exclusively and passes each table's rows to
// rebuildTags. A full run also archives before the holds are taken, and afterwards compacts the
// database and completes client events, form log and treatment bill-to. Work areas are closed
// between these stages, because one left open could bar an exclusive open. Inside a transaction a
// single table goes straight to rebuildTags.
void outputLine(Context& cx, const std::string& text) {
    if (cx.ui) cx.ui->outputLine(text);
}

std::string location(Context& cx) { return withTrailingSlash(cx.g.currentdatafolder); }

// Decides whether redocdx takes the reindex lock and looks for a running sync server. Only the
// start of the name counts, in any case, so "LiveData2" is live as well.
bool liveDataSet(Context& cx) { return istartsWith(cx.g.currentdatabase, "livedata"); }

// Whitespace-insensitive form of a key, for telling an unchanged tag.
std::string keyShape(std::string_view expression) {
    // "Upper( Name )" and "upper(name)" both give "upper(name)", so a change of layout alone does
    // not lead to a new index. The result serves comparison only and is not used as SQL.
    std::string out;
    for (char c : expression)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The tables of the rows, each once, in the rows' order (a table's rows end
// where the name changes, names compared whole).
std::vector<std::pair<std::string, std::vector<ReindexRow>>> groupByTable(const std::vector<ReindexRow>& rows) {
    std::vector<std::pair<std::string, std::vector<ReindexRow>>> out;
    for (const auto& r : rows) {
        // Only the group made last is looked at, so the rows have to arrive sorted by table, as
        // reindexRows gives them by default. Rows of A, B and A again would make three groups.
        if (out.empty() || out.back().first != r.dbf) out.emplace_back(r.dbf, std::vector<ReindexRow>{});
        out.back().second.push_back(r);
    }
    return out;
}

// SQLite compares the name with case here, so a listed "CLIENT" is lowered to find the table
// `client`. A query that gives no value counts as no table.
bool tableInDataSet(Context& cx, const std::string& table) {
    std::optional<Value> v = cx.db.scalar("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = :t",
                                          {{"t", Value(lower(table))}});
    return v && v->number() > 0;
}

// The byte-level open test: the database file opens for writing and the
// table's lock is free (nobody has the table open).
bool byteLevelOpen(Context& cx, const std::string& table) {
    const std::string db = runtime::withSlash(cx.db.dataFolder()) + runtime::kDataSetFileName;
    int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    // This lock lasts only as long as the call. The hold that protects the rebuild is taken later,
    // by the exclusive open in holdTable.
    runtime::FileLock lock = runtime::FileLock::tryLock(cx.db.lockPath(runtime::Location{"main", lower(table)}),
                                                        runtime::FileLock::Mode::Exclusive);
    return lock.held();
}

std::string messageA(const std::string& table) {
    return "The system cannot currently be Re-indexed because the <" + table +
           "> file cannot be opened exclusively. Please try later. If the problem persists, you may need to re-start "
           "your PC.";
}
std::string messageB(const std::string& table) {
    return "The system cannot currently be Re-indexed because the <" + table +
           "> file cannot be opened. Please check that no other users are currently logged in and try again.";
}
// Used when the byte-level test has passed but the exclusive open still fails.
std::string messageC(const std::string& table) {
    return "The system cannot currently be Re-indexed because the <" + table +
           "> file cannot be opened exclusively. Please try later";
}

// (A) when the clinic program's home folder lies in the current working
// folder (compared case-blind), otherwise (B).
void cannotOpenBox(Context& cx, const std::string& table) {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    // Every text begins with an empty one, so an empty current folder is ruled out first. A
    // current folder that cannot be read leads to (B).
    const bool home = !ec && !cwd.empty() && istartsWith(cx.g.zorhomedir, cwd);
    stopbox(cx, home ? messageA(table) : messageB(table));
}

// Counts the days as well as the milliseconds within the day, so a wait across midnight comes out
// right: from 23:59:55 to 00:00:05 is 86400000 + 5000 - 86395000 = 10000 ms, or 10 seconds.
double secondsSince(Context& cx, runtime::DateTime start) {
    const runtime::DateTime now = cx.db.clock().now();
    const int64_t ms = static_cast<int64_t>(now.date.day - start.date.day) * 86400000LL + (now.msec - start.msec);
    return static_cast<double>(ms) / 1000.0;
}

// Text that does not read as a date becomes a default Date, not an error.
Value storedDate(const std::string& text) {
    return Value(runtime::dateFromStorageText(text).value_or(runtime::Date{}));
}

// A missing or unreadable file gives the same empty text as an empty one, which pauseSyncServer
// takes as "not paused yet".
std::string fileText(const std::string& path) { return runtime::readWholeFile(path).value_or(std::string()); }

// The release of the pause: the pause file erased, tried again for up to
// ten seconds, then the box that asks the user to erase it.
void releasePause(Context& cx) {
    const std::string path = location(cx) + kPauseFile;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    // Tried once before the clock starts, so the waiting loop is passed over when the file goes at
    // once. The error code is not looked at; whether the file still exists decides.
    std::filesystem::remove(path, ec);
    const runtime::DateTime start = cx.db.clock().now();
    while (std::filesystem::exists(path, ec)) {
        const double s = secondsSince(cx, start);
        // Tested ahead of the next attempt, so the loop ends at the first look after ten seconds
        // even if the file is still there.
        if (s >= 10) break;
        showNotice(cx, "Please Wait - Attepmpting to restart Sync Server... " + std::to_string(static_cast<int>(s)));
        std::filesystem::remove(path, ec);
        if (!std::filesystem::exists(path, ec)) break;
        cx.db.clock().sleepMs(1000);
    }
    clearNotice(cx);
    if (std::filesystem::exists(path, ec))
        OKbox(cx, "ZOR Sync Server could not be restarted. Please go to the ZOR-Database folder:\r\r" +
                      cx.g.currentdatafolder +
                      "\r\rLocate the \"PAUSE-SYNC-SERVER.NOW\" in delete this file yourself in order to restart Sync "
                      "Server.");
}

// The pause handshake; answers false when the run must end. Sets `owned`
// when this run made the pause file.
bool pauseSyncServer(Context& cx, bool& owned) {
    // Declining ends the run before a pause file is made; the user is told how to close the server
    // by hand, in words that depend on where the data lies.
    if (!yesnobox(cx,
                  "ZOR Sync Server is currently running!\r\rWould you like to attempt to \"pause\" sync server so "
                  "that the Reindex can take place?")) {
        const std::string where =
            localDataLocation(cx, cx.g.currentdatafolder)
                ? "Click the ( v ) Logo in the system tray in the bottom right of your screen and then close ZOR Sync "
                  "server before proceeding with the Reindex."
                : "this must be done from the PC that has the main Database. On this PC Click the ( v ) Logo in the "
                  "system tray in the bottom right of the screen and then close ZOR Sync server before proceeding "
                  "with the Reindex.";
        stopbox(cx,
                "ZOR Sync Server is currently running!\r\rSync Server must be stopped before you can Reindex all "
                "Data files. " +
                    where + "\r\r");
        return false;
    }
    const std::string path = location(cx) + kPauseFile;
    // A pause file that is already there is used as it stands, and `owned` stays false, so the
    // normal end of redocdx leaves that file in place.
    if (!runtime::fileExists(path)) {
        // An empty file asks the sync server to pause.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // O_EXCL makes the open fail if another process created the file since the test above, so
        // `owned` is set only for a file this run made.
        if (fd >= 0) {
            ::close(fd);
            owned = true;
        }
    }
    // Text in the pause file is the sign that the server has paused. An empty file is looked at
    // about once a second for up to 30 seconds; a file that already holds text needs no wait.
    if (fileText(path).empty()) {
        const runtime::DateTime start = cx.db.clock().now();
        for (;;) {
            const double s = secondsSince(cx, start);
            if (s >= 30) break;
            showNotice(cx, "Please Wait - waiting for Sync Server to Pause... " + std::to_string(static_cast<int>(s)));
            if (!fileText(path).empty()) break;
            cx.db.clock().sleepMs(1000);
        }
        clearNotice(cx);
        // Read afresh, because the answer may have arrived during the last sleep. A yes goes on
        // with the reindex without a confirmed pause.
        if (fileText(path).empty() &&
            !yesnobox(cx,
                      "Sync Server has failed to Pause after 30 seconds. Are you sure you still want to attempt to "
                      "reindex?"))
            return false;
    }
    return true;
}

// The state every end of a run after admission puts back: the flag, the
// timer, the progress window.
class RunScope {
public:
    // The timer is stopped only when the host reports an interval, and timer_ keeps that for the
    // destructor, so a host without a running timer does not get one started.
    explicit RunScope(Context& cx) : cx_(cx) {
        if (cx.host) {
            cx.host->setClientno("");
            timer_ = cx.host->timerinterval().has_value();
            if (timer_) cx.host->setTimerinterval(0);
        }
        cx.g.modalmenu = true;
    }
    // Runs on every return of redocdx after the object is made, early ones included. The timer is
    // set to the host's gtinterval, not to the value it had before the run.
    ~RunScope() {
        if (progress_) deactIPERC(cx_);
        cx_.g.modalmenu = false;
        if (cx_.host && timer_) cx_.host->setTimerinterval(cx_.host->gtinterval());
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    // progress_ is set after the window is opened, so a run that ends earlier does not close a
    // window it never had.
    void openProgress(const std::string& caption) {
        actIPERC(cx_, caption, "", true);
        progress_ = true;
    }

private:
    Context& cx_;
    bool timer_ = false;
    bool progress_ = false;
};

// The exclusive hold of one table: its work area, open exclusively.
struct HeldTable {
    std::string table;  // lower case
    std::string alias;
};

// Stop means that the user has already seen a box saying why, so the caller only has to release
// what it holds and end the run.
enum class HoldOutcome { Held, Stop };

// Step 10 for one table: the byte-level test, then the exclusive open with
// the platform's error cases. `copied` bounds the integrity copy to one per
// table per run.
HoldOutcome holdTable(Context& cx, const std::string& listed, const std::string& alias, const ReindexOptions& options,
                      bool& copied) {
    const std::string table = lower(listed);
    // Only a successful integrity copy leads to another round, and `copied` then bars a second
    // copy, so the loop makes two rounds at most.
    for (;;) {
        // A listed table that is not in the database skips the byte-level test, and the open below
        // reports the matching error.
        if (tableInDataSet(cx, table) && !byteLevelOpen(cx, table)) {
            cannotOpenBox(cx, listed);
            return HoldOutcome::Stop;
        }
        // A non-zero number from openFault takes the place of the open's own error, and the open
        // is then not tried at all.
        const int injected = options.openFault ? options.openFault(table) : 0;
        const bool opened = injected == 0 && cx.db.tryStep([&] { cx.db.use(table, alias, true); });
        if (opened) return HoldOutcome::Held;
        const int error = injected ? injected : (cx.db.lastError() ? cx.db.lastError()->number() : 0);
        // A failed open can leave the alias in use. It is closed so that a further open can take
        // the same alias.
        if (cx.db.used(alias)) cx.db.close(alias);
        if (error == runtime::err::kIndexFileMissing) {
            // The missing index is no obstacle to a rebuild of the tags, so the open gets one more
            // try before the run is stopped.
            if (cx.db.tryStep([&] { cx.db.use(table, alias, true); })) return HoldOutcome::Held;
            stopbox(cx, messageC(listed));
            return HoldOutcome::Stop;
        }
        if (error == runtime::err::kTableCorrupted) {
            const std::string scratch = runtime::withSlash(cx.db.tempFolder()) + "temp.dbf";
            if (copied) {
                // Damaged again right after its copy: a second copy would not help.
                OKbox(cx, "The " + upper(table) +
                              " file has become damaged and connot be repaired. You may have to restore your data from "
                              "a backup copy.");
                return HoldOutcome::Stop;
            }
            OKbox(cx,
                  "The " + upper(table) + " file needs to be checked for integrity. This will be done for you now.");
            showNotice(cx, "Please wait ... Checking data integrity");
            const Status st = integrityCopy(cx, table, scratch);
            clearNotice(cx);
            copied = true;
            if (!st.ok()) {
                // The cause goes to the error log, because the box that follows names only the
                // table.
                UpdateErrorLog(cx, "Integrity copy of " + upper(table) + " failed: " + st.message());
                OKbox(cx, "The " + upper(table) +
                              " file has become damaged and connot be repaired. You may have to restore your data from "
                              "a backup copy.");
                return HoldOutcome::Stop;
            }
            OKbox(cx, "All checks complete. No problems reported.");
            continue;  // the same table again
        }
        if (error == runtime::err::kMemoMissing) {
            infobox(cx, "The Memo Text file attached to the the <" + listed +
                            ".dbf> file may have been damaged.  It has now been repaired although some Memo Text may "
                            "have been lost. Please run the Reindex option soon to ensure that all records are "
                            "accessible.");
            if (cx.db.tryStep([&] { cx.db.use(table, alias, true); })) return HoldOutcome::Held;
            stopbox(cx, messageC(listed));
            return HoldOutcome::Stop;
        }
        // Any other error number, 0 included, stops the run without a second try.
        stopbox(cx, messageC(listed));
        return HoldOutcome::Stop;
    }
}

// Step 16: the custom-forms log.
void completeFormLog(Context& cx) {
    outputLine(cx, "Reorganising Custom Forms Log ...");
    // Both tables are needed: one supplies the forms, the other takes the log rows. Without either
    // the pass does nothing.
    if (!cx.db.tableExists("forms") || !cx.db.tableExists("formlog")) return;
    struct FormRow {
        std::string formno, formid, clientno;
        Value adddate, addtime, adduser, moddate, modtime, moduser;
    };
    std::vector<FormRow> rows;
    {
        // All rows are read into memory first, so this statement is finished before rows are added
        // to formlog. Forms without a number, a client or a form id are left out, since the log
        // row is built from all three.
        runtime::Statement st = cx.db.prepare(
            "SELECT formno, formid, clientno, adddate, addtime, adduser, moddate, modtime, moduser FROM main.forms "
            "WHERE formno = consultid AND formno <> '' AND clientno <> '' AND formid <> '' ORDER BY formno, rowid");
        std::string last;
        while (st.step()) {
            FormRow r{st.columnText(0), st.columnText(1), st.columnText(2), Value(), Value(),
                      Value(),          Value(),          Value(),          Value()};
            // Rows of one formno stand together with the lowest rowid first, so comparing with the
            // row kept last keeps the first of each and drops its duplicates.
            if (!rows.empty() && rows.back().formno == r.formno) continue;
            r.adddate = storedDate(st.columnText(3));
            r.addtime = Value(st.columnText(4));
            r.adduser = Value(st.columnText(5));
            r.moddate = storedDate(st.columnText(6));
            r.modtime = Value(st.columnText(7));
            r.moduser = Value(st.columnText(8));
            rows.push_back(std::move(r));
        }
    }
    const bool headings = cx.db.tableExists("zorform1");
    for (const auto& r : rows) {
        std::optional<Value> have =
            cx.db.scalar("SELECT count(*) FROM main.formlog WHERE formno = :f", {{"f", Value(r.formno)}});
        // Makes the pass repeatable: a form that already has a log row is left alone, so a second
        // run adds nothing for it.
        if (have && have->number() > 0) continue;
        std::string heading;
        if (headings) {
            std::optional<Value> h =
                cx.db.scalar("SELECT heading FROM main.zorform1 WHERE formid = :id LIMIT 1", {{"id", Value(r.formid)}});
            if (h && !h->isNull()) heading = h->text();
        }
        // One transaction for each form, so the log row and its audit entry commit together, and
        // an error at a later form leaves the earlier ones logged.
        runtime::Transaction tx(cx.db.conn());
        runtime::WorkArea& log = cx.db.use("formlog", "zor_formlog");
        log.append({{"formid", Value(r.formid)},
                    {"formno", Value(r.formno)},
                    {"heading", Value(heading)},
                    {"clientno", Value(r.clientno)},
                    {"date", r.adddate},
                    {"adddate", r.adddate},
                    {"addtime", r.addtime},
                    {"adduser", r.adduser},
                    {"moddate", r.moddate},
                    {"modtime", r.modtime},
                    {"moduser", r.moduser}});
        // The audit call is given the alias zor_formlog, so it has to come before that work area
        // is closed.
        dosqlupdateaudit(cx, "UPDATE", r.clientno, "zor_formlog", r.formno, {}, {}, "FORMLOG");
        cx.db.close("zor_formlog");
        tx.commit();
    }
}

// Step 17: the bill-to of treatment episodes without one.
void fillTreatmentBillTo(Context& cx) {
    outputLine(cx, "Checking Treatment Episodes ...");
    if (!cx.db.tableExists("treatment")) return;
    // The episodes are collected first because the loop below changes invoiceto, the very column
    // they are selected by.
    std::vector<std::pair<std::string, std::string>> episodes;
    {
        runtime::Statement st =
            cx.db.prepare("SELECT treatid, clientno FROM main.treatment WHERE invoiceto = 0 ORDER BY rowid");
        while (st.step()) episodes.emplace_back(st.columnText(0), st.columnText(1));
    }
    const std::size_t total = episodes.size();
    for (std::size_t i = 0; i < total; ++i) {
        const auto& [treatid, clientno] = episodes[i];
        // The division is reached only with at least one episode. Three episodes show 33%, 66% and
        // 100%.
        if (cx.ui) cx.ui->outputAt(0, std::to_string((i + 1) * 100 / total) + "%");
        std::string lastcharge;
        if (cx.db.tableExists("client")) {
            std::optional<Value> v = cx.db.scalar("SELECT lastcharge FROM main.client WHERE clientno = :c LIMIT 1",
                                                  {{"c", Value(clientno)}});
            if (v && !v->isNull()) lastcharge = trim(v->text());
        }
        std::string contlistid;
        // The client's last charge counts only if a contact of the same client has that id and a
        // list id; the first such row is used.
        if (!lastcharge.empty() && cx.db.tableExists("clientcontact")) {
            std::optional<Value> v = cx.db.scalar(
                "SELECT contlistid FROM main.clientcontact WHERE clientno = :c AND contactid = :k AND contlistid <> '' "
                "ORDER BY rowid LIMIT 1",
                {{"c", Value(clientno)}, {"k", Value(lastcharge)}});
            if (v && !v->isNull()) contlistid = trim(v->text());
        }
        UpdateList updates;
        // A list id is found only when there is a last charge, so value 2 comes with both contact
        // fields filled. In every other case the episode gets 1 and both fields are emptied.
        // Neither value is 0, so an updated episode is not selected again by the next run.
        if (!contlistid.empty())
            updates = {{"invoiceto", Value(2)}, {"bcontactid", Value(lastcharge)}, {"bcontlstid", Value(contlistid)}};
        else
            updates = {{"invoiceto", Value(1)}, {"bcontactid", Value("")}, {"bcontlstid", Value("")}};
        if (treatid.empty()) continue;  // a key-less episode cannot be changed by its key
        dosqlupdate(cx, "treatment", updates, "treatid", treatid);
    }
}

void recordReindexMoment(Context& cx) {
    if (!cx.db.tableExists("zorcfg")) return;
    // The column is looked for first, so a zorcfg without lastreindx is left alone and raises no
    // error. The UPDATE has no condition and stamps every row of the table.
    for (const auto& f : runtime::readStructure(cx.db.conn(), "main", "zorcfg"))
        if (f.name == "lastreindx") {
            cx.db.execute("UPDATE main.zorcfg SET lastreindx = :now", {{"now", Value(cx.db.clock().now())}});
            return;
        }
}

}  // namespace

// Letters, digits and the underscore pass; an empty name, a blank, a dot or a quote does not.
// redocdx and rebuildTags log a name that fails and go on with the next.
bool bareName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Scans the text once, stepping over quoted parts and counting the brackets outside them.
// "substr(name,1,5)" passes because its commas lie at depth 1, while "name, code" fails on a comma
// at depth 0, where it would make two keys.
bool singleKeyExpression(std::string_view e) {
    if (trim(e).empty()) return false;
    int depth = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        const char c = e[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            // Looks for the closing quote. In 'it''s' the doubled quote belongs to the text and
            // the search goes on, whereas a "]" ends its name at once, having no doubled form.
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= e.size()) return false;  // unterminated
                if (e[j] == close) {
                    if (close != ']' && j + 1 < e.size() && e[j + 1] == close) {
                        ++j;  // a doubled quote inside
                        continue;
                    }
                    break;
                }
            }
            // i is left on the closing quote, and the loop's own step then moves past it.
            i = j;
            continue;
        }
        if (c == ';' || c == '\0') return false;
        if (c == '-' && i + 1 < e.size() && e[i + 1] == '-') return false;
        if (c == '/' && i + 1 < e.size() && e[i + 1] == '*') return false;
        if (c == '(') ++depth;
        // A count below zero is a bracket closed before it was opened. In "a) (b" the final count
        // would be 0 again, so the test at the end cannot find this.
        if (c == ')' && --depth < 0) return false;
        if (c == ',' && depth == 0) return false;
    }
    // Anything above 0 is a bracket left open.
    return depth == 0;
}

// A blank table name gives the rows of all tables. A data set without the reindex table gives no
// rows, so a run then has nothing to rebuild and does not fail here.
std::vector<ReindexRow> reindexRows(Context& cx, std::string_view table, bool byTag) {
    std::vector<ReindexRow> rows;
    if (!cx.db.tableExists("reindex")) return rows;
    std::string sql = "SELECT dbf, tag, expression FROM main.reindex";
    Params params;
    if (!trim(table).empty()) {
        sql += " WHERE upper(dbf) = :t";
        params.emplace_back("t", Value(upper(trim(table))));
    }
    // Padding the table name to 30 characters makes the sort go by table first and tag second.
    // Joined without it, table "ab" with tag "z" would sort after table "abc" with tag "a".
    sql += byTag ? " ORDER BY printf('%-30s%s', dbf, tag), rowid" : " ORDER BY dbf, rowid";
    runtime::Statement st = cx.db.prepare(sql, params);
    while (st.step()) rows.push_back({trim(st.columnText(0)), trim(st.columnText(1)), trim(st.columnText(2))});
    return rows;
}

// Brings one table's tags in line with the rows, in one transaction: a tag no longer wanted is
// dropped, one with the same key is refilled, and a new or changed one is created. A single tag
// that fails is logged and passed over, and the answer is still success. Failure means that the
// work on the table as a whole broke off before its commit.
Status rebuildTags(Context& cx, std::string_view table, const std::vector<ReindexRow>& rows) {
    const std::string name = lower(trim(table));
    // Already logged here, so success is answered and redocdx does not log the same table again as
    // failed.
    if (!bareName(name)) {
        UpdateErrorLog(cx, "Reindex: table name \"" + std::string(table) + "\" passed over");
        return Status::success();
    }
    struct Wanted {
        std::string tag, expression;
    };
    std::vector<Wanted> wanted;
    for (const auto& r : rows) {
        const std::string tag = lower(r.tag);
        // Tag and expression become part of the SQL text and cannot be bound as parameters, so
        // both have to pass their shape tests before they are used.
        if (!bareName(tag) || !singleKeyExpression(r.expression)) {
            UpdateErrorLog(cx, "Reindex: tag \"" + r.tag + "\" of " + upper(name) +
                                   " passed over (not a bare name or "
                                   "not one key expression)");
            continue;
        }
        bool dup = false;
        for (const auto& w : wanted) dup = dup || w.tag == tag;
        // The first row of a tag counts. A later row with the same tag is dropped, even if its
        // expression differs.
        if (!dup) wanted.push_back({tag, r.expression});
    }
    const bool ok = cx.db.tryStep([&] {
        runtime::Transaction tx(cx.db.conn());
        const runtime::Structure fields = runtime::readStructure(cx.db.conn(), "main", name);
        // An empty structure means there is no such table. The error ends the step, and its number
        // comes back in the Status.
        if (fields.empty()) runtime::raise(runtime::err::kFileNotFound, "table '" + name + "'");
        bool hasIndexkey = false;
        for (const auto& f : fields) hasIndexkey = hasIndexkey || f.name == "indexkey";
        bool listed = false;
        for (const auto& w : wanted) listed = listed || w.tag == "indexkey";
        // A table with an indexkey column gets a tag on it even when none is listed. It joins the
        // wanted tags before the unlisted ones are dropped, so an existing indexkey tag is kept.
        if (hasIndexkey && !listed) wanted.push_back({"indexkey", "indexkey"});
        // Rebuilding the log table empties it. The deletion belongs to the outer transaction, so
        // it takes effect only with the final commit.
        if (name == "log") cx.db.execute("DELETE FROM main.\"log\"");
        const std::vector<runtime::IndexDef> existing = runtime::readTags(cx.db.conn(), "main", name);
        auto dropTag = [&](const std::string& tag) {
            cx.db.conn().exec("DROP INDEX IF EXISTS main." + runtime::quoteIdent(runtime::indexName(name, tag)));
        };
        for (const auto& e : existing) {
            bool keep = false;
            for (const auto& w : wanted) keep = keep || w.tag == e.tag;
            if (!keep) dropTag(e.tag);
        }
        for (const auto& w : wanted) {
            outputLine(cx, "index tag: " + upper(w.tag));
            const runtime::IndexDef* old = nullptr;
            for (const auto& e : existing)
                if (e.tag == w.tag) old = &e;
            const bool built = cx.db.tryStep([&] {
                // A transaction for each tag inside the table's own: when an expression fails, for
                // instance on a column the table lacks, only this tag's work is undone, the drop
                // of its old index included, and the next tag goes on.
                runtime::Transaction one(cx.db.conn());
                // REINDEX refills the index under its stored definition. A changed key needs the
                // drop and a new CREATE, since SQLite cannot alter the expression of an index.
                if (old && keyShape(old->expression) == keyShape(w.expression)) {
                    cx.db.conn().exec("REINDEX main." + runtime::quoteIdent(runtime::indexName(name, w.tag)));
                } else {
                    if (old) dropTag(w.tag);
                    runtime::IndexDef def{w.tag, w.expression, false, false};
                    cx.db.conn().exec(runtime::createIndexSql("main", name, def));
                }
                one.commit();
            });
            if (!built)
                UpdateErrorLog(cx, "Reindex: tag \"" + upper(w.tag) + "\" of " + upper(name) + " passed over: " +
                                       (cx.db.lastError() ? cx.db.lastError()->message() : std::string()));
        }
        tx.commit();
    });
    if (ok) return Status::success();
    const auto& e = cx.db.lastError();
    return Status::failure(e ? e->message() : "rebuild failed", e ? e->number() : 0);
}

// True does not prove that tags were rebuilt: it also comes back when open screens refuse the run
// or the user declines it. False comes from a lock held elsewhere, a pause the user gave up on, a
// table that could not be opened, or a failed rebuild within a transaction.
bool redocdx(Context& cx, std::string_view tableArg, const ReindexOptions& options) {
    runtime::ProcFrame frame(cx.db, "REDOCDX");
    const std::string only = upper(trim(tableArg));
    const bool full = only.empty();

    // Inside an upgrade step: the table's tags, within the step's transaction.
    if (!full && cx.db.conn().inTransaction()) {
        // This path shows no boxes, takes no lock and closes no work areas, so the step around it
        // keeps its own tables open.
        const Status st = rebuildTags(cx, only, reindexRows(cx, only));
        if (!st.ok()) UpdateErrorLog(cx, "Reindex of " + only + " failed: " + st.message());
        return st.ok();
    }

    // Admission.
    const std::string top = cx.host ? upper(trim(cx.host->topwindowname())) : std::string();
    // An empty window name, which is also what a missing host gives, counts as no open screen.
    if (!top.empty() && top != "LOGIN" && top != "CONVERTDATA") {
        OKbox(cx, reindex_text::kCloseScreens);
        return true;
    }
    RunScope run(cx);
    const std::vector<ReindexRow> rows = reindexRows(cx, only);
    const auto tables = groupByTable(rows);
    // Only a full run asks for confirmation; a single table starts without a question.
    if (full && !okcancbox(cx, reindex_text::kOkToReindex)) return true;

    const bool live = liveDataSet(cx);
    HeldFlag lock;
    if (live) {
        // Taken before any work area is closed or the sync server is asked to pause, so a refused
        // run can return at once with nothing to undo.
        lock = HeldFlag::take(location(cx) + kReindexLock);
        if (!lock.held()) {
            OKbox(cx, reindex_text::kAnotherUser);
            return false;
        }
    }
    bool ownPause = false;
    bool pauseTouched = false;
    // The way out for failures after the lock is taken. It answers false, so a caller can clean up
    // and return in one statement.
    auto failEnd = [&] {
        if (pauseTouched) releasePause(cx);
        lock.release();
        return false;
    };
    if (live && siblingRunning(cx, kSyncServerFlag)) {
        pauseTouched = true;
        if (!pauseSyncServer(cx, ownPause)) return failEnd();
    }

    // Preparation.
    cx.db.closeAll();
    run.openProgress(full ? std::string("Re-indexing All Data Files") : "Re-indexing " + only);
    outputLine(cx, "Checking accessibility of all files");
    // Every table is tested before the first one is archived or held, so a table in use ends the
    // run while the data is still unchanged. Listed tables missing from the database are passed
    // over here and left to holdTable.
    for (const auto& [table, tableRows] : tables) {
        if (!tableInDataSet(cx, table)) continue;
        if (!byteLevelOpen(cx, table)) {
            cannotOpenBox(cx, table);
            return failEnd();
        }
    }
    if (full) {
        // An error in either archive is logged and does not stop the reindex; the second archive
        // runs even if the first broke off.
        cx.db.tryStep([&] { archiveAudit(cx, options.archive); });
        if (cx.db.lastError()) UpdateErrorLog(cx, "Archiving of audit rows stopped: " + cx.db.lastError()->message());
        cx.db.tryStep([&] { archiveActivities(cx, options.archive); });
        if (cx.db.lastError()) UpdateErrorLog(cx, "Archiving of activities stopped: " + cx.db.lastError()->message());
        // Work areas the archives leave open would stand in the way of the exclusive opens that
        // follow.
        cx.db.closeAll();
    }

    // Every listed table held exclusively at once.
    outputLine(cx, "Removing all current index tags");
    std::vector<HeldTable> held;
    auto releaseHeld = [&] {
        for (const auto& h : held)
            if (cx.db.used(h.alias)) cx.db.close(h.alias);
        held.clear();
    };
    // All holds are taken before the first rebuild. If the last table cannot be opened, the
    // earlier ones are released and no tag has been touched.
    for (const auto& [table, tableRows] : tables) {
        if (!bareName(table)) {
            UpdateErrorLog(cx, "Reindex: table name \"" + table + "\" passed over");
            continue;
        }
        const std::string alias = "zri_" + lower(table);
        // Reset for each table, so every table may have one integrity copy in the run.
        bool copied = false;
        if (holdTable(cx, table, alias, options, copied) == HoldOutcome::Stop) {
            releaseHeld();
            return failEnd();
        }
        held.push_back({lower(table), alias});
    }

    // The rebuild, table by table.
    for (const auto& [table, tableRows] : tables) {
        if (!bareName(table)) continue;
        outputLine(cx, table + "...");
        outputLine(cx, "Packing...");
        Status st = Status::success();
        {
            // The trap is armed for this rebuild alone; the scope ends before the failure is
            // logged below.
            runtime::TrapScope trap(cx.db, reindexErrorTrap(cx), "reindexerror");
            st = rebuildTags(cx, table, tableRows);
        }
        // A table that fails is logged and the others still get their turn. The run then ends
        // normally and answers true, so the error log is the place where such a failure shows.
        if (!st.ok()) UpdateErrorLog(cx, "Reindex of " + table + " failed: " + st.message());
    }
    if (full) {
        runtime::TrapScope trap(cx.db, reindexErrorTrap(cx), "reindexerror");
        // SQLite refuses VACUUM inside a transaction, so it stands here, after each rebuild has
        // committed its own. The tables are still held at this point.
        cx.db.guard([&] { cx.db.conn().exec("VACUUM main"); });
    }
    // The later passes open tables of their own, so the exclusive holds have to be gone first.
    releaseHeld();
    cx.db.closeAll();

    if (full) {
        outputLine(cx, "Reorganising Client Events ...");
        redoevents(cx);
        cx.db.closeAll();
        // An error ends this pass only: it is logged, and the treatment episodes are still
        // checked.
        if (!cx.db.tryStep([&] { completeFormLog(cx); }))
            UpdateErrorLog(cx, "Custom forms log: " + cx.db.lastError()->message());
        cx.db.closeAll();
        fillTreatmentBillTo(cx);
        cx.db.closeAll();
    }

    // Normal end.
    if (full) OKbox(cx, reindex_text::kComplete);
    if (ownPause) releasePause(cx);
    lock.release();
    // Only a full run that got this far stamps its time. The result of tryStep is not used, so a
    // failed stamp leaves the answer true.
    if (full) cx.db.tryStep([&] { recordReindexMoment(cx); });
    return true;
}

}  // namespace zor
