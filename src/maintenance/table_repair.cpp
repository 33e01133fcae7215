// The integrity copy and the whole-table copy to a table file.
#include "maintenance/table_repair.h"

#include <filesystem>

#include "foundation/context.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

namespace {

// The name is fixed, so a connection can hold one AttachedCopy at a time; SQLite refuses a second
// ATTACH under a name in use.
constexpr const char* kScratchSchema = "zor_repair";

// The same list is used on both sides of each INSERT, so values are matched by column name and not
// by position.
std::string columnList(const runtime::Structure& fields) {
    std::string cols;
    for (const auto& f : fields) cols += (cols.empty() ? "" : ", ") + runtime::quoteIdent(f.name);
    return cols;
}

// Makes the table file at `path` with the table's structure and attaches it
// for the life of the object (SQLite attaches only outside a transaction).
class AttachedCopy {
public:
    // The structure is read first, so an unknown table raises before a file is made. `attached_`
    // is set last; if an earlier step raises, there is nothing to detach.
    AttachedCopy(Context& cx, std::string_view table, const std::string& path) : cx_(cx) {
        fields_ = runtime::readStructure(cx.db.conn(), "main", lower(table));
        if (fields_.empty()) runtime::raise(runtime::err::kFileNotFound, "table '" + std::string(table) + "'");
        cx.db.createTableFile(path, fields_);
        // The table inside the file is addressed by the file's stem in lower case: a path ending
        // in "Scratch1.dbf" gives `scratch1`.
        fileTable_ = lower(std::filesystem::path(path).stem().string());
        runtime::Statement at(cx.db.conn(), std::string("ATTACH DATABASE ?1 AS ") + kScratchSchema);
        at.bind(1, runtime::Value(path));
        at.run();
        attached_ = true;
    }
    // This also runs while an error is unwinding, when a second exception would end the program,
    // so a failed DETACH is swallowed.
    ~AttachedCopy() {
        if (!attached_) return;
        try {
            cx_.db.conn().exec(std::string("DETACH DATABASE ") + kScratchSchema);
        } catch (...) {
        }
    }
    AttachedCopy(const AttachedCopy&) = delete;
    AttachedCopy& operator=(const AttachedCopy&) = delete;

    std::string qualified() const { return std::string(kScratchSchema) + "." + runtime::quoteIdent(fileTable_); }
    const runtime::Structure& fields() const { return fields_; }

private:
    Context& cx_;
    runtime::Structure fields_;
    std::string fileTable_;
    bool attached_ = false;
};

}  // namespace

Status integrityCopy(Context& cx, std::string_view table, const std::string& scratchPath) {
    const std::string name = lower(table);
    const bool ok = cx.db.tryStep([&] {
        AttachedCopy copy(cx, name, scratchPath);
        const std::string cols = columnList(copy.fields());
        const std::string source = "main." + runtime::quoteIdent(name);
        // Declared after `copy`, so it is destroyed first: the transaction is over before the
        // DETACH, which SQLite refuses while the transaction still uses the file.
        runtime::Transaction tx(cx.db.conn());
        // The rowid is copied explicitly both ways, so rows 3 and 7 come back as 3 and 7, not 1
        // and 2. A row that cannot be read stops the work here, before the DELETE.
        cx.db.execute("INSERT INTO " + copy.qualified() + " (rowid, " + cols + ") SELECT rowid, " + cols + " FROM " +
                      source);
        cx.db.execute("DELETE FROM " + source);
        cx.db.execute("INSERT INTO " + source + " (rowid, " + cols + ") SELECT rowid, " + cols + " FROM " +
                      copy.qualified());
        tx.commit();
    });
    // tryStep turns a raised error into false, and the details are then taken from the session's
    // last error.
    if (ok) return Status::success();
    const auto& e = cx.db.lastError();
    return Status::failure(e ? e->message() : "integrity copy failed", e ? e->number() : 0);
}

Status copyTableToFile(Context& cx, std::string_view table, const std::string& path) {
    const std::string name = lower(table);
    const bool ok = cx.db.tryStep([&] {
        AttachedCopy copy(cx, name, path);
        const std::string cols = columnList(copy.fields());
        // No rowid is named here, unlike in integrityCopy, so the file numbers its rows afresh.
        // The source is only read, and the single INSERT needs no Transaction of its own.
        cx.db.execute("INSERT INTO " + copy.qualified() + " (" + cols + ") SELECT " + cols + " FROM main." +
                      runtime::quoteIdent(name));
    });
    if (ok) return Status::success();
    const auto& e = cx.db.lastError();
    return Status::failure(e ? e->message() : "copy failed", e ? e->number() : 0);
}

}  // namespace zor
