// The step registry, the version guard and the walks in tag order; see
// upgrade_steps.h.
#include "maintenance/upgrade_steps.h"

#include "foundation/context.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

Status UpgradeSteps::add(UpgradeStep step) {
    if (step.version.empty()) return Status::failure("an upgrade step needs a version");
    // The comparison is strict, so a duplicate is refused too: after "4.0.53", a second "4.0.53"
    // fails and the registry stays unchanged.
    if (!steps_.empty() && !versionBelow(steps_.back().version, step.version))
        return Status::failure("upgrade step " + step.version + " is not above step " + steps_.back().version);
    steps_.push_back(std::move(step));
    return Status::success();
}

// Digits are not read as numbers: "4.0.9" counts as above "4.0.10" because '9' follows '1'. Parts
// need equal width to sort by value.
bool versionBelow(std::string_view a, std::string_view b) {
    // std::string_view compares bytes as unsigned characters, a prefix first.
    return a.compare(b) < 0;
}

bool stepGuard(const UpgradeRun& run, std::string_view xversion, std::string_view stepVersion) {
    // Equality fails either test: with "4.0.53" stored and program "4.0.60", step "4.0.53" is
    // skipped and "4.0.54" runs.
    return versionBelow(run.xupdateversion, xversion) && versionBelow(run.xupdateversion, stepVersion);
}

std::string catalogueTagKey(std::string_view table, std::string_view tag) {
    const runtime::TableDef* t = schema::findTable(table);
    const runtime::IndexDef* i = t ? t->index(tag) : nullptr;
    if (!i) return {};
    return i->expression + (i->descending ? " DESC" : "");
}

// All rowids are collected before returning, so a caller can change rows, even their key columns,
// without disturbing the walk. The closing rowid settles equal keys and is the whole order when
// the tag is unknown.
std::vector<int64_t> rowsInTagOrder(Context& cx, std::string_view table, std::string_view tag) {
    const std::string key = catalogueTagKey(table, tag);
    std::string sql = "SELECT rowid FROM main." + runtime::quoteIdent(lower(trim(table))) + " ORDER BY " +
                      (key.empty() ? std::string() : key + ", ") + "rowid";
    std::vector<int64_t> rows;
    runtime::Statement st(cx.db.conn(), sql);
    while (st.step()) rows.push_back(st.columnInt(0));
    return rows;
}

}  // namespace zor
