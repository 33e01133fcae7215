// The companion-program refresh.
#include "maintenance/companions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "foundation/errorlog.h"
#include "maintenance/datafolders.h"
#include "maintenance/siblings.h"
#include "maintenance/update_signature.h"
#include "maintenance/versions.h"
#include "runtime/filelock.h"

namespace zor {

namespace {

// Brings waiting program copies from the `update` folder into the data location, driven by a table
// with one row per companion. Under a lock for the whole pass, each row is settled by which of the
// two files exist and, where both do, by their versions. An install reads the signed bytes into
// memory, writes them to a part file, renames that over the target and only then erases the copy.
// Failures end the row quietly and the next row goes on.
enum class WhenMissing { Install, EraseCopy };
enum class WhenBoth { ReplaceByNewer, LeaveUnchanged };

struct CompanionRow {
    const char* file;            // "" where our runtime has no such file
    WhenMissing missing;
    WhenBoth both;
    const char* defaultVersion;  // "" where no version is compared
    bool syncServer;             // replaced only while the sync server is not running
    bool program = true;         // installed executable (0755), else 0644
};

// Rows that leave out the last value take `program = true`; only the library row sets it to false.
constexpr CompanionRow kCompanions[] = {
    {"zor4-sync-server.exe", WhenMissing::EraseCopy, WhenBoth::ReplaceByNewer, "4.0.0000", true},
    {"zor-auto-updater.exe", WhenMissing::Install, WhenBoth::ReplaceByNewer, "4.0.0000", false},
    {"zor4-remote-admin.exe", WhenMissing::EraseCopy, WhenBoth::ReplaceByNewer, "1.0.0000", false},
    {"", WhenMissing::Install, WhenBoth::LeaveUnchanged, "", false},  // the runtime's encryption add-on
    {"physiotec.dll", WhenMissing::Install, WhenBoth::LeaveUnchanged, "", false, false},
    {"zor-image.exe", WhenMissing::Install, WhenBoth::ReplaceByNewer, "1.0.0000", false},
};

// Beside the target, so the rename stays within one folder, and under a fixed name, so a later run
// can find and remove a leftover.
std::string partPath(const std::string& target) { return target + ".zor-part"; }

bool writeAll(int fd, const std::string& bytes) {
    // A write may take fewer bytes than offered, so the loop goes on from what was really written.
    for (std::size_t done = 0; done < bytes.size();) {
        std::size_t piece = std::min<std::size_t>(bytes.size() - done, 64 * 1024);
        ssize_t n = ::write(fd, bytes.data() + done, piece);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure too, otherwise the loop could spin without
        // progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Installs the update copy `copy` as `target`, whole, when it is signed.
// The installed file is the owner's to write and nobody else's (a program
// file others may write is not started), executable for a program.
void installCopy(Context& cx, const std::string& copy, const std::string& target, bool program) {
    // The bytes returned here are the ones written below; the copy is not read again after its
    // signature check.
    std::optional<std::string> bytes = readSignedUpdateCopy(cx, copy);
    if (!bytes) {
        UpdateErrorLog(cx, "The program copy " + copy +
                               " is not signed with the installation's update key; it was not installed.");
        return;
    }
    const mode_t mode = program ? 0755 : 0644;
    const std::string part = partPath(target);
    // The part file is private to its owner until complete, and a symbolic link under its name is
    // refused rather than followed.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // Synced before the rename, so the installed name is not given to content that has yet to
    // reach the disk. fchmod sets the exact mode whatever the umask.
    bool ok = writeAll(fd, *bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(part.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(part.c_str());
        return;
    }
    eraseUpdateCopy(copy);
}

void refreshRow(Context& cx, const CompanionRow& row, const std::string& location, const std::string& updates) {
    // With an empty name both paths would be the folders themselves.
    if (!*row.file) return;
    const std::string copy = updates + row.file;
    const std::string target = location + row.file;
    ::unlink(partPath(target).c_str());  // left by a run that was stopped half-way
    if (!regularFileAt(copy)) return;
    if (!regularFileAt(target)) {
        if (row.missing == WhenMissing::Install) installCopy(cx, copy, target, row.program);
        else eraseUpdateCopy(copy);
        return;
    }
    if (row.both == WhenBoth::LeaveUnchanged) return;
    // Both start equal, so while the sync server runs the strict comparison below is false and the
    // copy waits.
    std::string installed = row.defaultVersion, waiting = row.defaultVersion;
    if (!(row.syncServer && siblingRunning(cx, kSyncServerFlag))) {
        installed = programFileVersion(target, row.defaultVersion);
        waiting = programFileVersion(copy, row.defaultVersion);
    }
    // Equal versions install nothing, and the copy stays in `update`.
    if (getnumericversion(installed) < getnumericversion(waiting)) installCopy(cx, copy, target, row.program);
}

}  // namespace

void refreshCompanionPrograms(Context& cx) {
    // An empty location would turn the paths below into ones relative to the working directory.
    if (cx.g.currentdatafolder.empty()) return;
    const std::string location = withTrailingSlash(cx.g.currentdatafolder);
    const std::string updates = dataFolderPath(location, "update");
    if (!runtime::folderExists(updates)) return;
    // Does not wait for another holder; once taken, the lock lasts until this function returns.
    runtime::FileLock refreshing =
        runtime::FileLock::tryLock(location + ".zorlocks/companion-refresh.lck", runtime::FileLock::Mode::Exclusive);
    if (!refreshing.held()) return;
    for (const CompanionRow& row : kCompanions) refreshRow(cx, row, location, updates);
}

}  // namespace zor
