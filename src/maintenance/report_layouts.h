// The report engine's layouts in our store, as the structure upgrade copies
// and edits them.
//
// A layout is one table file (the runtime's one-table SQLite file,
// runtime/session.h "Table files at a path") named after the layout with
// the extension `.frx`, in the data set's `Formats` or `InvoiceLayouts`
// folder, or in the data folder's `update` folder for the stock copies. It
// holds one row per layout object, in stored order (rowid), with at least
// `expr` (memo: a label's text in double quotes, a field's expression),
// `top` and `bottom` (logical: the object is fixed to the top or to the
// bottom of its band) and `objtype`, `objcode` and `fillpat` (numbers, the
// object's type, code and fill pattern). The memo file has no counterpart,
// so the one file is the whole layout.
//
// Folders and layout files are found whatever their letter case, as the
// clinic's installations spell them in more than one way. A layout is used
// shared: its lock file `<folder>/.zorlocks/<file>.lck`, the one a work area
// takes for a table file (Session::useFile); a layout held exclusively
// elsewhere cannot be opened. Edits of one layout are one transaction of
// its own file; copies are written under a temporary name and renamed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/filelock.h"
#include "runtime/sqlite.h"
#include "runtime/structure.h"

namespace zor {

// The file name of layout `name` ("estimate" gives "estimate.frx").
std::string layoutFileName(std::string_view name);

// The structure of a layout file's object table, as a stock layout has it.
runtime::Structure reportLayoutStructure();

// The path of layout `name` in `folder` (a regular file named
// `<name>.frx` in any letter case, the exact spelling first); "" when the
// folder holds none.
std::string findLayoutFile(const std::string& folder, std::string_view name);

// Brings layout `name` from `fromFolder` into `toFolder` when `fromFolder`
// holds it and `toFolder` does not: copied under a temporary name in
// `toFolder`, then renamed to `<name>.frx`. Answers true when a copy was
// made; a failed copy leaves nothing behind and answers false. A missing
// `toFolder` is not made.
bool bringInLayout(const std::string& fromFolder, const std::string& toFolder, std::string_view name);

// The layout files (`.frx`, any letter case) of `folder`, in name order.
std::vector<std::string> layoutFilesIn(const std::string& folder);

// One object of a layout.
struct LayoutObject {
    int64_t rowid = 0;
    std::string expr;
    bool top = false;
    bool bottom = false;
    double objtype = 0;
    double objcode = 0;
    double fillpat = 0;
};

// A layout open for editing: its lock held shared, a transaction of its
// file open. Nothing is written until commit(); a layout dropped without
// commit() is left as it was.
class ReportLayout {
public:
    // Opens the layout file at `path`; nullopt when it cannot be: missing,
    // held exclusively elsewhere, not a table file, or without the object
    // fields above.
    static std::optional<ReportLayout> open(const std::string& path);

    ReportLayout(ReportLayout&&) noexcept = default;
    ReportLayout& operator=(ReportLayout&&) noexcept = default;
    ~ReportLayout();

    // The objects in stored order, as they now stand.
    std::vector<LayoutObject> objects() const;
    // Fixes object `rowid` to the bottom of its band: `top` false, `bottom` true.
    void moveToBottom(int64_t rowid);
    void setExpression(int64_t rowid, const std::string& expr);
    // Writes the edits; false when they could not be written (nothing is).
    bool commit();

private:
    ReportLayout() = default;
    runtime::FileLock lock_;
    runtime::Connection conn_;
    std::string table_;
    bool open_ = false;
};

// Whether `expr` is the label `text` (compared in lower case): the text in
// double quotes, blanks around it aside.
bool isLabel(std::string_view expr, std::string_view lowerText);
// Whether `expr`, in lower case, begins with `lowerPrefix`.
bool exprBegins(std::string_view expr, std::string_view lowerPrefix);

}  // namespace zor
