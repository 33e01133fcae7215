// The companion-program refresh: which copies are installed, replaced,
// left or erased, the signature rule, and whole-file replacement.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "maintenance/companions.h"
#include "maintenance/siblings.h"
#include "maintenance_files.h"
#include "platform/running_flag.h"
#include "support/dataset_fixture.h"
#include "support/test_signer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Installed programs lie in the data set's root and the copies waiting to replace them in its
// update folder. Each test has its own signer, whose public key is the update key of the
// installation, so a copy signed by it passes the signature rule and one written without a signer
// does not.
class CompanionTest : public test::DataSetTest {
protected:
    CompanionTest() { cx.inst.updateKey = signer.publicKeyHex(); }

    fs::path root() const { return fs::path(ds->root); }
    fs::path updates() const { return root() / "update"; }

    // A file name new to the table of cases has to be added here too, or its installed program
    // would stay for the next case. error.log is not emptied, which is why the cases compare its
    // length before and after.
    void clear() {
        fs::remove_all(updates());
        for (const char* f : {"zor4-sync-server.exe", "zor-auto-updater.exe", "zor4-remote-admin.exe", "physiotec.dll",
                              "zor-image.exe"})
            fs::remove(root() / f);
        ui.boxes.clear();
    }

    test::TestSigner signer;
};

TEST_F(CompanionTest, EachRowInstallsReplacesLeavesOrErases) {
    // NothingDone leaves both the installed file and the waiting copy. CopyErased is for a copy
    // whose program is not installed and is not one to be installed when missing.
    enum Outcome { Installed, NothingDone, CopyErased };
    // "4.0.62" and "4.0.6200" count as the same version, so the last part is not compared as a
    // whole number. An unreadable installed version gives way to 1.0.0001 but not to 0.9.0000, so
    // it is treated as a default between the two.
    struct Case {
        const char* name;
        const char* file;
        std::optional<std::string> installed;  // its version tag ("" untagged); nullopt: not installed
        std::optional<std::string> copy;       // the update copy's tag; nullopt: no copy
        Outcome outcome;
        bool sign = true;
    } cases[] = {
        {"sync server copy without an installed sync server", "zor4-sync-server.exe", std::nullopt, "4.0.6201",
         CopyErased},
        {"remote admin copy without an installed one", "zor4-remote-admin.exe", std::nullopt, "1.0.0002", CopyErased},
        {"sync server replaced by a newer copy", "zor4-sync-server.exe", "4.0.6100", "4.0.6201", Installed},
        {"sync server not replaced by the same version", "zor4-sync-server.exe", "4.0.62", "4.0.6200", NothingDone},
        {"sync server not replaced by an older copy", "zor4-sync-server.exe", "4.0.6201", "4.0.6100", NothingDone},
        {"auto updater installed when missing", "zor-auto-updater.exe", std::nullopt, "", Installed},
        {"auto updater replaced by a newer copy", "zor-auto-updater.exe", "4.0.1", "4.0.2", Installed},
        {"remote admin replaced by a newer copy", "zor4-remote-admin.exe", "1.0.0001", "1.0.0002", Installed},
        {"image program installed when missing, without a version", "zor-image.exe", std::nullopt, "", Installed},
        {"image program replaced only by a newer copy", "zor-image.exe", "1.0.0005", "1.0.0004", NothingDone},
        {"image program replaced by a newer copy", "zor-image.exe", "1.0.0005", "1.0.0006", Installed},
        {"unreadable installed version, readable newer copy", "zor4-sync-server.exe", "", "4.0.6201", Installed},
        {"unreadable installed image, newer copy", "zor-image.exe", "", "1.0.0001", Installed},
        {"two unreadable versions never replace", "zor-auto-updater.exe", "", "", NothingDone},
        {"copy older than the default of an unreadable installed file", "zor-image.exe", "", "0.9.0000", NothingDone},
        {"physiotec.dll installed when missing", "physiotec.dll", std::nullopt, "", Installed},
        {"physiotec.dll never replaced", "physiotec.dll", "1.0.0000", "9.0.0000", NothingDone},
        {"an unsigned copy stays", "zor-image.exe", std::nullopt, "1.0.0001", NothingDone, false},
        {"an unsigned newer copy stays", "zor4-sync-server.exe", "4.0.6100", "4.0.6201", NothingDone, false},
        {"an unsigned unneeded copy is still erased", "zor4-remote-admin.exe", std::nullopt, "1.0.0002", CopyErased,
         false},
    };
    for (const Case& c : cases) {
        clear();
        const fs::path target = root() / c.file;
        const fs::path copy = updates() / c.file;
        // The installed file is written unsigned throughout, since the signature is asked of the
        // copy. The sizes 100 and 200 make the two files differ in bytes even where both tags are
        // empty, so a wrong replacement shows.
        if (c.installed) test::writeProgram(target, *c.installed, nullptr, 100);
        if (c.copy) test::writeProgram(copy, *c.copy, c.sign ? &signer : nullptr, 200);
        const std::string before = test::readFileBytes(target);
        // Read before the refresh, because an installed copy is erased and could not be compared
        // afterwards.
        const std::string copyBytes = test::readFileBytes(copy);
        const std::size_t logBefore = errorLogLines().size();

        refreshCompanionPrograms(cx);

        switch (c.outcome) {
            case Installed:
                EXPECT_EQ(test::readFileBytes(target), copyBytes) << c.name;
                EXPECT_FALSE(fs::exists(copy)) << c.name << ": the installed copy is erased";
                EXPECT_FALSE(fs::exists(copy.string() + ".sig")) << c.name;
                // The mode is expected from the extension: 0755 for the .exe files and 0644 for
                // physiotec.dll.
                EXPECT_EQ(fs::status(target).permissions(),
                          fs::path(c.file).extension() == ".exe" ? fs::perms(0755) : fs::perms(0644))
                    << c.name << ": a program is executable, and only its owner may write it";
                break;
            case NothingDone:
                // The target must exist exactly when it did before, so a refused copy of a missing
                // program may not leave a file behind either.
                EXPECT_EQ(fs::exists(target), c.installed.has_value()) << c.name;
                EXPECT_EQ(test::readFileBytes(target), before) << c.name;
                EXPECT_TRUE(fs::exists(copy)) << c.name << ": the copy waits in update";
                break;
            case CopyErased:
                EXPECT_FALSE(fs::exists(target)) << c.name << ": not installed";
                EXPECT_FALSE(fs::exists(copy)) << c.name;
                EXPECT_FALSE(fs::exists(copy.string() + ".sig")) << c.name;
                break;
        }
        // An unsigned copy that would otherwise be installed adds one line. An unsigned remote
        // admin copy with no installed program is erased without one, because nothing of it is
        // going to be used.
        EXPECT_EQ(errorLogLines().size(), logBefore + (c.sign || c.outcome == CopyErased ? 0 : 1))
            << c.name << ": one error.log line for a copy that is not signed";
        EXPECT_TRUE(ui.boxes.empty()) << c.name << ": the refresh tells the user nothing";
        EXPECT_FALSE(fs::exists(target.string() + ".zor-part")) << c.name;
    }
}

TEST_F(CompanionTest, TheSyncServerIsReplacedOnlyOnceItHasStopped) {
    const fs::path target = root() / kSyncServerProgram;
    const fs::path copy = updates() / kSyncServerProgram;
    test::writeProgram(target, "4.0.6100");
    test::writeProgram(copy, "4.0.6201", &signer);
    const std::string installed = test::readFileBytes(target);
    const std::string waiting = test::readFileBytes(copy);
    {
        // This process holds the flag as a running server would, and the end of the block releases
        // it. The assertion matters because without the hold the refresh would rightly replace the
        // program.
        HeldFlag running = HeldFlag::take((root() / kSyncServerFlag).string());
        ASSERT_TRUE(running.held());
        refreshCompanionPrograms(cx);
        EXPECT_EQ(test::readFileBytes(target), installed) << "nothing copied while it runs";
        EXPECT_TRUE(fs::exists(copy));
    }
    refreshCompanionPrograms(cx);  // the next log-in, the server stopped
    EXPECT_EQ(test::readFileBytes(target), waiting);
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(CompanionTest, AStaleSyncServerFlagDoesNotHoldTheReplacementBack) {
    test::writeProgram(root() / kSyncServerProgram, "4.0.6100");
    test::writeProgram(updates() / kSyncServerProgram, "4.0.6201", &signer);
    // The file is there but no one holds it. Being held is what counts as running, so a flag left
    // by a server that died must not block updates for good.
    test::writeFile(root() / kSyncServerFlag, "");
    refreshCompanionPrograms(cx);
    EXPECT_FALSE(fs::exists(updates() / kSyncServerProgram));
    EXPECT_FALSE(fs::exists(root() / kSyncServerFlag)) << "the stale flag is cleared by the same test";
}

TEST_F(CompanionTest, RunsTheRowsInTheirOrderFromAnUpdateFolderOfAnyCase) {
    // The folder is written "Update" while the other tests use "update". On a file system where
    // case matters the refresh has to find it by comparing names without case.
    test::writeProgram(root() / "Update" / "zor-image.exe", "1.0.0001", &signer);
    test::writeProgram(root() / "Update" / "physiotec.dll", "", &signer);
    test::writeProgram(root() / "Update" / "zor4-sync-server.exe", "4.0.1", &signer);
    refreshCompanionPrograms(cx);
    EXPECT_TRUE(fs::exists(root() / "zor-image.exe"));
    EXPECT_TRUE(fs::exists(root() / "physiotec.dll"));
    EXPECT_FALSE(fs::exists(root() / "zor4-sync-server.exe"));
    // Empty also means that the signature files went with their copies, including that of the sync
    // server copy, which was erased and not installed.
    EXPECT_TRUE(fs::is_empty(root() / "Update"));
}

TEST_F(CompanionTest, ACopyStoppedHalfWayLeavesTheInstalledFileWhole) {
    const fs::path target = root() / "zor-image.exe";
    const fs::path copy = updates() / "zor-image.exe";
    test::writeProgram(target, "1.0.0001", nullptr, 1000);
    test::writeProgram(copy, "1.0.0002", &signer, 600 * 1024);  // about 1.2 MB
    const std::string installed = test::readFileBytes(target);

    // A child runs the refresh with a file-size limit below the copy's size:
    // the kernel kills it (SIGXFSZ) in the middle of writing the new file.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A core limit of zero keeps the killed child from leaving a core file behind.
        struct rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The limit of 256 KB is well below the copy of about 1.2 MB, so the write cannot finish.
        // It is set in the child alone, and the parent's later refresh runs without it.
        struct rlimit small {256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        refreshCompanionPrograms(cx);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that got through would end with _exit(0) and not by a signal, so this shows that the
    // interruption really happened.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child should have been stopped half-way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(test::readFileBytes(target), installed) << "the installed file is whole";
    EXPECT_TRUE(fs::exists(copy)) << "the update copy waits for the next run";

    // The second refresh has to succeed in spite of whatever the killed one left beside the
    // target. The bytes are compared with a freshly built program, so a file continued from a
    // half-written one would fail.
    refreshCompanionPrograms(cx);
    EXPECT_EQ(test::readFileBytes(target), test::programBytes("1.0.0002", 600 * 1024));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(target.string() + ".zor-part"));
}

TEST_F(CompanionTest, WithoutAnUpdateKeyNothingIsInstalled) {
    // The copy carries a good signature, but without a key there is nothing to check it against.
    // It is handled like an unsigned one: it stays in update and one line goes to error.log.
    cx.inst.updateKey.clear();
    test::writeProgram(updates() / "zor-image.exe", "1.0.0001", &signer);
    refreshCompanionPrograms(cx);
    EXPECT_FALSE(fs::exists(root() / "zor-image.exe"));
    EXPECT_TRUE(fs::exists(updates() / "zor-image.exe"));
    EXPECT_EQ(errorLogLines().size(), 1u);
}

}  // namespace
}  // namespace zor
