// The error logs against golden text under a fixed clock: the one-line
// entry, the report block of each writer with work areas and a call stack,
// the retry event lines, the report-run trap and the dated log.
#include "foundation/errorlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "runtime/errors.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

using runtime::ErrorEvent;

// Reads the bytes unchanged, so the golden texts below must spell out each "\r\n" that a log line
// ends with.
std::string readFile(const std::string& path) { return test::readFileBytes(path); }

// A rule of 62 equals signs closes the report block of each writer; the intent line, where there
// is one, comes after it.
const std::string kEquals(62, '=');

class ErrorLogTest : public test::DataSetTest {
protected:
    // The version and the search path are printed in the report block, so both are fixed here. The
    // three folders come out joined by ";", each with its trailing slash as given.
    ErrorLogTest() {
        cx.g.version = "4.0.69";
        cx.db.searchPath = {"/srv/zor/livedata/data/", "/srv/zor/temp/", "/opt/zor/"};
    }
    std::string log() const { return readFile(ds->root + "error.log"); }
    std::string kioskLog() const { return readFile(ds->root + "checkinerror.log"); }

    // client in area 1 in order CLIENTNO, appointm selected in area 2, and a
    // call stack CHECKIN > SAVEIT > ERR_PROC.
    void openTablesAndStack() {
        // With an order set, area 1 is listed as "(1)CLIENT:CLIENTNO". Area 2 below has no order
        // and is the selected one, hence "((2))APPOINTM" with no colon part.
        cx.db.use("client", "", false, "clientno", 1);
        cx.db.use("appointm", "", false, "", 2);
        cx.db.select(2);
        frames.emplace_back(std::make_unique<runtime::ProcFrame>(cx.db, "checkin"));
        // The line goes to the innermost frame, so it must be set before the next frame is pushed.
        // The last frame, err_proc, is given no line and prints as "Line:0".
        cx.db.stack.setLine(10);
        frames.emplace_back(std::make_unique<runtime::ProcFrame>(cx.db, "saveit"));
        cx.db.stack.setLine(42);
        frames.emplace_back(std::make_unique<runtime::ProcFrame>(cx.db, "err_proc"));
    }
    // Pops the innermost frame first, the reverse of the pushes. A vector does not promise that
    // order when it destroys its own elements, and the frames must go while the base class still
    // holds cx.
    ~ErrorLogTest() override {
        while (!frames.empty()) frames.pop_back();
    }
    std::vector<std::unique_ptr<runtime::ProcFrame>> frames;
};

TEST_F(ErrorLogTest, OneLineEntryCreatesTheLogAndTrimsTheInitials) {
    ASSERT_FALSE(std::filesystem::exists(ds->root + "error.log"));
    cx.g.uinitials = "  JB  ";
    // The first write has to create the file, the second to append to it. Initials held as "  JB
    // " are logged as "JB", without the blanks on either side.
    UpdateErrorLog(cx, "SQL Select Error #1705. Will retry.");
    clock.advanceMs(1000);
    UpdateErrorLog(cx, "second");
    EXPECT_EQ(log(), "15/03/2024 09:30:00. JB: SQL Select Error #1705. Will retry.\r\n"
                     "15/03/2024 09:30:01. JB: second\r\n");
}

TEST_F(ErrorLogTest, ReportBlockOfEachWriter) {
    openTablesAndStack();
    cx.g.uinitials = "SERVER  ";  // held with trailing blanks: kept in the header
    ErrorEvent ev{1104, "Error reading file.", "SAVEIT", 42};
    const std::string body =
        "Data Environment: [] (1)CLIENT:CLIENTNO, ((2))APPOINTM, \r\n"
        "Current Path: /srv/zor/livedata/data/;/srv/zor/temp/;/opt/zor/\r\n"
        "Call Stack:\r\n"
        "1,CHECKIN,CHECKIN,,Line:10,\r\n"
        "2,SAVEIT,SAVEIT,,Line:42,\r\n"
        "3,ERR_PROC,ERR_PROC,,Line:0,\r\n" +
        kEquals + "\r\n";
    const std::string head = "Serial No:ABC123 Version 4.0.69 Error Report: 15/03/2024, 09:30:00 user:SERVER   - error number : ";
    const std::string tail = "Error reading file., Line No : 42, Procedure : SAVEIT\r\n";

    struct Case {
        const char* name;
        ReportVariant variant;
        int errortimes;
        std::string expected;
    } cases[] = {
        {"err_proc, first time", ReportVariant::ErrProc, 0,
         head + "(1104) :" + tail + body + "15/03/2024 09:30:00Will Retry\r\n"},
        {"err_proc, after a retry", ReportVariant::ErrProc, 1,
         head + "(1104) :" + tail + body + "15/03/2024 09:30:00Will Prompt for Retry\r\n"},
        {"OPENERROR", ReportVariant::OpenError, 0, head + "1104:" + tail + body},
        {"kiosk", ReportVariant::Kiosk, 0, head + "(1104) :" + tail + body + "15/03/2024 09:30:00Will Retry\r\n"},
    };
    // The retry count picks the intent line: 0 gives "Will Retry", 1 gives "Will Prompt for
    // Retry". OPENERROR's block has no such line and prints the number bare, "1104:" where the
    // other two print "(1104) :".
    for (const auto& c : cases) EXPECT_EQ(errorReportBlock(cx, c.variant, ev, c.errortimes), c.expected) << c.name;
    // The system id is printed; the installation key never is.
    for (const auto& c : cases) EXPECT_EQ(c.expected.find(cx.inst.key), std::string::npos) << c.name;

    // The kiosk's block goes to its own file, the others to error.log.
    ASSERT_TRUE(writeErrorReport(cx, ReportVariant::Kiosk, ev));
    ASSERT_TRUE(writeErrorReport(cx, ReportVariant::OpenError, ev));
    // The indexes follow the table above: 3 is the kiosk row, 2 the OPENERROR row. No retry count
    // was passed to the writers, so the kiosk block ends as it does for a count of 0.
    EXPECT_EQ(kioskLog(), cases[3].expected);
    EXPECT_EQ(log(), cases[2].expected);
}

TEST_F(ErrorLogTest, IntentLineOnlyForFileErrors) {
    ErrorEvent other{1526, "SQL failed.", "X", 1};
    // 1526 is not a file error and gets no intent line, whereas 1105 below does. OPENERROR's block
    // leaves the line out even for 1105.
    EXPECT_EQ(errorReportBlock(cx, ReportVariant::ErrProc, other).find("Will"), std::string::npos);
    ErrorEvent write{1105, "Error writing to file.", "X", 1};
    std::string b = errorReportBlock(cx, ReportVariant::ErrProc, write);
    EXPECT_NE(b.find(" - error number : (1105) :Error writing"), std::string::npos);
    EXPECT_TRUE(b.ends_with(kEquals + "\r\n15/03/2024 09:30:00Will Retry\r\n"));
    std::string o = errorReportBlock(cx, ReportVariant::OpenError, write);
    EXPECT_NE(o.find(" - error number : 1105:Error writing"), std::string::npos);
    EXPECT_TRUE(o.ends_with(kEquals + "\r\n"));
}

TEST_F(ErrorLogTest, NothingOpenAndNoStack) {
    cx.db.searchPath.clear();
    // With nothing to list, each label keeps its line and only the value is empty. The call stack
    // alone gets a text of its own, "No Stack Info".
    std::string b = errorReportBlock(cx, ReportVariant::ErrProc, ErrorEvent{3, "File is in use.", "P", 7});
    EXPECT_NE(b.find("\r\nData Environment: [] \r\nCurrent Path: \r\nCall Stack:\r\nNo Stack Info\r\n" + kEquals + "\r\n"),
              std::string::npos)
        << b;
}

TEST_F(ErrorLogTest, WorkAreaLimitDiffersPerWriter) {
    // Cursors in areas 1 to 25 (one query each).
    runtime::Structure fields;
    fields.push_back(runtime::FieldDef{"n", 'N', 5, 0});
    // No area is named, so the cursors fill areas 1 to 25 in turn, and each new one becomes the
    // selected area.
    for (int i = 1; i <= 25; ++i) cx.db.createCursor("c" + std::to_string(i), fields);
    std::string twenty = workAreaList(cx, 20);
    std::string forty = workAreaList(cx, 40);
    EXPECT_NE(twenty.find("(20)C20, "), std::string::npos);
    EXPECT_EQ(twenty.find("C21"), std::string::npos);
    EXPECT_NE(forty.find("((25))C25, "), std::string::npos);  // the last one made is selected
    ErrorEvent ev{1, "File does not exist.", "P", 1};
    // The block of err_proc stops before area 21, while OPENERROR's still lists area 25, so the
    // two writers cannot share one limit.
    EXPECT_EQ(errorReportBlock(cx, ReportVariant::ErrProc, ev).find("C21"), std::string::npos);
    EXPECT_NE(errorReportBlock(cx, ReportVariant::OpenError, ev).find("((25))C25, \r\n"), std::string::npos);
}

TEST_F(ErrorLogTest, RetryEventLines) {
    writeRetryEvent(cx, ReportVariant::ErrProc, RetryEvent::AttemptingRetry);
    writeRetryEvent(cx, ReportVariant::ErrProc, RetryEvent::UserChoseRetry);
    writeRetryEvent(cx, ReportVariant::OpenError, RetryEvent::UserChoseNotRetry);
    writeRetryEvent(cx, ReportVariant::ErrProc, RetryEvent::UserChoseIgnore);
    writeRetryEvent(cx, ReportVariant::Kiosk, RetryEvent::AttemptingRetry);
    // The text follows the time directly, without the ". " and initials of a one-line entry. The
    // kiosk's line is absent here because it goes to its own file.
    EXPECT_EQ(log(), "15/03/2024 09:30:00Attempting retry\r\n"
                     "15/03/2024 09:30:00User Chose to Retry\r\n"
                     "15/03/2024 09:30:00User Chose not to Retry\r\n"
                     "15/03/2024 09:30:00User Chose to Ignore\r\n");
    EXPECT_EQ(kioskLog(), "15/03/2024 09:30:00Attempting retry\r\n");
}

TEST_F(ErrorLogTest, ReportErrorLogsOnlyTheFirstErrorOfARun) {
    ReportRunFlags flags;
    cx.db.traps.arm(reportErrorTrap(cx, flags));
    int reached = 0;
    // The guard supplies the procedure and line that the entry prints, "RUNREPORT" and 17. The
    // trap resumes after the failure, so control reaches the count below instead of leaving the
    // test.
    cx.db.guard("runreport", 17, [] { runtime::raise(runtime::err::kFileNotFound, "file 'x'"); });
    ++reached;  // the run goes on after the failing statement
    cx.db.guard("runreport", 18, [] { runtime::raise(runtime::err::kSqlError); });
    ++reached;
    EXPECT_EQ(reached, 2);
    EXPECT_TRUE(flags.lerror);
    EXPECT_TRUE(flags.xerror);
    std::string l = log();
    EXPECT_TRUE(l.starts_with("15/03/2024 09:30:00. SERVER: Serial No:ABC123 Version "));
    EXPECT_NE(l.find(" - error number : (1) : Error Running Report - "), std::string::npos) << l;
    EXPECT_NE(l.find(", Line No : 17, Procedure : RUNREPORT\r\n\r\n"), std::string::npos) << l;
    EXPECT_TRUE(l.ends_with("\r\n\r\n"));
    EXPECT_EQ(l.find("Line No : 18"), std::string::npos);
}

TEST_F(ErrorLogTest, UnwritableLogIsSilent) {
    // The writers answer false and throw nothing when the folder is missing, and they do not
    // create it. Logging runs inside error handlers, where a second failure would hide the first.
    cx.g.startfolder = ds->root + "missing/folder/";
    UpdateErrorLog(cx, "lost");
    EXPECT_FALSE(writeErrorReport(cx, ReportVariant::ErrProc, ErrorEvent{1, "x", "p", 1}));
    EXPECT_FALSE(writeRetryEvent(cx, ReportVariant::Kiosk, RetryEvent::AttemptingRetry));
    EXPECT_FALSE(std::filesystem::exists(ds->root + "missing"));
}

TEST_F(ErrorLogTest, DatedLog) {
    std::string folder = ds->root + "livedata/log";
    // With the folder gone, the first write to the default log has to make it again. A log named
    // by the caller gets no such help: the last check expects false for a missing folder.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(zorupdatelog(cx, "", "Sync started"));
    // 61000 ms is one minute and one second, which takes 09:30:00 to 09:31:01.
    clock.advanceMs(61000);
    ASSERT_TRUE(zorupdatelog(cx, "", "Sync ended"));
    EXPECT_EQ(readFile(folder + "/zor-log-20240315.log"),
              "15/03/2024, 09:30:00: ABC123 : Sync started\r\n15/03/2024, 09:31:01: ABC123 : Sync ended\r\n");

    // An undefined serial number prints as "XXXXXX". A defined but empty one prints as nothing,
    // which leaves two blanks between the colons in the check further down.
    cx.g.serialno1defined = false;
    std::string named = ds->root + "other.log";
    ASSERT_TRUE(zorupdatelog(cx, named, "x"));
    EXPECT_EQ(readFile(named), "15/03/2024, 09:31:01: XXXXXX : x\r\n");
    cx.g.serialno1defined = true;
    cx.inst.systemId.clear();
    ASSERT_TRUE(zorupdatelog(cx, named, "y"));
    EXPECT_TRUE(readFile(named).ends_with("15/03/2024, 09:31:01:  : y\r\n"));

    EXPECT_FALSE(zorupdatelog(cx, ds->root + "no/such/dir/f.log", "z"));
}

}  // namespace
}  // namespace zor
