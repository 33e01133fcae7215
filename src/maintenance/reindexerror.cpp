// reindexerror.
#include "maintenance/reindexerror.h"

#include <random>
#include <string>

#include "foundation/context.h"
#include "foundation/msgbox.h"
#include "maintenance/table_repair.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Eight letters and digits, for the scratch copy's file name.
std::string uniqueEightCharacters() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    std::mt19937 gen(rd());
    // Both bounds are inclusive, so 0 to 35 covers the 26 letters and 10 digits and stays short of
    // the literal's closing null at index 36.
    std::uniform_int_distribution<int> pick(0, 35);
    std::string s;
    for (int i = 0; i < 8; ++i) s += kChars[pick(gen)];
    return s;
}

}  // namespace

// Each path answers Resume, whether the event is ignored, the user declines or the repair has been
// tried, so the answer does not tell the caller if anything was mended.
runtime::TrapAction reindexerror(Context& cx, const runtime::ErrorEvent& ev) {
    if (ev.number != runtime::err::kMemoMissing) return runtime::TrapAction::Resume;
    runtime::WorkArea* wa = cx.db.selectedOrNull();
    // Cursors and tables outside schema `main` are left alone, before the user is asked anything.
    if (!wa || wa->isCursor() || wa->schema() != "main") return runtime::TrapAction::Resume;
    const std::string alias = wa->alias();
    const std::string table = wa->table();
    if (!yesnobox(cx, "A problem has been detected with the Notes Text file attached to the <" + upper(alias) +
                          "> file.  I can attempt to fix this for you now.  Once the file has been fixed you must "
                          "check you recent data entries to ensure that no information has been lost. If you do "
                          "not want me to fix the file, you will have to restore from your last good backup to fix "
                          "the problem.  Do you want me to attempt to fix this problem now?"))
        return runtime::TrapAction::Resume;
    // The number, like the alias and table name above, is taken before the close because the
    // reopening below needs all three.
    const int area = wa->number();
    cx.db.close(alias);
    // Errors of the repair are passed over: the copy beside the table keeps
    // it as it was, and the integrity copy leaves it untouched on failure.
    (void)copyTableToFile(cx, table, cx.db.dataFolder() + table + "memo.dbf");
    const std::string scratchFolder = runtime::withSlash(cx.db.tempFolder());
    runtime::makeFolders(scratchFolder);
    (void)integrityCopy(cx, table, scratchFolder + lower(uniqueEightCharacters()) + ".dbf");
    // Reached whatever the two copies answered, so a failed repair still tries to bring the table
    // back under its old alias and area number.
    cx.db.tryStep([&] { cx.db.use(table, alias, true, {}, area); });
    return runtime::TrapAction::Resume;
}

// The handler keeps a reference to `cx`, not a copy, so the context must outlive it.
runtime::TrapHandler reindexErrorTrap(Context& cx) {
    return [&cx](const runtime::ErrorEvent& ev) { return reindexerror(cx, ev); };
}

}  // namespace zor
