// The error logs: `error.log` in the program's start folder (one-line
// entries and multi-line error reports), the kiosk's `checkinerror.log`,
// the retry event lines the traps write around retries, the report-run trap
// `reporterror`, and the dated activity log `zor-log-YYYYMMDD.log` in the
// data set's `log` folder.
//
// Line layouts (every line ends with CR LF; dates dd/mm/yyyy, times
// hh:mm:ss on the 24-hour clock, from the session's clock):
//   one-line entry:  "31/12/2024 23:59:58. SERVER: text"
//   retry event:     "31/12/2024 23:59:58Attempting retry"
//   dated log:       "31/12/2024, 23:59:58: ABC123 : text"
// The report block is laid out by errorReportBlock below.
//
// Every entry or block is appended with one write on a file opened with
// O_APPEND and closed at once, so entries of programs sharing a file
// interleave whole. A log that cannot be written loses the entry silently:
// logging never raises and never shows a message.
#pragma once

#include <string>
#include <string_view>

#include "foundation/context.h"
#include "runtime/date.h"
#include "runtime/trap.h"

namespace zor {

// "dd/mm/yyyy" and "hh:mm:ss" of a clock reading, as every log line writes them.
std::string logDate(const runtime::DateTime& t);
std::string logTime(const runtime::DateTime& t);

// Appends `text` to the file at `path` with one write (O_APPEND; the file is
// created with mode 0644 when missing). Answers false when it cannot be
// opened, created or written whole; never raises.
bool appendToLogFile(const std::string& path, std::string_view text);

// The path of `error.log`: the start folder (cx.g.startfolder) followed by
// "error.log"; the current folder when no start folder is set.
std::string errorLogPath(const Context& cx);
// The path of the kiosk's `checkinerror.log`, in the start folder.
std::string checkinErrorLogPath(const Context& cx);

// Appends one one-line entry to error.log: the date, a blank, the time,
// ". ", the acting user's initials trimmed (cx.g.uinitials), ": ", `text`,
// CR LF. No result; a log that cannot be written drops the entry.
void UpdateErrorLog(Context& cx, std::string_view text);

// The writers of the report block; each differs in file, error-number form,
// the work areas it lists and the intent line.
enum class ReportVariant {
    ErrProc,    // the global trap err_proc: error.log, "(1104) ", areas 1-20, intent line
    OpenError,  // the table-open trap OPENERROR: error.log, bare "1104", areas 1-40, no intent line
    Kiosk,      // the kiosk's trap checkin_error: checkinerror.log, "(1104) ", areas 1-20, intent line
};

// The file a variant writes to (error.log or checkinerror.log).
std::string reportLogPath(const Context& cx, ReportVariant variant);

// The header line of a report block (without its line end):
// "Serial No:ABC123 Version 1.0 Error Report: 31/12/2024, 23:59:58 user:SERVER
//  - error number : (1104) :Error reading file., Line No : 12, Procedure : SAVEIT"
// (one line). The system id is cx.inst.systemId, never the key; the
// initials stand as held, untrimmed. `separator` is piece 13, ":" in blocks.
std::string errorReportHeader(Context& cx, ReportVariant variant, const runtime::ErrorEvent& ev,
                              std::string_view separator = ":");

// The work-area list of a report's "Data Environment" line: for each open
// area from 1 up to `limit`, "(n)ALIAS" (the selected one "((n))ALIAS"),
// ":TAG" when an order is set, and ", " after each entry.
std::string workAreaList(Context& cx, int limit);

// The call-stack lines of a report, outermost first, each "level,PROC,PROC,,Line:n,"
// (level, procedure, module, source file, line, source text; this runtime
// has no separate module or source text, so the module is the procedure and
// the file and text are empty). "No Stack Info" when the stack is empty. The
// trap that writes the report pushes its own frame first, so it ends the list.
std::string callStackLines(Context& cx);

// The whole report block of `variant` as it is appended (lines ending CR LF):
// the header, "Data Environment: [] " with the work areas, "Current Path: "
// with the search path, "Call Stack:", the stack lines, 62 equals signs and,
// for ErrProc and Kiosk on errors 1104 and 1105 only, the intent line
// (date, blank, time, "Will Retry" when `errortimes` < 1 else "Will Prompt
// for Retry").
std::string errorReportBlock(Context& cx, ReportVariant variant, const runtime::ErrorEvent& ev,
                             int errortimes = 0);

// Appends the report block to the variant's file with one write. Answers
// whether it was written; a failure is otherwise silent.
bool writeErrorReport(Context& cx, ReportVariant variant, const runtime::ErrorEvent& ev, int errortimes = 0);

// The retry event lines the traps write.
enum class RetryEvent {
    AttemptingRetry,     // "Attempting retry": just before an automatic retry of a file error
    UserChoseRetry,      // "User Chose to Retry"
    UserChoseNotRetry,   // "User Chose not to Retry"
    UserChoseIgnore,     // "User Chose to Ignore"
    WillRetry,           // "Will Retry" (the intent line's words)
    WillPromptForRetry,  // "Will Prompt for Retry"
};
std::string_view retryEventText(RetryEvent e);
// Appends "<date> <time><text>" CR LF to the variant's file.
bool writeRetryEvent(Context& cx, ReportVariant variant, RetryEvent e);

// The report-run trap's flags: `lerror` tells the report runner an error
// happened; `xerror` is set by the silent trap that follows the first error.
struct ReportRunFlags {
    bool lerror = false;
    bool xerror = false;
};

// The trap armed around a report run. On the run's first error it sets
// flags.lerror, arms a silent trap that only sets flags.xerror (so only the
// first error is logged; it stays armed until the caller arms its own),
// appends the report-run error line to error.log (the header with
// ": Error Running Report - " as separator, followed by an empty line) and
// answers Resume. `flags` must outlive the armed traps.
runtime::TrapAction reporterror(Context& cx, const runtime::ErrorEvent& ev, ReportRunFlags& flags);
// The handler to arm for a report run: calls reporterror with `flags`.
runtime::TrapHandler reportErrorTrap(Context& cx, ReportRunFlags& flags);

// The dated log's path: <data root><data set>log/zor-log-YYYYMMDD.log for the date.
std::string datedLogPath(const Context& cx, const runtime::Date& day);

// Appends "<date>, <time>: <system id> : <entry>" CR LF to `xlogfile`, or to
// today's dated log when it is empty. Makes the data set's log folder when
// missing (a failure to make it raises 1102 to the armed trap). The system
// id is "XXXXXX" when the program never set one (cx.g.serialno1defined
// false). Answers false when the file can be neither opened nor created.
bool zorupdatelog(Context& cx, std::string_view xlogfile, std::string_view xentry);

}  // namespace zor
