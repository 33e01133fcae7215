// The audit trail set against its table.
#include "support/audit_check.h"

#include <map>

#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor::test {

// Gathers the table's keys and the trail's counts into one map, then reports the keys where the
// two disagree. Because both queries fill the same map, a key known to only one side is compared
// as well. auditRowsFor is the narrower check, for one action on one key.
std::vector<std::string> auditMismatches(runtime::Session& db, const std::string& table, const std::string& keyField) {
    struct Seen {
        bool present = false;
        int inserts = 0, deletes = 0;
    };
    std::map<std::string, Seen> keys;
    {
        runtime::Statement st = db.prepare("SELECT " + runtime::quoteIdent(keyField) + " FROM main." +
                                           runtime::quoteIdent(table));
        while (st.step()) keys[st.columnText(0)].present = true;
    }
    {
        // The column name is quoted because TABLE is an SQL keyword.
        runtime::Statement st = db.prepare(
            "SELECT indexkey, action FROM main.audit WHERE upper(\"table\") = :t AND action IN ('INSERT', 'DELETE')",
            {{"t", runtime::Value(upper(table))}});
        while (st.step()) {
            // A key the table no longer has is created here with present still false.
            Seen& s = keys[st.columnText(0)];
            (st.columnText(1) == "INSERT" ? s.inserts : s.deletes)++;
        }
    }
    std::vector<std::string> out;
    for (const auto& [key, s] : keys) {
        int net = s.inserts - s.deletes;
        // Inserted, deleted and inserted again gives 2 - 1 = 1, which agrees with a present row;
        // one INSERT and one DELETE give 0, which agrees with an absent one.
        if (net == (s.present ? 1 : 0)) continue;
        out.push_back(key + ": row " + (s.present ? "present" : "absent") + ", " + std::to_string(s.inserts) +
                      " INSERT and " + std::to_string(s.deletes) + " DELETE rows");
    }
    return out;
}

int auditRowsFor(runtime::Session& db, const std::string& table, const std::string& action,
                 const std::string& indexkey) {
    auto v = db.scalar("SELECT count(*) FROM main.audit WHERE upper(\"table\") = :t AND action = :a AND indexkey = :k",
                       {{"t", runtime::Value(upper(table))},
                        {"a", runtime::Value(action)},
                        {"k", runtime::Value(indexkey)}});
    return v ? static_cast<int>(v->number()) : 0;
}

}  // namespace zor::test
