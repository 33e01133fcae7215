// The upgrade steps 4.0.50 to 4.0.52; see upgrade_v50.h.
#include "maintenance/upgrade_v50.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/context.h"
#include "foundation/host.h"
#include "foundation/ids.h"
#include "foundation/msgbox.h"
#include "maintenance/datafolders.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_structure.h"
#include "maintenance/upgrade_driver.h"
#include "runtime/errors.h"
#include "runtime/files.h"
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

// The merge writes this line break after headings and between sections, and it relies on
// trimBlanks leaving it in place when the text built so far is trimmed again.
constexpr const char* kCrLf = "\r\n";

runtime::Structure structureOf(Context& cx, const std::string& t) {
    runtime::Structure out;
    // The body assigns its result instead of adding to it, so running it a second time gives the
    // same answer. The other guarded reads here clear their lists first for the same reason.
    cx.db.guard([&] { out = runtime::readStructure(cx.db.conn(), "main", t); });
    return out;
}

// Compares names exactly, letter case included. The answer points into `fields`, so it holds only
// while the caller keeps that list alive and does not grow it; nullptr means there is no such
// field.
const runtime::FieldDef* findField(const runtime::Structure& fields, std::string_view name) {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// One whole-table statement, with the values bound in order as ?1, ?2 ...;
// answers the rows it changed.
int64_t exec(Context& cx, const std::string& sql, std::initializer_list<Value> values = {}) {
    int64_t changed = 0;
    cx.db.guard([&] {
        Statement st(cx.db.conn(), sql);
        int i = 1;
        for (const Value& v : values) st.bind(i++, v);
        st.run();
        // Read inside the same guarded call as the statement, before another statement on this
        // connection can replace the count.
        changed = cx.db.conn().changes();
    });
    return changed;
}

// Appends one row to `table`: each named value converted to its field's type
// and width, the fields not named at their empty values, a name the table
// lacks passed over. Answers the new row's record number.
int64_t appendRow(Context& cx, const std::string& table, const std::vector<std::pair<std::string, Value>>& row) {
    const runtime::Structure fields = structureOf(cx, table);
    std::string cols, marks;
    std::vector<Value> values;
    for (const auto& [name, v] : row) {
        const runtime::FieldDef* f = findField(fields, name);
        if (!f) continue;
        cols += (cols.empty() ? "" : ", ") + q(name);
        // Converted here because the INSERT binds the values as they stand.
        values.push_back(runtime::coerceForField(v, f->type, f->width, f->decimals));
        // The number comes from the values kept so far, not from the position in `row`, so a
        // skipped name leaves no gap: of three names with the second unknown, the list becomes
        // "?1, ?2" and still matches `cols`.
        marks += (marks.empty() ? "?" : ", ?") + std::to_string(values.size());
    }
    int64_t rowid = 0;
    cx.db.guard([&] {
        // SQLite accepts no empty column list, so a row of which no name is known to the table is
        // inserted with DEFAULT VALUES instead.
        Statement st(cx.db.conn(), values.empty() ? "INSERT INTO main." + q(table) + " DEFAULT VALUES"
                                                  : "INSERT INTO main." + q(table) + " (" + cols + ") VALUES (" +
                                                        marks + ")");
        int i = 1;
        for (const Value& v : values) st.bind(i++, v);
        st.run();
        rowid = cx.db.conn().lastRowId();
    });
    return rowid;
}

// The condition "the row's table_name, in lower case, begins with ?n".
std::string listRowIs(int n) {
    const std::string p = "?" + std::to_string(n);
    // Only the column is lowered, so the bound list name must already be in lower case. The
    // comparison covers just the length of that name: "symbolh" finds "SYMBOLH" and also "symbolh"
    // followed by padding or further characters. The parameter appears twice but is bound once.
    return "substr(lower(table_name), 1, length(" + p + ")) = " + p;
}

// The record number of the first `lookups` row of list `list`; nullopt when
// there is none (or no `lookups` table).
std::optional<int64_t> lookupRow(Context& cx, const std::string& list) {
    if (!hasTable(cx, "lookups")) return std::nullopt;
    std::optional<int64_t> out;
    cx.db.guard([&] {
        out.reset();
        Statement st(cx.db.conn(), "SELECT rowid FROM main.lookups WHERE " + listRowIs(1) + " ORDER BY rowid LIMIT 1");
        st.bind(1, Value(list));
        if (st.step()) out = st.columnInt(0);
    });
    return out;
}

void openHostForm(Context& cx, const char* name, const FormArgs& args) {
    // Without a host the call does nothing, so a step carries on whether or not a form could be
    // shown.
    if (cx.host) cx.host->openform(name, args);
}

// --- 4.0.50: stock symbol tables ----------------------------------------------

// A stock table read whole from its table file.
struct StockTable {
    runtime::Structure fields;
    // Runs parallel to `rows`: rowids[r] is the record number of rows[r], and rows[r][i] is the
    // value of fields[i]. bringStockTable indexes them together and depends on equal lengths.
    std::vector<int64_t> rowids;
    std::vector<std::vector<Value>> rows;
};

// The table of the table file at `path` (the one named `name`, else its
// first); nullopt when the file is missing, is not a table file or cannot
// be read.
std::optional<StockTable> readStockTable(const std::string& path, const std::string& name) {
    if (!runtime::fileExists(path)) return std::nullopt;
    // An exception from opening or reading the file becomes nullopt, so a damaged stock file is
    // passed over and does not end the upgrade step.
    try {
        runtime::Connection c = runtime::Connection::open(path, false);
        std::string table;
        {
            // The comparison yields 1 or 0, so sorting it downwards puts the table of the wanted
            // name first and the others after it in stored order. With "extra" and "SYMBOLH" in
            // the file, "symbolh" picks the second; without a match the first table is taken.
            // `name` must be in lower case.
            Statement st(c, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY lower(name) = ?1 DESC, "
                            "rowid LIMIT 1");
            st.bind(1, Value(name));
            if (!st.step()) return std::nullopt;
            table = st.columnText(0);
        }
        StockTable out;
        out.fields = runtime::readStructure(c, "main", table);
        if (out.fields.empty()) return std::nullopt;
        std::string cols;
        // Each name brings its own leading comma because rowid stands first in the SELECT. Field i
        // is therefore read from column i + 1 below.
        for (const auto& f : out.fields) cols += ", " + runtime::quoteIdent(f.name);
        Statement st(c, "SELECT rowid" + cols + " FROM main." + runtime::quoteIdent(table) + " ORDER BY rowid");
        while (st.step()) {
            out.rowids.push_back(st.columnInt(0));
            std::vector<Value> row;
            for (std::size_t i = 0; i < out.fields.size(); ++i)
                row.push_back(st.column(static_cast<int>(i) + 1, out.fields[i].type));
            out.rows.push_back(std::move(row));
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Makes table `name` of the data set from a stock table: its columns (and
// the catalogued ones it lacks, so the conversions find them), its rows with
// their record numbers, and the catalogue's tags. The stock file's own index
// texts are not taken: they would be SQL from a file.
void bringStockTable(Context& cx, const std::string& name, const StockTable& stock) {
    // A copy, because catalogue fields are added to it for the CREATE TABLE, while the INSERT
    // further down goes by stock.fields alone. The added columns get no value from the stock rows.
    runtime::Structure fields = stock.fields;
    const runtime::TableDef* def = schema::findTable(name);
    if (def)
        for (const auto& f : def->fields)
            if (!findField(fields, f.name)) fields.push_back(f);
    cx.db.guard([&] {
        // An empty structure is taken to mean that the table does not exist, so a second pass
        // through this body does not try to create it again.
        if (!runtime::readStructure(cx.db.conn(), "main", name).empty()) return;
        cx.db.conn().exec(runtime::createTableSql("main", name, fields));
    });
    std::string cols, marks;
    for (std::size_t i = 0; i < stock.fields.size(); ++i) {
        cols += ", " + runtime::quoteIdent(stock.fields[i].name);
        // Parameter 1 is the record number, so field i takes parameter i + 2. Two stock fields
        // give "?1, ?2, ?3" in the finished statement.
        marks += ", ?" + std::to_string(i + 2);
    }
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        // Emptying the table in the same guarded body as the inserts lets the body run again from
        // the start without clashing with record numbers it has already written.
        c.exec("DELETE FROM main." + q(name));
        Statement in(c, "INSERT INTO main." + q(name) + " (rowid" + cols + ") VALUES (?1" + marks + ")");
        for (std::size_t r = 0; r < stock.rows.size(); ++r) {
            in.bind(1, Value(static_cast<long long>(stock.rowids[r])));
            for (std::size_t i = 0; i < stock.fields.size(); ++i) {
                const runtime::FieldDef& f = stock.fields[i];
                in.bind(static_cast<int>(i) + 2, runtime::coerceForField(stock.rows[r][i], f.type, f.width, f.decimals));
            }
            in.run();
            // A statement that has been stepped must be reset before SQLite accepts new bindings,
            // so this has to come before the next row.
            in.reset();
        }
    });
    // A table the catalogue does not know keeps its columns and rows but gets no indexes.
    if (!def) return;
    for (const runtime::IndexDef& tag : def->indexes)
        cx.db.guard([&] {
            // Dropping the name first makes the pair repeatable, since creating an index under a
            // name already in use would fail.
            cx.db.conn().exec("DROP INDEX IF EXISTS main." + runtime::quoteIdent(runtime::indexName(name, tag.tag)));
            cx.db.conn().exec(runtime::createIndexSql("main", name, tag));
        });
}

// The file `name` of `folder` whatever its letter case (the exact spelling
// first, as the folders of older installations are found); "" when none.
std::string fileInFolder(const std::string& folder, const std::string& name) {
    // The name is joined on directly, so `folder` must end with a slash. `name` must be in lower
    // case for the search below to match.
    if (regularFileAt(folder + name)) return folder + name;
    std::error_code ec;
    std::string found;
    // The error_code forms make a missing or unreadable folder end the loop instead of throwing;
    // the answer is then "" unless a match was already found.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        // Among several spellings the smallest in byte order wins, so the choice does not depend
        // on the order in which the directory is listed: "SYMBOLH.DBF" is taken before
        // "Symbolh.dbf".
        if (lower(candidate) == name && regularFileAt(it->path().string()) && (found.empty() || candidate < found))
            found = candidate;
    }
    return found.empty() ? std::string() : folder + found;
}

void stockSymbolTables(Context& cx) {
    if (cx.g.currentdatafolder.empty()) return;
    const std::string update = dataFolderPath(withTrailingSlash(cx.g.currentdatafolder), "update");
    // `symbolh` decides for both tables: if its stock file is missing, or the data set already has
    // the table, `symbold` is not brought in either.
    if (fileInFolder(update, "symbolh.dbf").empty() || hasTable(cx, "symbolh")) return;
    for (const std::string name : {"symbolh", "symbold"}) {
        if (hasTable(cx, name)) continue;  // a table already there keeps its rows
        const std::string path = fileInFolder(update, name + ".dbf");
        if (path.empty()) continue;
        if (std::optional<StockTable> stock = readStockTable(path, name)) bringStockTable(cx, name, *stock);
    }
}

// --- 4.0.50: the dictionaries as symbol sets ------------------------------------

// Deletes the first `lookups` row of list `list`; answers whether there was one.
bool deleteLookupRow(Context& cx, const std::string& list) {
    // The record number is looked up first so that a single row is deleted, even when several rows
    // match the list name.
    const std::optional<int64_t> row = lookupRow(cx, list);
    if (!row) return false;
    exec(cx, "DELETE FROM main.lookups WHERE rowid = ?1", {Value(static_cast<long long>(*row))});
    return true;
}

// The dictionary `table` as a new set `setname`: one entry per item in
// stored order, its text the item's notes, or the item itself when they are
// empty.
void dictionaryToSet(Context& cx, const std::string& table, const std::string& setname) {
    if (!hasTable(cx, table)) return;
    const runtime::Structure fields = structureOf(cx, table);
    const bool hasNotes = findField(fields, "notes") != nullptr;
    // The item column bears the same name as its table, so `trtitms` is read from
    // `trtitms.trtitms`. Without that column no set is made.
    if (!findField(fields, table)) return;
    // The items are gathered before anything is written, so no read of the dictionary is still
    // open while rows are appended.
    std::vector<std::pair<std::string, std::string>> items;  // the item, its notes
    cx.db.guard([&] {
        items.clear();
        // A dictionary without notes selects an empty constant in their place. Column 1 then still
        // exists, and the choice of text below falls back to the item.
        Statement st(cx.db.conn(), "SELECT " + q(table) + (hasNotes ? ", notes" : ", ''") + " FROM main." + q(table) +
                                       " ORDER BY rowid");
        while (st.step()) items.emplace_back(st.columnText(0), st.columnText(1));
    });
    // This key ties the set together: it is stored as `indexkey` in the `symbolh` row and as
    // `hindexkey` in each `symbold` row. An empty dictionary still gets its `symbolh` row.
    const std::string setKey = uniqueid(cx);
    appendRow(cx, "symbolh", {{"setname", Value(setname)}, {"settype", Value("T")}, {"indexkey", Value(setKey)}});
    // One key per item, fetched in a single call; keys[i] goes with items[i].
    const std::vector<std::string> keys = uniqueids(cx, items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& [item, notes] = items[i];
        const std::string text = blank(notes) ? item : notes;
        appendRow(cx, "symbold",
                  {{"hindexkey", Value(setKey)},
                   {"symboldesc", Value(item)},
                   {"indexkey", Value(keys[i])},
                   {"text", Value::memo(text)},
                   {"textrtf", Value::memo(text)}});
    }
}

void symbolDictionaries(Context& cx) {
    if (!hasTable(cx, "symbolh") || !hasTable(cx, "symbold") || !hasTable(cx, "lookups")) return;
    // Added only when missing, so running the step again does not list the symbol sets twice.
    if (!lookupRow(cx, "symbolh")) {
        const int64_t row = appendRow(
            cx, "lookups",
            {{"type", Value("CONSULTATION")},
             {"table_name", Value("symbolh")},
             {"table_desc", Value("Clinical Notes Symbols and Text Entries")},
             {"tag_name", Value("setname")},
             {"tablenote", Value::memo("These are collections of Symbols and Text Entries used as part of your "
                                       "clinical notes and are used to insert Standard Text and Symbols to your "
                                       "notes.")},
             {"listprog", Value("lusymbols")}});
        // The order value is the row's own record number, which is known only after the insert,
        // hence the separate statement.
        exec(cx, "UPDATE main.lookups SET tableorder = ?1 WHERE rowid = ?1", {Value(static_cast<long long>(row))});
    }
    // The look-up row serves as the mark that a dictionary is still to be converted. Deleting it
    // and converting only when there was one keeps a repeated run from making a second set. The
    // dictionary tables themselves are left in place.
    const bool treatment = deleteLookupRow(cx, "trtitms");
    const bool general = deleteLookupRow(cx, "noteitms");
    if (treatment) dictionaryToSet(cx, "trtitms", "Treatment Notes Dictionary");
    if (general) dictionaryToSet(cx, "noteitms", "General Notes Dictionary");
}

// --- 4.0.50: the notes merge ------------------------------------------------------

// Blanks off both ends; line breaks stay.
std::string trimBlanks(std::string_view s) { return ltrim(rtrim(s)); }

// A section has text unless it holds only blanks, tabs and line breaks.
bool hasText(std::string_view s) { return !blank(s); }

// The six sections of one note merged into the first under `headings`
// (headings[0] to [4], the headings of sections 1 to 5); sections 2 to 6
// with text are emptied.
void mergeSections(std::string (&notes)[6], const std::string (&headings)[5]) {
    std::string& n1 = notes[0];
    // Heading 1 is added to whatever text section 1 holds, with no test for a heading already
    // there, so calling this twice on one note would put the heading in twice.
    if (hasText(n1) && hasText(headings[0])) n1 = trimBlanks(headings[0]) + kCrLf + n1;
    // Index k stands for section k + 1, and headings[k] is its heading. With sections "A" and "B"
    // and headings "H1" and "H2", the first section becomes H1, A, an empty line, H2, B, each on
    // its own line.
    for (int k = 1; k <= 4; ++k) {
        if (!hasText(notes[k])) continue;
        // The two line breaks make an empty line between sections. They are added only after
        // existing text, so a note whose first section is empty does not start with a gap.
        if (hasText(n1)) n1 = trimBlanks(n1) + kCrLf + kCrLf;
        n1 = trimBlanks(n1) + (hasText(headings[k]) ? trimBlanks(headings[k]) + kCrLf : std::string()) + notes[k];
        notes[k].clear();
    }
    // Section 6 has no configured heading. Its fixed heading is written only when other text comes
    // before it; standing alone, the section moves up without one.
    if (hasText(notes[5])) {
        if (hasText(n1)) n1 = trimBlanks(n1) + kCrLf + kCrLf + "General Notes: " + kCrLf;
        n1 = trimBlanks(n1) + notes[5];
        notes[5].clear();
    }
}

void readHeadings(Context& cx, std::string (&headings)[5]) {
    // Without the table, or without a row in it, the caller's headings stay as they were, which
    // for mergeClinicalNotes means empty, and the sections are joined without headings.
    if (!hasTable(cx, "zorcfg")) return;
    const runtime::Structure fields = structureOf(cx, "zorcfg");
    std::string cols;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "hnotes" + std::to_string(i);
        // A missing column is replaced by an empty constant, so the select keeps five columns and
        // column i still belongs to headings[i].
        cols += std::string(i > 1 ? ", " : "") + (findField(fields, name) ? q(name) : "''");
    }
    cx.db.guard([&] {
        Statement st(cx.db.conn(), "SELECT " + cols + " FROM main.zorcfg ORDER BY rowid LIMIT 1");
        if (st.step())
            for (int i = 0; i < 5; ++i) headings[i] = st.columnText(i);
    });
}

// Merges the notes; answers whether the walk ran (so the second part is due).
bool mergeClinicalNotes(Context& cx) {
    if (!hasTable(cx, "consultation")) return false;
    const runtime::Structure fields = structureOf(cx, "consultation");
    // All six columns are needed, since the statements below name each of them.
    for (int i = 1; i <= 6; ++i)
        if (!findField(fields, "notes" + std::to_string(i))) return false;
    std::string headings[5];
    readHeadings(cx, headings);

    // The record numbers are collected up front, so the walk can update rows without a select on
    // the same table still being open.
    std::vector<int64_t> rowids;
    bool due = false;
    cx.db.guard([&] {
        rowids.clear();
        due = false;
        Statement st(cx.db.conn(),
                     "SELECT rowid, notes2, notes3, notes4, notes5, notes6 FROM main.consultation ORDER BY rowid");
        while (st.step()) {
            rowids.push_back(st.columnInt(0));
            // Looks at sections 2 to 6, which are columns 1 to 5 of this select. The search stops
            // at the first text found, while the outer loop goes on collecting record numbers.
            for (int i = 1; i <= 5 && !due; ++i) due = hasText(st.columnText(i));
        }
    });
    // When no note has text beyond section 1 there is nothing to merge, and the notes stay
    // untouched: heading 1 is not added either.
    if (!due) return false;

    // The window closes also when an error abandons the step mid-walk.
    struct ProgressWindow {
        Context& cx;
        explicit ProgressWindow(Context& c) : cx(c) { actIPERC(cx, kNotesMergeCaption); }
        ~ProgressWindow() { deactIPERC(cx); }
        // A copy would close the window a second time from its own destructor, so copying is ruled
        // out.
        ProgressWindow(const ProgressWindow&) = delete;
        ProgressWindow& operator=(const ProgressWindow&) = delete;
    };
    // Held in an optional so that the normal path can close the window explicitly after the walk.
    // It is built in place because the type cannot be copied.
    std::optional<ProgressWindow> window(std::in_place, cx);
    const double total = static_cast<double>(rowids.size());
    int64_t count = 0;
    for (const int64_t rowid : rowids) {
        ++count;
        // Reported once per hundred notes to keep the walk quick: with 250 notes the window is set
        // to 40 and then 80 percent.
        if (count % 100 == 0) updPERC(cx, static_cast<double>(count) / total * 100.0);
        cx.db.guard([&] {
            runtime::Connection& c = cx.db.conn();
            std::string notes[6];
            {
                // The inner block ends this read before the UPDATE of the same row is prepared.
                Statement st(c, "SELECT notes1, notes2, notes3, notes4, notes5, notes6 FROM main.consultation WHERE "
                                "rowid = ?1");
                st.bind(1, Value(static_cast<long long>(rowid)));
                if (!st.step()) return;
                for (int i = 0; i < 6; ++i) notes[i] = st.columnText(i);
            }
            // Formatted text is left as it is, every section of it.
            if (istartsWith(notes[0], "{\\rtf1")) return;
            // Merged in a copy so that the result can be compared with what was read; a row that
            // comes out the same, such as an empty note, is not written.
            std::string merged[6];
            for (int i = 0; i < 6; ++i) merged[i] = notes[i];
            mergeSections(merged, headings);
            bool changed = false;
            for (int i = 0; i < 6; ++i) changed = changed || merged[i] != notes[i];
            if (!changed) return;
            Statement up(c, "UPDATE main.consultation SET notes1 = ?1, notes2 = ?2, notes3 = ?3, notes4 = ?4, "
                            "notes5 = ?5, notes6 = ?6 WHERE rowid = ?7");
            for (int i = 0; i < 6; ++i) up.bind(i + 1, Value::memo(merged[i]));
            up.bind(7, Value(static_cast<long long>(rowid)));
            up.run();
        });
    }
    window.reset();
    // True means that the walk ran, not that a note changed: it is also the answer when every row
    // was formatted text.
    return true;
}

// --- the steps -----------------------------------------------------------------

bool step50Before(Context& cx, UpgradeRun&, const V50Services& services) {
    // Developers and demo data are not asked. The answer is true on each path, so declining the
    // backup does not hold up the step.
    if (cx.g.developer || isDemoData(cx)) return true;
    if (yesnobox(cx, backupQuestion())) {
        if (services.backup) services.backup(cx);
        else openHostForm(cx, "backup", {});
    }
    return true;
}

bool step50(Context& cx, UpgradeRun& run, bool& summaryDue) {
    // Cleared first, because the flag is shared between runs and a value left from an earlier one
    // would open the summary form wrongly.
    summaryDue = false;
    // Must come before symbolDictionaries, which does nothing unless both symbol tables exist.
    stockSymbolTables(cx);
    symbolDictionaries(cx);
    std::string stored = storedVersion(cx);
    // A data set without a stored version counts as older than 4.0.50, so its notes are merged.
    if (stored.empty()) stored = "4.0.00";
    if (versionBelow(stored, "4.0.50")) summaryDue = mergeClinicalNotes(cx);
    Calls s{cx, run};
    s.col("zorfield", "ftype", 2, "N");
    s.col("forms", "recordtype", 2, "N");
    for (const char* f : {"show9", "show10", "show11", "show12"}) s.col("favourites", f, 1, "L");
    s.col("apptcfg", "showloc", 1, "L");
    s.col("uprofile", "lastsyncd", 8, "D");
    s.col("uprofile", "lastsynct", 8);
    return s.ok();
}

void step50After(Context& cx, bool& summaryDue, const V50Services& services) {
    if (!summaryDue) return;
    // Cleared before the form opens, so one merge leads to one opening even if the call fails.
    summaryDue = false;
    if (services.summarydetails) services.summarydetails(cx);
    else openHostForm(cx, "summarydetails", {Value("Convert"), Value(0), Value(0)});
}

bool step51(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("charglst", "category", 30);
    s.col("charglst", "purchnet", 10, "N", 2);
    s.col("charglst", "purchgross", 10, "N", 2);
    for (const char* f : {"text1", "text2", "text3", "text4"})
        if (s.changed("forms", f, 4, "M"))
            exec(cx, "UPDATE main.forms SET " + q(f) + " = trim(" + q(f) + ", ' ') WHERE typeof(" + q(f) +
                         ") = 'text'");
    s.col("forms", "radio", 2, "N");
    for (const char* f : {"text5", "text6", "text7", "text8"}) s.col("forms", f, 4, "M");
    for (const char* f : {"number5", "number6", "number7", "number8"}) s.col("forms", f, 20, "N", 6);
    for (const char* f : {"date5", "date6", "date7", "date8"}) s.col("forms", f, 8, "D");
    for (const char* f : {"check9", "check10", "check11", "check12"}) s.col("forms", f, 1, "L");
    s.col("zorfield", "subhead11", 100);
    s.col("zorfield", "subhead12", 100);
    s.col("uprofile", "user_title", 50);
    for (const char* t : {"lfield1", "lfield2", "lfield3", "lfield4", "lfield5"}) {
        if (!s.changed(t, "descriptn", 30)) continue;
        // The user list's look-up row is pointed at the new column as its second field. A list
        // without such a row keeps the column and needs nothing more.
        if (const std::optional<int64_t> row = lookupRow(cx, t))
            exec(cx, "UPDATE main.lookups SET lufield2 = ?1, descfld2 = ?2 WHERE rowid = ?3",
                 {Value("descriptn"), Value("Description"), Value(static_cast<long long>(*row))});
    }
    s.col("appttype", "btemplate", 30);
    // exec binds values unchanged, so the system title is fitted to the 30-character field here
    // before it is written to each configuration row.
    if (s.changed("zorcfg", "defrephead", 30))
        exec(cx, "UPDATE main.zorcfg SET defrephead = ?1",
             {runtime::coerceForField(Value(cx.g.gsystemtitle), 'C', 30, 0)});
    s.col("zorcfg", "wordpwd", 20);
    s.col("payhead", "percent", 6, "N", 2);
    return s.ok();
}

bool step52(Context& cx, UpgradeRun& run) {
    Calls s{cx, run};
    s.col("atemplate", "type", 30);
    if (s.changed("zorcfg", "gcshdskpay", 1, "N")) exec(cx, "UPDATE main.zorcfg SET gcshdskpay = 1");
    // These columns must exist before the UPDATE below can name them. The move hangs on `show25`,
    // added last, because moving the flags a second time would overwrite them with the cleared
    // values of `show10` to `show12`.
    for (const char* f : {"show21", "show22", "show23", "show24"}) s.col("favourites", f, 1, "L");
    // The right-hand sides read the row as it was, so one statement moves
    // the three flags and clears the old ones.
    if (s.changed("favourites", "show25", 1, "L"))
        exec(cx, "UPDATE main.favourites SET show21 = show10, show22 = show11, show23 = show12, show10 = ?1, "
                 "show11 = ?1, show12 = ?1",
             {Value(false)});
    if (s.changed("apptcfg", "compappt2", 1, "L")) exec(cx, "UPDATE main.apptcfg SET compappt2 = ?1", {Value(true)});
    s.col("zorcfg", "lastbackup", 8, "T");
    return s.ok();
}

}  // namespace

std::string backupQuestion() {
    return "*** IMPORTANT *** YOU ARE ABOUT TO MAKE IMPORTANT UPDATES TO YOUR DATABASE.\r\r"
           "Please ensure that you have made a full BACKUP of your data before proceeding with these updates. Do "
           "you want to run a BACKUP now?";
}

Status addV50Steps(UpgradeSteps& steps, V50Services services) {
    // Whether the walk of the notes ran in the step just committed.
    auto summaryDue = std::make_shared<bool>(false);
    std::vector<UpgradeStep> list;
    {
        // The run and after hooks hold the same flag through a shared pointer, which keeps it
        // alive once this function has returned: step50 sets it and step50After reads and clears
        // it.
        UpgradeStep s =
            make("4.0.50", [summaryDue](Context& cx, UpgradeRun& run) { return step50(cx, run, *summaryDue); });
        s.before = [services](Context& cx, UpgradeRun& run) { return step50Before(cx, run, services); };
        s.after = [summaryDue, services](Context& cx, UpgradeRun&) { step50After(cx, *summaryDue, services); };
        list.push_back(std::move(s));
    }
    list.push_back(make("4.0.51", step51));
    list.push_back(make("4.0.52", step52));
    // Added in version order. The first refusal is returned at once, and steps already added
    // before it are not taken out again.
    for (UpgradeStep& s : list)
        if (Status st = steps.add(std::move(s)); !st.ok()) return st;
    return Status::success();
}

}  // namespace zor
