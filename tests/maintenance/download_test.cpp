// getFileFromURL against a small HTTP server on 127.0.0.1: the file
// arrives whole or not at all, and the marker is held while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "maintenance/siblings.h"
#include "platform/running_flag.h"
#include "support/http_server.h"
#include "support/temp_folder.h"
#include "support/test_signer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Works in `folder` for the life of the object.
class WorkingFolder {
public:
    // The earlier folder is saved before the change. The current folder belongs to the whole
    // process, so the destructor must put it back for the tests that follow.
    explicit WorkingFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

// `dir` is declared before `cwd`, so the working folder is left before the temporary one is
// destroyed.
class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() : cwd(dir.path()) {
        server.routes["/file.txt"] = {200, "hello, clinic", -1};
        // The reply states 1000 bytes and brings ten, so the transfer breaks off after a good
        // status.
        server.routes["/cut"] = {200, "0123456789", 1000};
        // The marker is tested while the server handles the request, which is in the middle of the
        // download. The result is atomic because the handler may run on another thread.
        server.onRequest = [this](const std::string&) {
            markerHeld = runningFlagTest((dir.path() / kDownloadMarker).string());
        };
    }
    fs::path local() const { return dir.path() / "downloads" / "local.txt"; }
    std::vector<std::string> folderEntries(const fs::path& p) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(p)) out.push_back(e.path().filename().string());
        return out;
    }

    test::TempFolder dir{"zor-dl"};
    WorkingFolder cwd;
    test::HttpServer server;
    std::atomic<bool> markerHeld{false};
};

TEST_F(DownloadTest, TheFileArrivesWhileTheMarkerIsHeld) {
    fs::create_directories(local().parent_path());
    getFileFromURL(server.url("/file.txt"), local().string());
    EXPECT_EQ(test::readFileBytes(local()), "hello, clinic");
    EXPECT_TRUE(markerHeld) << "DOWNLOADING.LCK is held during the download";
    EXPECT_FALSE(fs::exists(dir.path() / kDownloadMarker)) << "and erased afterwards";
    // The listing would also show a temporary file left under another name.
    EXPECT_EQ(folderEntries(local().parent_path()), std::vector<std::string>{"local.txt"});
}

TEST_F(DownloadTest, AFailedDownloadLeavesTheEarlierFile) {
    fs::create_directories(local().parent_path());
    // `reachesServer` separates addresses refused beforehand from transfers that fail. The https
    // case counts as reached: the connection arrives, though no TLS can be agreed.
    struct Case {
        const char* name;
        std::string url;
        bool reachesServer;
    } cases[] = {
        {"not found", server.url("/missing"), true},
        {"cut off", server.url("/cut"), true},
        {"closed port", "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/file.txt", false},
        {"https to a server without TLS", "https://127.0.0.1:" + std::to_string(server.port()) + "/file.txt", true},
        {"another scheme", "file:///etc/hostname", false},
        {"no scheme", "127.0.0.1/file.txt", false},
    };
    for (const Case& c : cases) {
        // The file is written anew for each case, so damage done by one cannot hide in the next.
        test::writeFile(local(), "the earlier file");
        // The server's counter runs on through all the cases, so only its rise is compared.
        const int before = server.requests;
        getFileFromURL(c.url, local().string());
        EXPECT_EQ(test::readFileBytes(local()), "the earlier file") << c.name;
        EXPECT_EQ(server.requests > before, c.reachesServer) << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / kDownloadMarker)) << c.name << ": the marker is gone";
        EXPECT_EQ(folderEntries(local().parent_path()), std::vector<std::string>{"local.txt"})
            << c.name << ": no partial file is left";
    }
}

}  // namespace
}  // namespace zor
