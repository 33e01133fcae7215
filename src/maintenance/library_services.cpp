// The procedure library's maintenance services (see library_services.h).
#include "maintenance/library_services.h"

#include "maintenance/reindex.h"
#include "maintenance/startup_checks.h"
#include "maintenance/update_signature.h"
#include "maintenance/versions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "foundation/context.h"
#include "foundation/errorlog.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "runtime/dataset.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

namespace fs = std::filesystem;
using runtime::TrapAction;
using runtime::Value;

namespace {

// The check opens tables under this one alias, which is closed before and after use, so work areas
// the caller has open under other aliases keep their tables.
constexpr const char* kCheckAlias = "zfilecheck";

// A new eight-character name of capitals and digits.
std::string uniqueName8() {
    // The array holds 36 characters before its closing null, so the largest index drawn must stay
    // 35; a change to one needs a change to the other.
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    std::uniform_int_distribution<int> pick(0, 35);
    std::string s;
    for (int i = 0; i < 8; ++i) s += kChars[pick(rd)];
    return s;
}

// The names of a text of names each followed by a blank.
std::vector<std::string> namesOf(const std::string& list) {
    std::vector<std::string> out;
    // A trailing or doubled blank makes empty parts, which are dropped: "A.DBF B.DBF " gives two
    // names, and an empty text gives none.
    for (const auto& part : split(list, ' '))
        if (!part.empty()) out.push_back(part);
    return out;
}

bool hasMemoField(const runtime::Structure& fields) {
    // In the FoxPro table format the memo, general and blob types (M, G, W) keep their contents in
    // the .FPT file, so a field of one of these stands for that file.
    return std::any_of(fields.begin(), fields.end(),
                       [](const runtime::FieldDef& f) { return f.type == 'M' || f.type == 'G' || f.type == 'W'; });
}

// A loose file of that name, compared in capitals, in the folder.
bool looseFileIn(const std::string& folder, const std::string& name) {
    std::error_code ec;
    // The error code keeps the walk from throwing: a folder that is missing or cannot be read
    // simply answers false.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && upper(it->path().filename().string()) == upper(name)) return true;
    return false;
}

// Whether a required data file is there: "X.DBF" the table `x`, "X.FPT"
// the memo fields of table `x`, or a loose file of that name.
bool dataFilePresent(Context& cx, const std::string& name) {
    // A loose file satisfies the check by itself; the name is taken apart as a table name only
    // when there is none. "CLIENT.FPT" then needs a table `client` with at least one memo-type
    // field.
    if (looseFileIn(cx.db.dataFolder(), name)) return true;
    std::string up = upper(name);
    std::size_t dot = up.rfind('.');
    if (dot == std::string::npos) return false;
    std::string table = lower(up.substr(0, dot));
    std::string ext = up.substr(dot + 1);
    auto loc = cx.db.resolve(table);
    // A name that resolves to another schema, such as a temporary or attached one, does not count
    // as part of the data set.
    if (!loc || loc->schema != "main") return false;
    if (ext == "DBF") return true;
    if (ext == "FPT") return hasMemoField(cx.db.structureOf(table));
    return false;
}

// The data set holds nothing to check: no database, or no table in it.
bool dataSetEmpty(Context& cx) {
    // Asked first because the count below needs an open database. A count that yields nothing is
    // treated like zero tables.
    if (!cx.db.connected()) return true;
    auto n = cx.db.scalar("SELECT count(*) FROM main.sqlite_master WHERE type = 'table'");
    return !n || n->number() == 0;
}

// Opens the table shared under the check's alias with every listed tag;
// raises as the open does, 1707 for a listed tag that is missing.
void openWithTags(Context& cx, const std::string& table, const std::vector<std::string>& tags) {
    // An area left under the alias is closed first, so the open below can take the alias again.
    closeIfUsed(cx, kCheckAlias);
    runtime::WorkArea& wa = cx.db.use(lower(table), kCheckAlias, false, {}, cx.db.freeArea());
    std::vector<runtime::IndexDef> have = wa.tags();
    for (const auto& tag : tags) {
        // A row without a tag name asks for nothing more than that the table opens.
        if (tag.empty()) continue;
        bool found = std::any_of(have.begin(), have.end(), [&](const auto& d) { return d.tag == lower(tag); });
        // The table is still open when this is raised; checkTable closes the alias after both
        // success and failure.
        if (!found)
            runtime::raise(runtime::err::kIndexFileMissing, "tag '" + lower(tag) + "' of '" + lower(table) + "'");
    }
}

// The table's "index file": none when it has no tag at all; accessible when
// the data set's database can be opened for writing.
enum class IndexFile { None, Accessible, Inaccessible };

IndexFile indexFileOf(Context& cx, const std::string& table) {
    // SQLite lists the indexes it makes itself for UNIQUE and PRIMARY KEY constraints here too, so
    // a table with just those does not count as None.
    auto n = cx.db.scalar("SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND tbl_name = :t",
                          {{"t", Value(lower(table))}});
    if (!n || n->number() == 0) return IndexFile::None;
    // Opening for reading and writing tests the permission without changing the contents. There is
    // no O_CREAT, so a missing file gives Inaccessible and is not created.
    int fd = ::open((cx.db.dataFolder() + runtime::kDataSetFileName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return IndexFile::Inaccessible;
    ::close(fd);
    return IndexFile::Accessible;
}

// One table of the check: "" to go on with the next, else the check's answer.
std::string checkTable(Context& cx, const std::string& table, const std::vector<std::string>& tags) {
    const std::string TABLE = upper(table);
    auto attempt = [&] {
        bool ok = cx.db.tryStep([&] { openWithTags(cx, table, tags); });
        closeIfUsed(cx, kCheckAlias);
        // A failed step with no recorded error becomes kSqlError, so the failure is not lost and
        // ends in the general rebuild message below.
        return ok ? 0 : (cx.db.lastError() ? cx.db.lastError()->number() : runtime::err::kSqlError);
    };
    int error = attempt();
    if (error == runtime::err::kIndexFileMissing) {
        // A missing tag gets a second try before it is reported. If that fails too, for whatever
        // reason, the state of the index decides: a table with no index at all passes, and one
        // whose database can be written is answered as, for example, "CLIENT.CDX", without a
        // message.
        if (attempt() == 0) return {};
        switch (indexFileOf(cx, table)) {
            case IndexFile::None: return {};
            case IndexFile::Accessible: return TABLE + ".CDX";
            case IndexFile::Inaccessible:
                stopbox(cx, "The " + TABLE +
                                ".CDX file may need to be re-built but I cannot access the file to do this now. You "
                                "can locate this file in the DATA folder underneath the main Database folder, delete "
                                "it and re-start the software");
                return "ERROR";
        }
    }
    if (error == 0) return {};
    if (error == runtime::err::kAccessDenied) {
        stopbox(cx, "The " + TABLE +
                        " file cannot be accessed as it is currently locked. This may be because another user is "
                        "currently running the Re-Index Option. Please try again.");
        return "ERROR";
    }
    if (error == runtime::err::kNotATable) {
        stopbox(cx, "The " + TABLE +
                        " file cannot be accessed. It may have become corrupted due to an abnormal shutdown of your "
                        "system. Please try again, but you may have to revert to a backup of your data. If you have a "
                        "support contract, please contact your Support provider.");
        return "ERROR";
    }
    // Every error not handled above ends here and is answered as a rebuild of the table's index,
    // this time with a message.
    stopbox(cx, "The " + TABLE + ".CDX file may need to be re-built.  I can do this for you now.");
    return TABLE + ".CDX";
}

}  // namespace

std::string filecheck(Context& cx, const MaintenanceServices& services) {
    runtime::ProcFrame frame(cx.db, "FILECHECK");
    // A data set without tables passes at once; otherwise a new one would be reported for its
    // first missing file.
    if (dataSetEmpty(cx)) return {};

    // Missing files are looked for before any table is opened, and the first one ends the check
    // with its name. An unset service counts as an empty list.
    for (const auto& name : namesOf(services.datafilelist ? services.datafilelist() : std::string()))
        if (!dataFilePresent(cx, name)) return name;

    runtime::SelectedAreaGuard keepSelection(cx.db);
    const std::vector<ReindexRow> rows = reindexRows(cx, {}, false);
    // The loop header has no increment because the inner loop moves `i` past the table's rows.
    // With rows a, a, b it goes 0, 2, 3 and checks two tables. Rows of one table must be adjacent,
    // or the table is checked once per run of rows.
    for (std::size_t i = 0; i < rows.size();) {
        const std::string table = rows[i].dbf;
        std::vector<std::string> tags;
        for (; i < rows.size() && rows[i].dbf == table; ++i) tags.push_back(rows[i].tag);
        std::string answer = checkTable(cx, table, tags);
        if (!answer.empty()) return answer;
    }
    return {};
}

bool checkfolderpermissions(Context& cx) {
    runtime::ProcFrame frame(cx.db, "CHECKFOLDERPERMISSIONS");
    const std::string temp = runtime::withSlash(cx.g.currentdatafolder) + "temp/";
    // Without a data folder the answer is false before any folder is made, so no "temp" folder
    // appears somewhere else.
    if (cx.g.currentdatafolder.empty()) return false;
    if (!runtime::folderExists(temp) && !runtime::makeFolders(temp)) return false;
    // Only a name that is already taken leads to another try; any other failure to create the file
    // answers false at once.
    for (int tries = 0; tries < 5; ++tries) {
        const std::string path = temp + uniqueName8();
        // O_EXCL makes the open fail on an existing file, so the file erased below is one this
        // call has just created.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool closed = ::close(fd) == 0;
        // The erase is tried even when the close failed, so the test file is not left behind on
        // that account; both must succeed for a true answer.
        bool erased = ::unlink(path.c_str()) == 0;
        return closed && erased;
    }
    return false;
}

TrapAction logerror(Context& cx, const runtime::ErrorEvent&, LogRebuildState& state) {
    stopbox(cx, "The LOG file requires exclusive access to be rebuilt.  This option cannot be run at this time.  "
                "Please try later");
    // The trap that was armed before is put back along with its name, so a later error goes to it
    // and not here again. `xlogerror` then tells the code that resumes that the rebuild failed.
    if (state.olderror)
        cx.db.traps.arm(state.olderror);
    else
        cx.db.traps.disarm();
    cx.db.traps.name = state.olderrorName;
    state.xlogerror = true;
    return TrapAction::Resume;
}

runtime::TrapHandler logErrorTrap(Context& cx, LogRebuildState& state) {
    // Both are captured by reference, so the context and the state must live as long as the trap
    // can be called.
    return [&cx, &state](const runtime::ErrorEvent& ev) { return logerror(cx, ev, state); };
}

std::string packageVersion(std::string_view name) {
    auto at = [&](std::size_t from, std::size_t n) {  // 1-based, as the platform's SUBSTR
        // The test comes first because substr throws when it starts past the end; a short name
        // gives empty parts instead.
        return from - 1 < name.size() ? std::string(name.substr(from - 1, n)) : std::string();
    };
    std::string build = at(8, 4);
    // A build ending in "00" loses those two digits: "zor4_0_5500.update" gives "4.0.55", while
    // "zor4_0_5512.update" gives "4.0.5512".
    if (build.size() == 4 && build.substr(2) == "00") build = build.substr(0, 2);
    return at(4, 1) + "." + at(6, 1) + "." + build;
}

namespace {

// The number of rows of a table of the live data set; nullopt when the
// table cannot be opened.
std::optional<double> liveRowCount(const std::string& database, std::string_view table) {
    try {
        if (!runtime::fileExists(database)) return std::nullopt;
        runtime::Connection c = runtime::Connection::open(database, false);
        runtime::Statement st(c, "SELECT count(*) FROM main." + runtime::quoteIdent(table));
        if (!st.step()) return std::nullopt;
        return static_cast<double>(st.columnInt(0));
    } catch (const std::exception&) {
        // Any failure, such as a missing table, becomes nullopt, which installupdate treats as a
        // refusal and not as zero rows.
        return std::nullopt;
    }
}

// The update packages of the data root's update folder (named `update` in
// any letter case), in name order.
std::vector<fs::path> updatePackages(const std::string& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator dirs(root, ec), end; !ec && dirs != end; dirs.increment(ec)) {
        if (!dirs->is_directory(ec) || lower(dirs->path().filename().string()) != "update") continue;
        // The inner walk has its own error code, so a failure inside one update folder does not
        // end the search of the root. Where letter case matters, "Update" and "update" can both
        // exist and both are read.
        std::error_code ec2;
        for (fs::directory_iterator it(dirs->path(), ec2), e2; !ec2 && it != e2; it.increment(ec2)) {
            std::string name = lower(it->path().filename().string());
            if (it->is_regular_file(ec2) && startsWith(name, "zor4") && endsWith(name, ".update"))
                out.push_back(it->path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

bool installupdate(Context& cx, const MaintenanceServices& services) {
    runtime::ProcFrame frame(cx.db, "INSTALLUPDATE");
    const std::string& id = cx.inst.systemId;
    // Goes on only while the system id is blank or equals a non-empty placeholder; any other id
    // ends the offer here.
    if (!blank(id) && !(!cx.inst.placeholderSystemId.empty() && trim(id) == trim(cx.inst.placeholderSystemId)))
        return false;

    const std::string root = runtime::withSlash(cx.g.currentdatafolder);
    const std::string live = runtime::DataSetPaths{root, "livedata/"}.databasePath();
    auto users = liveRowCount(live, "uprofile");
    // The table must be readable and empty. A count that could not be had refuses as well, so an
    // update is offered only where both tables are known to hold no rows.
    if (!users || *users != 0) return false;
    auto clients = liveRowCount(live, "client");
    if (!clients || *clients != 0) return false;

    auto numeric = [&](std::string_view v) {
        // Without the service each version is -1, which the test for positive numbers below turns
        // down.
        return services.getnumericversion ? services.getnumericversion(v) : -1.0;
    };
    std::optional<fs::path> best;
    double bestNumber = 0;
    for (const auto& package : updatePackages(root)) {
        std::string name = package.filename().string();
        std::string low = lower(name);
        if (low.find("beta") != std::string::npos || low.find("priority") != std::string::npos) continue;
        double n = numeric(packageVersion(name));
        // Skipped before the signature is checked, so only a package that would become the best is
        // verified. On equal numbers the first in name order stays: 10, 12, 12 picks the second.
        if (best && n <= bestNumber) continue;
        // An unset signature service counts as not verified, so no package can be chosen without
        // one.
        if (!(services.signatureVerifies && services.signatureVerifies(cx, package.string()))) {
            UpdateErrorLog(cx, "Update package " + name + " not offered: its signature does not verify");
            continue;
        }
        best = package;
        bestNumber = n;
    }
    if (!best) return false;

    double running = numeric(cx.g.version);
    // Both numbers must be positive, since a version without a usable number cannot be compared,
    // and the package must be strictly newer than the running version.
    if (!(running > 0 && bestNumber > 0 && bestNumber > running)) return false;
    if (!yesnobox(cx, "A new version of " + cx.g.gsystemname +
                          " has been downloaded. Do you want to install this now?"))
        return false;
    if (!cx.host) return false;
    bool xupdated = cx.host->updateinstall(
        {Value(best->string()), Value(cx.db.clock().today()), Value(3), Value(false), Value(true)});
    if (!xupdated) return false;
    // Reached only after the host reports success, so a failed install leaves these flags as they
    // were. They are set before the reads are ended, so code that runs on from there finds them
    // already changed.
    cx.g.newuser = false;
    cx.g.appin = false;
    cx.g.dropdead = true;
    cx.host->endreads(true);
    cx.host->clearevents();
    return true;
}

MaintenanceServices defaultMaintenanceServices() {
    // Callers may leave members unset: filecheck and installupdate test each one before calling
    // it. The functions set here capture nothing, so the result can be copied and kept freely.
    MaintenanceServices s;
    s.datafilelist = [] { return datafilelist(); };
    s.getnumericversion = [](std::string_view v) { return static_cast<double>(getnumericversion(v)); };
    s.signatureVerifies = [](Context& cx, const std::string& file) { return updateCopySigned(cx, file); };
    return s;
}

}  // namespace zor
