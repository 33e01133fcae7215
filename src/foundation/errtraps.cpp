// The error traps err_proc, OPENERROR and loaderror (see errtraps.h).
#include "foundation/errtraps.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/context.h"
#include "foundation/errorlog.h"
#include "foundation/host.h"
#include "foundation/mail.h"
#include "foundation/mexit.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

using runtime::ErrorEvent;
using runtime::TrapAction;
using runtime::TrapHandler;
namespace err = runtime::err;

constexpr const char* kBr = "\r";

// Retry and Cancel, stop icon, Retry preselected.
constexpr int kRetryCancelStop = ui::kRetryCancel | ui::kIconStop;
// Abort, Retry and Ignore, stop icon, Retry preselected.
constexpr int kAbortRetryIgnoreStop = ui::kAbortRetryIgnore | ui::kIconStop | ui::kDefaultSecond;

// Error 39 gives "(39) ". The trailing space is part of the result, so rawErrorText can append the
// runtime's message straight after it.
std::string numberText(int n) { return "(" + std::to_string(n) + ") "; }

// Plain concatenation with no separator added. The two settings have to bring their own, because
// searchDataFolderOnly appends "data" directly: a folder "D:\sets\" with a database "main\" gives
// "D:\sets\main\data", while "main" without its separator would give "D:\sets\maindata".
std::string dataSetFolder(const Context& cx) { return cx.g.currentdatafolder + cx.g.currentdatabase; }

// "The Database location is not currently available: <folder>" and two
// line breaks, when the data set's folder cannot be reached.
std::string locationPrefix(const Context& cx) {
    // Tested afresh on each call, so the text describes the moment the question is put. An empty
    // result means the folder answers, and the caller's question then starts at its own first
    // word.
    std::string folder = dataSetFolder(cx);
    if (runtime::folderExists(folder)) return {};
    return "The Database location is not currently available: " + folder + kBr + kBr;
}

// The search path of a retry: the data set's data folder alone.
void searchDataFolderOnly(Context& cx) { cx.db.searchPath = {dataSetFolder(cx) + "data"}; }

// With no work area selected the result is empty, and the messages built on it show "<>" instead
// of failing while an error is already being handled.
std::string selectedAlias(Context& cx) {
    runtime::WorkArea* wa = cx.db.selectedOrNull();
    return wa ? upper(wa->alias()) : std::string();
}

// The handler keeps a reference to the context, not a copy, so the context must live for as long
// as the host can call it. Without a host there is nothing to arm.
void armShutdownMexit(Context& cx) {
    if (cx.host) cx.host->setshutdownhandler([&cx] { mexit(cx); });
}

void disarmShutdown(Context& cx) {
    if (cx.host) cx.host->setshutdownhandler({});
}

// The trap that stood when err_proc was entered. It need not be err_proc itself, so the paths that
// carry on with the interrupted work put this one back instead of arming err_proc.
struct NotedTrap {
    TrapHandler handler;
    std::string name;
};

// An empty handler records that no trap was armed. Putting that state back means disarming, not
// arming an empty function.
void rearm(Context& cx, const NotedTrap& t) {
    if (t.handler) cx.db.traps.arm(t.handler);
    else cx.db.traps.disarm();
    // The name is kept apart from the handler, so it has to be set whenever the handler changes.
    // Otherwise traps.name would tell of a trap that no longer stands.
    cx.db.traps.name = t.name;
}

void disarmTrap(Context& cx) {
    cx.db.traps.disarm();
    cx.db.traps.name.clear();
}

// Only for events under err_proc. OPENERROR calls writeRetryEvent itself, because its lines carry
// the other report variant.
void logEvent(Context& cx, RetryEvent e) { writeRetryEvent(cx, ReportVariant::ErrProc, e); }

// The reset of err_proc and OPENERROR: mexit in its reset mode, then back
// to the program's top level.
TrapAction reset(Context& cx) {
    // mexit runs under whatever trap the caller left armed: none after the Retry/Cancel boxes and
    // in developer mode, err_proc after a refused file retry or Ignore, the flag trap after Abort.
    // Choose the trap before calling reset, since nothing here changes it.
    mexit(cx, "error");
    return TrapAction::Reset;
}

// err_proc's retry: err_proc armed again, shutdown handler at mexit.
TrapAction retryUnderErrProc(Context& cx) {
    // Unlike rearm, this arms err_proc even if another trap was noted on entry. Both armings come
    // before the answer is returned, so the repeated step runs fully covered.
    armErrProc(cx);
    armShutdownMexit(cx);
    return TrapAction::Retry;
}

// The offer to mail error.log to support. Sends through the run's mail
// route under a trap that only sets `lerror`; a send that raises or
// answers false (no route set up included) leaves error.log and says where
// it lies, a sent log is erased.
void offerErrorLogMail(Context& cx) {
    std::string log = errorLogPath(cx);
    // Checked before the question, so the user is not asked about a mail that cannot be tried.
    // What counts is whether gsendmailvia holds a value, not what the value is: 0 passes this test
    // and picks the Outlook route below, while any other number picks SMTP.
    if (!cx.g.gsendmailvia || !runtime::fileExists(log)) return;
    int answer = messagebox(cx,
                            "Do you want to E-Mail the ERROR LOG file to your Support Provider? (No practice or "
                            "client information is included in the E-Mail)",
                            ui::kYesNo);
    if (answer != ui::kYes) return;

    const std::string& to = cx.inst.supportMailbox;
    std::string subject = cx.g.gsystemname + " ERROR LOG DETAILS FROM " + cx.inst.systemId;
    bool sent = false;
    {
        // The inner block limits the silent trap to the send. An error while mailing then only
        // raises the flag and does not open another error box on top of the one just answered, and
        // the failure message below is shown outside the scope.
        runtime::TrapScope silent(cx.db, flagTrap(cx), kFlagTrapName);
        // Cleared first because the variable may still be true from an earlier use, which would
        // make a good send look failed.
        cx.db.vars.set("lerror", runtime::Value(false));
        bool ok = cx.db.tryStep([&] {
            std::string body = runtime::readWholeFile(log).value_or("");
            sent = *cx.g.gsendmailvia == 0 ? sendoutlookemail(cx, to, subject, body)
                                            : sendsmtpemail(cx, cx.g.gsystemname + " Support", to, subject, body);
        });
        // Three things must agree before the log is erased: the step completed, the flag stayed
        // false and the send itself answered true. A true answer does not outweigh an error raised
        // along the way.
        if (!ok || cx.db.vars.get("lerror").logical()) sent = false;
    }
    if (!sent) {
        messagebox(cx,
                   "Error Log file could not be sent to " + cx.g.gsystemname +
                       " Support. Please locate the <ERROR.LOG> file in the main [" + homedir(cx) +
                       "] folder and send the file to " + to,
                   ui::kOkOnly);
        return;
    }
    std::error_code ec;
    // The error_code form does not throw when the file cannot be deleted. An exception here would
    // leave the trap before it had given its answer; this way the log simply stays.
    std::filesystem::remove(log, ec);
}

// The counter allows one silent retry between questions. Failure 1 finds errortimes 0, raises it
// to 1 and retries; failure 2 finds 1, sets it back to 0 and asks. After a Yes, failure 3 is
// therefore retried silently again and failure 4 asks. The noted trap is put back on both retry
// paths, so a step that ran under another trap goes on under that one.
TrapAction fileErrorBranch(Context& cx, const ErrorEvent& ev, const NotedTrap& noted) {
    if (cx.g.errortimes < 1) {
        ++cx.g.errortimes;
        logEvent(cx, RetryEvent::AttemptingRetry);
        cx.db.clock().sleepMs(500);
        searchDataFolderOnly(cx);
        rearm(cx, noted);
        armShutdownMexit(cx);
        return TrapAction::Retry;
    }
    cx.g.errortimes = 0;
    std::string question = locationPrefix(cx) +
                           "Windows has reported an error while trying to read from or write to a file. This "
                           "operation has been retried and it has failed again.  Do you want to continue to retry?";
    if (yesnobox(cx, question)) {
        logEvent(cx, RetryEvent::UserChoseRetry);
        searchDataFolderOnly(cx);
        rearm(cx, noted);
        armShutdownMexit(cx);
        return TrapAction::Retry;
    }
    stopbox(cx, std::string("Windows has reported an error while trying to read from or write to a file. Please "
                            "contact your Support Provider with the following details. ") +
                    kBr + "Module:" + ev.procedure + ", Line:" + std::to_string(ev.line) +
                    ", Error:" + numberText(ev.number) + kBr +
                    "If you have e-Mail, please send the file <ERROR.LOG> located in the [" + homedir(cx) +
                    "] folder ON THIS PC to your Support Provider" + kBr +
                    "Once you have sent the file, it can be deleted." + kBr + "The system will now reset");
    logEvent(cx, RetryEvent::UserChoseNotRetry);
    // Armed after the box and the log line but before the reset, so an error inside mexit is met
    // by err_proc.
    armErrProc(cx);
    return reset(cx);
}

constexpr const char* kRestoreFromBackup =
    "This problem may have to be rectified by restoring from a previous backup set of data files. If the problem "
    "persists, please contact your product support provider.";

// Any answer other than Retry counts as Cancel and resets. logRetry is false for the index errors,
// whose retries leave no line of their own in the log, and true for damaged memo and table files.
TrapAction retryCancelBranch(Context& cx, const std::string& text, bool logRetry) {
    if (messagebox(cx, text, kRetryCancelStop) != ui::kRetry) return reset(cx);
    if (logRetry) logEvent(cx, RetryEvent::UserChoseRetry);
    return retryUnderErrProc(cx);
}

TrapAction readOnlyBranch(Context& cx) {
    runtime::WorkArea* wa = cx.db.selectedOrNull();
    std::string text =
        wa ? "A file that needs to be updated appears to be set to read-only. Please check the Properties settings "
             "for all the files named " +
                 upper(wa->alias()) +
                 " in the DATA folder underneath the main Database folder (You can leave this message on the "
                 "screen while you do this if you want to Retry). "
           : std::string("A file that needs to be updated appears to be set to read-only. Please check the "
                         "Properties settings for all the files in the DATA folder underneath the main Database "
                         "folder. ");
    text += " Press <Retry> to try again, or press <Cancel> to re-set to the Log-in screen.";
    // The question comes before the table is touched, so a Cancel resets with the work area as the
    // error left it.
    if (messagebox(cx, text, kRetryCancelStop) != ui::kRetry) return reset(cx);

    // Open the table named after the selected alias again in its work area,
    // when the data set has it, keeping the area's order and record (a
    // record number is a row id here, so any number from 1 is tried).
    std::optional<runtime::Location> loc;
    if (wa) loc = cx.db.resolve(wa->alias());
    if (wa && loc && loc->schema == "main") {
        // Read now because the close below ends the use these values belong to. They are all that
        // is needed to rebuild the area afterwards.
        std::string alias = wa->alias(), order = wa->order();
        int number = wa->number();
        int64_t recno = wa->recno();
        runtime::TrapScope silent(cx.db, flagTrap(cx), kFlagTrapName);
        runtime::WorkArea* again = nullptr;
        // Close and open form one step. Order and record are restored only when both worked, so
        // the pointer is set whenever it is used below. If the step fails, nothing is shown and
        // the retry still goes ahead.
        if (cx.db.tryStep([&] {
                cx.db.close(alias);
                again = &cx.db.use(alias, alias, false, {}, number);
            })) {
            // Order and record are separate steps, so an order that cannot be set does not cost
            // the record position. An empty order means none was active, and there is nothing to
            // set.
            if (!order.empty()) cx.db.tryStep([&] { again->setOrder(order); });
            if (recno >= 1) cx.db.tryStep([&] { again->goTo(recno); });
        }
        // Done whether or not the table came back, because the failing step is about to run again
        // and expects the work area it failed in to be selected.
        cx.db.select(number);
    }
    logEvent(cx, RetryEvent::UserChoseRetry);
    // Must stay after the block above: the silent trap's scope has ended by now, so err_proc is
    // armed last and is the trap the retried step runs under.
    return retryUnderErrProc(cx);
}

TrapAction generalBranch(Context& cx, const ErrorEvent& ev) {
    std::string text =
        std::string("A problem has occurred. You can press <Retry> to see if the problem can be resolved, otherwise "
                    "press <Ignore> to reset to the system Log-in screen, or <Abort> to Exit.") +
        "  The software version you are running is " + cx.g.version +
        ". This problem may be resolved by checking and upgrading to the latest software release. Please check "
        "the Program Updates option on the Help menu for latest software release details. " +
        "If the problem persists, please contact your support provider with the following details. " + kBr +
        "Module:" + ev.procedure + ", Line:" + std::to_string(ev.line) + ", Error:" + numberText(ev.number) + kBr +
        "If you have e-Mail, please send the file <ERROR.LOG> located in the [" + homedir(cx) +
        "] folder to your support provider" + kBr + "Once you have sent the file, it can be deleted.";
    int answer = messagebox(cx, text, kAbortRetryIgnoreStop);
    // Offered before the answer is acted on, so the user gets it after Retry, Abort and Ignore
    // alike. The report of this error was written at the start of err_proc, ahead of this branch.
    offerErrorLogMail(cx);

    if (answer == ui::kRetry) {
        logEvent(cx, RetryEvent::UserChoseRetry);
        return retryUnderErrProc(cx);
    }
    if (answer == ui::kAbort) {
        // Abort leaves the program, so errors on the way out should not open new boxes. With this
        // trap an error in the steps below only sets the flag and the work goes on.
        cx.db.traps.arm(flagTrap(cx));
        cx.db.traps.name = kFlagTrapName;
        // Both flags are set before the reads and the event loop are ended and before mexit runs,
        // so code that wakes up on those calls already finds the program marked as closing.
        cx.g.appin = false;
        cx.g.dropdead = true;
        if (cx.host) {
            cx.host->endreads(true);
            cx.host->clearevents();
        }
        return reset(cx);
    }
    // Ignore (the box cannot be closed any other way).
    armErrProc(cx);
    logEvent(cx, RetryEvent::UserChoseIgnore);
    return reset(cx);
}

// OPENERROR's ways out.
TrapAction openReset(Context& cx, const ErrorEvent& ev, const TableOpenRequest& req) {
    // The traps change hands here: OPENERROR stands while the report is written, then err_proc
    // takes over for mexit and whatever follows the reset.
    armOpenError(cx, req);
    writeErrorReport(cx, ReportVariant::OpenError, ev);
    armErrProc(cx);
    return reset(cx);
}

// The counterpart of openReset for an open that may fail without ending the session. OPENERROR
// stays armed, since the open it covers is still running when the step resumes.
TrapAction openResume(Context& cx, const ErrorEvent& ev, const TableOpenRequest& req) {
    armOpenError(cx, req);
    writeErrorReport(cx, ReportVariant::OpenError, ev);
    return TrapAction::Resume;
}

std::string rawErrorText(const ErrorEvent& ev) {
    return "*** PROGRAM ERROR ***  No:" + numberText(ev.number) + ev.message + " Occurred in line No:" +
           std::to_string(ev.line) + " of procedure " + ev.procedure + ", System will now reset";
}

}  // namespace

std::string homedir(const Context& cx) {
    return runtime::withoutSlash(cx.g.startfolder);
}

TrapHandler flagTrap(Context& cx, std::string_view flag) {
    // Copied into a string because the handler can outlive the characters the view points at. The
    // context is held by reference and must outlive the handler.
    std::string name(flag);
    return [&cx, name](const ErrorEvent&) {
        cx.db.vars.set(name, runtime::Value(true));
        return TrapAction::Resume;
    };
}

// ---- err_proc ----

TrapAction err_proc(Context& cx, const ErrorEvent& ev) {
    runtime::ProcFrame frame(cx.db, "ERR_PROC");
    cx.g.gerror = true;
    // Has to come before disarmTrap, which drops the handler and clears the name. Later there
    // would be nothing left to put back.
    NotedTrap noted{cx.db.traps.current(), cx.db.traps.name};
    disarmTrap(cx);
    disarmShutdown(cx);
    // errortimes goes in as it stood before this error was counted: 0 at a first file error, 1
    // when the silent retry has failed. The branches change it only afterwards, so moving this
    // call below them would alter the report.
    writeErrorReport(cx, ReportVariant::ErrProc, ev, cx.g.errortimes);

    // Overflow and user interrupt are settled before the menu bar, the key handlers or the
    // developer setting are touched. The user's screen goes on undisturbed, in developer mode too.
    if (ev.number == err::kNumericOverflow) {
        infobox(cx,
                "A numeric overflow has occurred while updating a numeric field in the <" + selectedAlias(cx) +
                    "> file.  Please check you data for lost numeric information",
                2000);
        rearm(cx, noted);
        armShutdownMexit(cx);
        return TrapAction::Resume;
    }
    if (ev.number == err::kUserInterrupt) {
        rearm(cx, noted);
        armShutdownMexit(cx);
        return TrapAction::Resume;
    }

    // Past this point the answer is Retry or Reset, not Resume, so the host is first brought back
    // to a state in which boxes and menus can be used.
    if (cx.host) {
        cx.host->restoremenubar();
        cx.host->clearkeyhandlers(true);
    }
    // The default taken here is stored and marked as defined, so it lasts beyond this error.
    // loaderror stores the opposite default; whichever of the two runs first settles the value for
    // both.
    if (!cx.g.developerdefined) {
        cx.g.developer = true;
        cx.g.developerdefined = true;
    }
    if (cx.g.developer) {
        stopbox(cx, rawErrorText(ev));
        return reset(cx);
    }

    switch (ev.number) {
        case err::kReadError:
        case err::kWriteError:
            // The only branch given the noted trap. The others retry under err_proc.
            return fileErrorBranch(cx, ev, noted);
        case err::kIndexMismatch:
        case err::kRecordNotInIndex:
        case err::kNoIndexOrder:
            return retryCancelBranch(
                cx,
                "A problem has been detected with the indexing on the current table <" + selectedAlias(cx) +
                    ">. You can press <Retry> to see if the problem can be resolved, otherwise press <Cancel> to "
                    "reset to the system Log-in screen. Please use the Reindex option of the Tools menu to rectify "
                    "this problem.  If the problem persists, please contact your product support provider.",
                false);
        case err::kMemoBeyondRepair:
            return retryCancelBranch(cx,
                                     std::string("A problem has been detected with the Memo Text file attached to "
                                                 "one of the data files. You can press <Retry> to see if the "
                                                 "problem can be resolved, otherwise press <Cancel> to reset to the "
                                                 "system Log-in screen.") +
                                         kRestoreFromBackup,
                                     true);
        case err::kNotATable:
            return retryCancelBranch(cx,
                                     std::string("A problem has been detected with one of the data files.  You can "
                                                 "press <Retry> to see if the problem can be resolved, otherwise "
                                                 "press <Cancel> to reset to the system Log-in screen.") +
                                         kRestoreFromBackup,
                                     true);
        case err::kReadOnly:
            return readOnlyBranch(cx);
        default:
            return generalBranch(cx, ev);
    }
}

TrapHandler errProcTrap(Context& cx) {
    return [&cx](const ErrorEvent& ev) { return err_proc(cx, ev); };
}

void armErrProc(Context& cx) {
    cx.db.traps.arm(errProcTrap(cx));
    cx.db.traps.name = kErrProcName;
}

// ---- OPENERROR ----

TrapAction OPENERROR(Context& cx, const ErrorEvent& ev, const TableOpenRequest& req) {
    runtime::ProcFrame frame(cx.db, "OPENERROR");
    // An error raised inside this handler must not lead back into it. Each way out below arms a
    // trap again: OPENERROR for Retry and Resume, err_proc for Reset. A new case has to do the
    // same, or the program goes on with no trap. The shutdown handler is left alone here.
    disarmTrap(cx);
    std::string alias = upper(req.alias);

    switch (ev.number) {
        case err::kReadError:
        case err::kWriteError:
        case err::kCannotCreate:  // a lock file that cannot be made: a write failure, not a table in use
        case err::kFileNotFound: {
            bool fileError = ev.number != err::kFileNotFound;
            // Two silent retries between questions, against err_proc's one: failures 1 and 2 raise
            // the counter to 1 and 2, failure 3 sets it to 0 and asks, and after a Yes the next
            // question comes at failure 6. There is no pause between these attempts.
            if (cx.g.errortimes < 2) {
                ++cx.g.errortimes;
                writeRetryEvent(cx, ReportVariant::OpenError, RetryEvent::AttemptingRetry);
                // Armed with the same request, so a further failure comes back here and the count
                // goes on.
                armOpenError(cx, req);
                searchDataFolderOnly(cx);
                return TrapAction::Retry;
            }
            cx.g.errortimes = 0;
            std::string question =
                locationPrefix(cx) +
                (fileError ? std::string("Windows has reported an error while trying to read from or write to a "
                                         "file. I have retried the operation and it has failed again.  Do you "
                                         "want to continue to retry?")
                           : "I have failed to locate the " + alias +
                                 " file - this may be due to network problems. I have retried the operation and "
                                 "it has failed again.  Do you want to continue to retry?");
            if (yesnobox(cx, question)) {
                writeRetryEvent(cx, ReportVariant::OpenError, RetryEvent::UserChoseRetry);
                armOpenError(cx, req);
                searchDataFolderOnly(cx);
                return TrapAction::Retry;
            }
            stopbox(cx, (fileError ? std::string("Windows has reported an error while trying to read from or "
                                                 "write to a file. This may be due to network connection problems.")
                                   : "I have failed to locate the " + alias +
                                         " file. This may be due to network connection problems.") +
                            kBr + kBr + "The system will now reset");
            writeRetryEvent(cx, ReportVariant::OpenError, RetryEvent::UserChoseNotRetry);
            return openReset(cx, ev, req);
        }
        case err::kMemoBeyondRepair:
            stopbox(cx, "An unrecoverable problem has been detected with the Memo Text file attached to the <" +
                            req.alias +
                            "> data file. The system will now reset.  This problem must be rectified by restoring "
                            "from a previous backup set of data files");
            return openReset(cx, ev, req);
        case err::kIndexFileMissing: {
            std::string advice = "A problem has been detected with the Index file attached to the <" + alias +
                                 "> data file. Please run the Reindex option on the Tools Menu.";
            if (cx.db.used(req.alias)) {
                // The table opened but its tag could not be set: the open
                // fails (opendbf answers false) without a reset, and a table
                // this open made is closed again.
                stopbox(cx, advice);
                // The report is written first, while the table is still open, and the table is
                // closed after it. One that was open before this request belongs to earlier work
                // and stays open.
                TrapAction a = openResume(cx, ev, req);
                if (!req.wasOpen) cx.db.close(req.alias);
                return a;
            }
            stopbox(cx, advice + " The system will now reset.");
            return openReset(cx, ev, req);
        }
        case err::kMemoMissing: {
            infobox(cx, "The Memo Text file attached to the the <" + alias +
                            ".dbf> file may have been damaged.  It has now been repaired although some Memo Text "
                            "may have been lost. Please run the Reindex option soon to ensure that all records are "
                            "accessible.");
            // A table that is already open only needs selecting if shared use will do. For
            // exclusive use it is closed and opened again in the same numbered area, so the number
            // is read before the close.
            if (runtime::WorkArea* wa = cx.db.area(req.alias)) {
                cx.db.select(req.alias);
                if (req.exclusive) {
                    int number = wa->number();
                    cx.db.close(req.alias);
                    cx.db.use(req.file, req.alias, true, {}, number);
                }
            } else {
                // By xBase convention select(0) takes an unused work area, so the open does not
                // push out a table that is in use.
                cx.db.select(0);
                cx.db.use(req.file, req.alias, req.exclusive);
            }
            // Armed only after the reopening, which runs with no trap of this module in place, so
            // a failure there does not start OPENERROR over again.
            armOpenError(cx, req);
            return TrapAction::Resume;
        }
        default:
            stopbox(cx, req.exclusive
                            ? "Exclusive access to the <" + alias +
                                  "> file is required and another user is currently using it.  Please try again "
                                  "later"
                            : "The <" + alias +
                                  "> file cannot currently be accessed.  Someone else may be carrying out an "
                                  "operation which requires exclusive access to it.  Please try again later");
            return openResume(cx, ev, req);
    }
}

TrapHandler openErrorTrap(Context& cx, TableOpenRequest req) {
    // The handler owns its copy of the request and does not depend on the caller's variable still
    // existing when an error arrives. The context is only referenced.
    return [&cx, req = std::move(req)](const ErrorEvent& ev) { return OPENERROR(cx, ev, req); };
}

void armOpenError(Context& cx, TableOpenRequest req) {
    cx.db.traps.arm(openErrorTrap(cx, std::move(req)));
    cx.db.traps.name = kOpenErrorName;
}

// ---- loaderror ----

TrapAction loaderror(Context& cx, const ErrorEvent& ev) {
    runtime::ProcFrame frame(cx.db, "LOADERROR");
    std::string numtext = numberText(ev.number);
    if (cx.host) {
        // Pending reads and key handlers go first, so the boxes below do not compete with a screen
        // that is still waiting for input.
        cx.host->endreads(true);
        cx.host->clearkeyhandlers(false);
    }
    if (!cx.g.developerdefined) {
        cx.g.developer = false;
        cx.g.developerdefined = true;
    }
    if (!cx.g.developer) {
        // Taken before any box is shown. Only the index message uses it, to name the index file to
        // delete.
        std::string alias = selectedAlias(cx);
        std::string message;
        switch (ev.number) {
            case err::kIndexMismatch:
            case err::kRecordNotInIndex:
            case err::kNoIndexOrder:
                message = "A problem has been detected with the indexing on the current table <" + alias +
                          ">. If this problem persists, delete the " + alias +
                          ".CDX file from the DATA directory and try loading the system again.";
                break;
            case err::kMemoBeyondRepair:
                message = std::string("An unrecoverable problem has been detected with the Memo Text file attached "
                                      "to one of the data files. The system will now reset.  ") +
                          "This problem may have to be rectified by restoring from a previous backup set of data "
                          "files.";
                break;
            case err::kNotATable:
                message = std::string("An unrecoverable problem has been detected with one of the data files.  ") +
                          "This problem may have to be rectified by restoring from a previous backup set of data "
                          "files.";
                break;
            default:
                message = "An unrecoverable problem has occurred. If the problem persists, please contact your "
                          "Support Provider.";
        }
        stopbox(cx, message);
        stopbox(cx, "A problem has occurred while loading the system.  Please report this to your System "
                    "Administrator.  If the problem persists, please contact your Support Provider.  The system "
                    "is unable to load");
    } else {
        stopbox(cx, rawErrorText(ev));
    }
    // Set before the host is told to cancel, so code run by that call already sees it. Without a
    // host, this flag and the Reset answer are what stop the load.
    cx.g.dropdead = true;
    if (cx.host) cx.host->cancelprogram();
    return TrapAction::Reset;
}

TrapHandler loadErrorTrap(Context& cx) {
    return [&cx](const ErrorEvent& ev) { return loaderror(cx, ev); };
}

// ---- opendbf's arming ----

void opendbfArmOpenTrap(Context& cx, const TableOpenRequest& req) {
    // Cleared ahead of the early return, so it happens in developer mode and while loading as
    // well. Each open then starts with its full number of silent retries, untouched by an earlier
    // file error, since err_proc counts in the same field.
    cx.g.errortimes = 0;
    // In these two cases the trap already standing is kept and handles errors of the open.
    if (cx.g.developer || cx.g.xloading) return;
    armOpenError(cx, req);
}

// Ends OPENERROR's cover once the open is over. Left armed, it would answer later, unrelated
// errors with messages about this table. In developer mode nothing was armed before the open, so
// nothing is replaced.
void opendbfArmAfterOpen(Context& cx) {
    if (cx.g.developer) return;
    if (cx.g.xloading) {
        cx.db.traps.arm(loadErrorTrap(cx));
        cx.db.traps.name = kLoadErrorName;
    } else {
        armErrProc(cx);
    }
}

}  // namespace zor
