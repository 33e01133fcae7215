// The error logs: one-line entries, report blocks, retry event lines, the
// report-run trap and the dated activity log (see errorlog.h).
#include "foundation/errorlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/errors.h"
#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Builds log texts from the session's clock, the Context's settings and the error event, and
// appends them to files. Each writer composes its entry in full and hands it to appendToLogFile in
// a single call. ReportVariant selects the file and the layout differences, so the block and the
// retry lines of one trap land in the same log. For report runs, reportErrorTrap wraps
// reporterror, which logs the first error and then swaps in a silent trap.
constexpr const char* kCrLf = "\r\n";
constexpr const char* kEqualsLine = "==============================================================";

std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Reads the clock afresh on each call, so the header and the intent line of one block may show
// different seconds.
runtime::DateTime nowOf(Context& cx) { return cx.db.clock().now(); }

std::string inStartFolder(const Context& cx, const char* name) {
    // Plain joining with no separator added, so a start folder must end with its own slash.
    return cx.g.startfolder + name;
}

std::string errorNumberText(ReportVariant variant, int number) {
    if (variant == ReportVariant::OpenError) return std::to_string(number);
    return "(" + std::to_string(number) + ") ";
}

int areaLimit(ReportVariant variant) { return variant == ReportVariant::OpenError ? 40 : 20; }

}  // namespace

std::string logDate(const runtime::DateTime& t) {
    // Blanks of the same ten-character width as a real date keep the columns aligned.
    if (t.empty()) return "  /  /    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.date.dayOfMonth(), t.date.month(), t.date.year());
    return buf;
}

std::string logTime(const runtime::DateTime& t) {
    // msec counts from midnight; the part below a second is dropped.
    int secs = t.msec / 1000;
    return twoDigits(secs / 3600) + ":" + twoDigits(secs / 60 % 60) + ":" + twoDigits(secs % 60);
}

bool appendToLogFile(const std::string& path, std::string_view text) {
    // O_APPEND places each write at the file's current end, even when other programs have added to
    // it since the open.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    if (!text.empty()) {
        ssize_t n;
        // Repeats only when a signal interrupted the call before anything was written. A short
        // write is not continued, as the rest could land after another program's entry; it is
        // reported as false.
        do {
            n = ::write(fd, text.data(), text.size());
        } while (n < 0 && errno == EINTR);
        ok = n == static_cast<ssize_t>(text.size());
    }
    ::close(fd);
    return ok;
}

std::string errorLogPath(const Context& cx) { return inStartFolder(cx, "error.log"); }
std::string checkinErrorLogPath(const Context& cx) { return inStartFolder(cx, "checkinerror.log"); }

void UpdateErrorLog(Context& cx, std::string_view text) {
    auto t = nowOf(cx);
    // The initials are trimmed here, while errorReportHeader writes them as held.
    std::string line = logDate(t) + " " + logTime(t) + ". " + trim(cx.g.uinitials) + ": ";
    line.append(text);
    line += kCrLf;
    appendToLogFile(errorLogPath(cx), line);
}

std::string reportLogPath(const Context& cx, ReportVariant variant) {
    return variant == ReportVariant::Kiosk ? checkinErrorLogPath(cx) : errorLogPath(cx);
}

std::string errorReportHeader(Context& cx, ReportVariant variant, const runtime::ErrorEvent& ev,
                              std::string_view separator) {
    auto t = nowOf(cx);
    std::string h = "Serial No:";
    h += cx.inst.systemId;
    h += " Version ";
    h += cx.g.version;
    h += " Error Report: ";
    h += logDate(t);
    h += ", ";
    h += logTime(t);
    h += " user:";
    h += cx.g.uinitials;
    h += " - error number : ";
    h += errorNumberText(variant, ev.number);
    h += separator;
    h += ev.message;
    h += ", Line No : ";
    h += std::to_string(ev.line);
    h += ", Procedure : ";
    h += ev.procedure;
    return h;
}

std::string workAreaList(Context& cx, int limit) {
    std::string list;
    int selected = cx.db.selected();
    for (runtime::WorkArea* a : cx.db.areas()) {
        // Areas outside the range are left out, even the selected one.
        if (a->number() < 1 || a->number() > limit) continue;
        std::string n = std::to_string(a->number());
        // With area 3 selected and ordered by NAME, areas 1 and 3 might read "(1)CLIENTS,
        // ((3))DIARY:NAME, "; the last entry keeps its comma and blank.
        list += a->number() == selected ? "((" + n + "))" : "(" + n + ")";
        list += upper(a->alias());
        if (!a->order().empty()) list += ":" + upper(a->order());
        list += ", ";
    }
    return list;
}

std::string callStackLines(Context& cx) {
    const auto& frames = cx.db.stack.frames();
    if (frames.empty()) return std::string("No Stack Info") + kCrLf;
    std::string out;
    int level = 1;
    for (const auto& f : frames) {
        std::string proc = trim(f.procedure);
        // The procedure stands twice because it also fills the module column; the empty column
        // after it is the source file.
        out += std::to_string(level++) + "," + proc + "," + proc + ",,Line:" + std::to_string(f.line) + "," + kCrLf;
    }
    return out;
}

std::string errorReportBlock(Context& cx, ReportVariant variant, const runtime::ErrorEvent& ev, int errortimes) {
    std::string b = errorReportHeader(cx, variant, ev) + kCrLf;
    b += "Data Environment: [] " + workAreaList(cx, areaLimit(variant)) + kCrLf;
    b += "Current Path: " + cx.db.searchPathText() + kCrLf;
    b += std::string("Call Stack:") + kCrLf;
    b += callStackLines(cx);
    b += std::string(kEqualsLine) + kCrLf;
    // Only read and write errors are retried under these variants, so other errors get no intent
    // line.
    if (variant != ReportVariant::OpenError &&
        (ev.number == runtime::err::kReadError || ev.number == runtime::err::kWriteError)) {
        auto t = nowOf(cx);
        b += logDate(t) + " " + logTime(t);
        // errortimes is the number of earlier failures as the caller counts them: 0 announces an
        // automatic retry, 1 or more a prompt. The words follow the time with no blank between.
        b += retryEventText(errortimes < 1 ? RetryEvent::WillRetry : RetryEvent::WillPromptForRetry);
        b += kCrLf;
    }
    return b;
}

bool writeErrorReport(Context& cx, ReportVariant variant, const runtime::ErrorEvent& ev, int errortimes) {
    return appendToLogFile(reportLogPath(cx, variant), errorReportBlock(cx, variant, ev, errortimes));
}

std::string_view retryEventText(RetryEvent e) {
    switch (e) {
        case RetryEvent::AttemptingRetry: return "Attempting retry";
        case RetryEvent::UserChoseRetry: return "User Chose to Retry";
        case RetryEvent::UserChoseNotRetry: return "User Chose not to Retry";
        case RetryEvent::UserChoseIgnore: return "User Chose to Ignore";
        case RetryEvent::WillRetry: return "Will Retry";
        case RetryEvent::WillPromptForRetry: return "Will Prompt for Retry";
    }
    // Reached only by a value outside the enumerators; with no default above, compilers can warn
    // when a new event lacks its case.
    return {};
}

bool writeRetryEvent(Context& cx, ReportVariant variant, RetryEvent e) {
    auto t = nowOf(cx);
    std::string line = logDate(t) + " " + logTime(t);
    line += retryEventText(e);
    line += kCrLf;
    return appendToLogFile(reportLogPath(cx, variant), line);
}

runtime::TrapAction reporterror(Context& cx, const runtime::ErrorEvent& ev, ReportRunFlags& flags) {
    flags.lerror = true;
    ReportRunFlags* f = &flags;
    // Armed before the log line is built, so the first error's trap is already replaced while
    // logging goes on. The handler keeps a pointer to the caller's flags, not a copy, so the
    // runner sees xerror change.
    cx.db.traps.arm([f](const runtime::ErrorEvent&) {
        f->xerror = true;
        return runtime::TrapAction::Resume;
    });
    cx.db.traps.name = "xerror";
    // The CR LF added here comes before the one UpdateErrorLog adds, which makes the empty line
    // after the entry.
    UpdateErrorLog(cx, errorReportHeader(cx, ReportVariant::ErrProc, ev, ": Error Running Report - ") + kCrLf);
    return runtime::TrapAction::Resume;
}

runtime::TrapHandler reportErrorTrap(Context& cx, ReportRunFlags& flags) {
    Context* c = &cx;
    ReportRunFlags* f = &flags;
    // Both captures are pointers, so cx as well as flags must live as long as the handler is
    // armed.
    return [c, f](const runtime::ErrorEvent& ev) { return reporterror(*c, ev, *f); };
}

std::string datedLogPath(const Context& cx, const runtime::Date& day) {
    // The data folder and data set name are joined as they stand, so each must bring its own
    // trailing slash.
    return cx.g.currentdatafolder + cx.g.currentdatabase + "log/zor-log-" + runtime::dtos(day) + ".log";
}

bool zorupdatelog(Context& cx, std::string_view xlogfile, std::string_view xentry) {
    auto t = nowOf(cx);
    std::string systemId = cx.g.serialno1defined ? cx.inst.systemId : std::string("XXXXXX");
    std::string folder = cx.g.currentdatafolder + cx.g.currentdatabase + "log";
    // The folder is checked, and made if need be, even when xlogfile names a file elsewhere.
    if (!runtime::folderExists(folder) && !runtime::makeFolders(folder))
        runtime::raise(runtime::err::kCannotCreate, folder);
    // The file name and the line use the same clock reading, so an entry written around midnight
    // goes into the log of the date it shows.
    std::string path = xlogfile.empty() ? datedLogPath(cx, t.date) : std::string(xlogfile);
    std::string line = logDate(t) + ", " + logTime(t) + ": " + systemId + " : ";
    line.append(xentry);
    line += kCrLf;
    return appendToLogFile(path, line);
}

}  // namespace zor
