// CheckFolderStructure, datafilelist, CheckAllDataFiles, check4backup.
#include "maintenance/startup_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/errorlog.h"
#include "foundation/msgbox.h"
#include "maintenance/datafolders.h"
#include "maintenance/table_repair.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// Tests at start-up whether a data set can be used, repairs what it can and reminds the user of
// overdue upkeep. CheckFolderStructure walks a fixed list of folders, making some and stopping at
// the first that is still missing. CheckAllDataFiles tests the database, the required tables, the
// structure upgrade and then the listed tables, looping on a table until it opens or its repairs
// are used up; its answer is an empty string on success and otherwise a code or a name.
// check4backup compares stamps in `zorcfg` with today's date.
struct FolderRow {
    // Null marks the place of the selected data set's folder, whose name is known only at run
    // time.
    const char* name;
    // True when the folder lies inside the data set's folder, false when it lies directly in the
    // data location.
    bool belowDataSet;
    // Whether a missing folder is created before it is reported: `Backup` is, `Charts` is not.
    bool made;
};

// The folders in the order they are tested (the data location and the data
// set's folder themselves come first, with their own messages).
constexpr FolderRow kFolders[] = {
    {"Update", false, true},          {"Demodata", false, false}, {"Livedata", false, false},
    {nullptr, false, false},  // the selected data set's folder
    {"Annotations", true, false},     {"Backup", true, true},     {"Charts", true, false},
    {"CurrentUsers", true, true},     {"Data", true, false},      {"Documents", true, true},
    {"Formats", true, false},         {"Graphics", true, false},  {"InvoiceLayouts", true, false},
    {"Letters", true, true},          {"Restore", true, true},    {"StandardCharts", true, false},
    {"StandardLetters", true, false},
};

// Strips slashes of both kinds, however many: `Livedata//` gives `Livedata`, and a path of slashes
// alone gives an empty string.
std::string withoutFinalSlash(std::string s) {
    while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
}

bool folderThere(const std::string& location, std::string_view name) {
    return runtime::folderExists(dataFolderPath(location, name));
}

std::vector<std::string> fileListNames() {
    std::vector<std::string> names;
    std::string list = datafilelist();
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        std::size_t j = i;
        while (j < list.size() && list[j] != ' ') ++j;
        // After the two trailing blanks of the list `i` stands at its end, `j` equals `i`, and no
        // empty name is added. The present list gives four names.
        if (j > i) names.push_back(list.substr(i, j - i));
        i = j;
    }
    return names;
}

// The name is lowered and then compared exactly, so a table is found only when it is stored under
// a lower-case name.
bool tableThere(Context& cx, const std::string& table) {
    std::optional<Value> v = cx.db.scalar("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = :t",
                                          {{"t", Value(lower(table))}});
    return v && v->number() > 0;
}

bool hasMemoField(Context& cx, const std::string& table) {
    for (const auto& f : runtime::readStructure(cx.db.conn(), "main", lower(table)))
        if (f.type == 'M' || f.type == 'G' || f.type == 'W') return true;
    return false;
}

// A loose file of the list: "X.DBF" the table, "X.FPT" its memo fields.
bool looseFileThere(Context& cx, const std::string& name) {
    // `SPOOL.FPT` splits at the last dot into the table `SPOOL` and the extension `FPT`, and
    // passes when that table has a memo field. A name without a dot is taken as a table name, and
    // an extension other than `FPT` asks no more than that the table exists.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return tableThere(cx, name);
    const std::string table = name.substr(0, dot);
    const std::string ext = upper(name.substr(dot + 1));
    if (!bareName(table) || !tableThere(cx, table)) return false;
    if (ext == "FPT") return hasMemoField(cx, table);
    return true;
}

// Whether every tag the rows list for the table is there.
bool tagsComplete(Context& cx, const std::string& table, const std::vector<ReindexRow>& rows) {
    // The test goes one way: tags the table has beyond the rows do no harm, and a table whose rows
    // list no tag that can be built counts as complete.
    const auto tags = runtime::readTags(cx.db.conn(), "main", lower(table));
    for (const auto& r : rows) {
        if (!bareName(r.tag) || !singleKeyExpression(r.expression)) continue;  // never built: not missing
        bool found = false;
        for (const auto& t : tags) found = found || t.tag == lower(r.tag);
        if (!found) return false;
    }
    return true;
}

std::string failedBox(const std::string& table) {
    return "The " + table + ".CDX file may need to be re-built.  I have tried to repair this file and has failed.";
}
std::string attemptBox(const std::string& table) {
    return "The " + table + ".CDX file may need to be re-built.  I will attempt to do this for you now.";
}
std::string corruptedBox(const std::string& table) {
    return "The " + table +
           " file cannot be accessed. It may have become corrupted due to an abnormal shutdown of your system. Please "
           "try again, but you may have to revert to a backup of your data. If you have a support contract, please "
           "contact your Support provider.";
}

// The shared open of a table: the injected failure, the open itself and a
// read of every row (a damaged table fails there with 2091). Answers the
// error number, 0 when it opened.
int openShared(Context& cx, const std::string& table, const StartupChecks& services) {
    const std::string name = lower(table);
    if (services.reindex.openFault)
        if (int e = services.reindex.openFault(name)) return e;
    const std::string alias = "zor_check";
    const bool ok = cx.db.tryStep([&] {
        cx.db.use(name, alias, false);
        cx.db.scalar("SELECT count(*) FROM main." + runtime::quoteIdent(name));
    });
    // The open may succeed and the count then fail, so the work area is closed on both outcomes;
    // otherwise it would stay open under this alias into the next attempt.
    if (cx.db.used(alias)) cx.db.close(alias);
    if (ok) return 0;
    // A failure with no noted error still gets a number, so that it is not taken for the 0 of a
    // good open.
    return cx.db.lastError() ? cx.db.lastError()->number() : runtime::err::kSqlError;
}

// The byte-level test of the "index file": the database opens for writing.
bool indexFileAccessible(Context& cx) {
    const std::string db = runtime::withSlash(cx.db.dataFolder()) + runtime::kDataSetFileName;
    // All the tables lie in this one database file, so the answer does not depend on which table
    // is being checked. Without O_CREAT a missing file fails here instead of being created empty.
    const int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Days count from 1 for Sunday; a number outside 1 to 7 gives an empty name.
std::string dayName(int dow) {
    static const char* k[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return dow >= 1 && dow <= 7 ? k[dow - 1] : "";
}
std::string monthName(int m) {
    static const char* k[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
    return m >= 1 && m <= 12 ? k[m - 1] : "";
}
// "<WEEKDAY> <D> <MONTH> at <TIME>".
std::string stampWords(runtime::DateTime t) {
    return dayName(t.date.dayOfWeek()) + " " + std::to_string(t.date.dayOfMonth()) + " " + monthName(t.date.month()) +
           " at " + runtime::timeText(t);
}

// Answers an empty stamp when the table or column is missing, the value is null or its text is no
// date and time, so callers can treat all of these as "never done". `field` goes into the SQL as
// it stands and must be a column name fixed in the code.
runtime::DateTime zorcfgStamp(Context& cx, const char* field) {
    if (!tableThere(cx, "zorcfg")) return {};
    runtime::DateTime out;
    cx.db.tryStep([&] {
        // Joining to an empty text makes the value text however it is stored, while a null stays
        // null and is caught below.
        std::optional<Value> v = cx.db.scalar(std::string("SELECT '' || ") + field + " FROM main.zorcfg LIMIT 1");
        if (v && !v->isNull()) out = runtime::dateTimeFromStorageText(v->text()).value_or(runtime::DateTime{});
    });
    return out;
}

}  // namespace

bool CheckFolderStructure(Context& cx, const std::string& location, const std::string& database) {
    const std::string root = withTrailingSlash(location);
    const std::string db = withoutFinalSlash(database);
    // The location is tested before anything else because the other folders lie below it and some
    // of them would be created there.
    if (!runtime::folderExists(root)) {
        stopbox(cx, "The \"" + withoutFinalSlash(location) +
                        "\" folder does not exist for your selected database location.");
        return false;
    }
    const std::string setFolder = dataFolderPath(root, db);
    for (const FolderRow& row : kFolders) {
        if (!row.name) {
            // This row stands before the rows below the data set, so folders such as `Backup` are
            // not created under a data set that does not exist.
            if (!runtime::folderExists(setFolder)) {
                stopbox(cx, "The \"" + db + "\" folder is missing for your selected database location \"" +
                                withoutFinalSlash(location) +
                                "\". This folder is required before the system can load.");
                return false;
            }
            continue;
        }
        const std::string below = row.belowDataSet ? setFolder : root;
        // The result of the creation is not used; the second test decides, and a folder that could
        // not be made is reported like one that may not be made.
        if (!folderThere(below, row.name) && row.made) makeDataFolder(below, row.name);
        if (folderThere(below, row.name)) continue;
        if (row.belowDataSet)
            stopbox(cx, "The \"" + std::string(row.name) +
                            "\" folder is missing for your selected database location \"" + root + db +
                            "\". This folder is required before the system can load.");
        else
            stopbox(cx, "The \"" + std::string(row.name) +
                            "\" folder is missing for your selected database location \"" + location +
                            "\". This folder is required before the system can load.");
        return false;
    }
    return true;
}

// Names separated by blanks, as fileListNames splits them. CheckAllDataFiles requires them to
// exist before it runs the structure upgrade.
std::string datafilelist() { return "APPTCFG.DBF ZORCFG.DBF SPOOL.DBF SPOOL.FPT  "; }

// Answers "" when the checks pass. Otherwise the answer is "-1", "ERROR", "TABLEUPDATES",
// "DEVELOPER", or the name of the first missing file or table, so a caller must not take a
// non-empty answer for a fixed set of codes.
std::string CheckAllDataFiles(Context& cx, bool suppress, const StartupChecks& services) {
    runtime::ProcFrame frame(cx.db, "CHECKALLDATAFILES");
    // 1. The data folder: the data set's database with at least one table.
    bool anything = cx.db.connected();
    // The count needs a connection, so a data set that is not connected is treated as empty
    // without a query.
    if (anything) {
        std::optional<Value> n =
            cx.db.scalar("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
        // Tables named `sqlite...` are SQLite's own; a database holding nothing but those counts
        // as empty.
        anything = n && n->number() > 0;
    }
    if (!anything) {
        OKbox(cx, "The data folder for the selected database is empty. Please check and try again.\r\rDatabase: " +
                      cx.g.currentdatabase);
        return "-1";
    }
    // 2. The required loose files.
    for (const std::string& name : fileListNames()) {
        if (upper(name).find(".CDX") != std::string::npos) continue;
        if (!looseFileThere(cx, name)) return name;
    }
    // 3. The structure upgrade.
    if (services.tableupdates && !services.tableupdates(cx, suppress)) {
        // Reached when the upgrade answers false; without a `tableupdates` service the step is
        // skipped. The question is put to developers alone, and their Yes returns at once, so the
        // tables below are not checked in that case.
        if (cx.g.developer &&
            yesnobox(cx, "Support Login - Table Updates Not Made. Are you sure you want to continue?"))
            return "DEVELOPER";
        return "TABLEUPDATES";
    }
    // 4. and 5. Every listed table, once, in the order of `dbf`.
    std::vector<std::pair<std::string, std::vector<ReindexRow>>> tables;
    for (auto& r : reindexRows(cx, {}, false)) {
        // A row is compared with the last group alone, so rows of one table must come next to each
        // other. Rows for A, A, B give two groups, A with two rows and B with one; a later A would
        // start a third.
        if (tables.empty() || tables.back().first != r.dbf) tables.emplace_back(r.dbf, std::vector<ReindexRow>{});
        tables.back().second.push_back(std::move(r));
    }
    for (const auto& [listed, rows] : tables) {
        const std::string table = upper(listed);
        if (!bareName(table)) {
            // A name that is not bare is logged and left out, and the check of the other tables
            // goes on.
            UpdateErrorLog(cx, "Start-up check: table name \"" + listed + "\" passed over");
            continue;
        }
        // Counts the attempts on this table: 1 means nothing has been repaired yet. A rebuild or
        // an integrity copy raises it, and a rebuild is started only while it is 1.
        int counter = 1;
        // Kept apart from `counter` because a copy is still allowed after a rebuild, but a second
        // copy is not.
        bool copied = false;
        // Closes all work areas, including those open before the check, and then rebuilds. The
        // result of redocdx is not looked at: the next pass of the loop tests the table afresh.
        auto repair = [&] {
            cx.db.closeAll();
            redocdx(cx, table, services.reindex);
            ++counter;
        };
        // A pass ends the loop by break or return, or repairs and starts again. It cannot run
        // forever, since `counter` bars a second rebuild and `copied` a second copy. With a tag
        // missing, for example, the first pass rebuilds and sets `counter` to 2; the second finds
        // the tag, opens the table and breaks. If the tag is still missing, the second pass
        // answers "-1".
        for (;;) {
            // Tested on each pass, so a table that is gone after a repair is reported by name.
            if (!tableThere(cx, table)) return table;
            if (!tagsComplete(cx, table, rows)) {
                if (counter > 1) {
                    stopbox(cx, failedBox(table));
                    return "-1";
                }
                repair();
                continue;
            }
            const int error = openShared(cx, table, services);
            if (error == 0) break;
            if (error == runtime::err::kIndexFileMissing || error == runtime::err::kTableCorrupted) {
                bool handled = false;
                // A missing index is tried a second time at once; if the table now opens, no
                // repair is made and no message shown.
                if (error == runtime::err::kIndexFileMissing && openShared(cx, table, services) == 0) break;
                if (error == runtime::err::kTableCorrupted) {
                    if (copied) {
                        // Damaged again right after its copy: one copy per table per check.
                        stopbox(cx, corruptedBox(table));
                        return "ERROR";
                    }
                    // A probe for other users: if the table cannot be had exclusively, the copy is
                    // not tried, `handled` stays false and the steps for the index file follow.
                    const bool exclusive = cx.db.tryStep([&] { cx.db.use(lower(table), "zor_check", true); });
                    // Closed again before the copy begins, since the open served only as a probe.
                    if (cx.db.used("zor_check")) cx.db.close("zor_check");
                    if (exclusive) {
                        OKbox(cx,
                              "The " + table + " file needs to be checked for integrity. I will do this for you now.");
                        showNotice(cx, "Please wait ... Checking data integrity");
                        // The scratch file has the same name for each table, which works because
                        // the tables are copied one after another.
                        const Status st =
                            integrityCopy(cx, lower(table), runtime::withSlash(cx.db.tempFolder()) + "temp.dbf");
                        clearNotice(cx);
                        copied = true;
                        if (!st.ok()) {
                            UpdateErrorLog(cx, "Integrity copy of " + table + " failed: " + st.message());
                            stopbox(cx, corruptedBox(table));
                            return "ERROR";
                        }
                        OKbox(cx, "All checks complete. No problems reported.");
                        // Because this counts as an attempt, tags still missing after the copy
                        // lead to the failure message and "-1", not to a rebuild.
                        ++counter;
                        handled = true;
                    }
                }
                if (handled) continue;
                // Reached for a missing index and for a damaged table that could not be opened
                // exclusively. If the file does not open for writing, a rebuild could not write
                // either, so the user is told instead.
                if (!indexFileAccessible(cx)) {
                    stopbox(cx,
                            "The " + table +
                                ".CDX file may need to be re-built but I cannot access the file to do this now. You "
                                "can locate this file in the DATA folder underneath the main Database folder, "
                                "delete it and " +
                                (error == runtime::err::kTableCorrupted ? "restart" : "re-start") + " the software.");
                    return "ERROR";
                }
                // The same message answers "-1" here but "ERROR" in the last branch below; callers
                // that tell the two apart depend on this.
                if (counter > 1) {
                    stopbox(cx, failedBox(table));
                    return "-1";
                }
                stopbox(cx, attemptBox(table));
                repair();
                continue;
            }
            // A lock is held by someone else and says nothing about damage, so no repair is tried.
            if (error == runtime::err::kAccessDenied) {
                stopbox(cx, "The " + table +
                                " file cannot be accessed as it is currently locked. This may be because another user "
                                "is currently running the Re-Index Option. Please try again.");
                return "ERROR";
            }
            // This error gets no rebuild: the user is pointed to a backup at once.
            if (error == runtime::err::kNotATable) {
                stopbox(cx, corruptedBox(table));
                return "ERROR";
            }
            // The remaining error numbers, whatever they are, get one rebuild; a failure after
            // that ends the check.
            if (counter > 1) {
                stopbox(cx, failedBox(table));
                return "ERROR";
            }
            stopbox(cx, attemptBox(table));
            repair();
        }
    }
    return "";
}

// Answers true when backup reminders are off or the last backup is recent enough. A missing
// reindex stamp answers false before the backup is looked at, while an overdue reindex just shows
// its message and lets the backup test decide the answer.
bool check4backup(Context& cx) {
    const runtime::DateTime lastbackup = zorcfgStamp(cx, "lastbackup");
    const runtime::DateTime lastreindx = zorcfgStamp(cx, "lastreindx");
    const runtime::Date today = cx.db.clock().today();
    if (lastreindx.empty()) {
        infobox(cx,
                "It may have been a while since you ran a \"Re-Index\" on your system. \r\rPlease use the "
                "\"Re-Index All Data Files\" option from the [Tools] - [Database Maintenance] menu as soon as "
                "possible. \r\rThis helps keep your database tidy, reduces any unused space and minimises any "
                "chance of data corruptions.");
        return false;
    }
    // `day` is a running day number, so the difference is in whole days across months: 28 days
    // pass quietly, 29 bring the message.
    if (today.day - lastreindx.date.day > 28)
        infobox(cx, "You have not Re-Indexed your system since " + stampWords(lastreindx) +
                        ".\r\rPlease Re-index your system as soon as possible.");
    // The number of days a backup may be old; 0 turns the backup reminders off. It stays 0 when
    // neither the variable nor a readable value in `zorcfg` is found.
    double bakprompt = 0;
    // A variable of this name takes precedence, and the table is then not read.
    if (auto v = cx.db.vars.find("bakprompt")) {
        bakprompt = v->number();
    } else if (tableThere(cx, "zorcfg")) {
        cx.db.tryStep([&] {
            std::optional<Value> b = cx.db.scalar("SELECT bakprompt FROM main.zorcfg LIMIT 1");
            if (b && !b->isNull()) bakprompt = b->number();
        });
    }
    if (bakprompt == 0) return true;
    if (lastbackup.empty()) {
        infobox(cx,
                "There is no record of a backup being made of your files.  Please use the BACKUP option of the "
                "TOOLS menu as soon as possible to take regular backups of your data.");
        return false;
    }
    // With `bakprompt` at 7, a backup made 7 days ago still passes and one made 8 days ago is
    // reported and answers false.
    if (today.day - lastbackup.date.day > bakprompt) {
        infobox(cx, "You have not carried out a backup since " + stampWords(lastbackup) +
                        ".\r\rRunning a back up is recommended.");
        return false;
    }
    return true;
}

}  // namespace zor
