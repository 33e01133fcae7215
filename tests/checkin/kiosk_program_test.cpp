// The real kiosk program started twice on one start folder: the second is
// refused and ends, the first goes on. Runs under the offscreen platform
// with ZOR_TEST_AUTOANSWER so that the refusal's box answers itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "checkin/auto_answer_ui.h"
#include "checkin/kiosk_run.h"
#include "demodata/demo_options.h"
#include "demodata/demodata.h"
#include "support/temp_folder.h"

namespace zor::checkin {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(ZOR_BINARY_DIR) + "/apps/zorcheckin/zorcheckin";

pid_t startKioskProcess(const std::string& folder, const std::string& stderrFile) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(folder.c_str()) != 0) _exit(120);
    int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 2);
        dup2(fd, 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv(kAutoAnswerVariable, "200", 1);
    unsetenv("ZOR_INSTALLATION_FILE");
    execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    _exit(121);
}

// Waits up to `seconds` for the process to end; its wait status, or -1.
int waitFor(pid_t pid, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

TEST(KioskProgram, SecondInstanceIsRefusedTheFirstGoesOn) {
    ASSERT_TRUE(fs::exists(kProgram)) << "build the zorcheckin target first: " << kProgram;
    test::TempFolder tmp("zor-prog");
    std::string root = tmp.path().string();
    Result<demo::DemoDataSet> made = demo::createDemoData(demo::testing::demoOptions(root, 20));
    ASSERT_TRUE(made.ok()) << made.message();
    const std::string startFolder = made->startFolder;
    const std::string marker = startFolder + "/" + kMarkerFileName;

    pid_t first = startKioskProcess(startFolder, root + "/first.err");
    ASSERT_GT(first, 0);
    // Running once its marker names it.
    bool running = false;
    for (int i = 0; i < 500 && !running; ++i) {
        running = test::readFileBytes(marker) == std::to_string(first) + "\n";
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(running) << test::readFileBytes(root + "/first.err");

    pid_t second = startKioskProcess(startFolder, root + "/second.err");
    int status = waitFor(second, 20);
    if (status == -1) kill(second, SIGKILL);
    ASSERT_NE(status, -1) << "the second kiosk did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(test::readFileBytes(root + "/second.err").find(kAlreadyRunningMessage), std::string::npos)
        << test::readFileBytes(root + "/second.err");

    // The first goes on undisturbed, still holding its marker.
    EXPECT_EQ(waitFor(first, 0.3), -1) << "the first kiosk ended";
    EXPECT_EQ(test::readFileBytes(marker), std::to_string(first) + "\n");

    kill(first, SIGKILL);
    waitFor(first, 10);
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace zor::checkin
