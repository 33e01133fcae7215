// Upgrade steps 4.0.61 to 4.0.65; see upgrade_v61.h.
#include "maintenance/upgrade_v61.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "foundation/context.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"
#include "schema/clinic.h"

namespace zor {

using namespace steps;

using runtime::Statement;
using runtime::Value;

namespace {

// Width of the id fields and of the composed keys alike. The fills below coerce to a 22-character
// field on their own, so changing this alone would part the keys from their column.
constexpr std::size_t kIdWidth = 22;

// An id as its 22-character field holds it: cut to 22, padded with blanks.
std::string padded(std::string_view id) {
    std::string s(id.substr(0, std::min(id.size(), kIdWidth)));
    // The blanks let composedQuestionKey cut at a fixed position: substr(11, 11) throws on a
    // string shorter than 11 characters.
    s.resize(kIdWidth, ' ');
    return s;
}

// The fixed-fee line appended to the commission list's look-up row (the
// first whose table name begins with "commsn"), unless it lists fixed fees
// already in any letter case.
void commissionFixedFeeLine(Context& cx) {
    if (!hasTable(cx, "lookups")) return;
    // The instr test keeps a second run from appending the line again. A null browseexpr makes the
    // test null, so that row stays as it is.
    exec(cx,
         "UPDATE main.lookups SET browseexpr = browseexpr || ?1 WHERE rowid = (SELECT rowid FROM main.lookups "
         "WHERE substr(lower(table_name), 1, 6) = 'commsn' ORDER BY rowid LIMIT 1) "
         "AND instr(lower(browseexpr), 'fixedfee') = 0",
         {Value::memo(std::string("\r") + kFixedFeeBrowseLine)});
}

// The note type "ACCNTSNOTE" renamed, the whole value compared.
void renameAccountsNotes(Context& cx) {
    if (!hasTable(cx, "clientnotes")) return;
    // ?2 is the spelling looked for and ?1 the one written, so rows already renamed no longer
    // match when the step runs again.
    exec(cx, "UPDATE main.clientnotes SET type = ?1 WHERE type = ?2",
         {Value(std::string("ACCNTNOTE")), Value(std::string("ACCNTSNOTE"))});
}

// The table's catalogued tag `indexkey` made again on the filled column.
void buildIndexkeyTag(Context& cx, const char* table) {
    // The tag's definition comes from the schema catalogue, not from the database; a table or tag
    // the catalogue lacks is passed over.
    const runtime::TableDef* def = schema::findTable(table);
    if (!def) return;
    for (const runtime::IndexDef& tag : def->indexes) {
        if (tag.tag != "indexkey") continue;
        // Whatever index stands under the name gives way to the catalogue's definition; IF EXISTS
        // covers a column that has no index yet.
        exec(cx, "DROP INDEX IF EXISTS main." + runtime::quoteIdent(runtime::indexName(table, tag.tag)));
        exec(cx, runtime::createIndexSql("main", table, tag));
    }
}

// Every answer keyed by its question id and order.
void composeAnswerKeys(Context& cx) {
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        // All keys are gathered first and the reading statement ends with its block, so no row is
        // updated while the SELECT still walks the same table.
        std::vector<std::pair<int64_t, std::string>> keys;
        {
            Statement st(c, "SELECT rowid, questionid, qorder FROM main.answers ORDER BY rowid");
            while (st.step())
                keys.emplace_back(st.columnInt(0), composedAnswerKey(st.columnText(1), st.columnInt(2)));
        }
        Statement up(c, "UPDATE main.answers SET indexkey = ?1 WHERE rowid = ?2");
        for (const auto& [rowid, key] : keys) {
            up.bind(1, runtime::coerceForField(Value(key), 'C', 22, 0));
            up.bind(2, Value(static_cast<long long>(rowid)));
            up.run();
            up.reset();
        }
    });
    buildIndexkeyTag(cx, "answers");
}

// Every line of every custom form keyed: a line without a question by its
// form id and order, a question line by its form and question ids.
void composeFormLineKeys(Context& cx) {
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        std::vector<std::pair<int64_t, std::string>> keys;
        {
            Statement st(c, "SELECT rowid, formid, questionid, qorder FROM main.zorform2 ORDER BY rowid");
            while (st.step()) {
                const std::string formid = st.columnText(1);
                const std::string questionid = st.columnText(2);
                // A questionid of blanks counts as none. Such a line needs its order in the key,
                // having no question to tell it from the form's other lines.
                keys.emplace_back(st.columnInt(0), trim(questionid).empty()
                                                       ? composedAnswerKey(formid, st.columnInt(3))
                                                       : composedQuestionKey(formid, questionid));
            }
        }
        Statement up(c, "UPDATE main.zorform2 SET indexkey = ?1 WHERE rowid = ?2");
        for (const auto& [rowid, key] : keys) {
            up.bind(1, runtime::coerceForField(Value(key), 'C', 22, 0));
            up.bind(2, Value(static_cast<long long>(rowid)));
            up.run();
            up.reset();
        }
    });
    buildIndexkeyTag(cx, "zorform2");
}

bool step61(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    // Tested at once, so that the look-up row never lists fixedfee when its column could not be
    // made.
    if (s.col("commsn", "fixedfee", 10, "N", 2) == -1) return false;
    commissionFixedFeeLine(cx);
    renameAccountsNotes(cx);
    s.col("taxcodes", "datefrom", 8, "D");
    s.col("taxcodes", "dateto", 8, "D");
    s.col("favourites", "customexcl", 22);
    s.col("atemplate", "lablayout", 4, "M");
    s.col("appttype", "department", 30);
    // The UPDATE below names this column, so a failure has to leave before it.
    if (s.col("uprofile", "rxzorsupp", 1, "L") == -1) return false;
    // Since this runs with each run of the step, a flag cleared in between is set again.
    if (hasTable(cx, "uprofile")) exec(cx, "UPDATE main.uprofile SET rxzorsupp = 1");
    return s.ok();
}

bool step63(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("uprofile", "deptlist", 4, "M");
    return s.ok();
}

bool step64(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("apptcfg", "schedtime", 1, "N");
    s.col("uprofile", "physiotec", 6);
    if (s.changed("zorcfg", "gptecent", 6))
        exec(cx, "UPDATE main.zorcfg SET gptecent = ?1", {Value(std::string(kDefaultCentreNumber))});
    // Each fill comes straight after its own column, because both the UPDATE and the rebuilt tag
    // need indexkey to exist.
    if (s.changed("answers", "indexkey", 22)) composeAnswerKeys(cx);
    if (s.changed("zorform2", "indexkey", 22)) composeFormLineKeys(cx);
    s.col("uprofile", "taskbcolor", 10, "N");
    s.col("uprofile", "taskfcolor", 10, "N");
    s.col("uprofile", "taskfname", 4, "M");
    s.col("uprofile", "taskfsize", 5, "N", 2);
    s.col("treatment", "milestones", 4, "M");
    s.col("appttype", "webname", 60);
    s.col("appttype", "webshow", 1, "L");
    s.col("appttype", "weborder", 3, "N");
    return s.ok();
}

bool step65(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("atemplate", "htmlimage1", 4, "M");
    s.col("atemplate", "htmljust1", 2, "N");
    s.col("atemplate", "htmlimage2", 4, "M");
    s.col("atemplate", "htmljust2", 2, "N");
    s.col("atemplate", "htmltext1", 4, "M");
    s.col("atemplate", "htmltext2", 4, "M");
    s.col("atemplate", "htmlcolor1", 10, "N");
    s.col("atemplate", "htmlusewiz", 1, "L");
    s.col("atemplate", "htmlwidth", 5, "N");
    s.col("treatment", "referref", 20);
    s.col("appttype", "duserlist", 4, "M");
    s.col("location", "webname", 60);
    s.col("location", "webshow", 1, "L");
    s.col("uprofile", "webname", 60);
    s.col("uprofile", "webshow", 1, "L");
    // The configuration row is the table's first.
    if (s.changed("apptcfg", "beingseen1", 1, "L"))
        exec(cx, "UPDATE main.apptcfg SET beingseen1 = 1 WHERE rowid = (SELECT min(rowid) FROM main.apptcfg)");
    return s.ok();
}

}  // namespace

// Pads the id to 22 characters, drops as many from its front as the order has digits, and appends
// the order. For id ABCDEFGHIJKLMNOPQRSTUV, order 7 gives DEFGHIJKLMNOPQRSTUV007 and order 1234
// gives EFGHIJKLMNOPQRSTUV1234.
std::string composedAnswerKey(std::string_view id, long long qorder) {
    char digits[32];
    // A long long takes at most 20 characters with its sign, so it fits the buffer and stays below
    // the 22 of the key.
    std::snprintf(digits, sizeof digits, "%03lld", qorder);
    const std::string order(digits);
    // Three digits follow characters 4 to 22 of the id; each further digit
    // takes the place of one more character at the id's front.
    const std::size_t n = std::min(order.size(), kIdWidth);
    return padded(id).substr(n) + order.substr(0, n);
}

// Joins the last eleven characters of both padded ids: ABCDEFGHIJKLMNOPQRSTUV and
// abcdefghijklmnopqrstuv give LMNOPQRSTUVlmnopqrstuv. An id of eleven characters or fewer adds
// eleven blanks.
std::string composedQuestionKey(std::string_view formid, std::string_view questionid) {
    return padded(formid).substr(11, 11) + padded(questionid).substr(11, 11);
}

Status addV61Steps(UpgradeSteps& steps, V61Services) {
    using Body = bool (*)(Context&, UpgradeRun&);
    // Kept in ascending version order, as the steps are added in the order listed.
    const std::pair<const char*, Body> list[] = {
        {"4.0.61", step61}, {"4.0.63", step63}, {"4.0.64", step64}, {"4.0.65", step65}};
    for (const auto& [version, body] : list)
        if (Status st = steps.add(make(version, body)); !st.ok()) return st;
    return Status::success();
}

}  // namespace zor
