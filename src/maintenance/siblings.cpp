// The sibling launchers and checks, the SYNCMASTER key and the download.
#include "maintenance/siblings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/msgbox.h"
#include "maintenance/datafolders.h"
#include "platform/download.h"
#include "platform/launch.h"
#include "platform/location.h"
#include "platform/running_flag.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Launches and checks two sibling programs through one shared pair of routines, launch and check,
// which take a SiblingDef naming the program and its flag file. Both first ask applies, then let
// the running flag choose the message, whose wording siblingText derives from the sync server's
// text. The public launchers and checks merely pick the definition. Apart from these,
// syncMasterValue reads one key of a settings file, and getFileFromURL holds a marker file around
// a download.
struct SiblingDef {
    SiblingProgram who;
    const char* program;
    const char* flag;
};

constexpr SiblingDef kSyncServer{SiblingProgram::SyncServer, kSyncServerProgram, kSyncServerFlag};
constexpr SiblingDef kActivityManager{SiblingProgram::ActivityManager, kActivityManagerProgram,
                                      kActivityManagerFlag};

std::string location(Context& cx) { return withTrailingSlash(cx.g.currentdatafolder); }

// The routines act only on the live data set with the program file present.
bool applies(Context& cx, const SiblingDef& s) {
    // A prefix test: `LiveData2` passes as well as `livedata`.
    if (!istartsWith(cx.g.currentdatabase, "livedata")) return false;
    if (cx.g.currentdatafolder.empty()) return false;
    return regularFileAt(location(cx) + s.program);
}

void show(Context& cx, const SiblingDef& s, const char* text) { OKbox(cx, siblingText(text, s.who)); }

// Starts the sibling from the data location as its working folder.
bool start(Context& cx, const SiblingDef& s) {
    std::error_code ec;
    // A relative data folder is made absolute because the sibling is started with this folder as
    // its working folder, from which a relative program path could point elsewhere.
    std::string folder = std::filesystem::absolute(location(cx), ec).string();
    if (ec) return false;
    folder = withTrailingSlash(folder);
    return startDetached(folder + s.program, folder).started;
}

void launch(Context& cx, const SiblingDef& s, bool silent) {
    if (!applies(cx, s)) return;
    const std::string loc = location(cx);
    // A missing file or key reads as "0" and lets the launch go on. Just the first character is
    // compared, so "1" and "10" both refuse it.
    if (s.who == SiblingProgram::SyncServer && startsWith(syncMasterValue(loc + kSyncServerSettings), "1")) {
        if (!silent) OKbox(cx, sibling_text::kSyncMaster);
        return;
    }
    const std::string flag = loc + s.flag;
    if (localDataLocation(cx, loc)) {
        if (!runningFlagTest(flag)) {
            // start runs after a Yes alone; a No ends the launch without a message. The failure
            // message is shown even when `silent` is set.
            if (yesnobox(cx, siblingText(sibling_text::kStartQuestion, s.who)) && !start(cx, s))
                show(cx, s, sibling_text::kStartFailed);
        } else if (!silent) {
            show(cx, s, sibling_text::kLocalRunning);
        }
        return;
    }
    // On a remote location the flag is looked at but not tested for a holder, so a flag left
    // behind there still counts as running.
    if (!flagPresent(flag)) show(cx, s, sibling_text::kRemoteNotRunning);
    else if (!silent) show(cx, s, sibling_text::kRemoteRunning);
}

void check(Context& cx, const SiblingDef& s) {
    if (!applies(cx, s)) return;
    // The "remote" wording is used here for a local data location too.
    if (runningFlagTest(location(cx) + s.flag)) show(cx, s, sibling_text::kRemoteRunning);
    else show(cx, s, sibling_text::kCheckNotRunning);
}

// `from` must not be empty, or the loop would not end. The search goes on after the inserted text,
// so a replacement that contains `from` is not replaced again.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

}  // namespace

std::string siblingText(std::string_view syncServerText, SiblingProgram who) {
    std::string s(syncServerText);
    if (who == SiblingProgram::SyncServer) return s;
    // The full name is parked as the byte 1 while the bare name is replaced, then put back in its
    // new form. The texts must therefore not contain that byte themselves.
    replaceAll(s, "ZOR Sync Server", "\x01");
    replaceAll(s, "Sync Server", "Activity Manager");
    replaceAll(s, "\x01", "ZOR Activity Manager");
    return s;
}

bool localDataLocation(Context& cx, const std::string& location) {
    if (cx.locations) return cx.locations->isLocal(location);
    return StatfsLocationTest().isLocal(location);
}

bool siblingRunning(Context& cx, std::string_view flagName) {
    return runningFlagTest(location(cx) + std::string(flagName));
}

std::string syncMasterValue(const std::string& iniPath) {
    std::ifstream in(iniPath, std::ios::binary);
    if (!in) return "0";
    std::string text;
    char buf[4096];
    // The last block is usually short: read then fails, but gcount tells that bytes arrived, and
    // they must still be appended. Reading stops at 1 MiB (256 blocks of 4096), so a key beyond
    // that counts as missing.
    while ((in.read(buf, sizeof buf) || in.gcount() > 0) && text.size() < (1u << 20))
        text.append(buf, static_cast<std::size_t>(in.gcount()));
    const std::string key = "SYNCMASTER=";
    // The key is matched in capitals exactly.
    std::size_t pos = text.find(key);
    if (pos == std::string::npos) return "0";
    pos += key.size();
    std::size_t end = text.find_first_of("\r\n", pos);
    // `SYNCMASTER=1` followed by a carriage return gives "1". With nothing between the sign and
    // the line end the value is empty and becomes "0" below.
    std::string value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    return value.empty() ? "0" : value;
}

void launchsyncserver(Context& cx, bool silent) { launch(cx, kSyncServer, silent); }
void checksyncserver(Context& cx) { check(cx, kSyncServer); }
void launchamanager(Context& cx) { launch(cx, kActivityManager, false); }
void checkamanager(Context& cx) { check(cx, kActivityManager); }

void getFileFromURL(const std::string& url, const std::string& localFile) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // If the working folder cannot be read, the bare marker name is used, which the system
    // resolves against that folder itself.
    HeldFlag marker = HeldFlag::take(ec ? std::string(kDownloadMarker) : (cwd / kDownloadMarker).string());
    downloadToFile(url, localFile);
    marker.release();
}

}  // namespace zor
