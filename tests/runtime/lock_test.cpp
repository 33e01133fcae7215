// Tests of shared and exclusive use across programs: a child process opens a
// table of the data set and holds it until told to end; meanwhile this
// process's use that conflicts is refused with 1705, and it succeeds once
// the child has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime_fixture.h"

namespace zor::runtime {
namespace {

using testing::errorNumberOf;
using testing::TempFolder;

// A child process that connects to the data set, uses `table` shared or
// exclusively, reports 'R' (ready) or 'F' (failed) on a pipe and holds the
// table until its parent writes to (or closes) the other pipe.
class Holder {
public:
    Holder(const std::string& dataFolder, const std::string& tempFolder, const std::string& table, bool exclusive) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            char answer = 'R';
            try {
                Session s;
                s.connect(dataFolder, tempFolder);
                s.use(table, {}, exclusive);
                if (::write(up[1], &answer, 1) != 1) _exit(2);
                char c;
                (void)!::read(down[0], &c, 1);
            } catch (...) {
                answer = 'F';
                (void)!::write(up[1], &answer, 1);
            }
            _exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        fromChild_ = up[0];
        toChild_ = down[1];
        char c = 0;
        if (::read(fromChild_, &c, 1) != 1) c = 'F';
        ready_ = c == 'R';
    }
    ~Holder() { end(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool ready() const { return ready_; }
    // Tells the child to let go and waits for it to end.
    void end() {
        if (pid_ <= 0) return;
        // Only a ready child waits to be told; one that failed may have gone
        // already, and a write to its closed pipe would end this process.
        char c = 'Q';
        if (ready_) (void)!::write(toChild_, &c, 1);
        ::close(toChild_);
        ::close(fromChild_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1, toChild_ = -1;
    bool ready_ = false;
};

class LockTest : public ::testing::Test {
protected:
    LockTest() {
        Session s;
        s.connect(data(), temp(), true);
        s.execute(createTableSql("main", "client", {{"surname", 'C', 20, 0}}));
        s.execute(createTableSql("main", "appointm", {{"time", 'C', 8, 0}}));
        s.execute("INSERT INTO client VALUES ('SMITH')");
    }
    std::string data() const { return tmp.path() + "live/data/"; }
    std::string temp() const { return tmp.path() + "temp/"; }

    TempFolder tmp;
};

TEST_F(LockTest, ExclusiveUseRefusedWhileAnotherProgramHoldsTheTableShared) {
    Session s;
    s.connect(data(), temp());
    {
        Holder child(data(), temp(), "client", false);
        ASSERT_TRUE(child.ready());
        EXPECT_EQ(errorNumberOf([&] { s.use("client", {}, true); }), err::kAccessDenied);
        EXPECT_FALSE(s.used("client"));
        // Shared use beside the other program is fine, and other tables are free.
        WorkArea& shared = s.use("client");
        EXPECT_EQ(shared.get("surname").text(), "SMITH");
        s.close("client");
        s.use("appointm", {}, true);
        s.close("appointm");
        child.end();
    }
    WorkArea& excl = s.use("client", {}, true);
    EXPECT_TRUE(excl.exclusive());
}

TEST_F(LockTest, SharedUseRefusedWhileAnotherProgramHoldsTheTableExclusively) {
    Session s;
    s.connect(data(), temp());
    {
        Holder child(data(), temp(), "client", true);
        ASSERT_TRUE(child.ready());
        EXPECT_EQ(errorNumberOf([&] { s.use("client"); }), err::kAccessDenied);
        EXPECT_EQ(errorNumberOf([&] { s.use("client", {}, true); }), err::kAccessDenied);
    }
    s.use("client");
    // While this program holds it shared, another program cannot have it exclusively.
    Holder child(data(), temp(), "client", true);
    EXPECT_FALSE(child.ready());
}

TEST_F(LockTest, ExclusiveUseInsideOneProgramConflictsToo) {
    Session a, b;
    a.connect(data(), temp());
    b.connect(data(), temp());
    a.use("client");
    EXPECT_EQ(errorNumberOf([&] { b.use("client", {}, true); }), err::kAccessDenied);
    a.close("client");
    b.use("client", {}, true);
    EXPECT_EQ(errorNumberOf([&] { a.use("client"); }), err::kAccessDenied);
}

// A child process with a connected session, which reports its work
// database's path on a pipe and then waits to be killed or told to end.
class WorkRun {
public:
    WorkRun(const std::string& dataFolder, const std::string& tempFolder) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            std::string report = "F";
            try {
                Session s;
                s.connect(dataFolder, tempFolder);
                // A work table in use, so that its lock folder exists too.
                s.execute(createTableSql("work", "scratch", {{"a", 'C', 10, 0}}));
                s.use("scratch", {}, true);
                report = "R" + s.workDatabasePath() + "\n";
                if (::write(up[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) _exit(2);
                char c;
                (void)!::read(down[0], &c, 1);
            } catch (...) {
                (void)!::write(up[1], report.data(), report.size());
            }
            _exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        fromChild_ = up[0];
        toChild_ = down[1];
        std::string got;
        char c = 0;
        while (::read(fromChild_, &c, 1) == 1 && c != '\n') got += c;
        if (!got.empty() && got[0] == 'R') workPath_ = got.substr(1);
    }
    ~WorkRun() { end(); }
    WorkRun(const WorkRun&) = delete;
    WorkRun& operator=(const WorkRun&) = delete;

    const std::string& workPath() const { return workPath_; }  // empty when the child failed
    void kill9() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        ::close(toChild_);
        ::close(fromChild_);
    }
    void end() {
        if (pid_ <= 0) return;
        char c = 'Q';
        if (!workPath_.empty()) (void)!::write(toChild_, &c, 1);  // only a ready child waits
        ::close(toChild_);
        ::close(fromChild_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1, toChild_ = -1;
    std::string workPath_;
};

// The work database of a run that was killed stays behind; the next connect
// removes it with its work tables' lock folder and lock file, and leaves
// alone those of living runs and one whose run left no lock file.
TEST_F(LockTest, WorkDatabasesOfKilledRunsAreRemovedAtTheNextConnect) {
    namespace fs = std::filesystem;
    auto leftovers = [&](const std::string& workPath) {
        std::string name = fs::path(workPath).filename().string();
        return std::vector<bool>{fs::exists(workPath), fs::exists(temp() + ".zorlocks/" + name),
                                 fs::exists(temp() + ".zorlocks/" + name + ".lck")};
    };
    const std::vector<bool> all{true, true, true}, none{false, false, false};

    WorkRun killed(data(), temp());
    WorkRun living(data(), temp());
    ASSERT_FALSE(killed.workPath().empty());
    ASSERT_FALSE(living.workPath().empty());
    killed.kill9();
    ASSERT_EQ(leftovers(killed.workPath()), all) << "a killed run cannot clean up after itself";
    // A work database of a run that kept no lock: nothing says its run is dead.
    const std::string unlocked = temp() + "zor-work-otherhost-1-0.db";
    Connection::open(unlocked, true);

    Session s;
    s.connect(data(), temp());
    struct Case {
        const char* name;
        std::string workPath;
        bool kept;
    } cases[] = {
        {"killed run", killed.workPath(), false},
        {"living run", living.workPath(), true},
        {"run without a lock file", unlocked, true},
        {"this run", s.workDatabasePath(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(fs::exists(c.workPath), c.kept) << c.name;
    EXPECT_EQ(leftovers(killed.workPath()), none) << "killed run: its lock folder and lock file go too";
    EXPECT_EQ(leftovers(living.workPath()), all) << "living run";

    // Once the living run has ended normally, nothing of it is left.
    std::string livingPath = living.workPath();
    living.end();
    EXPECT_EQ(leftovers(livingPath), none) << "a run that disconnects removes its own";
    std::string ownPath = s.workDatabasePath();
    s.disconnect();
    EXPECT_EQ(leftovers(ownPath), none) << "this run, disconnected";
}

// Makes a folder that cannot be written for real, also for root (which
// permission bits do not stop): without root its write bits go; as root it
// is made immutable (chattr +i). Undone when the object ends. works() is
// false when neither can be done here.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
        if (::geteuid() != 0) {
            chmodded_ = ::chmod(path_.c_str(), 0555) == 0;
        } else {
            int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                int on = flags | FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &on) == 0;
            }
            if (fd >= 0) ::close(fd);
        }
        // Whatever was done, it must hold: a file cannot be made inside.
        std::string probe = path_ + "/.probe";
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        works_ = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    ~UnwritableFolder() {
        if (chmodded_) ::chmod(path_.c_str(), 0755);
        if (immutable_) {
            int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                int off = flags & ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &off);
            }
            if (fd >= 0) ::close(fd);
        }
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool works() const { return works_; }

private:
    std::string path_;
    bool chmodded_ = false, immutable_ = false, works_ = false;
};

// A table whose lock file cannot be made is not a table in use: the open
// fails with 1102 naming the folder that cannot be written, never with 1705.
// A lock file made before the folder became read-only still serves.
TEST_F(LockTest, LockFileInAFolderThatCannotBeWritten) {
    struct Case {
        const char* name;
        bool locksFolderMadeBefore;  // .zorlocks exists, empty
        bool lockFileMadeBefore;     // .zorlocks/client.lck exists
        bool unwritableLocksFolder;  // .zorlocks itself cannot be written (else the data folder)
        int expected;                // 0: the use succeeds
    } cases[] = {
        {"data folder read-only, no lock folder yet", false, false, false, err::kCannotCreate},
        {"lock folder read-only, no lock file yet", true, false, true, err::kCannotCreate},
        {"lock file made before, lock folder read-only", true, true, true, 0},
    };
    const std::string locks = data() + ".zorlocks";
    for (const auto& c : cases) {
        std::filesystem::remove_all(locks);
        if (c.locksFolderMadeBefore) std::filesystem::create_directories(locks);
        if (c.lockFileMadeBefore) std::ofstream(locks + "/client.lck");
        Session s;
        s.connect(data(), temp());
        UnwritableFolder ro(c.unwritableLocksFolder ? locks : data());
        if (!ro.works()) GTEST_SKIP() << "a folder that cannot be written cannot be made here";
        int number = 0;
        std::string message;
        try {
            s.use("client");
        } catch (const RuntimeError& e) {
            number = e.number();
            message = e.message();
        }
        EXPECT_EQ(number, c.expected) << c.name << ": " << message;
        if (c.expected == err::kCannotCreate) {
            EXPECT_NE(message.find("Cannot create file."), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find("cannot be written"), std::string::npos) << c.name << ": " << message;
            EXPECT_EQ(message.find("in use"), std::string::npos) << c.name << ": " << message;
            EXPECT_FALSE(s.used("client")) << c.name;
        } else {
            EXPECT_TRUE(s.used("client")) << c.name;
        }
    }
}

// A tmpfs mounted at `path` and made read-only once filled (a real EROFS,
// as a read-only share gives); unmounted when the object ends. works() is
// false where mounting is not allowed.
class ReadOnlyFileSystem {
public:
    explicit ReadOnlyFileSystem(std::string path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m") == 0;
    }
    ~ReadOnlyFileSystem() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    ReadOnlyFileSystem(const ReadOnlyFileSystem&) = delete;
    ReadOnlyFileSystem& operator=(const ReadOnlyFileSystem&) = delete;
    bool works() const { return mounted_; }
    bool makeReadOnly() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

// The data folder on a file system mounted read-only: a table whose lock
// file is there already opens (the lock file is opened for reading), one
// without fails with 1102, not as a table in use.
TEST_F(LockTest, LockFilesOnAReadOnlyFileSystem) {
    struct Case {
        const char* name;
        bool lockFileMadeBefore;
        int expected;
    } cases[] = {
        {"no lock file yet", false, err::kCannotCreate},
        {"lock file made before", true, 0},
    };
    for (const auto& c : cases) {
        const std::string mountPoint = tmp.path() + "rofs-" + std::to_string(c.lockFileMadeBefore);
        ReadOnlyFileSystem fs(mountPoint);
        if (!fs.works()) GTEST_SKIP() << "a file system cannot be mounted here";
        const std::string folder = mountPoint + "/data/";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(data() + kDataSetFileName, folder + kDataSetFileName);
        if (c.lockFileMadeBefore) {
            std::filesystem::create_directories(folder + ".zorlocks");
            std::ofstream(folder + ".zorlocks/client.lck");
        }
        ASSERT_TRUE(fs.makeReadOnly()) << c.name;
        Session s;
        s.connect(folder, temp());
        int number = 0;
        std::string message;
        try {
            WorkArea& wa = s.use("client");
            EXPECT_EQ(wa.get("surname").text(), "SMITH") << c.name;
        } catch (const RuntimeError& e) {
            number = e.number();
            message = e.message();
        }
        EXPECT_EQ(number, c.expected) << c.name << ": " << message;
        if (c.expected) {
            EXPECT_NE(message.find("Read-only file system"), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find("the folder " + folder + " cannot be written"), std::string::npos)
                << c.name << ": " << message;
        }
        s.disconnect();
    }
}

}  // namespace
}  // namespace zor::runtime
