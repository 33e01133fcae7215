// checksync.
#include "maintenance/syncprep.h"

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/audit.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

namespace {

std::vector<std::string> dataSetTables(Context& cx) {
    std::vector<std::string> names;
    runtime::Statement st = cx.db.prepare(
        "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY name");
    while (st.step()) names.push_back(st.columnText(0));
    return names;
}

// Gives the rows of the open table `name` without a key their keys; answers
// how many it gave. Stored text has no trailing blanks, so an empty or blank
// key is '' and the table's indexkey tag finds the rows. The rows are found
// first and keyed one by one, so a caller's order on the key cannot make the
// walk skip or repeat a row.
int keyTable(Context& cx, const std::string& name, runtime::WorkArea& wa) {
    std::vector<int64_t> keyless;
    {
        runtime::Statement st = cx.db.prepare("SELECT rowid FROM " + wa.qualifiedName() +
                                              " WHERE indexkey = '' ORDER BY rowid");
        while (st.step()) keyless.push_back(st.columnInt(0));
    }
    int updates = 0;
    const std::string table = upper(name);
    for (int64_t rowid : keyless) {
        cx.db.guard("CHECKSYNC", 0, [&] {
            wa.goTo(rowid);
            if (wa.eof() || !trim(wa.get("indexkey").text()).empty()) return;  // gone, or keyed meanwhile
            runtime::Transaction tx(cx.db.conn());
            const std::string key = uniqueid(cx);
            wa.replace("indexkey", runtime::Value(key));
            dosqlupdateaudit(cx, "UPDATE", "", table, key);
            tx.commit();
            ++updates;
        });
    }
    return updates;
}

}  // namespace

void checksync(Context& cx) {
    runtime::ProcFrame frame(cx.db, "CHECKSYNC");
    const std::string& name = cx.g.gsystemname;
    if (!yesnobox(cx, "This option will check through your data files and make sure that all indexing is "
                      "up-to-date for the purposes of synchronising with your other " +
                          name + " system(s).\r\rAre you sure you want to proceed?"))
        return;
    const std::vector<std::string> tables = dataSetTables(cx);
    if (tables.empty()) {
        OKbox(cx, "Could not locate data files. Please try again.");
        return;
    }
    int updates = 0;
    std::string changed;
    const std::size_t total = tables.size();
    for (std::size_t i = 0; i < total; ++i) {
        const std::string& table = tables[i];
        showNotice(cx, "Please Wait - Checking file " + std::to_string(i + 1) + " of " + std::to_string(total) +
                           " (" + table + ")");
        if (istartsWith(table, "audit")) continue;
        bool wasused = false;
        if (!opendbf(cx, wasused, table)) continue;
        runtime::WorkArea* wa = cx.db.area(lower(table));
        if (!wa) continue;
        const runtime::FieldDef* f = wa->field("indexkey");
        if (f && f->type == 'C') {
            const runtime::WorkArea::Position pos = wa->position();
            int made = keyTable(cx, table, *wa);
            if (wasused) wa->restore(pos);
            if (made > 0) {
                updates += made;
                changed += (changed.empty() ? "" : ", ") + table;
            }
        }
        if (!wasused) closedbf(cx, lower(table));
    }
    clearNotice(cx);
    if (updates > 0) {
        OKbox(cx, "All updates complete: " + std::to_string(updates) +
                      " updates made across the following files: " + changed);
        OKbox(cx, "These updates are now ready to synchronise with your other " + name + " system(s).");
    } else {
        OKbox(cx, "All checks complete. No updates were necessary.");
    }
}

}  // namespace zor
