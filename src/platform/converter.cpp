/*
 * Turns one document into another format by running LibreOffice as a child process and waiting for
 * it. Each call of convert makes its own temporary folder, starts the program with its output
 * directed there, polls until it exits or the time-out passes, ends its process group, and then
 * looks for the result. Only a non-empty result is moved to the target. The folder object must
 * live until that move is done, because its destructor deletes the output with everything else.
 * Failures come back as a Status whose code names the stage.
 */
#include "platform/converter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace zor::platform {

namespace fs = std::filesystem;

Converter::~Converter() = default;

namespace {

// A folder of our own under the system's temporary folder (mode 0700),
// removed with everything in it when the object ends.
class PrivateFolder {
public:
    PrivateFolder() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
        // string. When it fails, path_ stays empty, which ok() reports and the destructor takes as
        // nothing to remove.
        std::string templ = (base / "zor-convert-XXXXXX").string();
        if (char* made = mkdtemp(templ.data())) path_ = made;
    }
    ~PrivateFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    // A copy would delete the folder while the other object still uses it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Moves a finished file to its target: a rename, or across file systems a
// copy to a temporary name beside the target and a rename of that.
Status moveInto(const fs::path& from, const fs::path& target) {
    std::error_code ec;
    // Within one file system the rename replaces an existing target in a single step. Any failure,
    // not only a move across file systems, leads to the copy below.
    fs::rename(from, target, ec);
    if (!ec) return Status::success();
    fs::path temp = target;
    temp += ".zor-part";
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        // The outcome was tested already, so ec may be overwritten; the partial copy goes and the
        // old target stays.
        fs::remove(temp, ec);
        return Status::failure("The converted file could not be written to " + target.string() + ".",
                               kConverterFileError);
    }
    return Status::success();
}

}  // namespace

SofficeConverter::SofficeConverter(std::string program, std::chrono::milliseconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

Status SofficeConverter::convert(const std::string& source, const std::string& target, const std::string& format) {
    PrivateFolder work;
    if (!work.ok()) return Status::failure("No private folder for the converter.", kConverterFileError);
    // An absolute path never begins with "-", so a file name cannot pass
    // for one of the converter's options.
    std::error_code aec;
    std::string input = fs::absolute(source, aec).string();
    if (aec) input = source;
    fs::path out = work.path() / "out";
    std::error_code ec;
    fs::create_directory(out, ec);
    if (ec) return Status::failure("No private folder for the converter.", kConverterFileError);

    // The profile of its own keeps this run apart from a LibreOffice the user has open, whose
    // profile would be locked.
    std::vector<std::string> args = {program_,
                                     "-env:UserInstallation=file://" + (work.path() / "profile").string(),
                                     "--headless",
                                     "--invisible",
                                     "--norestore",
                                     "--nolockcheck",
                                     "--nologo",
                                     "--convert-to",
                                     format,
                                     "--outdir",
                                     out.string(),
                                     input};
    // argv points into the strings of args, so args must not change or go away before the spawn.
    // The null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered by the child's own pid, which is what lets kill(-pid)
    // below reach the converter and its helpers but not this program.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    // The error number is the return value, not errno, so strerror gets rc.
    int rc = posix_spawnp(&pid, program_.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return Status::failure("The converter " + program_ + " could not be started: " + std::strerror(rc),
                               kConverterNotStarted);
    }

    // Wait for it, at most the time-out; then end its whole process group.
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    int status = 0;
    bool finished = false;
    while (true) {
        // WNOHANG returns 0 while the child still runs. The deadline is tested only after this
        // call, so a converter that has ended by the last poll still counts as finished.
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) {
            finished = w == pid;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Helpers the converter left behind in its group end with it either way.
    kill(-pid, SIGKILL);
    if (!finished) {
        // The killed child must still be waited for, or it would remain as a zombie; a signal that
        // interrupts the wait starts it again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Status::failure("The converter did not finish within " +
                                   std::to_string(timeout_.count() / 1000) + " seconds and was ended.",
                               kConverterTimedOut);
    }

    // LibreOffice names its output after the source: "/data/a.b.doc" to "pdf" gives "a.b.pdf". The
    // extension is appended because replacing it would cut the stem to "a".
    fs::path produced = out / fs::path(input).stem();
    produced += "." + format;
    // The exit status is not consulted; a regular, non-empty file decides success.
    if (!fs::is_regular_file(produced, ec) || fs::file_size(produced, ec) == 0) {
        return Status::failure("The converter wrote no " + format + " file for " + source + ".",
                               kConverterNoOutput);
    }
    return moveInto(produced, target);
}

}  // namespace zor::platform
