// The data environment: connecting, the work tables, the look-up lists and
// the stale-backup clean-up.
#include "foundation/dataenv.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "foundation/loaders.h"
#include "runtime/dataset.h"
#include "runtime/errors.h"
#include "runtime/filelock.h"
#include "runtime/files.h"
#include "schema/clinic.h"
#include "schema/fields.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using runtime::FieldDef;
using runtime::IndexDef;
using runtime::Structure;
using runtime::Value;
using namespace schema::fields;

namespace {

// The diary key of cdiary on the diary user or the room.
std::string diaryKey(const std::string& first) {
    // Fixed widths make text order equal key order: a duration of 15 becomes "  15" and sorts
    // before " 100". The inner `%-1s` turns an empty apttype into a blank, because unicode() of an
    // empty text is NULL. Type "A" (65) gives 135 and a blank (32) gives 168, so higher character
    // codes sort first.
    return "printf('%-30s%12d%4d%-22s%3d', " + first +
           ", datetimlog, duration, haptindex, 200 - unicode(printf('%-1s', apttype)))";
}

// The key of cdiarwk on the diary user or the room. The start time stands last, so it needs no
// padding; each part before it is padded so that a short value cannot run into the next.
std::string weekKey(const std::string& first) {
    return "printf('%-30s%-10s%-9s%s', " + first + ", wcommdate, day, starttime)";
}

bool validAlias(std::string_view a) {
    if (a.empty()) return false;
    return std::all_of(a.begin(), a.end(), [](char c) {
        // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can
        // be.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Brings a caller's alias to the one form used for comparing and naming, so " CDiary " becomes
// "cdiary". An empty alias, or one with other characters than letters, digits and underscores,
// raises an error before a table name is built from it.
std::string aliasOf(std::string_view xcursor) {
    std::string a = lower(trim(xcursor));
    if (!validAlias(a)) runtime::raise(runtime::err::kAliasNotFound, "work table alias '" + a + "'");
    return a;
}

bool inWork(Context& cx, const std::string& name) {
    // Tested first so that a session without a connection answers false instead of reaching for
    // one.
    if (name.empty() || !cx.db.connected()) return false;
    runtime::Statement st(cx.db.conn(), "SELECT 1 FROM work.sqlite_master WHERE type = 'table' AND name = ?1");
    // Lowered because SQLite compares the stored name case-sensitively, and workTableName makes
    // its names in lower case.
    st.bind(1, Value(lower(name)));
    return st.step();
}

// The name the application object records for an alias; without a host
// the table of the alias's own name, when it exists.
std::string recordedName(Context& cx, const std::string& alias) {
    // With a host the recorded name is returned unchecked and may belong to a table that has gone,
    // so callers test it with inWork.
    if (cx.host) return lower(trim(cx.host->workTablePath(alias)));
    std::string n = workTableName(alias);
    return inWork(cx, n) ? n : std::string();
}

void recordName(Context& cx, const std::string& alias, const std::string& name) {
    // Without a host nothing needs keeping: recordedName then finds the table by its derived name.
    if (cx.host) cx.host->setWorkTablePath(alias, name);
}

bool openInSomeArea(Context& cx, const std::string& name) {
    for (auto* wa : cx.db.areas())
        if (wa->schema() == "work" && wa->table() == name) return true;
    return false;
}

// Makes the work table of `alias` with `fields` (dropping the alias's earlier
// table) and records it.
void makeTable(Context& cx, const std::string& alias, const Structure& fields) {
    if (cx.db.used(alias)) cx.db.close(alias);
    // Read before recordName below replaces it.
    std::string old = recordedName(cx, alias);
    std::string name = workTableName(alias);
    auto& c = cx.db.conn();
    // The earlier table is dropped here only when it has another name and no area holds it open. A
    // table of the same name is left to the next statement.
    if (!old.empty() && old != name && inWork(cx, old) && !openInSomeArea(cx, old))
        c.exec("DROP TABLE work." + runtime::quoteIdent(old));
    c.exec("DROP TABLE IF EXISTS work." + runtime::quoteIdent(name));
    c.exec(runtime::createTableSql("work", name, fields));
    // Recorded last: if a statement above raises after the old table went, the name still on
    // record fails the inWork test, and the next opening makes the table again.
    recordName(cx, alias, name);
}

Structure sourceFields(Context& cx, std::string_view xfile) {
    // The catalogue answers first, so the data set is asked for a structure only when the
    // catalogue lacks the table.
    if (const runtime::TableDef* def = schema::findTable(xfile)) return def->fields;
    return cx.db.structureOf(xfile);
}

std::string sourceOf(const std::string& alias) {
    for (const auto& w : workTables())
        if (w.alias == alias) return w.source;
    // An alias outside the list stands for the database table of its own name. The comparison
    // above is exact, so the alias must already be in lower case.
    return alias;
}

// Makes a work table as connecting does: its fields, its tags, and for
// cdiarwk (when `fill`) every row of diarweek. Leaves it closed.
void makeWorkTable(Context& cx, const std::string& alias, bool fill) {
    // These two have field lists of their own; the others take all the fields of one source table.
    if (alias == "clcontact") createclcontact(cx);
    else if (alias == "clhist") createclhist(cx);
    else createcursor(cx, sourceOf(alias), alias);
    std::string name = workTableName(alias);
    // Dropping a table in SQLite drops its indexes too, so the same tag names can be made again on
    // each remake.
    for (const auto& tag : workTableTags(alias)) cx.db.conn().exec(runtime::createIndexSql("work", name, tag));
    // `fill` breaks a circle: loaddiarweek opens cdiarwk through openRecorded, which may come back
    // here. It passes false, so a table made on its behalf is not filled a second time.
    if (alias == "cdiarwk" && fill) {
        loaddiarweek(cx);
        cx.db.close(alias);
    }
}

// Opens the recorded work table of `alias` exclusively (making its table
// first when it has gone, without filling it) and selects it.
void openRecorded(Context& cx, const std::string& alias, bool fill) {
    std::string name = recordedName(cx, alias);
    if (name.empty() || !inWork(cx, name)) {
        makeWorkTable(cx, alias, fill);
        // Making the table has recorded its name, so it is read again; a host that still answers
        // nothing leaves the derived name.
        name = recordedName(cx, alias);
        if (name.empty()) name = workTableName(alias);
    }
    if (cx.db.used(alias)) {
        cx.db.select(alias);
        return;
    }
    cx.db.select(0);
    cx.db.use(name, alias, true);
}

// Restores cx.g's data folders when a connection call ends.
class FolderStandIn {
public:
    // The old values are copied in the initialisers, before the body overwrites them. The
    // destructor puts them back on a normal return and when an error unwinds the call.
    FolderStandIn(Context& cx, const std::string& root, const std::string& set)
        : cx_(cx), root_(cx.g.currentdatafolder), set_(cx.g.currentdatabase) {
        cx.g.currentdatafolder = root;
        cx.g.currentdatabase = set;
    }
    ~FolderStandIn() {
        cx_.g.currentdatafolder = root_;
        cx_.g.currentdatabase = set_;
    }
    FolderStandIn(const FolderStandIn&) = delete;
    FolderStandIn& operator=(const FolderStandIn&) = delete;

private:
    Context& cx_;
    std::string root_, set_;
};

// A file of the cleaned folder opened without following links and held
// under an exclusive lock while it lives.
class HeldFile {
public:
    HeldFile(int dirfd, const std::string& name) {
        // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps the open from waiting on a
        // pipe without a writer; fstat then rejects whatever is not a regular file.
        int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // LOCK_NB gives up at once when another program holds the lock, so connecting never waits
        // for a backup in use.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        fd_ = fd;
        // Inode and device identify the file itself; erase compares them because the name may have
        // passed to another file since the open.
        ino_ = st.st_ino;
        dev_ = st.st_dev;
    }
    ~HeldFile() {
        // Closing the descriptor also releases the lock. Copying is deleted because two owners
        // would close the same descriptor twice.
        if (fd_ >= 0) ::close(fd_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return fd_ >= 0; }
    // Erases the name while it still names the held file.
    bool erase(int dirfd, const std::string& name) const {
        if (fd_ < 0) return false;
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (!S_ISREG(st.st_mode) || st.st_ino != ino_ || st.st_dev != dev_) return false;
        return ::unlinkat(dirfd, name.c_str(), 0) == 0;
    }

private:
    int fd_ = -1;
    ino_t ino_ = 0;
    dev_t dev_ = 0;
};

// The local date of a file's modification time; empty when it cannot be read.
runtime::Date modificationDate(int dirfd, const std::string& name, bool& regular) {
    struct stat st {};
    regular = false;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    // Links are not followed, so a link reports its own type and counts as not regular.
    regular = S_ISREG(st.st_mode);
    std::tm tm{};
    time_t t = st.st_mtime;
    if (!localtime_r(&t, &tm)) return {};
    // The tm fields count years from 1900 and months from 0: 124, 2 and 15 give 15 March 2024.
    return runtime::Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string extensionLower(const std::string& name) {
    // The last dot decides: "a.tbk.BAK" gives ".bak".
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : lower(name.substr(dot));
}

}  // namespace

const std::vector<WorkTableDef>& workTables() {
    // Built once and returned by reference. The order is the order of making, and clhist is absent
    // because it is made only on first use.
    static const std::vector<WorkTableDef> defs = {
        {"ccharges", "charges"},   {"cinvoice", "invoice"},     {"cactivity", "activity"}, {"cclient", "client"},
        {"clcontact", "clientcontact"}, {"cappointm", "appointm"}, {"cdiary", "appointm"}, {"cdiarwk", "diarweek"},
        {"cholding", "holding"},   {"ccons", "consultation"},   {"cform", "forms"},        {"ctreat", "treatment"},
        {"cannotate", "annotations"},
    };
    return defs;
}

std::vector<IndexDef> workTableTags(std::string_view alias) {
    std::string a = lower(alias);
    if (a == "clcontact") return {tag("contlistid", "contlistid"), tag("contactid", "contactid"), indexkeyTag()};
    // Both keys have the same tail and differ only in the leading part, so one table can be walked
    // by user or by room.
    if (a == "cdiary")
        return {tag("chdatetiml", diaryKey("diaryuser")), tag("rmdattiml", diaryKey("room")),
                tag("aptindex", "aptindex"), tag("rptindex", "rptindex")};
    if (a == "cdiarwk")
        return {tag("day", weekKey("diaryuser")), tagDescending("day_d", weekKey("diaryuser")),
                tag("room", weekKey("room")), tagDescending("room_d", weekKey("room")), indexkeyTag()};
    if (a == "cholding") return {tag("clientno", "clientno"), tag("holdindex", "holdindex")};
    if (a == "ccons") return {tag("consultid", "consultid")};
    if (a == "cform")
        return {tag("consultid", "printf('%-22s%-22s%s', consultid, formno, questionid)"),
                tag("qorder", "printf('%-22s%-22s%5d', consultid, formno, qorder)")};
    if (a == "ctreat") return {tag("treatid", "treatid")};
    if (a == "cannotate") return {tag("questionid", "printf('%-22s%5d', questionid, annot_no)"), indexkeyTag()};
    return {};
}

std::string workTableName(std::string_view alias) { return "zw_" + lower(trim(alias)); }

void createcursor(Context& cx, std::string_view xfile, std::string_view xcursor) {
    std::string alias = aliasOf(xcursor);
    makeTable(cx, alias, sourceFields(cx, xfile));
}

void createclcontact(Context& cx) {
    const runtime::TableDef* cc = schema::findTable("clientcontact");
    Structure fields;
    // The order here becomes the field order of the work table. A name missing from the catalogue
    // raises before makeTable runs, so the existing clcontact is kept.
    for (const char* n : {"indexkey", "contlistid", "contactid", "text", "number", "note", "summary", "dateto"}) {
        const FieldDef* f = cc ? cc->field(n) : nullptr;
        if (!f) runtime::raise(runtime::err::kFileNotFound, std::string("clientcontact.") + n);
        fields.push_back(*f);
    }
    fields.push_back(C("status", 1));
    makeTable(cx, "clcontact", fields);
}

void createclhist(Context& cx) { makeTable(cx, "clhist", {C("clientno", 11), N("corder", 5)}); }

void opencursor(Context& cx, std::string_view xcursorname) {
    runtime::ProcFrame frame(cx.db, "OPENCURSOR");
    std::string alias = aliasOf(xcursorname);
    // An open alias is taken as it is: neither its recorded name nor, for cdiarwk, its contents
    // are refreshed.
    if (cx.db.used(alias)) {
        cx.db.select(alias);
        return;
    }
    openRecorded(cx, alias, true);
}

void loaddiarweek(Context& cx) {
    runtime::ProcFrame frame(cx.db, "LOADDIARWEEK");
    if (cx.db.used("cdiarwk")) cx.db.select("cdiarwk");
    else openRecorded(cx, "cdiarwk", false);
    // The "TABLE" kind empties its open target first, so repeated loads do not double the rows;
    // that is why cdiarwk must be open by now.
    dosqlselect(cx, "*", "diarweek", "TABLE", "cdiarwk");
    cx.db.select("cdiarwk");
}

void loadappttype(Context& cx) {
    // The bare field `isactive` is the whole condition: SQLite keeps the rows where it is not
    // zero.
    selectOrMinusOne(cx, "*", "appttype", "ARRAY", "aappttype", "isactive", "appttype");
}

void loadtitle(Context& cx) {
    // The select leaves the array alone when it finds no row, so this blank row is what an empty
    // table yields. It has two columns to match title and sex; only a negative answer replaces it
    // with "None".
    cx.db.vars.setArray("atitle", {{Value(std::string()), Value(std::string())}});
    if (selectOrMinusOne(cx, "title, sex", "title", "ARRAY", "atitle", "", "title") < 0)
        cx.db.vars.setArray("atitle", {{Value("None"), Value(std::string())}});
}

void loadintrosource(Context& cx) {
    cx.db.vars.setArray("aintrosource", {{Value(std::string())}});
    // Ordering by rowid gives the table's own order. The blank row set above serves an empty
    // table, as in loadtitle.
    if (selectOrMinusOne(cx, "introsourc", "introsourc", "ARRAY", "aintrosource", "", "rowid") < 0)
        cx.db.vars.setArray("aintrosource", {{Value("None")}});
}

int clearstalebackups(Context& cx, const std::string& folder) {
    int erased = 0;
    // Later steps work relative to this descriptor, so they stay in the same folder even if its
    // path is renamed meanwhile.
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return 0;
    try {
        std::vector<std::string> names;
        // closedir closes the descriptor it was given, so it gets a duplicate; dirfd is still
        // needed below. Names are gathered first so that no erasing happens while the folder is
        // being read.
        if (DIR* d = ::fdopendir(::dup(dirfd))) {
            while (dirent* e = ::readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        // Sorting settles which spelling the map keeps, as emplace does not replace an entry: of
        // "A.TBK" and "a.tbk" the capital form comes first and wins.
        std::sort(names.begin(), names.end());
        std::map<std::string, std::string> byLower;  // first name of each spelling ignoring case
        for (const auto& n : names) byLower.emplace(lower(n), n);

        runtime::Date yesterday = cx.db.clock().today().plusDays(-1);
        for (const auto& name : names) {
            if (extensionLower(name) != ".bak") continue;
            bool regular = false;
            runtime::Date dated = modificationDate(dirfd, name, regular);
            // On 15 March, a backup dated the 14th stays and one dated the 13th goes.
            if (!regular || dated.empty() || !(dated < yesterday)) continue;
            HeldFile bak(dirfd, name);
            if (!bak.held()) continue;
            // Four is the length of ".bak", which the test above has established. "Clients.BAK"
            // gives "Clients", looked up as "clients.tbk".
            std::string stem = name.substr(0, name.size() - 4);
            auto tbk = byLower.find(lower(stem) + ".tbk");
            if (tbk == byLower.end()) {
                if (bak.erase(dirfd, name)) ++erased;
                continue;
            }
            // Both locks are held before either file is erased. A companion that is a link or not
            // a regular file also counts as not held, so its backup stays.
            HeldFile companion(dirfd, tbk->second);
            if (!companion.held()) continue;
            // Each file is counted by itself, so a complete pair adds two.
            if (bak.erase(dirfd, name)) ++erased;
            if (companion.erase(dirfd, tbk->second)) ++erased;
        }
    } catch (...) {
        // The clean-up never fails its caller; what stays is cleared next time.
    }
    ::close(dirfd);
    // Also reached after an exception, with the files erased up to then counted.
    return erased;
}

bool dosqlconnect(Context& cx, int xtype, const std::string& currentdatafolder, const std::string& currentdatabase) {
    if (xtype != kLocalTablesConnection) return true;
    runtime::ProcFrame frame(cx.db, "DOSQLCONNECT");
    // Must precede the paths below, which are built from cx.g. With the two-argument form the
    // parameters are those same globals, so they are not read again once replaced.
    FolderStandIn standIn(cx, runtime::withSlash(currentdatafolder), runtime::withSlash(currentdatabase));
    runtime::DataSetPaths paths{cx.g.currentdatafolder, cx.g.currentdatabase};
    cx.db.connect(paths.dataFolder(), paths.tempFolder());
    cx.db.searchPath = {paths.dataFolder()};

    clearstalebackups(cx, paths.dataFolder());

    // An empty start folder means the process's current directory.
    std::string start = cx.g.startfolder.empty() ? runtime::withSlash(std::filesystem::current_path().string())
                                                 : runtime::withSlash(cx.g.startfolder);
    runtime::makeFolders(start + "output");
    runtime::makeFolders(start + "temp");

    // Needs the connection made above, since the tables live in its work database and cdiarwk is
    // filled from the data set.
    for (const auto& w : workTables()) makeWorkTable(cx, w.alias, true);

    loadappttype(cx);
    loadapptcfg(cx);
    loadaclientcontact(cx);
    loadtitle(cx);
    loadintrosource(cx);
    return true;
}

bool dosqlconnect(Context& cx, int xtype) {
    return dosqlconnect(cx, xtype, cx.g.currentdatafolder, cx.g.currentdatabase);
}

void dosqldisconnect(Context& cx) {
    static const char* kOrder[] = {"cactivity", "cclient", "cappointm", "ccons",    "cform",   "ctreat",  "cannotate",
                                   "cdiary",    "cdiarwk", "cholding",  "clcontact", "ccharges", "cinvoice"};
    if (cx.db.connected()) {
        for (const char* alias : kOrder) {
            std::string name = recordedName(cx, alias);
            if (name.empty()) continue;
            // Closed first so that openInSomeArea below finds only areas under other aliases; a
            // table still open there is not dropped here.
            if (cx.db.used(alias)) cx.db.close(alias);
            if (inWork(cx, name) && !openInSomeArea(cx, name))
                cx.db.conn().exec("DROP TABLE work." + runtime::quoteIdent(name));
        }
    }
    // Outside the test, so it runs with or without a connection, and after the drops, which need
    // one.
    cx.db.disconnect();
}

}  // namespace zor
