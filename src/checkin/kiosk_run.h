// The kiosk program's run: its start-up road, the main loop's plain part,
// the shutdown routine `shutdowncheckin`, the error trap `checkin_error`
// and the wrapper that every widget event of the kiosk runs its work in.
//
// The window side (the main window, the event loop, the form's idle timer)
// is reached through KioskShell, which the Qt main window implements
// (checkin/qt/kiosk_window.h) and tests fake.
//
// Files of the start folder `homedir`: zorcheckin.ini (settings),
// zorcheckinrunning.now (single-instance marker), checkinerror.log (the
// trap's reports), v.ico, the folders temp and log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checkin/form_hooks.h"
#include "checkin/kiosk_settings.h"
#include "foundation/context.h"
#include "runtime/filelock.h"
#include "runtime/status.h"
#include "runtime/trap.h"

namespace zor {
class ZipControls;
}

namespace zor::checkin {

// The kiosk's fixed texts.
inline constexpr const char* kKioskWindowTitle = "ZOR Check In";
inline constexpr const char* kMissingIconMessage =
    "There is a file missing from the ZOR-Database folder: V.ICO  Please locate this file and copy it into the "
    "ZOR-DATABASE folder. This must be done before ZOR Check In can run.";
inline constexpr const char* kAlreadyRunningMessage =
    "ZOR v4 Self Check In is already running on this PC.  You cannot run two versions.";
inline constexpr const char* kShutdownQuestion =
    "ZOR Self Check In should not normally be Closed. Are you sure you want to close?";
inline constexpr const char* kProblemMessage = "A problem has bee detected. Please report this to one of the team!";
inline constexpr const char* kSettingsFileName = "zorcheckin.ini";
inline constexpr const char* kMarkerFileName = "zorcheckinrunning.now";
inline constexpr const char* kIconFileName = "v.ico";

// What the kiosk asks of its main window and event loop.
class KioskShell {
public:
    virtual ~KioskShell() = default;
    // Stops the check-in form's idle timer; answers the interval it had in
    // milliseconds (0 when it was not running or there is no form).
    virtual int stopIdleTimer() = 0;
    // Starts the idle timer afresh with `intervalMs` (0 leaves it stopped).
    virtual void restartIdleTimer(int intervalMs) = 0;
    // Gives the main window its title bar back with a fixed dialog border.
    virtual void restoreWindowFrame() = 0;
    // Ends the event loop once the current event's handling returns.
    virtual void quitEventLoop() = 0;
    // Returns control to the top of the main loop: the current check-in
    // form is abandoned (its timers stop, open boxes close), destroyed, and
    // a fresh one opens at its welcome page once the event loop regains
    // control. Called from inside event handling; must not throw.
    virtual void resetToTop() = 0;
};

class Taskbar;

// The run's state: the entry program's variables that the kiosk's routines
// share, and the seams the kiosk reaches the world through. Whoever builds
// the run gives it its taskbar (the program a SessionTaskbar, tests their
// double) and its shell (the main window sets itself; tests their fake).
struct KioskRun {
    KioskRun(Context& context, Taskbar& taskbar);
    ~KioskRun();
    KioskRun(const KioskRun&) = delete;
    KioskRun& operator=(const KioskRun&) = delete;

    Context& cx;
    Taskbar& taskbar;                     // the desktop's taskbar and Start button
    KioskSettings settings;              // the settings globals
    std::vector<std::string> searchPath;  // the data set's data folder, the data root's temp, the start folder
    std::string iconPath;                 // the v.ico found at start-up
    std::string xversion = "4";           // version shown in the title and the error reports
    runtime::FileLock marker;             // zorcheckinrunning.now, held while the kiosk runs
    bool shutdownHook = false;            // a close request runs shutdowncheckin
    std::unique_ptr<ZipControls> zip;     // the run's zip controls (cx.zip)
    KioskShell* shell = nullptr;          // the main window; null: no window to act on
};

// --- start-up road ---

// The start-up road from the settings to the configuration row, in order:
// settings (defaults, then `startFolder`/zorcheckin.ini), search path, v.ico
// (copied from the parent folder when only there), the data root that
// DATABASE= names (dataRootProblem), installation settings and
// zip controls, run identity (uinitials "SERVER", developer on, system id,
// errortimes 0), temp folder, the data set's connection, single-instance
// marker, version, shutdown hook, log and temp folders, taskbar and Start
// button disabled, `zorcfg` into the cursor `cfg` and one memory variable
// per field, dropdead false. Each refusal shows its message through OKbox and
// answers before anything later happens; nothing of a refused start stays
// held. Answers success when the main loop may begin, else a failure whose
// message is the one shown (kMissingIconMessage, kAlreadyRunningMessage, or
// another start-up failure's). Raises nothing.
Status startKiosk(KioskRun& run, const std::string& startFolder);

// The three folders of the search path for `s`.
std::vector<std::string> kioskSearchPath(const KioskSettings& s);

// Looks for v.ico in the start folder and along `searchPath`; when it is in
// neither and the start folder's parent holds one, copies that into the
// start folder. Answers the path of the file found, or "" when none.
std::string locateIcon(const KioskSettings& s, const std::vector<std::string>& searchPath);

// Takes the single-instance marker `homedir`/zorcheckinrunning.now: an
// exclusive advisory lock, tried once. A marker that no running kiosk holds
// (left by a crash) is taken over. The marker then holds this process's id.
// An unheld lock means another kiosk holds it or the folder cannot be written.
runtime::FileLock takeInstanceMarker(const std::string& homedir);

// Why the data root that the settings file's DATABASE= names cannot serve:
// a message naming the setting as written, the file and the folder it
// resolves to, which does not exist or is not a folder. Empty when the
// folder is there, or when the file names none (the start folder serves).
std::string dataRootProblem(const KioskSettings& s);

// "ZOR Check In - v" followed by `xversion`.
std::string kioskTitle(const std::string& xversion);

// Reads the `zorcfg` row through dosqlselect into the cursor `cfg` (left
// open) and copies its first row into one memory variable per field (empty
// values when there is no row). Answers the rows selected (-1 and the
// like as dosqlselect answers them).
int loadConfigRow(Context& cx);

// Arms checkin_error as the trap and sets the search path again: the start
// of each pass of the main loop (the form is then opened by the window).
void beginMainLoopPass(KioskRun& run);

// After the main loop: the taskbar and Start button enabled, memory
// variables released, every table closed, the session disconnected, the
// marker released.
void endKiosk(KioskRun& run);

// --- shutdown and error trap ---

// Asks whether to close (No the default) with the form's idle timer stopped.
// No: the timer starts afresh with its interval and false is answered. Yes:
// window frame back, taskbar and Start button enabled, dropdead set, the
// shutdown hook cleared, the event loop told to end, the marker erased and
// released (and then no trap is armed), the current folder back to homedir;
// answers true. The caller must not go on with the check-in after true.
bool shutdowncheckin(KioskRun& run);

// The kiosk's error trap. Appends the report block to checkinerror.log;
// error 39 answers Resume; errors 1104 and 1105 are retried once (errortimes
// below 1: "Attempting retry", half a second's pause on the session's
// clock, Retry) and otherwise
// given up ("User Chose not to Retry", Reset) without a message; any other
// error shows kProblemMessage with OK and answers Reset. A full disk (56)
// is one of those others: trying the write again at once cannot help, and
// a check-in lost to it must not end in a silent fresh form. Never throws.
runtime::TrapAction checkin_error(KioskRun& run, const runtime::ErrorEvent& ev);

// The handler to arm for checkin_error.
runtime::TrapHandler checkinErrorTrap(KioskRun& run);

// How one piece of event handling ended: done (also when an error in it
// was passed over), or with a request to return to the top of the main loop.
enum class StepEnd { Done, Reset };

// Runs `step` so that no exception leaves it. An error raised in it goes to
// `onError` as an error of `procedure` (a runtime error with its number and
// the line running, any other exception as error 1526 with its text), which
// answers what happens next: Retry runs the step again, Resume ends it as
// Done, Reset answers Reset. A runtime::ResetToTop (a trap's Reset inside
// the step) answers Reset; so does an onError that throws.
StepEnd runEventStep(Context& cx, std::string_view procedure, const std::function<void()>& step,
                     const std::function<runtime::TrapAction(const runtime::ErrorEvent&)>& onError);

// Runs one piece of event handling of the kiosk `run` (a button's click, a
// timer's tick, a page's activation) so that no error leaves it:
//  - a runtime::RuntimeError goes to the armed trap (checkin_error in the
//    running kiosk) as an error of `procedure`: Retry runs `step` again,
//    Resume returns, Reset returns to the top of the main loop;
//  - a runtime::ResetToTop (a trap's Reset inside the step) returns to the
//    top of the main loop;
//  - any other exception counts as error 1526 with its text.
// Without an armed trap the error's report block is written to
// checkinerror.log and the step ends. "Returns to the top" calls the run's
// shell resetToTop (nothing more without a shell).
void runKioskStep(KioskRun& run, std::string_view procedure, const std::function<void()>& step);

// The check-in form's hooks into the running kiosk `run`:
//  - shutdowncheckin: shutdowncheckin(run);
//  - onError: the error goes to the armed trap (checkin_error), whose
//    answer is passed back; with none armed (the kiosk is closing) its
//    report block goes to checkinerror.log and Reset is answered;
//  - onReset: the main loop opens a fresh form (unless the kiosk is closing);
//  - onClosed: ShowTaskBar on the run's taskbar.
FormHooks kioskFormHooks(KioskRun& run);

}  // namespace zor::checkin
