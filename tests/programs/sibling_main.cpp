// A stand-in sibling program for the maintenance tests. Started in its
// working folder without arguments, it holds its running flag there by the
// flag protocol ("<program>-running.now"; server-running.now for
// zor4-sync-server.exe, activity-manager-running.now for
// zor4-activity-manager.exe), writes sibling-started.txt (its working
// folder and argument count), and runs until sibling-stop.now appears in
// its working folder or 30 seconds have passed.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/running_flag.h"
#include "platform/version_tag.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::string program = fs::path(argv[0]).filename().string();
    std::string flag = program + "-running.now";
    if (program == "zor4-sync-server.exe") flag = "server-running.now";
    if (program == "zor4-activity-manager.exe") flag = "activity-manager-running.now";
    const fs::path cwd = fs::current_path();
    zor::HeldFlag held = zor::HeldFlag::take((cwd / flag).string());
    if (!held.held()) return 3;
    {
        std::ofstream out(cwd / "sibling-started.tmp");
        out << "cwd=" << cwd.string() << "\nargc=" << argc << "\n";
    }
    fs::rename(cwd / "sibling-started.tmp", cwd / "sibling-started.txt");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(cwd / "sibling-stop.now") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.release();
    return 0;
}
