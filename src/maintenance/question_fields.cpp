// The custom-form question fields and the question merge codes; see
// question_fields.h.
#include "maintenance/question_fields.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "foundation/context.h"
#include "maintenance/datafolders.h"
#include "maintenance/step_calls.h"
#include "maintenance/table_repair.h"
#include "maintenance/table_structure.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"
#include "runtime/text.h"

namespace zor {

using steps::isDemoData;

using runtime::Statement;
using runtime::Value;

namespace {

// Gives the question lines of custom forms their own copy of the library questions' properties,
// and works out the library's merge codes. makeColumns lists the columns once, and updatezorform2
// uses the list twice: to add the columns, then to build the SET part of a single UPDATE. A
// missing ftype column is the sign that the migration is due, so the columns and the copy have to
// commit together. The merge codes do not depend on this: makequestionmergecodes reads the
// zorfield rows, builds or cleans each code and writes them back in one transaction.
std::vector<ColumnCall> makeColumns() {
    std::vector<ColumnCall> c = {
        {"zorform2", "ftype", 2, "N", 0},      {"zorform2", "len", 3, "N", 0},
        {"zorform2", "dec", 3, "N", 0},        {"zorform2", "fpicture", 1, "N", 0},
        {"zorform2", "mandatory", 1, "L", 0},  {"zorform2", "quantity", 10, "N", 0},
        {"zorform2", "spacing", 1, "N", 0},    {"zorform2", "minvalue", 10, "N", 4},
        {"zorform2", "maxvalue", 10, "N", 4},  {"zorform2", "fixedvalue", 4, "M", 0},
        {"zorform2", "allownew", 1, "L", 0},   {"zorform2", "inputnotes", 4, "M", 0},
        {"zorform2", "comments", 4, "M", 0},
    };
    for (int i = 1; i <= 12; ++i) c.push_back({"zorform2", "subhead" + std::to_string(i), 100, "C", 0});
    const std::vector<ColumnCall> middle = {
        {"zorform2", "incnotes", 1, "L", 0},   {"zorform2", "ftable", 50, "C", 0},
        {"zorform2", "fbackcolor", 10, "N", 0}, {"zorform2", "ann_font", 4, "M", 0},
        {"zorform2", "ann_fcolor", 10, "N", 0}, {"zorform2", "ann_bcolor", 10, "N", 0},
        {"zorform2", "ann_pcolor", 10, "N", 0}, {"zorform2", "incheading", 1, "L", 0},
        {"zorform2", "mergehead", 4, "M", 0},
    };
    c.insert(c.end(), middle.begin(), middle.end());
    for (int i = 1; i <= 12; ++i) c.push_back({"zorform2", "merge" + std::to_string(i), 4, "M", 0});
    for (int i = 1; i <= 12; ++i) c.push_back({"zorform2", "mergeinc" + std::to_string(i), 1, "L", 0});
    c.push_back({"zorform2", "mergefield", 50, "C", 0});
    c.push_back({"zorform2", "heading", 200, "C", 0});
    return c;
}

// An empty structure is what the callers take as a table that is not there.
runtime::Structure structureOf(Context& cx, const std::string& table) {
    runtime::Structure s;
    cx.db.guard([&] { s = runtime::readStructure(cx.db.conn(), "main", table); });
    return s;
}

// The pointer reaches into the structure passed in, so that structure must outlive it. Names are
// compared whole and with case.
const runtime::FieldDef* fieldIn(const runtime::Structure& s, std::string_view name) {
    for (const auto& f : s)
        if (f.name == name) return &f;
    return nullptr;
}

// The data set's folder: the data folder's parent.
std::string dataSetFolder(Context& cx) {
    return runtime::withSlash(cx.g.currentdatafolder) + runtime::withSlash(trim(cx.g.currentdatabase));
}

// The characters taken out of every merge code. The pound sign is the
// UTF-8 character, or the lone byte of the older single-byte texts.
bool removedCharacter(std::string_view ch) {
    // The hyphen, the blank and the angle brackets are not in this set, so the "<<" and ">>"
    // around a code survive the cleaning.
    static constexpr std::string_view kRemoved = "\\/?,.;:@!\"$%^&*()_=+~#'";
    if (ch.size() == 1) return kRemoved.find(ch[0]) != std::string_view::npos || ch[0] == '\xA3';
    return ch == "\xC2\xA3";
}

}  // namespace

const std::vector<ColumnCall>& questionPropertyColumns() {
    static const std::vector<ColumnCall> c = makeColumns();
    return c;
}

// ftype is the first column the migration adds, so once it is committed the whole migration counts
// as done.
bool zorform2NeedsMigration(Context& cx) {
    const runtime::Structure s = structureOf(cx, "zorform2");
    return !s.empty() && !fieldIn(s, "ftype");
}

void backupCustomForms(Context& cx) {
    if (isDemoData(cx)) return;
    const std::string folder = makeDataFolder(dataSetFolder(cx), "backup");
    cx.db.guard([&] {
        if (folder.empty()) runtime::raise(runtime::err::kCannotCreate, dataSetFolder(cx) + "backup");
        // Each copy is made complete in a work folder and then moved over
        // the earlier one, so a failed copy never leaves half a backup.
        const std::string work = folder + ".zor-writing/";
        // The table names are appended straight to folder, so it has to end with a slash. The work
        // folder then lies inside the backup folder, and moving a finished copy out of it is a
        // plain rename that replaces the earlier file.
        if (!runtime::makeFolders(work)) runtime::raise(runtime::err::kCannotCreate, work);
        for (const char* table : {"zorform1", "zorform2", "zorfield"}) {
            // A table the data set lacks is passed over, and an earlier copy of it in the backup
            // folder stays.
            if (structureOf(cx, table).empty()) continue;
            const std::string name = std::string(table) + ".dbf";
            const Status st = copyTableToFile(cx, table, work + name);
            // A failure that carries no error number of its own is raised as a write error.
            if (!st.ok()) runtime::raise(st.code() ? st.code() : runtime::err::kWriteError, st.message());
            std::error_code ec;
            std::filesystem::rename(work + name, folder + name, ec);
            // An error here ends the loop: tables already moved keep their new copies, and the
            // remaining ones keep their earlier copies.
            if (ec) runtime::raise(runtime::err::kWriteError, folder + name + ": " + ec.message());
        }
        std::error_code ec;
        std::filesystem::remove(work, ec);
    });
}

bool updatezorform2(Context& cx, UpgradeRun& run) {
    if (!zorform2NeedsMigration(cx)) return true;
    if (!cx.db.conn().inTransaction()) backupCustomForms(cx);
    for (const ColumnCall& c : questionPropertyColumns())
        if (sqlmodifytable(cx, run, c.table, c.field, c.width, c.type, c.decimals) == -1) return false;

    // The properties of each question line (a `type` that begins with
    // "Question", as the system's comparison of texts has it), from the
    // first library row of its question in the order of the tag
    // `questionid`; an empty `questionid` matches no question.
    const runtime::Structure lines = structureOf(cx, "zorform2");
    // Both structures are read after the columns were added, so the one of the lines includes the
    // new columns.
    const runtime::Structure library = structureOf(cx, "zorfield");
    // With no library to copy from, the added columns stay empty and the migration still counts as
    // done.
    if (library.empty() || !fieldIn(library, "questionid")) return true;
    std::string sets;
    for (const ColumnCall& c : questionPropertyColumns()) {
        const std::string from = c.field == "heading" ? "fheading" : c.field;
        const runtime::FieldDef* src = fieldIn(library, from);
        const runtime::FieldDef* dst = fieldIn(lines, c.field);
        // A property missing on either side drops out of the SET list, where its name would make
        // the whole UPDATE fail.
        if (!src || !dst) continue;
        std::string value = "q." + runtime::quoteIdent(from);
        // SQLite does not hold text to a declared width, so it is cut here: a library heading of
        // 250 characters would keep its first 200.
        if (dst->type == 'C') value = "substr(" + value + ", 1, " + std::to_string(dst->width) + ")";
        sets += (sets.empty() ? "" : ", ") + runtime::quoteIdent(c.field) + " = " + value;
    }
    if (sets.empty()) return true;
    cx.db.guard([&] {
        // The inner SELECT leaves one library row per questionid. With several matches for a line,
        // SQLite would take an arbitrary one of them.
        Statement st(cx.db.conn(),
                     "UPDATE main.zorform2 SET " + sets +
                         " FROM (SELECT * FROM main.zorfield WHERE rowid IN (SELECT min(rowid) FROM main.zorfield "
                         "WHERE questionid <> '' GROUP BY questionid)) AS q WHERE substr(zorform2.type, 1, 8) = 'Question' "
                         "AND zorform2.questionid <> '' AND q.questionid = zorform2.questionid");
        st.run();
    });
    return true;
}

// Walks whole UTF-8 characters, so a multi-byte character is kept or dropped entire. Hyphens are
// folded only after the removal, because the removal can bring two together: "A-?-B" becomes
// "A--B" and then "A-B".
std::string cleanMergeCode(const std::string& mergefield) {
    std::string kept;
    for (std::size_t i = 0; i < mergefield.size();) {
        std::size_t n = utf8CharLength(mergefield, i);
        // A length of 0 would keep i where it is and the loop would not end, so such a byte is
        // taken as a character of its own.
        if (n == 0) n = 1;
        const std::string_view ch(mergefield.data() + i, n);
        if (!removedCharacter(ch)) kept += ch;
        i += n;
    }
    // "--" becomes "-" in one pass from the left: "---" gives "--".
    std::string out;
    for (std::size_t i = 0; i < kept.size();) {
        if (kept.compare(i, 2, "--") == 0) {
            out += '-';
            i += 2;
        } else {
            out += kept[i++];
        }
    }
    // Tested last, so a code that becomes "<<NOTES>>" only by the cleaning, such as "<<NOTES?>>",
    // is emptied too.
    if (rtrim(out) == "<<NOTES>>") return {};
    return out;
}

// "Pain now? (left)" becomes "PAIN-NOW?-(LEFT)" and, after the cleaning, "<<PAIN-NOW-LEFT>>". An
// empty heading gives "<<>>".
std::string questionMergeCode(const std::string& fheading) {
    // 46 characters and the four brackets make 50, the width mergefield has in zorform2. The
    // second trim takes off a blank left at the cut, which would otherwise turn into a closing
    // hyphen.
    std::string h = trim(cutToWidth(trim(upper(fheading)), 46));
    for (char& c : h)
        if (c == ' ') c = '-';
    return cleanMergeCode("<<" + h + ">>");
}

// Works in two passes: every new code is worked out in memory first, and the rows are written
// after the reading statement is gone, so no update runs under an open read of the same table.
void makequestionmergecodes(Context& cx) {
    const runtime::Structure s = structureOf(cx, "zorfield");
    const runtime::FieldDef* merge = fieldIn(s, "mergefield");
    if (!merge) return;
    const bool hasIncnotes = fieldIn(s, "incnotes") != nullptr;
    const bool hasFtype = fieldIn(s, "ftype") != nullptr;
    const bool hasHeading = fieldIn(s, "fheading") != nullptr;
    cx.db.guard([&] {
        runtime::Connection& c = cx.db.conn();
        runtime::Transaction tx(c);
        struct Row {
            int64_t rowid;
            std::string code;
        };
        std::vector<Row> rows;
        {
            // A constant holds the place of a column the library lacks, so the column numbers read
            // below stay the same. Without ftype every row reads 0 and is only cleaned.
            Statement st(c, std::string("SELECT rowid, mergefield, ") + (hasFtype ? "ftype" : "0") + ", " +
                                (hasIncnotes ? "incnotes" : "0") + ", " + (hasHeading ? "fheading" : "''") +
                                " FROM main.zorfield ORDER BY rowid");
            while (st.step()) {
                const double ftype = st.columnDouble(2);
                const bool incnotes = st.columnInt(3) != 0;
                // Comparing with the cast value lets whole numbers through and nothing between
                // them: 3 is coded, 3.5 is not. The range test comes first, so the cast only sees
                // values from 1 to 6.
                const bool coded = (ftype >= 1 && ftype <= 6 && ftype == static_cast<int>(ftype)) ||
                                   (ftype == 7 && !incnotes) || ftype == 10;
                rows.push_back({st.columnInt(0), coded ? questionMergeCode(st.columnText(4))
                                                       : cleanMergeCode(st.columnText(1))});
            }
        }
        Statement up(c, "UPDATE main.zorfield SET mergefield = ?1 WHERE rowid = ?2");
        for (const Row& r : rows) {
            // The width is the one read from the table, so a data set with another width of
            // mergefield is respected.
            up.bind(1, runtime::coerceForField(Value(r.code), 'C', merge->width, 0));
            up.bind(2, Value(static_cast<long long>(r.rowid)));
            up.run();
            up.reset();
        }
        // Reached only after the last row is written, so an error on the way commits none of the
        // codes.
        tx.commit();
    });
}

}  // namespace zor
