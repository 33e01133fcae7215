#include "runtime/session.h"

#include "runtime/files.h"
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "runtime/text.h"

namespace zor::runtime {

namespace {

std::string hostName() {
    char buf[256] = {0};
    if (gethostname(buf, sizeof buf - 1) != 0) return "host";
    std::string h;
    for (char c : std::string(buf))
        h += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    return h.empty() ? "host" : h;
}

// A comparison of two texts as an SQL function of two arguments; NULL on
// either side compares false.
template <bool (*Compare)(std::string_view, std::string_view)>
void textCompareFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto text = [](sqlite3_value* v) {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
    };
    sqlite3_result_int(ctx, Compare(text(argv[0]), text(argv[1])) ? 1 : 0);
}

// zbegins(stored, search): the platform's "=" (textEqualsPrefix);
// zeq(a, b): exact, trailing blanks ignored on both sides (textEqualsExact).
void registerFunctions(sqlite3* db) {
    sqlite3_create_function(db, "zbegins", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            textCompareFn<textEqualsPrefix>, nullptr, nullptr);
    sqlite3_create_function(db, "zeq", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            textCompareFn<textEqualsExact>, nullptr, nullptr);
}

std::atomic<int> gWorkCounter{0};

// A structure as a table made from it holds it (names in lower case, each
// field as its declared type reads back).
Structure asStored(const Structure& fields) {
    Structure out;
    out.reserve(fields.size());
    for (const auto& f : fields) {
        auto d = fieldFromDeclType(lower(f.name), declTypeOf(f));
        out.push_back(d ? *d : FieldDef{lower(f.name), 'C', 254, 0});
    }
    return out;
}

bool sameStructure(const Structure& a, const Structure& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
            a[i].decimals != b[i].decimals)
            return false;
    return true;
}

}  // namespace

Session::Session(Clock& clock) : clock_(&clock) {}

Session::~Session() {
    try {
        disconnect();
    } catch (...) {
    }
}

void Session::connect(const std::string& dataFolder, const std::string& tempFolder, bool create) {
    disconnect();
    dataFolder_ = withSlash(dataFolder);
    tempFolder_ = withSlash(tempFolder);
    std::string dbPath = dataFolder_ + kDataSetFileName;
    if (!create && !fileExists(dbPath)) raise(err::kFileNotFound, dbPath);
    if (create) makeFolders(dataFolder_);
    conn_ = Connection::open(dbPath, create, vfs_);
    // Every statement, the first look at the schema included, waits up to
    // 10 s for a lock that another program holds before it fails.
    sqlite3_busy_timeout(conn_.handle(), 10000);
    try {
        if (!create) refuseEmptyDatabase(dbPath);
        configureConnection();
    } catch (...) {
        disconnect();  // a file that is not a database leaves the session unconnected
        throw;
    }
}

void Session::refuseEmptyDatabase(const std::string& dbPath) {
    // SQLite reads a file of no bytes (or one whose schema was never
    // written) as an empty database; every later statement would then fail
    // as a missing table, and the data layer would retry each one. Such a
    // file is a clinic database that was lost or never made: say so at once.
    Statement st(conn_, "SELECT count(*) FROM main.sqlite_master WHERE type = 'table'");
    if (st.step() && st.columnInt(0) > 0) return;
    throw RuntimeError(err::kNotATable,
                       "The clinic database " + dbPath + " is empty or damaged: it holds no tables.");
}

void Session::configureConnection() {
    // Rollback journal: works on network shares, where WAL's shared memory
    // cannot be used; writers wait up to 10 s for a lock before failing.
    conn_.exec("PRAGMA journal_mode=DELETE");
    conn_.exec("PRAGMA synchronous=FULL");
    conn_.exec("PRAGMA temp_store=MEMORY");
    conn_.exec("PRAGMA foreign_keys=OFF");
    registerFunctions(conn_.handle());
    sqlite3_set_authorizer(conn_.handle(), &Session::authorize, this);
    makeFolders(tempFolder_);
    workPath_ = tempFolder_ + "zor-work-" + hostName() + "-" + std::to_string(getpid()) + "-" +
                std::to_string(gWorkCounter++) + ".db";
    workLock_ = holdWorkLock(workLockPath(tempFolder_, std::filesystem::path(workPath_).filename().string()));
    removeStaleWorkDatabases();
    std::error_code ec;
    std::filesystem::remove(workPath_, ec);
    Connection::open(workPath_, true);  // made here: ATTACH takes the main file's flags, which may not create
    Statement at(conn_, "ATTACH DATABASE ?1 AS work");
    at.bind(1, Value(workPath_));
    at.run();
    conn_.exec("PRAGMA work.journal_mode=MEMORY");
    conn_.exec("PRAGMA work.synchronous=OFF");
    // The work database is this run's alone: its lock is taken once and
    // kept, so its statements do not lock, unlock and look for a journal
    // each time.
    conn_.exec("PRAGMA work.locking_mode=EXCLUSIVE");
    searchPath = {dataFolder_, tempFolder_};
}

void Session::disconnect() {
    areas_.clear();
    cursorWritable_.clear();
    cursorFields_.clear();
    kept_.clear();
    keptUnchecked_ = false;
    schemas_.clear();
    files_.clear();
    if (conn_) {
        conn_ = Connection();
        if (!workPath_.empty()) removeWorkDatabase(tempFolder_, std::filesystem::path(workPath_).filename().string());
    }
    // The run's hold on its work database ends last, once its files are gone.
    if (workLock_.held()) {
        std::error_code ec;
        std::filesystem::remove(workLock_.path(), ec);
        workLock_.release();
    }
    workPath_.clear();
}

// ---- Work databases of runs that ended without disconnecting ----
//
// Each run holds an exclusive flock on the companion lock file of its work
// database, <temp>/.zorlocks/<work database>.lck, for its whole life (the
// lock ends with the process, however it ends). At connect, a work database
// whose lock file can be locked belongs to no living run and is removed with
// its work tables' lock folder. A work database without a lock file is left
// alone: nothing says whether its run lives.

std::string Session::workLockPath(const std::string& tempFolder, const std::string& workName) {
    return tempFolder + ".zorlocks/" + workName + ".lck";
}

FileLock Session::holdWorkLock(const std::string& lockPath) {
    // A cleaner in another run may hold this file for a moment and unlink
    // it; the lock counts only while the path still names the locked file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FileLock l = FileLock::lock(lockPath, FileLock::Mode::Exclusive);
        if (!l.held()) break;
        struct stat held {}, named {};
        if (::fstat(l.fd(), &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return l;
    }
    raise(err::kCannotCreate, "the folder " + tempFolder_ + " cannot be written: no lock for the work database");
}

void Session::removeWorkDatabase(const std::string& tempFolder, const std::string& workName) {
    std::error_code ec;
    std::filesystem::remove(tempFolder + workName, ec);
    std::filesystem::remove(tempFolder + workName + "-journal", ec);
    std::filesystem::remove_all(std::filesystem::path(tempFolder) / ".zorlocks" / workName, ec);
}

void Session::removeStaleWorkDatabases() {
    namespace fs = std::filesystem;
    const std::string own = fs::path(workPath_).filename().string();
    auto isWorkName = [](const std::string& n) { return startsWith(n, "zor-work-") && endsWith(n, ".db"); };
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(tempFolder_ + ".zorlocks", ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (endsWith(n, ".lck") && isWorkName(n.substr(0, n.size() - 4))) names.push_back(n.substr(0, n.size() - 4));
    }
    for (const std::string& name : names) {
        if (name == own) continue;
        const std::string lockPath = workLockPath(tempFolder_, name);
        FileLock l = FileLock::tryLock(lockPath, FileLock::Mode::Exclusive);
        if (!l.held()) continue;  // its run lives (or the file cannot be reached)
        struct stat held {}, named {};
        if (::fstat(l.fd(), &held) != 0 || ::stat(lockPath.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev)
            continue;  // another cleaner removed it meanwhile
        removeWorkDatabase(tempFolder_, name);
        fs::remove(lockPath, ec);
    }
}

Connection& Session::conn() {
    if (!conn_) raise(err::kFileNotFound, "no data set is connected");
    return conn_;
}

std::string Session::searchPathText() const {
    std::string r;
    for (const auto& p : searchPath) {
        if (!r.empty()) r += ";";
        r += p;
    }
    return r;
}

// Statements naming a kept cursor table (closed, emptied, hidden) are
// refused when they are compiled, as a missing table would be.
// A statement of this connection that makes a table, renames one or
// attaches a file may make a name that a kept table would hide: the kept
// tables are checked again before the next statement.
int Session::authorize(void* self, int action, const char* a, const char*, const char* db, const char*) {
    const auto* s = static_cast<const Session*>(self);
    if (s->kept_.empty()) return SQLITE_OK;
    switch (action) {
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (!a || !db || std::strcmp(db, "temp") != 0) return SQLITE_OK;
            return s->kept_.count(a) ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_CREATE_TABLE:
        case SQLITE_CREATE_VIEW:
        case SQLITE_ALTER_TABLE:
        case SQLITE_ATTACH:
            s->keptUnchecked_ = true;
            return SQLITE_OK;
        default: return SQLITE_OK;
    }
}

std::vector<std::string> Session::schemaOrder() const {
    std::vector<std::string> schemas = {"temp", "main", "work"};
    for (const auto& [schema, path] : files_) schemas.push_back(schema);
    return schemas;
}

Session::SchemaState& Session::refreshSchema(const std::string& schema) const {
    int64_t version = 0;
    {
        Statement v(conn_, "PRAGMA " + quoteIdent(schema) + ".schema_version");
        if (v.step()) version = v.columnInt(0);
    }
    SchemaState& st = schemas_[schema];
    if (st.version == version) return st;
    st = SchemaState{};
    st.version = version;
    {
        Statement t(conn_, "SELECT name FROM " + quoteIdent(schema) + ".sqlite_master WHERE type = 'table'");
        while (t.step()) st.tables.insert(t.columnText(0));
    }
    if (schema != "temp" && !kept_.empty()) {
        std::vector<std::string> hidden;
        for (const auto& [name, fields] : kept_)
            if (st.tables.count(name)) hidden.push_back(name);
        for (const auto& name : hidden) dropKept(name);
    }
    return st;
}

void Session::refreshSchemas() const {
    std::vector<std::string> order = schemaOrder();
    for (auto it = schemas_.begin(); it != schemas_.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) it = schemas_.erase(it);
        else ++it;
    }
    for (const auto& schema : order) refreshSchema(schema);
}

bool Session::schemaHas(const std::string& schema, const std::string& table) const {
    auto it = schemas_.find(schema);
    return it != schemas_.end() && it->second.tables.count(table) > 0;
}

bool Session::nameTakenOutsideTemp(const std::string& table) const {
    for (const auto& schema : schemaOrder())
        if (schema != "temp" && schemaHas(schema, table)) return true;
    return false;
}

void Session::dropKept(const std::string& name) const {
    auto it = kept_.find(name);
    if (it == kept_.end()) return;
    Structure fields = std::move(it->second);
    kept_.erase(it);  // (the authorizer refuses a DROP of a kept table too)
    try {
        Statement(conn_, "DROP TABLE IF EXISTS temp." + quoteIdent(name)).run();
    } catch (const RuntimeError&) {
        kept_[name] = std::move(fields);
        // A statement still reading holds the table: it stays hidden, and
        // goes before a later statement.
        keptUnchecked_ = true;
    }
}

std::optional<Location> Session::resolve(std::string_view name) const {
    if (!conn_) return std::nullopt;
    std::string n = lower(trim(name));
    if (n.empty()) return std::nullopt;
    refreshSchemas();
    for (const auto& schema : schemaOrder()) {
        if (schema == "temp" && kept_.count(n)) continue;
        if (schemaHas(schema, n)) return Location{schema, n};
    }
    return std::nullopt;
}

Structure Session::fieldsOf(const Location& loc) const { return fieldsOf(loc, true); }

Structure Session::fieldsOf(const Location& loc, bool refresh) const {
    if (!conn_) return {};
    SchemaState& st = refresh || !schemas_.count(loc.schema) ? refreshSchema(loc.schema) : schemas_[loc.schema];
    auto it = st.fields.find(loc.table);
    if (it == st.fields.end()) it = st.fields.emplace(loc.table, readStructure(conn_, loc.schema, loc.table)).first;
    return it->second;
}

std::vector<IndexDef> Session::tagsOf(const Location& loc) const { return tagsOf(loc, true); }

std::vector<IndexDef> Session::tagsOf(const Location& loc, bool refresh) const {
    if (!conn_) return {};
    SchemaState& st = refresh || !schemas_.count(loc.schema) ? refreshSchema(loc.schema) : schemas_[loc.schema];
    auto it = st.tags.find(loc.table);
    if (it == st.tags.end()) it = st.tags.emplace(loc.table, readTags(conn_, loc.schema, loc.table)).first;
    return it->second;
}

Structure Session::structureOf(std::string_view name) const {
    auto loc = resolve(name);
    if (!loc) raise(err::kFileNotFound, "table '" + lower(name) + "'");
    return fieldsOf(*loc, false);
}

std::string Session::schemaFolder(const std::string& schema) const {
    if (schema == "main") return dataFolder_;
    if (schema == "work") return tempFolder_;
    auto it = files_.find(schema);
    if (it != files_.end()) return withSlash(std::filesystem::path(it->second).parent_path().string());
    return {};
}

std::string Session::lockPath(const Location& loc) const {
    if (loc.schema == "main") return dataFolder_ + ".zorlocks/" + loc.table + ".lck";
    if (loc.schema == "work")
        return tempFolder_ + ".zorlocks/" + std::filesystem::path(workPath_).filename().string() + "/" + loc.table +
               ".lck";
    auto it = files_.find(loc.schema);
    if (it != files_.end()) {
        auto p = std::filesystem::path(it->second);
        return p.parent_path().string() + "/.zorlocks/" + p.filename().string() + ".lck";
    }
    return {};
}

FileLock Session::lockTable(const Location& loc, bool exclusive) {
    std::string path = lockPath(loc);
    if (path.empty()) return {};
    FileLock l = FileLock::tryLock(path, exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared);
    if (l.held()) return l;
    if (l.error() != 0) {
        // Not a table in use: the lock file cannot be made, because its
        // folder (the data folder, most often a share mounted read-only or
        // without write rights) cannot be written.
        raise(err::kCannotCreate, "the folder " + schemaFolder(loc.schema) + " cannot be written (" +
                                      std::strerror(l.error()) + "), so table '" + loc.table +
                                      "' cannot be opened: its lock file " + path + " cannot be made");
    }
    raise(err::kAccessDenied, "table '" + loc.table + "' is in use");
}

int Session::freeArea() const {
    int n = 1;
    while (areas_.count(n)) ++n;
    return n;
}

WorkArea& Session::openArea(const Location& loc, std::string_view alias, bool exclusive, std::string_view order,
                            int area, bool cursor, bool readOnly, bool resolved) {
    std::string a = lower(trim(alias));
    if (a.empty()) a = loc.table;
    if (WorkArea* existing = this->area(a)) {
        if (area == 0 || existing->number() != area) raise(err::kFileInUse, "alias '" + a + "' is in use");
    }
    int number = area > 0 ? area : freeArea();
    areas_.erase(number);  // a table open in the wanted area is closed first, as USE does
    FileLock lock;
    if (!cursor) lock = lockTable(loc, exclusive);
    auto known = cursor ? cursorFields_.find(loc.table) : cursorFields_.end();
    Structure fields = known != cursorFields_.end() ? known->second : fieldsOf(loc, !resolved);
    auto wa = std::make_unique<WorkArea>(*this, number, a, loc.schema, loc.table, std::move(fields), cursor, readOnly,
                                         exclusive, std::move(lock));
    if (!order.empty()) wa->setOrder(order);
    wa->goTop();
    WorkArea& ref = *wa;
    areas_[number] = std::move(wa);
    selected_ = number;
    return ref;
}

WorkArea& Session::use(std::string_view name, std::string_view alias, bool exclusive, std::string_view order,
                       int area) {
    auto loc = resolve(name);
    if (!loc) raise(err::kFileNotFound, "table '" + lower(trim(name)) + "'");
    bool cursor = loc->schema == "temp";
    bool readOnly = cursor && !cursorWritable_[loc->table];
    return openArea(*loc, alias, exclusive, order, area, cursor, readOnly, true);
}

WorkArea& Session::useFile(const std::string& path, std::string_view alias, bool exclusive) {
    if (!fileExists(path)) raise(err::kFileNotFound, path);
    std::string schema;
    for (const auto& [s, p] : files_)
        if (p == path) schema = s;
    if (schema.empty()) {
        schema = "f" + std::to_string(++fileCount_);
        Statement at(conn_, "ATTACH DATABASE ?1 AS " + quoteIdent(schema));
        at.bind(1, Value(path));
        at.run();
        files_[schema] = path;
    }
    std::string table = lower(std::filesystem::path(path).stem().string());
    Statement st(conn_, "SELECT name FROM " + quoteIdent(schema) + ".sqlite_master WHERE type = 'table' LIMIT 1");
    if (st.step()) table = st.columnText(0);
    return openArea(Location{schema, table}, alias.empty() ? std::string_view(table) : alias, exclusive, {}, 0,
                    false, false);
}

bool Session::used(std::string_view alias) const {
    std::string a = lower(trim(alias));
    for (const auto& [n, wa] : areas_)
        if (wa->alias() == a) return true;
    return false;
}

WorkArea* Session::area(std::string_view alias) {
    std::string a = lower(trim(alias));
    for (auto& [n, wa] : areas_)
        if (wa->alias() == a) return wa.get();
    return nullptr;
}

WorkArea* Session::areaByNumber(int number) {
    auto it = areas_.find(number);
    return it == areas_.end() ? nullptr : it->second.get();
}

WorkArea& Session::selectedArea() {
    WorkArea* wa = areaByNumber(selected_);
    if (!wa) raise(err::kAliasNotFound, "no table is open in the selected work area");
    return *wa;
}

WorkArea* Session::selectedOrNull() { return areaByNumber(selected_); }

void Session::select(std::string_view alias) {
    WorkArea* wa = area(alias);
    if (!wa) raise(err::kAliasNotFound, "alias '" + lower(trim(alias)) + "'");
    selected_ = wa->number();
}

void Session::select(int number) { selected_ = number > 0 ? number : freeArea(); }

void Session::close(std::string_view alias) {
    WorkArea* wa = area(alias);
    if (!wa) return;
    bool cursor = wa->isCursor();
    std::string table = wa->table();
    std::string schema = wa->schema();
    areas_.erase(wa->number());
    if (cursor) {
        // Kept emptied for the next cursor of its name and structure, unless
        // it would hide a table of that name, has tags of its own, or the
        // emptying would belong to an open transaction (whose rollback would
        // bring the rows back).
        auto known = cursorFields_.find(table);
        Structure fields = known != cursorFields_.end() ? known->second : Structure{};
        cursorWritable_.erase(table);
        cursorFields_.erase(table);
        bool keep = false;
        try {
            // What the schemas held when last read: a table made since, of
            // the cursor's name, makes a later reading drop the kept table.
            refreshSchema("temp");
            for (const auto& other : schemaOrder())
                if (!schemas_.count(other)) refreshSchema(other);
            if (!fields.empty() && kept_.size() < kMaxKept && sqlite3_get_autocommit(conn_.handle()) &&
                !nameTakenOutsideTemp(table) && schemaHas("temp", table) && tagsOf({"temp", table}, false).empty()) {
                Statement(conn_, "DELETE FROM temp." + quoteIdent(table)).run();
                kept_[table] = std::move(fields);
                keep = true;
            }
        } catch (const RuntimeError&) {
            keep = false;
        }
        if (!keep) conn_.exec("DROP TABLE IF EXISTS temp." + quoteIdent(table));
    } else if (files_.count(schema)) {
        bool stillUsed = false;
        for (const auto& [n, w] : areas_)
            if (w->schema() == schema) stillUsed = true;
        // A file that took part in the open transaction cannot be detached
        // until it ends; it then stays attached (and still resolves by
        // name) until its next use closes or the run disconnects, since
        // closing a work area must never fail.
        if (!stillUsed && sqlite3_get_autocommit(conn_.handle())) {
            conn_.exec("DETACH DATABASE " + quoteIdent(schema));
            files_.erase(schema);
        }
    }
}

void Session::closeAll() {
    std::vector<std::string> aliases;
    for (const auto& [n, wa] : areas_) aliases.push_back(wa->alias());
    for (const auto& a : aliases) close(a);
}

std::vector<WorkArea*> Session::areas() {
    std::vector<WorkArea*> out;
    for (auto& [n, wa] : areas_) out.push_back(wa.get());
    return out;
}

bool Session::reuseKept(const std::string& name, const Structure& fields) {
    auto it = kept_.find(name);
    if (it == kept_.end()) return false;
    Structure old = std::move(it->second);
    kept_.erase(it);
    // (A kept table cannot have gone: it was made outside any open
    // transaction, and a statement dropping it is refused.)
    if (!sameStructure(old, fields)) {
        conn_.exec("DROP TABLE IF EXISTS temp." + quoteIdent(name));
        return false;
    }
    cursorFields_[name] = std::move(old);
    return true;
}

WorkArea& Session::createCursor(std::string_view name, const Structure& fields, bool writable) {
    std::string n = lower(trim(name));
    if (WorkArea* open = area(n)) close(open->alias());
    if (!reuseKept(n, asStored(fields))) {
        conn().exec("DROP TABLE IF EXISTS temp." + quoteIdent(n));
        conn_.exec(createTableSql("temp", n, fields));
        cursorFields_[n] = readStructure(conn_, "temp", n);
    }
    cursorWritable_[n] = writable;
    return openArea(Location{"temp", n}, n, false, {}, 0, true, !writable);
}

namespace {

FieldDef inferField(const std::string& name, const std::vector<std::vector<Value>>& rows, std::size_t col) {
    FieldDef f{lower(name), 'C', 1, 0};
    bool seen = false;
    std::size_t maxLen = 1;
    int maxDec = 0;
    for (const auto& r : rows) {
        const Value& v = r[col];
        if (v.isNull()) continue;
        if (!seen) {
            seen = true;
            if (v.isNumber()) f.type = 'N';
            else if (v.isBinary()) f.type = 'W';
            else f.type = 'C';
        }
        if (f.type == 'C') {
            maxLen = std::max(maxLen, v.text().size());
        } else if (f.type == 'N') {
            std::string s = shortestDecimal(v.number());
            auto dot = s.find('.');
            if (dot != std::string::npos) maxDec = std::max(maxDec, static_cast<int>(s.size() - dot - 1));
        }
    }
    if (f.type == 'C') {
        if (maxLen > 254) {
            f.type = 'M';
            f.width = 4;
        } else {
            f.width = static_cast<int>(maxLen);
        }
    } else if (f.type == 'N') {
        f.decimals = std::min(maxDec, 9);
        f.width = 20;
    } else {
        f.width = 4;
    }
    return f;
}

}  // namespace

namespace {

// True when `sql` holds `name` as a whole identifier (ignoring case).
bool namesIdentifier(const std::string& sql, const std::string& name) {
    std::string l = lower(sql);
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (auto p = l.find(name); p != std::string::npos; p = l.find(name, p + 1)) {
        bool before = p > 0 && ident(l[p - 1]);
        bool after = p + name.size() < l.size() && ident(l[p + name.size()]);
        if (!before && !after) return true;
    }
    return false;
}

}  // namespace

namespace {

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// True when `sql` holds the keyword `word` (upper case) at `at`, as a whole word.
bool keywordAt(const std::string& sql, std::size_t at, std::string_view word) {
    if (at + word.size() > sql.size()) return false;
    if (at > 0 && identChar(sql[at - 1])) return false;
    if (at + word.size() < sql.size() && identChar(sql[at + word.size()])) return false;
    return iequals(std::string_view(sql).substr(at, word.size()), word);
}

// Skips a quoted text, quoted name, bracketed name or comment that begins at
// `i`; answers the position after it, or `i` when none begins there.
std::size_t skipQuoted(const std::string& sql, std::size_t i) {
    char c = sql[i];
    auto closeAt = [&](char close) {
        for (std::size_t j = i + 1; j < sql.size(); ++j) {
            if (sql[j] != close) continue;
            if ((close == '\'' || close == '"') && j + 1 < sql.size() && sql[j + 1] == close) {
                ++j;  // a doubled quote inside
                continue;
            }
            return j + 1;
        }
        return sql.size();
    };
    if (c == '\'' || c == '"' || c == '`') return closeAt(c);
    if (c == '[') return closeAt(']');
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
        std::size_t e = sql.find('\n', i);
        return e == std::string::npos ? sql.size() : e + 1;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
        std::size_t e = sql.find("*/", i + 2);
        return e == std::string::npos ? sql.size() : e + 2;
    }
    return i;
}

// The texts of the result columns of a plain select ("SELECT a, CAST(b AS
// CHAR(40)) AS c FROM ..."), split at the top-level commas; empty when the
// statement is no plain select.
std::vector<std::string> resultColumnTexts(const std::string& sql) {
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (!keywordAt(sql, i, "SELECT")) return {};
    i += 6;
    std::vector<std::string> items;
    std::size_t start = i;
    int depth = 0;
    static constexpr std::string_view kEnds[] = {"FROM",  "WHERE",  "GROUP",     "HAVING", "ORDER",
                                                 "LIMIT", "WINDOW", "UNION",     "EXCEPT", "INTERSECT"};
    while (i < sql.size()) {
        std::size_t after = skipQuoted(sql, i);
        if (after != i) {
            i = after;
            continue;
        }
        char c = sql[i];
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth == 0 && c == ',') {
            items.push_back(sql.substr(start, i - start));
            start = i + 1;
        } else if (depth == 0 && std::isalpha(static_cast<unsigned char>(c)) && (i == 0 || !identChar(sql[i - 1]))) {
            bool end = false;
            for (auto k : kEnds) end = end || keywordAt(sql, i, k);
            if (end) break;
        }
        ++i;
    }
    items.push_back(sql.substr(start, i - start));
    std::string& first = items.front();
    std::size_t f = first.find_first_not_of(" \t\r\n");
    if (f != std::string::npos && (keywordAt(first, f, "DISTINCT") || keywordAt(first, f, "ALL")))
        first = first.substr(f + (keywordAt(first, f, "ALL") ? 3 : 8));
    return items;
}

// The field a result column states for itself: a whole item of the form
// CAST(<expression> AS <type>) [[AS] alias] states <type> ("CHAR(40)",
// "NUMERIC(10,2)"...); nullopt otherwise.
std::optional<FieldDef> statedField(const std::string& item) {
    std::string t = trim(item);
    if (!keywordAt(t, 0, "CAST")) return std::nullopt;
    std::size_t open = t.find_first_not_of(" \t\r\n", 4);
    if (open == std::string::npos || t[open] != '(') return std::nullopt;
    int depth = 0;
    std::size_t lastAs = std::string::npos, close = std::string::npos;
    for (std::size_t i = open; i < t.size() && close == std::string::npos;) {
        std::size_t after = skipQuoted(t, i);
        if (after != i) {
            i = after;
            continue;
        }
        if (t[i] == '(') ++depth;
        else if (t[i] == ')' && --depth == 0) close = i;
        else if (depth == 1 && keywordAt(t, i, "AS")) lastAs = i;
        ++i;
    }
    if (close == std::string::npos || lastAs == std::string::npos) return std::nullopt;
    // After the cast: nothing, or an alias.
    std::string rest = trim(t.substr(close + 1));
    if (!rest.empty()) {
        if (keywordAt(rest, 0, "AS")) rest = trim(rest.substr(2));
        bool alias = !rest.empty();
        if (alias && (rest.front() == '"' || rest.front() == '[' || rest.front() == '`'))
            alias = skipQuoted(rest, 0) == rest.size();
        else
            for (char c : rest) alias = alias && identChar(c);
        if (!alias) return std::nullopt;
    }
    return fieldFromDeclType("x", t.substr(lastAs + 2, close - lastAs - 2));
}

}  // namespace

WorkArea& Session::selectIntoCursor(std::string_view name, const std::string& selectSql, const Params& params,
                                    bool writable) {
    std::string n = lower(trim(name));
    Statement st = prepare(selectSql, params);
    int cols = st.columnCount();
    std::vector<std::optional<FieldDef>> declared(static_cast<std::size_t>(cols));
    std::vector<std::string> names;
    bool allDeclared = true;
    // A computed column has no declared type; one written as a CAST states
    // its type and width, which the cursor keeps (its values are cut to it).
    std::vector<std::string> items = resultColumnTexts(selectSql);
    if (static_cast<int>(items.size()) != cols) items.clear();
    std::vector<std::optional<FieldDef>> stated(static_cast<std::size_t>(cols));
    for (int i = 0; i < cols; ++i) {
        std::string cn = lower(st.columnName(i));
        auto dot = cn.rfind('.');
        if (dot != std::string::npos) cn = cn.substr(dot + 1);
        std::string base = cn;
        int k = 2;
        while (std::find(names.begin(), names.end(), cn) != names.end()) cn = base + "_" + std::to_string(k++);
        names.push_back(cn);
        declared[static_cast<std::size_t>(i)] = fieldFromDeclType(cn, st.columnDeclType(i));
        if (!declared[static_cast<std::size_t>(i)]) {
            allDeclared = false;
            if (!items.empty()) stated[static_cast<std::size_t>(i)] = statedField(items[static_cast<std::size_t>(i)]);
        }
    }

    // (The fields, read from declared types, are as a table holds them.)
    // Empties the cursor when it is open with the same structure, or takes
    // the kept table of a closed one (which keeps the schema, and so every
    // prepared statement, as it is); else makes it.
    auto makeCursor = [&](const Structure& fields) {
        bool reuse = false;
        if (cursorWritable_.count(n)) {
            auto known = cursorFields_.find(n);
            Structure old = known != cursorFields_.end() ? known->second : readStructure(conn_, "temp", n);
            reuse = sameStructure(old, fields);
        }
        if (WorkArea* open = area(n)) areas_.erase(open->number());
        if (reuse) {
            Statement(conn_, "DELETE FROM temp." + quoteIdent(n)).run();
        } else if (!reuseKept(n, fields)) {
            conn_.exec("DROP TABLE IF EXISTS temp." + quoteIdent(n));
            conn_.exec(createTableSql("temp", n, fields));
            cursorFields_[n] = readStructure(conn_, "temp", n);
        }
        cursorWritable_[n] = writable;
    };

    // Every column comes from a table's field: its stored values are already
    // in the field's form, so SQLite copies the rows itself. (Not when the
    // select may read the cursor it replaces.)
    if (allDeclared && !namesIdentifier(selectSql, n)) {
        Structure fields;
        for (int i = 0; i < cols; ++i) {
            fields.push_back(*declared[static_cast<std::size_t>(i)]);
            fields.back().name = names[static_cast<std::size_t>(i)];
        }
        makeCursor(fields);
        Statement ins = prepare("INSERT INTO temp." + quoteIdent(n) + " " + selectSql, params);
        ins.run();
        const int64_t rows = conn_.changes();
        WorkArea& wa = openArea(Location{"temp", n}, n, false, {}, 0, true, !writable);
        wa.noteRowCount(rows);
        return wa;
    }

    std::vector<std::vector<Value>> rows;
    while (st.step()) {
        std::vector<Value> r;
        r.reserve(static_cast<std::size_t>(cols));
        for (int i = 0; i < cols; ++i) {
            const auto& d = declared[static_cast<std::size_t>(i)];
            const auto& sd = stated[static_cast<std::size_t>(i)];
            r.push_back(st.column(i, d ? d->type : sd ? sd->type : '?'));
        }
        rows.push_back(std::move(r));
    }
    Structure fields;
    for (int i = 0; i < cols; ++i) {
        const auto& d = declared[static_cast<std::size_t>(i)];
        const auto& sd = stated[static_cast<std::size_t>(i)];
        fields.push_back(d    ? *d
                         : sd ? *sd
                              : inferField(names[static_cast<std::size_t>(i)], rows, static_cast<std::size_t>(i)));
        fields.back().name = names[static_cast<std::size_t>(i)];
    }
    makeCursor(fields);
    if (!rows.empty()) {
        std::string sql = "INSERT INTO temp." + quoteIdent(n) + " VALUES (";
        for (int i = 0; i < cols; ++i) sql += (i ? ",?" : "?");
        sql += ")";
        Statement ins(conn_, sql);
        for (const auto& r : rows) {
            for (int i = 0; i < cols; ++i) {
                const FieldDef& f = fields[static_cast<std::size_t>(i)];
                // Cut to the width the cursor declares, as every later write is.
                ins.bind(i + 1, coerceForField(r[static_cast<std::size_t>(i)], f.type, f.width, f.decimals));
            }
            ins.run();
            ins.reset();
        }
    }
    return openArea(Location{"temp", n}, n, false, {}, 0, true, !writable);
}

void Session::bindParams(Statement& st, const Params& params) const {
    int count = st.parameterCount();
    std::size_t positional = 0;
    for (int i = 1; i <= count; ++i) {
        std::string pname = st.parameterName(i);
        if (pname.empty() || pname[0] == '?') {
            while (positional < params.size() && !params[positional].first.empty()) ++positional;
            if (positional >= params.size()) raise(err::kVariableNotFound, "parameter ?" + std::to_string(i));
            st.bind(i, params[positional++].second);
            continue;
        }
        std::string key = lower(pname.substr(1));
        bool bound = false;
        for (const auto& [n, v] : params) {
            if (!n.empty() && lower(n[0] == ':' ? n.substr(1) : n) == key) {
                st.bind(i, v);
                bound = true;
                break;
            }
        }
        if (bound) continue;
        if (auto v = vars.find(key)) {
            st.bind(i, *v);
            continue;
        }
        raise(err::kVariableNotFound, "variable '" + key + "'");
    }
}

Statement Session::prepare(const std::string& sql, const Params& params) {
    if (keptUnchecked_) {
        keptUnchecked_ = false;
        refreshSchemas();
    }
    auto compile = [&] {
        try {
            return Statement(conn(), sql);
        } catch (const RuntimeError& e) {
            // Refused for naming a kept cursor table: a table of that name
            // may have been made by another program, which the kept one
            // must not hide.
            if (kept_.empty() || e.number() != err::kFileNotFound) throw;
            refreshSchemas();
            return Statement(conn(), sql);
        }
    };
    Statement st = compile();
    bindParams(st, params);
    return st;
}

int64_t Session::execute(const std::string& sql, const Params& params) {
    Statement st = prepare(sql, params);
    st.run();
    return conn_.changes();
}

std::optional<Value> Session::scalar(const std::string& sql, const Params& params) {
    Statement st = prepare(sql, params);
    if (!st.step()) return std::nullopt;
    auto d = fieldFromDeclType("x", st.columnDeclType(0));
    return st.column(0, d ? d->type : '?');
}

void Session::createTableFile(const std::string& path, const Structure& fields) {
    std::error_code ec;
    auto p = std::filesystem::path(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::filesystem::remove(p, ec);
    Connection c = Connection::open(path, true);
    c.exec(createTableSql("main", lower(p.stem().string()), fields));
}

TrapScope::TrapScope(Session& s, TrapHandler h, std::string name)
    : s_(s), saved_(s.traps.current()), savedName_(s.traps.name) {
    s_.traps.arm(std::move(h));
    s_.traps.name = std::move(name);
}

TrapScope::~TrapScope() {
    s_.traps.arm(std::move(saved_));
    s_.traps.name = std::move(savedName_);
}

CallerFrame::CallerFrame(Session& s, const std::source_location& where) : s_(s) {
    std::string procedure = routineName(where);
    int line = static_cast<int>(where.line());
    if (procedure.empty() || s_.stack.setLineOf(procedure, line)) return;
    s_.stack.push(procedure);
    s_.stack.setLine(line);
    pushed_ = true;
}

CallerFrame::~CallerFrame() {
    if (pushed_) s_.stack.pop();
}

}  // namespace zor::runtime
