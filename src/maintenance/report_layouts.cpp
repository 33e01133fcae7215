// The report engine's layouts in our store; see report_layouts.h.
#include "maintenance/report_layouts.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "runtime/text.h"

namespace zor {

namespace fs = std::filesystem;
using runtime::Statement;
using runtime::Value;

namespace {

// Locates layout files whatever the letter case of their names, copies in layouts a folder lacks,
// and edits one layout's rows in a single SQLite transaction. ReportLayout::open takes the shared
// lock, opens the file, checks its fields and begins the transaction; objects() and the edit
// methods then work inside it until commit() ends it or the destructor rolls it back. The folder
// functions answer failures with an empty result or false, so callers need no handler for a folder
// that cannot be read.
constexpr const char* kExtension = ".frx";

std::string q(std::string_view ident) { return runtime::quoteIdent(ident); }

// For `/d/Formats/estimate.frx` this gives `/d/Formats/.zorlocks/estimate.frx.lck`. The spelling
// of the file name is kept, so pass the path as findLayoutFile answers it.
std::string lockPathOf(const fs::path& file) {
    return (file.parent_path() / ".zorlocks" / (file.filename().string() + ".lck")).string();
}

}  // namespace

std::string layoutFileName(std::string_view name) { return std::string(name) + kExtension; }

runtime::Structure reportLayoutStructure() {
    return {
        {"objtype", 'N', 2, 0}, {"objcode", 'N', 3, 0}, {"expr", 'M', 4, 0},
        {"top", 'L', 1, 0},     {"bottom", 'L', 1, 0},  {"fillpat", 'N', 2, 0},
    };
}

std::string findLayoutFile(const std::string& folder, std::string_view name) {
    std::error_code ec;
    const fs::path dir(folder.empty() ? "." : folder);
    const std::string wanted = layoutFileName(name);
    // The exact spelling wins without a scan of the folder.
    if (fs::is_regular_file(dir / wanted, ec)) return (dir / wanted).string();
    std::vector<std::string> matches;
    // An unreadable folder sets `ec` and ends the loop. The entry's own test uses `ec2`, so one
    // entry that cannot be examined does not stop the scan.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        const std::string entry = it->path().filename().string();
        if (iequals(entry, wanted) && it->is_regular_file(ec2)) matches.push_back(entry);
    }
    if (matches.empty()) return {};
    // Directory order is arbitrary; sorting makes the choice repeatable. By byte order
    // `ESTIMATE.FRX` comes before `Estimate.frx`.
    std::sort(matches.begin(), matches.end());
    return (dir / matches.front()).string();
}

bool bringInLayout(const std::string& fromFolder, const std::string& toFolder, std::string_view name) {
    const std::string from = findLayoutFile(fromFolder, name);
    if (from.empty()) return false;
    std::error_code ec;
    if (!fs::is_directory(toFolder, ec)) return false;
    // Compared in any letter case, so a folder holding `ESTIMATE.FRX` does not get a second
    // `estimate.frx` beside it.
    if (!findLayoutFile(toFolder, name).empty()) return false;
    const fs::path target = fs::path(toFolder) / layoutFileName(name);
    // The temporary file lies in the target folder so that the rename stays within one file
    // system. The process id keeps two programs copying the same layout apart, and the `.tmp`
    // ending keeps layoutFilesIn from listing a half-made copy.
    const fs::path temp =
        fs::path(toFolder) / ("." + layoutFileName(name) + "." + std::to_string(::getpid()) + ".tmp");
    fs::remove(temp, ec);
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec) || ec) {
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

std::vector<std::string> layoutFilesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        const std::string entry = it->path().filename().string();
        if (endsWith(lower(entry), kExtension) && it->is_regular_file(ec2)) out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<ReportLayout> ReportLayout::open(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    ReportLayout l;
    l.lock_ = runtime::FileLock::tryLock(lockPathOf(path), runtime::FileLock::Mode::Shared);
    if (!l.lock_.held()) return std::nullopt;
    try {
        l.conn_ = runtime::Connection::open(path, false);
        {
            // The table's name is not fixed: the first table created in the file is taken.
            Statement st(l.conn_, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY rowid LIMIT 1");
            if (!st.step()) return std::nullopt;
            l.table_ = st.columnText(0);
        }
        const runtime::Structure fields = runtime::readStructure(l.conn_, "main", l.table_);
        for (const char* need : {"expr", "top", "bottom", "objtype", "objcode", "fillpat"}) {
            if (std::none_of(fields.begin(), fields.end(),
                             [&](const runtime::FieldDef& f) { return lower(f.name) == need; }))
                return std::nullopt;
        }
        // IMMEDIATE takes SQLite's write lock now, so a file that another connection is writing
        // fails here and open answers nullopt, rather than failing at the first edit.
        l.conn_.exec("BEGIN IMMEDIATE");
        // Set after BEGIN succeeds: on the earlier returns it is still false and the destructor
        // sends no ROLLBACK.
        l.open_ = true;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return l;
}

ReportLayout::~ReportLayout() {
    // The defaulted move copies `open_` as a plain bool, so a moved-from object still has it true;
    // `open_` alone cannot tell whether there is a transaction to end.
    if (!open_ || !conn_) return;
    try {
        conn_.exec("ROLLBACK");
    } catch (const std::exception&) {
    }
}

// Reads through the connection that holds the transaction, so edits not yet committed are seen.
std::vector<LayoutObject> ReportLayout::objects() const {
    std::vector<LayoutObject> out;
    Statement st(conn_, "SELECT rowid, expr, top, bottom, objtype, objcode, fillpat FROM main." + q(table_) +
                            " ORDER BY rowid");
    while (st.step()) {
        LayoutObject o;
        o.rowid = st.columnInt(0);
        o.expr = st.columnText(1);
        o.top = st.columnInt(2) != 0;
        o.bottom = st.columnInt(3) != 0;
        o.objtype = st.columnDouble(4);
        o.objcode = st.columnDouble(5);
        o.fillpat = st.columnDouble(6);
        out.push_back(std::move(o));
    }
    return out;
}

// A `rowid` that matches no row changes nothing and is not reported.
void ReportLayout::moveToBottom(int64_t rowid) {
    Statement st(conn_, "UPDATE main." + q(table_) + " SET top = 0, bottom = 1 WHERE rowid = ?1");
    st.bind(1, Value(static_cast<long long>(rowid)));
    st.run();
}

void ReportLayout::setExpression(int64_t rowid, const std::string& expr) {
    Statement st(conn_, "UPDATE main." + q(table_) + " SET expr = ?1 WHERE rowid = ?2");
    st.bind(1, Value::memo(expr));
    st.bind(2, Value(static_cast<long long>(rowid)));
    st.run();
}

// When COMMIT fails, `open_` stays true and the destructor rolls the edits back. After a success a
// second call answers false, and further edits would no longer be inside the transaction.
bool ReportLayout::commit() {
    if (!open_ || !conn_) return false;
    try {
        conn_.exec("COMMIT");
        open_ = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Only `expr` is lowered, so `lowerText` must already be in lower case: `"Total" ` with a trailing
// blank matches `total`, but never `Total`.
bool isLabel(std::string_view expr, std::string_view lowerText) {
    return lower(trim(expr)) == "\"" + std::string(lowerText) + "\"";
}

// Unlike isLabel this does not trim, so a leading blank in `expr` prevents the match.
bool exprBegins(std::string_view expr, std::string_view lowerPrefix) {
    return startsWith(lower(expr), lowerPrefix);
}

}  // namespace zor
