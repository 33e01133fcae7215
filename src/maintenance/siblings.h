// The sibling programs: the sync server and the activity manager, separate
// programs that run beside the clinic program on the computer that holds
// the data. This family tells whether they run (by their running flags),
// starts them and reports on them; and it holds the download routine with
// its marker file.
//
// Running flags (platform/running_flag.h): a sibling holds its flag in the
// data location (`server-running.now`, `activity-manager-running.now`)
// with an exclusive lock while it runs. On a local data location the
// launchers use the running-flag test, which also clears a stale flag; on a
// remote one they only look whether the flag is there. The check routines
// use the running-flag test everywhere.
//
// The routines act only on the live data set (cx.g.currentdatabase begins
// with "livedata", any case) and only when the sibling's program file is in
// the data location (cx.g.currentdatafolder); otherwise they show nothing.
#pragma once

#include <string>
#include <string_view>

#include "foundation/context.h"

namespace zor {

inline constexpr const char* kSyncServerProgram = "zor4-sync-server.exe";
inline constexpr const char* kSyncServerFlag = "server-running.now";
inline constexpr const char* kSyncServerSettings = "zor4-sync-server.ini";
inline constexpr const char* kActivityManagerProgram = "zor4-activity-manager.exe";
inline constexpr const char* kActivityManagerFlag = "activity-manager-running.now";
inline constexpr const char* kDownloadMarker = "DOWNLOADING.LCK";

// Whether `location` lies on this computer: cx.locations when set, else the
// statfs test (platform/location.h).
bool localDataLocation(Context& cx, const std::string& location);

// The running-flag test on the flag `flagName` of the data location
// (cx.g.currentdatafolder): true when a sibling holds it; a stale flag is
// erased. For the upgrade, the reindex and the refresh as much as here.
bool siblingRunning(Context& cx, std::string_view flagName);

// The SYNCMASTER value of the sync server's settings file at `iniPath`: the
// text after the first "SYNCMASTER=" up to the next carriage return, line
// feed or the end of the file; "0" when the file or the key is missing or
// the value is empty.
std::string syncMasterValue(const std::string& iniPath);

// Offers to start the sync server. `silent` hides the Sync Master refusal
// and the messages that it appears to run; the start question and, on a
// remote location, the message that it does not run are shown in any case.
void launchsyncserver(Context& cx, bool silent);
// Tells whether the sync server runs.
void checksyncserver(Context& cx);
// Offers to start the activity manager (as launchsyncserver, without the
// Sync Master test and without a silent option).
void launchamanager(Context& cx);
// Tells whether the activity manager runs.
void checkamanager(Context& cx);

// Downloads `url` (http or https) into `localFile`, holding the marker
// DOWNLOADING.LCK in the current working folder (by the running-flag
// protocol) while it runs and erasing it afterwards. A failed download
// leaves `localFile` as it was. No result.
void getFileFromURL(const std::string& url, const std::string& localFile);

// The messages, as the sync server's; siblingText turns one into the
// activity manager's ("ZOR Activity Manager" for "ZOR Sync Server",
// "Activity Manager" for a bare "Sync Server").
namespace sibling_text {
inline constexpr const char* kSyncMaster =
    "Sync Server cannot be launched as it is being run by the \"Sync Master\" application";
inline constexpr const char* kStartQuestion =
    "ZOR Sync Server is installed on this PC and is not currently running. Do you want to launch ZOR Sync Server now?";
inline constexpr const char* kStartFailed = "ZOR Sync Server could not be started. Please start Sync Server manually";
inline constexpr const char* kLocalRunning =
    "ZOR Sync Server appears to be running.\r\rYou can check the current status of ZOR Sync Server by "
    "double-clicking on the (v) icon in the system tray to the bottom-right of the screen.";
inline constexpr const char* kRemoteNotRunning =
    "ZOR Sync Server is installed on your system but does not appear to be running.\r\rPlease launch ZOR Sync "
    "Server from your main ZOR Datbase PC.";
inline constexpr const char* kRemoteRunning =
    "ZOR Sync Server appears to be running.\r\rYou can check the current status of ZOR Sync Server from the main "
    "ZOR Database PC.";
inline constexpr const char* kCheckNotRunning =
    "ZOR Sync Server is installed on your system but does not appear to be running.\r\rPlease make sure that ZOR "
    "Sync Server is running on your main ZOR Datbase PC.";
}  // namespace sibling_text

enum class SiblingProgram { SyncServer, ActivityManager };
std::string siblingText(std::string_view syncServerText, SiblingProgram who);

}  // namespace zor
