// The contact-preference columns; see preferences_migration.h.
#include "maintenance/preferences_migration.h"

#include <string>

#include "foundation/context.h"
#include "maintenance/table_structure.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "schema/clinic.h"

namespace zor {

// Adds the contact-preference columns through sqlmodifytable, one call per column, and stops at
// the first that answers -1. Columns made before a failure are not undone here; that is left to
// the caller's transaction. The answer 1 is used twice as the sign that follow-up work is due:
// starting values after followuser, an index after aptindex. A later run that finds these columns
// in place therefore leaves the clinic's settings and the index as they are.
bool updateclientpreferences1(Context& cx, UpgradeRun& run) {
    // Four categories by four channels give 16 logical columns, from xcontact1l to xcontact4t.
    static const char* kChannels[] = {"l", "e", "s", "t"};
    for (int category = 1; category <= 4; ++category)
        for (const char* ch : kChannels)
            if (sqlmodifytable(cx, run, "client", "xcontact" + std::to_string(category) + ch, 1, "L") == -1)
                return false;
    for (const char* f : {"mmexclude", "lockpref"})
        if (sqlmodifytable(cx, run, "client", f, 1, "L") == -1) return false;
    for (const char* prefix : {"gpcontact", "gxcontact"})
        for (int i = 1; i <= 4; ++i)
            if (sqlmodifytable(cx, run, "zorcfg", prefix + std::to_string(i), 10, "C") == -1) return false;

    struct Col {
        const char* field;
        int width;
        const char* type;
    };
    static const Col kApptcfg[] = {
        {"contact1pl", 1, "N"}, {"contact1pe", 1, "N"}, {"contact1ps", 1, "N"}, {"contact1pt", 1, "N"},
        {"contact1x", 1, "L"},  {"contact2x", 1, "L"},  {"contact3x", 1, "L"},  {"contact2p", 1, "N"},
        {"contact3p", 1, "N"},  {"btemplate", 30, "C"}, {"reminduser", 30, "C"},
    };
    for (const Col& c : kApptcfg)
        if (sqlmodifytable(cx, run, "apptcfg", c.field, c.width, c.type) == -1) return false;
    // Has to stay behind the columns of the list above: the UPDATE below sets nine of them, and it
    // runs only when followuser is new. Were followuser made first and a later column to fail
    // outside a transaction, the next run would no longer write the starting values.
    const int followuser = sqlmodifytable(cx, run, "apptcfg", "followuser", 30, "C");
    if (followuser == -1) return false;
    if (followuser == 1)
        cx.db.guard([&] {
            // On an empty table min(rowid) is NULL, which equals no rowid, so nothing is written.
            cx.db.conn().exec(
                "UPDATE main.apptcfg SET contact1x = 1, contact2x = 1, contact3x = 1, contact1pl = 2, "
                "contact1pe = 2, contact1ps = 1, contact1pt = 3, contact2p = 2, contact3p = 2 "
                "WHERE rowid = (SELECT min(rowid) FROM main.apptcfg)");
        });

    const int aptindex = sqlmodifytable(cx, run, "activity", "aptindex", 22, "C");
    if (aptindex == -1) return false;
    if (aptindex == 1)
        cx.db.guard([&] {
            // The table is held to the step by the change just made.
            runtime::IndexDef tag{"aptindex", "aptindex", false, false};
            // The schema's own definition of the tag, when it has one, takes the place of the
            // plain default above.
            if (const runtime::TableDef* t = schema::findTable("activity"))
                if (const runtime::IndexDef* i = t->index("aptindex")) tag = *i;
            // An index of this name may exist already, so it is dropped first and the new one is
            // built from the definition just chosen.
            cx.db.conn().exec("DROP INDEX IF EXISTS main." +
                              runtime::quoteIdent(runtime::indexName("activity", tag.tag)));
            cx.db.conn().exec(runtime::createIndexSql("main", "activity", tag));
        });
    if (sqlmodifytable(cx, run, "activity", "category", 2, "N") == -1) return false;
    return true;
}

}  // namespace zor
