// The client-number conversion; see client_numbers.h.
#include "maintenance/client_numbers.h"

#include "foundation/context.h"
#include "maintenance/table_structure.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using runtime::Statement;
using runtime::Value;

namespace {

// Converts client numbers in two passes over one table list. The first pass closes each table and
// takes a hold on it, the second widens the columns and rewrites the values. Holds live in
// `run.heldTables`, and a local list remembers which of them this call added. Every failure goes
// through one exit that gives those back and answers false; undoing changed data is left to the
// caller's transaction.
bool tableInMain(Context& cx, const std::string& t) {
    Statement st(cx.db.conn(), "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?1");
    st.bind(1, Value(t));
    return st.step();
}

// The field `column` of `t` as it stands; nullopt when there is none.
std::optional<runtime::FieldDef> fieldOf(Context& cx, const std::string& t, const std::string& column) {
    for (const auto& f : runtime::readStructure(cx.db.conn(), "main", t))
        if (f.name == column) return f;
    return std::nullopt;
}

}  // namespace

// The closing, holding and converting loops all walk this list, so a table added here takes part
// in each of them, and its absence from a data set stops the conversion.
const std::vector<std::string>& clientNumberTables() {
    static const std::vector<std::string> tables = {
        "aappointm", "aarchive", "activity", "appointm", "annotations", "audit",   "authcode",
        "charges",   "client",   "clientcontact", "consultation", "doclib", "eventid", "forms",
        "holding",   "important", "invoice", "log", "medhist", "payhead", "treatment"};
    return tables;
}

void closeclientfiles(Context& cx) {
    // An area of the same name that belongs to another attached database stays open.
    for (const std::string& t : clientNumberTables())
        if (runtime::WorkArea* a = cx.db.area(t); a && a->schema() == "main") cx.db.close(t);
}

bool updateclientno(Context& cx, UpgradeRun& run) {
    // Five digits and a six-character code fill the new width: "00042" with site "ABC123" becomes
    // "00042ABC123".
    const std::string site = trim(cx.inst.systemId);
    std::vector<std::string> taken;
    auto giveUp = [&] {
        // Only holds taken by this call are dropped; those the run had before remain.
        for (const std::string& t : taken) run.heldTables.erase(t);
        closeclientfiles(cx);
        return false;
    };

    // Every table first, to this run alone: nothing is changed unless all
    // of them can be had.
    for (const std::string& t : clientNumberTables()) {
        bool present = false;
        const bool ok = cx.db.tryStep([&] {
            if (runtime::WorkArea* a = cx.db.area(t); a && a->schema() == "main") cx.db.close(t);
            present = tableInMain(cx, t);
            // A table the run already holds is not locked a second time.
            if (present && !run.heldTables.count(t)) {
                run.heldTables.emplace(t, cx.db.lockTable(runtime::Location{"main", t}, true));
                taken.push_back(t);
            }
        });
        if (!ok || !present) return giveUp();
    }

    for (const std::string& t : clientNumberTables()) {
        if (t == "client") {
            bool missing = false;
            if (!cx.db.tryStep([&] { missing = !fieldOf(cx, t, "systemid"); })) return giveUp();
            // Filled only when the column is new, so site codes already stored are kept.
            if (missing) {
                if (sqlmodifytable(cx, run, t, "systemid", 6, "C") == -1) return giveUp();
                // The new column is not one of the tables widened.
                --run.xupdatesmade;
                if (!cx.db.tryStep([&] {
                        Statement st(cx.db.conn(), "UPDATE main.client SET systemid = ?1");
                        st.bind(1, runtime::coerceForField(Value(site), 'C', 6, 0));
                        st.run();
                    }))
                    return giveUp();
            }
        }
        std::optional<runtime::FieldDef> clientno;
        if (!cx.db.tryStep([&] { clientno = fieldOf(cx, t, "clientno"); })) return giveUp();
        // Also keeps a repeated run from appending the code twice, since a converted column has
        // width 11.
        if (!clientno || clientno->type != 'C' || clientno->width != 5) continue;
        // sqlmodifytable counts the widened table.
        if (sqlmodifytable(cx, run, t, "clientno", 11, "C") == -1) return giveUp();
        // Runs after the widening, so the longer values meet a column that has room for them.
        // Empty and NULL numbers are left as they are.
        if (!cx.db.tryStep([&] {
                Statement st(cx.db.conn(), "UPDATE main." + runtime::quoteIdent(t) +
                                               " SET clientno = substr(clientno, 1, 5) || ?1 WHERE clientno <> ''");
                st.bind(1, Value(site));
                st.run();
            }))
            return giveUp();
    }
    // The holds are not released on success; they stay with the run.
    closeclientfiles(cx);
    return true;
}

}  // namespace zor
