// The kiosk's start-up road, shutdown, error trap and event-step wrapper.
#include "checkin/kiosk_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>

#include "checkin/taskbar.h"
#include "foundation/dataaccess.h"
#include "foundation/errorlog.h"
#include "foundation/installation.h"
#include "foundation/msgbox.h"
#include "foundation/zipdetails.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"

namespace zor::checkin {

namespace fs = std::filesystem;
using runtime::ErrorEvent;
using runtime::TrapAction;

namespace {

// Shows the message to the user and hands the same text back as the failure, so startKiosk can
// refuse in a single statement.
Status refuse(KioskRun& run, const std::string& message) {
    OKbox(run.cx, message);
    return Status::failure(message);
}

}  // namespace

KioskRun::KioskRun(Context& context, Taskbar& taskbar) : cx(context), taskbar(taskbar) {}

KioskRun::~KioskRun() {
    // cx.zip only borrows the object that run.zip owns, so it is cleared before that object goes.
    // A pointer that has since been set to something else is left alone.
    if (cx.zip == zip.get()) cx.zip = nullptr;
}

std::vector<std::string> kioskSearchPath(const KioskSettings& s) {
    return {s.dataFolder(), s.currentdatafolder + "temp/", runtime::withSlash(s.homedir)};
}

// Looks in the home folder, then along the search path, then in the home folder's parent. Empty
// when none has it, on which startKiosk refuses to start.
std::string locateIcon(const KioskSettings& s, const std::vector<std::string>& searchPath) {
    const std::string home = runtime::withSlash(s.homedir);
    if (runtime::fileExists(home + kIconFileName)) return home + kIconFileName;
    for (const auto& folder : searchPath)
        if (runtime::fileExists(runtime::withSlash(folder) + kIconFileName)) return runtime::withSlash(folder) + kIconFileName;
    fs::path parent = fs::path(s.homedir).parent_path();
    std::string fromParent = runtime::withSlash(parent.string()) + kIconFileName;
    // A relative one-part homedir has an empty parent, and a root folder is its own parent;
    // neither offers another place to look.
    if (!parent.empty() && parent != fs::path(s.homedir) && runtime::fileExists(fromParent)) {
        std::error_code ec;
        // Copied into the home folder, so the next start finds it at the first step. A failed copy
        // counts as not found, even though the parent has the file.
        fs::copy_file(fromParent, home + kIconFileName, fs::copy_options::overwrite_existing, ec);
        if (!ec && runtime::fileExists(home + kIconFileName)) return home + kIconFileName;
    }
    return "";
}

runtime::FileLock takeInstanceMarker(const std::string& homedir) {
    const std::string path = runtime::withSlash(homedir) + kMarkerFileName;
    // A kiosk that ends erases the marker just before it lets the lock go;
    // a lock taken on the erased file would guard nothing, so the lock
    // counts only while the file at the path is the one locked.
    for (int attempt = 0; attempt < 5; ++attempt) {
        runtime::FileLock lock = runtime::FileLock::tryLock(path, runtime::FileLock::Mode::Exclusive);
        // Somebody else has the lock. The unheld lock goes back as the answer, and the caller must
        // ask held().
        if (!lock.held()) return lock;
        struct stat held {}, named {};
        if (::fstat(lock.fd(), &held) != 0) return runtime::FileLock();
        // Device and inode tell whether the path still names the locked file. If the ending kiosk
        // erased it in between, stat fails or finds a newer file, and the next attempt locks what
        // is at the path then.
        if (::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            std::string pid = std::to_string(::getpid()) + "\n";
            // Emptied first, because a shorter number would leave the tail of a longer one: "12"
            // written over "98765" would read "12", then "65".
            if (::ftruncate(lock.fd(), 0) == 0) {
                ssize_t written = ::pwrite(lock.fd(), pid.data(), pid.size(), 0);
                (void)written;  // the marker's content is only a hint for people
            }
            return lock;
        }
    }
    // Five attempts have each met a file that was swapped underneath. startKiosk treats this like
    // a kiosk that is already running.
    return runtime::FileLock();
}

std::string dataRootProblem(const KioskSettings& s) {
    // Without a DATABASE setting there is no setting to blame, so this check passes and the later
    // steps report what they find.
    if (s.databaseSetting.empty()) return "";
    std::error_code ec;
    const std::string folder = runtime::withoutSlash(s.currentdatafolder);  // "x/" of a file reads as missing
    const fs::file_status st = fs::status(folder, ec);
    if (fs::is_directory(st)) return "";
    const std::string what = fs::exists(st) ? ", which is not a folder." : ", which does not exist.";
    return std::string("The setting DATABASE=") + s.databaseSetting + " in " + runtime::withSlash(s.homedir) + kSettingsFileName +
           " names the data folder " + s.currentdatafolder + what;
}

std::string kioskTitle(const std::string& xversion) { return std::string(kKioskWindowTitle) + " - v" + xversion; }

// Copies the first row of zorcfg into variables named after its fields. With no row, each variable
// still gets the empty value of its field's type, so the names exist either way. Without a cursor
// the variables stay as they were.
int loadConfigRow(Context& cx) {
    int n = dosqlselect(cx, "*", "zorcfg", "CURSOR", "cfg");
    runtime::WorkArea* cfg = cx.db.area("cfg");
    if (!cfg) return n;
    cfg->goTop();
    for (const auto& f : cfg->fields())
        cx.db.vars.set(f.name, cfg->eof() ? runtime::Value::emptyOf(f.type) : cfg->get(f.name));
    return n;
}

// Takes the steps in the order of their needs: settings, icon, data folder, installation key,
// database, instance marker, and only then the taskbar. A failure is shown to the user before it
// is returned. On success the database is connected and the marker held until endKiosk or
// shutdowncheckin lets go of them.
Status startKiosk(KioskRun& run, const std::string& startFolder) {
    Context& cx = run.cx;
    try {
        // Settings globals: defaults, then the settings file.
        run.settings = readKioskSettings(startFolder);
        const KioskSettings& s = run.settings;
        cx.g.gsystemname = s.gsystemname;
        cx.g.gsystemtitle = s.gsystemtitle;
        cx.g.gsystemicon = s.gsystemicon;
        cx.g.startfolder = runtime::withSlash(s.homedir);
        cx.g.currentdatafolder = s.currentdatafolder;
        cx.g.currentdatabase = s.currentdatabase;

        run.searchPath = kioskSearchPath(s);

        run.iconPath = locateIcon(s, run.searchPath);
        if (run.iconPath.empty()) return refuse(run, kMissingIconMessage);

        // A data root named by the settings file that is not there is that
        // setting's fault, not the installation file's or the database's.
        if (std::string why = dataRootProblem(s); !why.empty()) return refuse(run, why);

        // The installation's system id and key; the zip controls keyed with it.
        Result<Installation> inst = loadInstallation(installationFilePath(s.currentdatafolder));
        if (!inst)
            return refuse(run, "The installation settings could not be read: " + inst.message());
        cx.inst = inst.value();
        // run owns the controls and cx merely points to them; the destructor of KioskRun undoes
        // the link.
        run.zip = std::make_unique<ZipControls>(cx.inst.key);
        cx.zip = run.zip.get();

        // Run identity.
        cx.g.uinitials = "SERVER";
        cx.g.developer = true;
        cx.g.developerdefined = true;
        cx.g.serialno1defined = true;
        // checkin_error allows a retry of a file error while this is below 1.
        cx.g.errortimes = 0;

        runtime::makeFolders(runtime::withSlash(s.homedir) + "temp");

        // The clinic database: every table is opened by its bare name.
        if (!runtime::fileExists(s.dataFolder() + runtime::kDataSetFileName))
            return refuse(run, "The clinic database was not found in " + s.dataFolder() + ".");
        cx.db.connect(s.dataFolder(), s.currentdatafolder + "temp/");
        cx.db.searchPath = run.searchPath;

        run.marker = takeInstanceMarker(s.homedir);
        if (!run.marker.held()) {
            // The database was connected before the marker was tried, so a second kiosk has to
            // disconnect here. The taskbar has not been touched yet and needs no restoring.
            cx.db.disconnect();
            return refuse(run, kAlreadyRunningMessage);
        }

        run.xversion = ZOR_VERSION;
        cx.g.version = run.xversion;
        run.shutdownHook = true;

        runtime::makeFolders(runtime::withSlash(s.homedir) + "log");
        runtime::makeFolders(runtime::withSlash(s.homedir) + "temp");

        // Comes after the last plain refusal, so those returns leave the taskbar as it was; from
        // here on the catch block below brings it back.
        enableTaskbarAndStart(run.taskbar, false);

        loadConfigRow(cx);

        cx.g.dropdead = false;
        return Status::success();
    } catch (const std::exception& e) {
        // An unexpected failure before the main loop: nothing of the run is kept.
        enableTaskbarAndStart(run.taskbar, true);
        run.marker.release();
        run.shutdownHook = false;
        if (cx.db.connected()) cx.db.disconnect();
        return refuse(run, std::string("ZOR Check In could not start: ") + e.what());
    }
}

// Arms the trap and sets the search path anew for a pass of the main loop. The trap refers to run,
// which must outlive it.
void beginMainLoopPass(KioskRun& run) {
    run.cx.db.traps.arm(checkinErrorTrap(run));
    run.cx.db.traps.name = "checkin_error";
    run.cx.db.searchPath = run.searchPath;
}

// The taskbar comes back first, before any step that could fail. The marker is let go after the
// database is disconnected, so while this run holds it another kiosk cannot start on a database
// still in use here.
void endKiosk(KioskRun& run) {
    Context& cx = run.cx;
    enableTaskbarAndStart(run.taskbar, true);
    cx.db.vars.clear();
    if (cx.db.connected()) {
        cx.db.closeAll();
        cx.db.disconnect();
    }
    cx.db.traps.disarm();
    run.marker.release();
    run.shutdownHook = false;
}

bool shutdowncheckin(KioskRun& run) {
    Context& cx = run.cx;
    // The idle timer is stopped while the question is open, and its interval is kept so that a
    // "no" can start it again unchanged. Without a shell there is no timer to handle.
    int interval = run.shell ? run.shell->stopIdleTimer() : 0;
    if (!yesnobox(cx, kShutdownQuestion)) {
        if (run.shell) run.shell->restartIdleTimer(interval);
        return false;
    }
    if (run.shell) run.shell->restoreWindowFrame();
    enableTaskbarAndStart(run.taskbar, true);
    cx.g.dropdead = true;
    run.shutdownHook = false;
    if (run.shell) run.shell->quitEventLoop();
    const std::string marker = runtime::withSlash(run.settings.homedir) + kMarkerFileName;
    if (runtime::fileExists(marker)) {
        std::error_code ec;
        // Erased while the lock is still held. A kiosk that opened the old file and gets its lock
        // after the release then sees, in takeInstanceMarker, that the path no longer names it.
        fs::remove(marker, ec);
        run.marker.release();
        cx.db.traps.disarm();
        cx.db.traps.name.clear();
    }
    std::error_code ec;
    fs::current_path(run.settings.homedir, ec);
    return true;
}

// Writes the report first, then chooses: a numeric overflow resumes, a read or write error is
// retried or resets, and anything else shows a message and resets.
TrapAction checkin_error(KioskRun& run, const ErrorEvent& ev) {
    Context& cx = run.cx;
    // Errors inside the handler are passed over: it goes on with its next step.
    runtime::TrapScope silent(cx.db, [](const ErrorEvent&) { return TrapAction::Resume; }, "silent");
    runtime::ProcFrame frame(cx.db, "CHECKIN_ERROR");
    // Swallows whatever a step throws, so that a failing log, pause or message box does not keep
    // the handler from giving its answer.
    auto quietly = [](auto&& f) {
        try {
            f();
        } catch (...) {
        }
    };

    const int number = ev.number;
    const bool fileError = number == runtime::err::kReadError || number == runtime::err::kWriteError;
    quietly([&] { writeErrorReport(cx, ReportVariant::Kiosk, ev, cx.g.errortimes); });

    if (number == runtime::err::kNumericOverflow) return TrapAction::Resume;

    if (fileError) {
        // With errortimes at 0, a file error sets it to 1, waits half a second and retries. With
        // it at 1, the count goes back to 0 and the kiosk resets, without a message box.
        if (cx.g.errortimes < 1) {
            ++cx.g.errortimes;
            quietly([&] { writeRetryEvent(cx, ReportVariant::Kiosk, RetryEvent::AttemptingRetry); });
            quietly([&] { cx.db.clock().sleepMs(500); });
            return TrapAction::Retry;
        }
        cx.g.errortimes = 0;
        quietly([&] { writeRetryEvent(cx, ReportVariant::Kiosk, RetryEvent::UserChoseNotRetry); });
        return TrapAction::Reset;
    }

    quietly([&] { messagebox(cx, kProblemMessage, ui::kOkOnly); });
    return TrapAction::Reset;
}

runtime::TrapHandler checkinErrorTrap(KioskRun& run) {
    return [&run](const ErrorEvent& ev) { return checkin_error(run, ev); };
}

// Runs one event handler's work and turns whatever it throws into an answer. Retry runs the step
// again from its beginning, so a step must bear being repeated after it was cut short.
StepEnd runEventStep(Context& cx, std::string_view procedure, const std::function<void()>& step,
                     const std::function<TrapAction(const ErrorEvent&)>& onError) {
    for (;;) {
        ErrorEvent ev;
        try {
            step();
            return StepEnd::Done;
        } catch (const runtime::ResetToTop&) {
            return StepEnd::Reset;
        } catch (const runtime::RuntimeError& e) {
            // The line comes from the innermost frame still on the program's own stack, or is 0
            // when that is empty.
            const auto& frames = cx.db.stack.frames();
            ev = ErrorEvent{e.number(), e.message(), upper(std::string(procedure)),
                            frames.empty() ? 0 : frames.back().line};
        } catch (const std::exception& e) {
            ev = ErrorEvent{runtime::err::kSqlError, e.what(), upper(std::string(procedure)), 0};
        } catch (...) {
            ev = ErrorEvent{runtime::err::kSqlError, "Unknown error.", upper(std::string(procedure)), 0};
        }
        TrapAction next = TrapAction::Reset;
        try {
            // With no handler set, or one that throws itself, the answer stays Reset.
            if (onError) next = onError(ev);
        } catch (...) {
            next = TrapAction::Reset;
        }
        switch (next) {
            case TrapAction::Retry: continue;
            // Done also covers a step that broke off and was resumed, so the caller cannot tell
            // that from a step that ran to its end.
            case TrapAction::Resume: return StepEnd::Done;
            case TrapAction::Reset: return StepEnd::Reset;
        }
    }
}

namespace {

// The armed trap's answer to `ev`; with none armed the report block is
// written and the step ends.
TrapAction toArmedTrap(Context& cx, const ErrorEvent& ev, TrapAction withoutTrap) {
    if (!cx.db.traps.armed()) {
        writeErrorReport(cx, ReportVariant::Kiosk, ev, cx.g.errortimes);
        return withoutTrap;
    }
    // Held in a local of its own while it runs, because checkin_error puts a silent trap in the
    // armed one's place.
    runtime::TrapHandler trap = cx.db.traps.current();
    return trap(ev);
}

}  // namespace

void runKioskStep(KioskRun& run, std::string_view procedure, const std::function<void()>& step) {
    Context& cx = run.cx;
    auto onError = [&cx](const ErrorEvent& ev) { return toArmedTrap(cx, ev, TrapAction::Resume); };
    // A reset reaches the shell only when there is one; otherwise the step just ends.
    if (runEventStep(cx, procedure, step, onError) == StepEnd::Reset && run.shell) run.shell->resetToTop();
}

// The hooks refer to run, so it must outlive any form that holds them.
FormHooks kioskFormHooks(KioskRun& run) {
    FormHooks hooks;
    hooks.shutdowncheckin = [&run] { return shutdowncheckin(run); };
    // With no trap armed a form resets, whereas runKioskStep in the same case ends its step and
    // carries on.
    hooks.onError = [&run](const ErrorEvent& ev) { return toArmedTrap(run.cx, ev, TrapAction::Reset); };
    hooks.onReset = [&run] {
        if (run.shell) run.shell->resetToTop();
    };
    // The form's closing makes sure the taskbar is visible.
    hooks.onClosed = [&run] { ShowTaskBar(run.taskbar); };
    return hooks;
}

}  // namespace zor::checkin
