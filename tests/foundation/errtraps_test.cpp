// The error traps: err_proc per error number and answer, OPENERROR through
// opendbf and on its own, loaderror, against the scripted user interface,
// the recording host and error.log under the fixture's fake clock.
#include "foundation/errtraps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/errorlog.h"
#include "foundation/mail.h"
#include "foundation/tables.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::ErrorEvent;
using runtime::ResetToTop;
using runtime::RuntimeError;
using runtime::TrapAction;
using runtime::Value;

// More failures than a handler here retries, so a step given this count can end only by a reset.
// It is still finite, so a handler that retried without asking would stop at attempt 1001 instead
// of hanging the test.
constexpr int kAlways = 1000;
constexpr const char* kTitle = "Zorvane Clinic Suite";

class ErrTrapsTest : public test::DataSetTest {
protected:
    // These values turn up in the texts checked below: the version in the report block and the
    // general prompt, the title as box caption, the system name in the mail subject and the
    // mailbox as its recipient. The host has to be attached before a trap fires, since the reset
    // path makes its calls on it.
    void SetUp() override {
        cx.host = &host;
        cx.g.version = "4.0.69";
        cx.g.gsystemname = "ZOR";
        cx.g.gsystemtitle = kTitle;
        cx.inst.supportMailbox = "support@zor.example";
    }

    // The attempts tell a retry from a resume, as both set `passed`: after one failure a retried
    // step has run twice, a resumed one only once.
    struct Run {
        int attempts = 0;
        bool passed = false;  // control went on after the step (retried to success or resumed)
        bool reset = false;   // ResetToTop reached the top level
    };

    // Runs a step of procedure SAVEIT at line 12 that raises `number` for its
    // first `failures` attempts, under the armed trap.
    Run failing(int number, int failures) {
        Run r;
        try {
            // The count lives outside the guarded step, because a retry runs the whole lambda
            // again and has to see the attempts before it. With `failures` at 1, attempt 1 throws
            // and attempt 2 gets through; with 2, the third is the first to succeed.
            cx.db.guard("saveit", 12, [&] {
                if (++r.attempts <= failures) throw RuntimeError(number, runtime::errorMessage(number));
            });
            r.passed = true;
        } catch (const ResetToTop&) {
            r.reset = true;
        }
        return r;
    }

    // The retry event lines of error.log, without their date and time.
    std::vector<std::string> eventLines() const {
        // A capital letter straight after the seconds marks a retry event. A one-line entry has ".
        // " there and a report block starts with "Serial No:", so neither matches.
        static const std::regex kEvent(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d([A-Z].*)$)");
        std::vector<std::string> out;
        std::smatch m;
        for (const auto& l : errorLogLines())
            if (std::regex_match(l, m, kEvent)) out.push_back(m[1]);
        return out;
    }

    // Each report block has one header line that begins with "Serial No:", so counting those lines
    // counts the blocks. Searching backwards from position 0 can match only at the start of the
    // line.
    int reportBlocks() const {
        int n = 0;
        for (const auto& l : errorLogLines())
            if (l.rfind("Serial No:", 0) == 0) ++n;
        return n;
    }

    // Binary mode keeps each "\r\n", which the golden comparisons need to cover line ends too. A
    // log that does not exist reads as an empty string, so a test that expects no entries can
    // compare with "".
    std::string errorLogText() const {
        std::ifstream in(cx.g.startfolder + "error.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Both calls must have reached the host: a reset ends the pending read as well as the event
    // loop.
    bool loopEnded() const { return host.count("endreads") > 0 && host.count("clearevents") > 0; }

    test::RecordingHost host;
};

// ---------------------------------------------------------------- err_proc

enum class Expect { Retried, Resumed, Reset };

// One error at one step, with the answers given to the boxes it brings up. The answers are used in
// order, so a file error that fails twice needs only one: its first retry is made without asking.
struct ErrProcCase {
    const char* name;
    int number;
    int failures;
    std::vector<int> answers;
    Expect expect;
    std::vector<int> boxFlags;            // the flags of each box shown, in order
    std::string firstBoxStart;            // the first box's text begins so ("" = no check)
    std::vector<std::string> events;      // retry event lines of error.log
    std::string trapAfter;                // the armed trap's name afterwards ("" = none)
};

TEST_F(ErrTrapsTest, ErrProcPerErrorNumberAndAnswer) {
    // Take the 1105 row with two failures. Attempt 1 fails and is retried silently, attempt 2
    // fails and brings up the question, Yes leads to attempt 3, which succeeds. That makes one box
    // and four event lines, two for each failure.
    const ErrProcCase cases[] = {
        {"overflow resumes", 39, 1, {}, Expect::Resumed, {64},
         "A numeric overflow has occurred while updating a numeric field in the <> file.  Please check you data for "
         "lost numeric information",
         {}, "err_proc"},
        {"2034 resumes silently", 2034, 1, {}, Expect::Resumed, {}, "", {}, "err_proc"},
        {"file error retried once by itself", 1104, 1, {}, Expect::Retried, {}, "",
         {"Will Retry", "Attempting retry"}, "err_proc"},
        {"file error again, Yes", 1105, 2, {ui::kYes}, Expect::Retried, {292},
         "Windows has reported an error while trying to read from or write to a file. This operation has been "
         "retried and it has failed again.  Do you want to continue to retry?",
         {"Will Retry", "Attempting retry", "Will Prompt for Retry", "User Chose to Retry"}, "err_proc"},
        {"file error again, No", 1104, kAlways, {ui::kNo}, Expect::Reset, {292, 16}, "",
         {"Will Retry", "Attempting retry", "Will Prompt for Retry", "User Chose not to Retry"}, "err_proc"},
        {"index problem, Retry", 19, 1, {ui::kRetry}, Expect::Retried, {21},
         "A problem has been detected with the indexing on the current table <>. You can press <Retry> to see if "
         "the problem can be resolved, otherwise press <Cancel> to reset to the system Log-in screen. Please use "
         "the Reindex option of the Tools menu to rectify this problem.  If the problem persists, please contact "
         "your product support provider.",
         {}, "err_proc"},
        {"index problem, Cancel", 26, kAlways, {ui::kCancel}, Expect::Reset, {21}, "", {}, ""},
        {"record not in index, Retry", 20, 1, {ui::kRetry}, Expect::Retried, {21}, "", {}, "err_proc"},
        {"memo problem, Retry", 46, 1, {ui::kRetry}, Expect::Retried, {21},
         "A problem has been detected with the Memo Text file attached to one of the data files. You can press "
         "<Retry> to see if the problem can be resolved, otherwise press <Cancel> to reset to the system Log-in "
         "screen.This problem may have to be rectified by restoring from a previous backup set of data files. If "
         "the problem persists, please contact your product support provider.",
         {"User Chose to Retry"}, "err_proc"},
        {"memo problem, Cancel", 46, kAlways, {ui::kCancel}, Expect::Reset, {21}, "", {}, ""},
        {"damaged data file, Retry", 15, 1, {ui::kRetry}, Expect::Retried, {21},
         "A problem has been detected with one of the data files.  You can press <Retry> to see if the problem can "
         "be resolved, otherwise press <Cancel> to reset to the system Log-in screen.This problem may have to be",
         {"User Chose to Retry"}, "err_proc"},
        {"damaged data file, Cancel", 15, kAlways, {ui::kCancel}, Expect::Reset, {21}, "", {}, ""},
        {"read-only, Retry", 111, 1, {ui::kRetry}, Expect::Retried, {21},
         "A file that needs to be updated appears to be set to read-only. Please check the Properties settings for "
         "all the files in the DATA folder underneath the main Database folder.  Press <Retry> to try again, or "
         "press <Cancel> to re-set to the Log-in screen.",
         {"User Chose to Retry"}, "err_proc"},
        {"read-only, Cancel", 111, kAlways, {ui::kCancel}, Expect::Reset, {21}, "", {}, ""},
        {"general, Retry", 1526, 1, {ui::kRetry}, Expect::Retried, {274}, "A problem has occurred. You can press",
         {"User Chose to Retry"}, "err_proc"},
        {"general, Ignore", 1526, kAlways, {ui::kIgnore}, Expect::Reset, {274}, "", {"User Chose to Ignore"},
         "err_proc"},
        {"general, Abort", 1526, kAlways, {ui::kAbort}, Expect::Reset, {274}, "", {}, "lerror"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds2 = std::make_unique<test::TempDataSet>(clock);  // a fresh log and session per case
        Context& k = ds2->cx;
        test::RecordingHost h;
        k.host = &h;
        k.g.gsystemtitle = kTitle;
        // Set beforehand so that the end of the loop can tell an Abort, which clears it, from the
        // other answers, which leave it alone.
        k.g.appin = true;
        k.ui = &ds2->ui;
        for (int a : c.answers) ds2->ui.answers.push_back(a);
        armErrProc(k);
        // The data set is new for each case but the clock is shared, and its sleep total keeps
        // growing. Only the difference belongs to this case.
        int64_t sleptBefore = clock.totalSleptMs();

        Run r;
        try {
            // The same step as in failing(), but guarded by this case's own session, since
            // failing() works on the fixture's.
            k.db.guard("saveit", 12, [&] {
                if (++r.attempts <= c.failures) throw RuntimeError(c.number, runtime::errorMessage(c.number));
            });
            r.passed = true;
        } catch (const ResetToTop&) {
            r.reset = true;
        }

        // A retried step ran once more than it failed, a resumed one exactly as often as it
        // failed. For a reset the attempts are not checked here; the block count below covers
        // them.
        switch (c.expect) {
            case Expect::Retried: EXPECT_TRUE(r.passed); EXPECT_EQ(r.attempts, c.failures + 1); break;
            case Expect::Resumed: EXPECT_TRUE(r.passed); EXPECT_EQ(r.attempts, c.failures); break;
            case Expect::Reset:
                EXPECT_TRUE(r.reset);
                EXPECT_TRUE(k.g.newuser);  // mexit("error")
                EXPECT_GE(h.count("clearevents"), 1);
                break;
        }
        std::vector<int> flags;
        for (const auto& b : ds2->ui.boxes) {
            flags.push_back(b.flags);
            EXPECT_EQ(b.caption, kTitle);
        }
        EXPECT_EQ(flags, c.boxFlags);
        if (!c.firstBoxStart.empty() && !ds2->ui.boxes.empty()) {
            EXPECT_EQ(ds2->ui.boxes[0].text.substr(0, c.firstBoxStart.size()), c.firstBoxStart);
        }

        std::vector<std::string> events;
        static const std::regex kEvent(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d([A-Z].*)$)");
        // The blocks must equal the smaller of attempts and failures, which is the number of
        // errors raised. For 1105 answered Yes that is min(3, 2) = 2; for 1104 answered No it is
        // min(2, 1000) = 2.
        int blocks = 0;
        std::smatch m;
        for (const auto& l : ds2->errorLogLines()) {
            if (std::regex_match(l, m, kEvent)) events.push_back(m[1]);
            if (l.rfind("Serial No:", 0) == 0) ++blocks;
        }
        EXPECT_EQ(events, c.events);
        // One report block per error the handler saw.
        EXPECT_EQ(blocks, std::min(r.attempts, c.failures));
        // Whether a trap is armed and what it is called are held separately, so both are checked.
        // After Cancel neither is left, after Ignore err_proc is still in force, and after Abort
        // the trap is called "lerror".
        EXPECT_EQ(k.db.traps.armed(), !c.trapAfter.empty());
        EXPECT_EQ(k.db.traps.name, c.trapAfter);
        EXPECT_TRUE(k.g.gerror);
        // Only Abort on the general prompt marks the program as ending. Ignore, Cancel and No
        // reset to the log-in screen and leave the program running.
        bool abort = c.number == 1526 && !c.answers.empty() && c.answers[0] == ui::kAbort;
        EXPECT_EQ(k.g.dropdead, abort);
        EXPECT_EQ(k.g.appin, !abort);
        // Only the automatic file-error retry waits, half a second.
        bool waited = (c.number == 1104 || c.number == 1105);
        // The one silent retry of a file error sleeps 500 ms. A retry that the user chose does not
        // wait, so 1105 with two failures also comes to 500, not 1000.
        EXPECT_EQ(clock.totalSleptMs() - sleptBefore, waited ? 500 : 0);
    }
}

TEST_F(ErrTrapsTest, ReportBlockComesFirstAndNamesTheFailingStatement) {
    ui.answers = {ui::kRetry};
    armErrProc(cx);
    cx.db.use("client");
    failing(1526, 1);
    auto lines = errorLogLines();
    ASSERT_GE(lines.size(), 7u);
    // The header takes procedure and line from the guard around the failing step: "saveit" and 12
    // become "Procedure : SAVEIT" and "Line No : 12".
    EXPECT_EQ(lines[0],
              "Serial No:ABC123 Version 4.0.69 Error Report: 15/03/2024, 09:30:00 user:SERVER - error number : "
              "(1526) :Statement failed., Line No : 12, Procedure : SAVEIT");
    EXPECT_EQ(lines[1], "Data Environment: [] ((1))CLIENT, ");
    EXPECT_EQ(lines[3], "Call Stack:");
    // The failing step was guarded but no frame was pushed for SAVEIT, so the stack holds the
    // handler alone. The procedure at fault is found in the header, not here.
    EXPECT_EQ(lines[4], "1,ERR_PROC,ERR_PROC,,Line:0,");
    EXPECT_EQ(lines[5], std::string(62, '='));
    EXPECT_EQ(lines[6], "15/03/2024 09:30:00User Chose to Retry");
}

TEST_F(ErrTrapsTest, FileErrorRetrySetsTheSearchPathToTheDataFolder) {
    cx.db.searchPath = {"/somewhere/else"};
    armErrProc(cx);
    failing(1104, 1);
    // The old path is replaced, not extended, and the one folder left has no trailing slash. Later
    // lookups of this session therefore go to the data folder alone.
    EXPECT_EQ(cx.db.searchPath, std::vector<std::string>{ds->root + "livedata/data"});
}

TEST_F(ErrTrapsTest, FileErrorRetryArmsAgainTheTrapNotedOnEntry) {
    cx.db.traps.arm(errProcTrap(cx));
    // Renaming the armed trap makes it recognisable: its action is still that of err_proc. A file
    // error arms this very trap again and keeps "startup", while the index retry below arms a new
    // one under the handler's own name.
    cx.db.traps.name = "startup";
    failing(1104, 1);
    EXPECT_EQ(cx.db.traps.name, "startup");
    ui.answers = {ui::kRetry};
    failing(19, 1);
    EXPECT_EQ(cx.db.traps.name, "err_proc");
}

TEST_F(ErrTrapsTest, SecondFileErrorAfterASuccessfulRetryGoesStraightToThePrompt) {
    armErrProc(cx);
    failing(1104, 1);
    // The count outlives the retry that succeeded. A later file error in another step therefore
    // finds it at 1 and asks at once, without a silent attempt; answering Yes puts it back to 0,
    // which the last check confirms.
    EXPECT_EQ(cx.g.errortimes, 1);
    ui.answers = {ui::kYes};
    failing(1104, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].flags, 292);
    EXPECT_EQ(cx.g.errortimes, 0);
}

TEST_F(ErrTrapsTest, FileErrorDeclinedShowsTheSupportDetails) {
    ui.answers = {ui::kNo};
    armErrProc(cx);
    // The step fails twice: the first failure is retried silently, the second brings up the
    // question. No is then followed by the box with the support details, and only after that by
    // the reset.
    Run r = failing(1105, kAlways);
    EXPECT_TRUE(r.reset);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].flags, 16);
    EXPECT_EQ(ui.boxes[1].text,
              "Windows has reported an error while trying to read from or write to a file. Please contact your "
              "Support Provider with the following details. \rModule:SAVEIT, Line:12, Error:(1105) \rIf you have "
              "e-Mail, please send the file <ERROR.LOG> located in the [" +
                  homedir(cx) +
                  "] folder ON THIS PC to your Support Provider\rOnce you have sent the file, it can be deleted.\r"
                  "The system will now reset");
    // homedir answers the folder without its trailing slash, while the fixture's root has one. The
    // box text above relies on this, as it puts "]" directly after the folder.
    EXPECT_EQ(homedir(cx) + "/", ds->root);
}

TEST_F(ErrTrapsTest, FileErrorQuestionNamesAnUnreachableDataSet) {
    cx.g.currentdatabase = "gone/";
    ui.answers = {ui::kNo};
    armErrProc(cx);
    // A count of 1 makes the handler take this for a second failure, so the question is the first
    // box shown. The warning about the location stands in front of the usual question and names
    // the full path built from the root and "gone/".
    cx.g.errortimes = 1;
    failing(1104, kAlways);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes[0].text.rfind("The Database location is not currently available: " + ds->root + "gone/\r\r"
                                      "Windows has reported an error",
                                      0),
              0u);
}

TEST_F(ErrTrapsTest, OverflowNamesTheSelectedTable) {
    armErrProc(cx);
    cx.db.use("appointm");
    // The name in the text is that of the selected table at the moment of the error. With no table
    // open the same message reads "<>", as in the table of cases further up.
    failing(39, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The overflow box closes by itself after two seconds, because the handler resumes whatever
    // the answer is.
    EXPECT_EQ(ui.boxes[0].timeoutMs, 2000);
    EXPECT_NE(ui.boxes[0].text.find("field in the <APPOINTM> file."), std::string::npos);
}

TEST_F(ErrTrapsTest, DeveloperModeShowsTheRawBoxAndResets) {
    // err_proc treats a developer flag that was never set as switched on, so both rows get the raw
    // box. loaderror decides the other way and counts such a flag as off.
    struct Case {
        const char* name;
        bool developer, defined;
    } cases[] = {{"developer on", true, true}, {"developer never set", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        cx.g.developer = c.developer;
        cx.g.developerdefined = c.defined;
        armErrProc(cx);
        Run r = failing(1526, kAlways);
        EXPECT_TRUE(r.reset);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].flags, 16);
        EXPECT_EQ(ui.boxes[0].text,
                  "*** PROGRAM ERROR ***  No:(1526) Statement failed. Occurred in line No:12 of procedure SAVEIT, "
                  "System will now reset");
        // In the second case the flag started out false, so the handler itself has switched it on.
        EXPECT_TRUE(cx.g.developer);
        EXPECT_FALSE(cx.db.traps.armed());
    }
    // 39 and 2034 keep their own handling in developer mode.
    ui.boxes.clear();
    // The reset disarmed the trap, so it has to be armed again before the next step. The developer
    // flag is still on here, and 2034 must nevertheless resume without a box.
    armErrProc(cx);
    EXPECT_TRUE(failing(2034, 1).passed);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ErrTrapsTest, GeneralPromptText) {
    ui.answers = {ui::kRetry};
    armErrProc(cx);
    // 36 is none of the file, index, memo or read-only errors, so it gets the general prompt, as
    // 1526 does. The text names the version, the failing procedure and line, and the folder where
    // the log lies.
    failing(36, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "A problem has occurred. You can press <Retry> to see if the problem can be resolved, otherwise press "
              "<Ignore> to reset to the system Log-in screen, or <Abort> to Exit.  The software version you are "
              "running is 4.0.69. This problem may be resolved by checking and upgrading to the latest software "
              "release. Please check the Program Updates option on the Help menu for latest software release "
              "details. If the problem persists, please contact your support provider with the following details. "
              "\rModule:SAVEIT, Line:12, Error:(36) \rIf you have e-Mail, please send the file <ERROR.LOG> located "
              "in the [" +
                  homedir(cx) + "] folder to your support provider\rOnce you have sent the file, it can be deleted.");
}

TEST_F(ErrTrapsTest, RetryAndResumePointTheShutdownHandlerAtMexit) {
    armErrProc(cx);
    failing(39, 1);
    // The handler switches the shutdown handling off on entry, so that closing the program cannot
    // start an exit in the middle of error handling, and on again when it resumes or retries.
    auto calls = host.callsOf("setshutdownhandler");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].args[0].logical());  // off while the handler runs
    EXPECT_TRUE(calls[1].args[0].logical());
    ASSERT_TRUE(host.shutdownHandler);
    ui.answers = {ui::kCancel};
    // Calling the stored handler directly plays the part of the user closing the program. The
    // overflow message was the first box, so the exit question is the second; Cancel keeps the
    // program alive.
    host.shutdownHandler();  // mexit without a mode: the exit question
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, "OK to Exit System ?");

    host.calls.clear();
    ui.answers = {ui::kCancel};
    // Cancel on the index problem leads to the reset, which leaves by an exception and never gets
    // to the second call. The one call recorded is the one that switched the handling off.
    failing(19, kAlways);  // a reset leaves the handler off
    calls = host.callsOf("setshutdownhandler");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].args[0].logical());
}

TEST_F(ErrTrapsTest, ReadOnlyRetryReopensTheSelectedTableKeepingOrderAndRecord) {
    // Three rows, so that the record stood on is neither the first nor the last. A reopened table
    // that had lost its place would stand on 00001 or past the end, and the check would notice.
    cx.db.execute("INSERT INTO client (clientno, surname) VALUES ('00001ABC123', 'ADAMS'), "
                  "('00002ABC123', 'BROWN'), ('00003ABC123', 'CLARK')");
    armErrProc(cx);
    runtime::WorkArea& wa = cx.db.use("client", "client", false, "clientno");
    wa.goTop();
    wa.skip();
    ASSERT_EQ(wa.get("clientno").text(), "00002ABC123");
    ui.answers = {ui::kRetry};
    failing(111, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find("all the files named CLIENT in the DATA folder"), std::string::npos);
    // Looked up again by alias and not through `wa`, because the retry closed and reopened the
    // table, after which the old reference need not be valid.
    runtime::WorkArea* again = cx.db.area("client");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->order(), "clientno");
    EXPECT_EQ(again->get("clientno").text(), "00002ABC123");
    // The reopened table must also be the selected one: the step that is tried again works on the
    // current area and would otherwise act on another table.
    EXPECT_EQ(cx.db.selected(), again->number());
}

// A mail route that records what it was asked to send.
class FakeSender : public MailSender {
public:
    // The two switches play two kinds of failure: `answer` false is a send that reports it did not
    // work, `raise` one that fails with an error inside the handler that is already dealing with
    // an error.
    bool answer = true;
    bool raise = false;
    struct Sent {
        std::string route, toname, to, subject, body;
    };
    std::vector<Sent> sent;
    bool sendoutlookemail(Context&, const std::string& to, const std::string& subject, const std::string& body,
                          const std::vector<MailAttachment>&, const std::string&, MailHandBack*) override {
        // Recorded before raising or answering, so that a failed send still shows which route was
        // tried and with what. The smtp route below keeps the same order.
        sent.push_back({"outlook", "", to, subject, body});
        if (raise) runtime::raise(runtime::err::kSqlError, "mail class");
        return answer;
    }
    bool sendsmtpemail(Context&, const std::string& toname, const std::string& to, const std::string& subject,
                       const std::string& body, const SmtpOptions&) override {
        sent.push_back({"smtp", toname, to, subject, body});
        if (raise) runtime::raise(runtime::err::kSqlError, "smtp");
        return answer;
    }
};

TEST_F(ErrTrapsTest, MailOfferOfTheErrorLog) {
    const std::string notSent = "Error Log file could not be sent to ZOR Support. Please locate the <ERROR.LOG> "
                                "file in the main [" +
                                ds->root.substr(0, ds->root.size() - 1) +
                                "] folder and send the file to support@zor.example";
    struct Case {
        const char* name;
        // The setting picks the route: 0 goes to Outlook, 1 and 2 go to SMTP. With no value there
        // is no offer at all, so the log is neither mailed nor erased and no further box appears.
        std::optional<int> via;
        bool attachSender;  // false: no route set up (NoMailRoute)
        bool answer, raise;
        int offerAnswer;
        const char* route;  // "" = nothing sent
        bool logErased;
        bool notSentBox;
    } cases[] = {
        {"no mail route set up", 1, false, true, false, ui::kYes, "", false, true},
        {"SMTP sent", 1, true, true, false, ui::kYes, "smtp", true, false},
        {"Outlook sent", 0, true, true, false, ui::kYes, "outlook", true, false},
        {"send answers false", 2, true, false, false, ui::kYes, "smtp", false, true},
        {"send raises", 0, true, true, true, ui::kYes, "outlook", false, true},
        {"offer declined", 1, true, true, false, ui::kNo, "", false, false},
        {"gsendmailvia not a number", std::nullopt, true, true, false, ui::kYes, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case without a log lets the line counts at the end show whether this
        // case's log was erased.
        std::filesystem::remove(errorLogPath(cx));
        ui.boxes.clear();
        FakeSender sender;
        sender.answer = c.answer;
        sender.raise = c.raise;
        cx.mail = c.attachSender ? &sender : nullptr;
        cx.g.gsendmailvia = c.via;
        // The first answer goes to the general prompt, the second to the mail offer. Assigning the
        // list also drops an answer left over from the case before, as the row without a mail
        // setting never uses its second one.
        ui.answers = {ui::kIgnore, c.offerAnswer};
        armErrProc(cx);
        Run r = failing(36, kAlways);
        EXPECT_TRUE(r.reset);

        // The general prompt is always shown, the offer only with a mail setting, and the last box
        // only after a send that failed. A missing route gives 1 + 1 + 1 = 3, a declined offer 2,
        // and no setting 1.
        std::size_t expectBoxes = 1 + (c.via ? 1 : 0) + (c.notSentBox ? 1 : 0);
        ASSERT_EQ(ui.boxes.size(), expectBoxes);
        if (c.via) {
            EXPECT_EQ(ui.boxes[1].flags, 4);
            EXPECT_EQ(ui.boxes[1].text,
                      "Do you want to E-Mail the ERROR LOG file to your Support Provider? (No practice or client "
                      "information is included in the E-Mail)");
        }
        if (c.notSentBox) {
            EXPECT_EQ(ui.boxes.back().flags, 0);
            EXPECT_EQ(ui.boxes.back().text, notSent);
        }
        if (std::string(c.route).empty()) {
            EXPECT_TRUE(sender.sent.empty());
        } else {
            ASSERT_EQ(sender.sent.size(), 1u);
            EXPECT_EQ(sender.sent[0].route, c.route);
            EXPECT_EQ(sender.sent[0].to, "support@zor.example");
            EXPECT_EQ(sender.sent[0].subject, "ZOR ERROR LOG DETAILS FROM ABC123");
            // Only the SMTP route is handed a name for the recipient; the Outlook call has no such
            // argument and is recorded with an empty one.
            EXPECT_EQ(sender.sent[0].toname, std::string(c.route) == "smtp" ? "ZOR Support" : "");
            EXPECT_EQ(sender.sent[0].body.rfind("Serial No:ABC123", 0), 0u);
        }
        // A sent log is erased; the "User Chose to Ignore" line that follows starts a new one.
        auto lines = errorLogLines();
        // Erasing has to depend on a successful send: in the other cases the log is the only
        // record of the error, and the box asks the user to send it by hand.
        if (c.logErased) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "15/03/2024 09:30:00User Chose to Ignore");
        } else {
            EXPECT_GT(lines.size(), 1u);
        }
    }
    // The last sender lived inside the loop and is gone, so the session must not keep its address.
    cx.mail = nullptr;
}

// ---------------------------------------------------------------- OPENERROR

TEST_F(ErrTrapsTest, MissingTableDeclinedGolden) {
    // opendbf puts OPENERROR in place of this trap while it opens the table. The check after the
    // reset shows err_proc back in force, so errors outside the open do not land in the handler
    // meant for opening.
    armErrProc(cx);
    ui.answers = {ui::kNo};
    bool reset = false;
    try {
        opendbf(cx, "nosuch");
    } catch (const ResetToTop&) {
        reset = true;
    }
    EXPECT_TRUE(reset);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].flags, 292);
    EXPECT_EQ(ui.boxes[0].text,
              "I have failed to locate the NOSUCH file - this may be due to network problems. I have retried the "
              "operation and it has failed again.  Do you want to continue to retry?");
    EXPECT_EQ(ui.boxes[1].flags, 16);
    EXPECT_EQ(ui.boxes[1].text,
              "I have failed to locate the NOSUCH file. This may be due to network connection problems.\r\rThe "
              "system will now reset");
    // Two silent retries come before the question, so the table is sought three times. The report
    // block is written only once the user has declined and therefore follows the event lines,
    // whereas err_proc writes its block first.
    const std::string golden =
        "15/03/2024 09:30:00Attempting retry\r\n"
        "15/03/2024 09:30:00Attempting retry\r\n"
        "15/03/2024 09:30:00User Chose not to Retry\r\n"
        "Serial No:ABC123 Version 4.0.69 Error Report: 15/03/2024, 09:30:00 user:SERVER - error number : 1:File "
        "does not exist. (table 'nosuch'), Line No : 0, Procedure : OPENDBF\r\n"
        "Data Environment: [] \r\n"
        "Current Path: " +
        ds->root + "livedata/data\r\n" +
        "Call Stack:\r\n"
        "1,OPENDBF,OPENDBF,,Line:0,\r\n"
        "2,OPENERROR,OPENERROR,,Line:0,\r\n" +
        std::string(62, '=') + "\r\n";
    EXPECT_EQ(errorLogText(), golden);
    EXPECT_EQ(cx.db.traps.name, "err_proc");
    EXPECT_TRUE(cx.g.newuser);
    EXPECT_TRUE(loopEnded());
    EXPECT_EQ(clock.totalSleptMs(), 0);  // the open's retries do not wait
}

// OPENERROR through opendbf: the attempts, the answers, and error.log whole.
TEST_F(ErrTrapsTest, OpendbfAttemptsAndAnswersAgainstGoldenLog) {
    const std::string at = "15/03/2024 09:30:00";
    // Builds the one report block a case expects; only the error, the open work areas and the
    // search path vary. The line number is 0 and both frames show 0, because opendbf guards its
    // open without one.
    auto block = [&](const std::string& error, const std::string& areas, const std::string& path) {
        return "Serial No:ABC123 Version 4.0.69 Error Report: 15/03/2024, 09:30:00 user:SERVER - error number : " +
               error + ", Line No : 0, Procedure : OPENDBF\r\nData Environment: [] " + areas +
               "\r\nCurrent Path: " + path +
               "\r\nCall Stack:\r\n1,OPENDBF,OPENDBF,,Line:0,\r\n2,OPENERROR,OPENERROR,,Line:0,\r\n" +
               std::string(62, '=') + "\r\n";
    };
    // Retrying a missing table narrows the search path to the data folder alone, written without a
    // trailing slash. Errors that are not retried leave the path as the loop set it, so their
    // blocks show both folders.
    const std::string startPath = ds->root + "livedata/data/;" + ds->root + "temp/";
    const std::string retryPath = ds->root + "livedata/data";
    const std::string missing = "1:File does not exist. (table 'nosuch')";
    struct Case {
        const char* name;
        // Kept as a function so that it runs only after the loop has cleaned up. A table opened
        // while the list is being built would be closed again before its case began.
        std::function<bool()> open;  // the open under test, after any set-up
        std::vector<int> answers;
        bool appears;                // the table comes into being at the question
        bool opened, reset;
        std::string log;
    };
    std::vector<Case> cases;
    // Each question is preceded by two silent retries: Yes starts another round of two, No ends
    // it. Four attempts are therefore logged, and only the refusal adds a report block.
    cases.push_back({"missing, Yes then No", [&] { return opendbf(cx, "nosuch"); }, {ui::kYes, ui::kNo}, false, false,
                     true,
                     at + "Attempting retry\r\n" + at + "Attempting retry\r\n" + at + "User Chose to Retry\r\n" +
                         at + "Attempting retry\r\n" + at + "Attempting retry\r\n" + at +
                         "User Chose not to Retry\r\n" + block(missing, "", retryPath)});
    cases.push_back({"missing, Yes and it is there", [&] { return opendbf(cx, "latecomer"); }, {ui::kYes}, true, true,
                     false,
                     at + "Attempting retry\r\n" + at + "Attempting retry\r\n" + at + "User Chose to Retry\r\n"});
    // The table is held by another alias of the same session, which is enough to refuse exclusive
    // use. It is opened inside the function because the loop closes all tables first. In the
    // block, area 1 has single parentheses: the selection has moved away from it.
    cases.push_back({"exclusive use of a table open elsewhere",
                     [&] {
                         opendbf(cx, "client", "", false, "c1");
                         return opendbf(cx, "client", "", true, "c2");
                     },
                     {}, false, false, false,
                     block("1705:File access is denied. (table 'client' is in use)", "(1)C1, ", startPath)});
    // The table opens before the tag is looked for, so the block still lists APPOINTM as the
    // selected area. The error is not retried and causes no reset; opendbf just answers false.
    cases.push_back({"a tag the table lacks", [&] { return opendbf(cx, "appointm", "nosuchtag"); }, {}, false, false,
                     false,
                     block("1707:Structural index file is not found. (tag 'nosuchtag' of 'appointm')",
                           "((1))APPOINTM, ", startPath)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what an earlier case may have left behind: open tables, the log, a search path
        // narrowed by a retry, and the table that the second case creates. Each golden text counts
        // on this start.
        cx.db.closeAll();
        std::filesystem::remove(errorLogPath(cx));
        cx.db.searchPath = {ds->root + "livedata/data/", ds->root + "temp/"};
        cx.db.conn().exec("DROP TABLE IF EXISTS main.latecomer");
        cx.g.newuser = false;
        ui.boxes.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        ui.onBox = nullptr;
        // The box callback creates the table while the question is on screen and then answers Yes,
        // so the next attempt finds it. This is how a network drive that comes back looks to the
        // open.
        if (c.appears)
            ui.onBox = [&](const test::ScriptedUi::Box&) {
                cx.db.execute("CREATE TABLE main.latecomer (name CHAR(10) NOT NULL DEFAULT '')");
                return static_cast<int>(ui::kYes);
            };
        bool opened = false, reset = false;
        try {
            opened = c.open();
        } catch (const ResetToTop&) {
            reset = true;
        }
        ui.onBox = nullptr;
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(reset, c.reset);
        // The reset sets this flag, and an open that merely fails must not: otherwise a table in
        // use would send the user back to the log-in screen.
        EXPECT_EQ(cx.g.newuser, c.reset);
        EXPECT_EQ(errorLogText(), c.log);
        EXPECT_EQ(cx.db.traps.name, "err_proc");
    }
}

TEST_F(ErrTrapsTest, MissingTableEachYesBuysTwoMoreSilentRetries) {
    ui.answers = {ui::kYes, ui::kNo};
    EXPECT_THROW(opendbf(cx, "nosuch"), ResetToTop);
    EXPECT_EQ(eventLines(), (std::vector<std::string>{"Attempting retry", "Attempting retry", "User Chose to Retry",
                                                      "Attempting retry", "Attempting retry",
                                                      "User Chose not to Retry"}));
    // One question for each of the two answers, then the message that the system will reset. No
    // trap was armed before the call, so this also shows that opendbf brings its own.
    EXPECT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(reportBlocks(), 1);
}

TEST_F(ErrTrapsTest, MissingTableFoundAgainAfterYes) {
    ui.onBox = [&](const test::ScriptedUi::Box&) {
        cx.db.execute("CREATE TABLE main.latecomer (name CHAR(10) NOT NULL DEFAULT '')");
        return static_cast<int>(ui::kYes);
    };
    // Starts as true so that the false checked below must come from the open, which reports that
    // the table was not in use before.
    bool wasused = true;
    EXPECT_TRUE(opendbf(cx, wasused, "latecomer"));
    EXPECT_FALSE(wasused);
    EXPECT_EQ(eventLines(),
              (std::vector<std::string>{"Attempting retry", "Attempting retry", "User Chose to Retry"}));
    // An open that succeeds in the end leaves its event lines but no report block, and the retry
    // count is back at 0 for the next file error.
    EXPECT_EQ(reportBlocks(), 0);
    EXPECT_EQ(cx.db.traps.name, "err_proc");
    EXPECT_EQ(cx.g.errortimes, 0);
}

TEST_F(ErrTrapsTest, TableInUseFailsTheOpenWithAMessage) {
    struct Case {
        const char* name;
        // The text depends on the access that the second open asks for, not on how the first one
        // holds the table. It names the alias asked for, C2, and not the table behind both.
        bool firstExclusive, secondExclusive;
        std::string text;
    } cases[] = {
        {"exclusive asked, another has it open", false, true,
         "Exclusive access to the <C2> file is required and another user is currently using it.  Please try again "
         "later"},
        {"shared asked, another holds it exclusively", true, false,
         "The <C2> file cannot currently be accessed.  Someone else may be carrying out an operation which "
         "requires exclusive access to it.  Please try again later"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        std::filesystem::remove(errorLogPath(cx));
        ASSERT_TRUE(opendbf(cx, "client", "", c.firstExclusive, "c1"));
        // A table in use is not retried and no question is asked: one message, one report block,
        // and the open answers false. The caller has to check that answer, since control comes
        // back to it.
        EXPECT_FALSE(opendbf(cx, "client", "", c.secondExclusive, "c2"));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].flags, 16);
        EXPECT_EQ(ui.boxes[0].text, c.text);
        EXPECT_EQ(reportBlocks(), 1);
        auto lines = errorLogLines();
        EXPECT_NE(lines[0].find(" - error number : 1705:File access is denied."), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "Data Environment: [] (1)C1, ");
        EXPECT_FALSE(cx.db.used("c2"));
        EXPECT_EQ(cx.db.traps.name, "err_proc");
        EXPECT_FALSE(cx.g.newuser);  // no reset
        // The first alias must be closed, or the next case would meet a table already held in the
        // wrong mode.
        closedbf(cx, "c1");
    }
}

TEST_F(ErrTrapsTest, MissingTagIsAnIndexProblemAndTheOpenFails) {
    // A table this open made is closed again.
    EXPECT_FALSE(opendbf(cx, "client", "nosuchtag"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "A problem has been detected with the Index file attached to the <CLIENT> data file. Please run the "
              "Reindex option on the Tools Menu.");
    // Nothing was open under this alias before, so the failed open has to undo its own half:
    // otherwise the caller would be left with an open table after being told that the open failed.
    EXPECT_FALSE(cx.db.used("client"));
    EXPECT_EQ(reportBlocks(), 1);
    EXPECT_NE(errorLogLines()[0].find("error number : 1707:"), std::string::npos);
    EXPECT_FALSE(cx.g.newuser);

    // An open table keeps its order and stays open.
    ASSERT_TRUE(opendbf(cx, "client", "clientno"));
    // Here the table was open before the call, so the failure must not close it or change its
    // order: the code that opened it earlier still relies on both.
    EXPECT_FALSE(opendbf(cx, "client", "nosuchtag"));
    ASSERT_TRUE(cx.db.used("client"));
    EXPECT_EQ(cx.db.area("client")->order(), "clientno");
    EXPECT_EQ(cx.db.traps.name, "err_proc");
}

TEST_F(ErrTrapsTest, OpenErrorBranchesOnTheirOwn) {
    struct Case {
        const char* name;
        int number;
        // Given in mixed case because the messages differ: the one for memo error 46 prints the
        // alias as passed, <Client>, while those for 1707 and 41 print it in capitals.
        std::string alias;   // as passed
        bool tableOpen;      // the alias is open when the error comes
        std::vector<int> answers;
        Expect expect;
        std::string text;    // the last box
        int blocks;
    } cases[] = {
        {"read failure, third attempt declined", 1104, "Client", false, {ui::kNo}, Expect::Reset,
         "Windows has reported an error while trying to read from or write to a file. This may be due to network "
         "connection problems.\r\rThe system will now reset",
         1},
        {"lock file cannot be made, third attempt declined", 1102, "Client", false, {ui::kNo}, Expect::Reset,
         "Windows has reported an error while trying to read from or write to a file. This may be due to network "
         "connection problems.\r\rThe system will now reset",
         1},
        {"memo beyond repair", 46, "Client", false, {}, Expect::Reset,
         "An unrecoverable problem has been detected with the Memo Text file attached to the <Client> data file. "
         "The system will now reset.  This problem must be rectified by restoring from a previous backup set of "
         "data files",
         1},
        {"index file problem of the open", 1707, "Client", false, {}, Expect::Reset,
         "A problem has been detected with the Index file attached to the <CLIENT> data file. Please run the "
         "Reindex option on the Tools Menu. The system will now reset.",
         1},
        {"memo repaired by reopening", 41, "Client", false, {}, Expect::Resumed,
         "The Memo Text file attached to the the <CLIENT.dbf> file may have been damaged.  It has now been "
         "repaired although some Memo Text may have been lost. Please run the Reindex option soon to ensure that "
         "all records are accessible.",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds2 = std::make_unique<test::TempDataSet>(clock);
        Context& k = ds2->cx;
        test::RecordingHost h;
        k.host = &h;
        for (int a : c.answers) ds2->ui.answers.push_back(a);
        // Arms OPENERROR directly, without opendbf, so that errors which a test database does not
        // produce by itself can be raised one by one.
        armOpenError(k, TableOpenRequest{"client", c.alias, false, false});
        int attempts = 0;
        bool reset = false, passed = false;
        try {
            // The step throws on each attempt, so `passed` can become true only when the handler
            // resumes after it.
            k.db.guard("opendbf", 0, [&] {
                ++attempts;
                throw RuntimeError(c.number, runtime::errorMessage(c.number));
            });
            passed = true;
        } catch (const ResetToTop&) {
            reset = true;
        }
        EXPECT_EQ(reset, c.expect == Expect::Reset);
        EXPECT_EQ(passed, c.expect == Expect::Resumed);
        ASSERT_FALSE(ds2->ui.boxes.empty());
        EXPECT_EQ(ds2->ui.boxes.back().text, c.text);
        int blocks = 0;
        for (const auto& l : ds2->errorLogLines())
            if (l.rfind("Serial No:", 0) == 0) {
                ++blocks;
                EXPECT_NE(l.find(" - error number : " + std::to_string(c.number) + ":"), std::string::npos);
            }
        EXPECT_EQ(blocks, c.blocks);
        if (c.expect == Expect::Reset) {
            EXPECT_EQ(k.db.traps.name, "err_proc");
            EXPECT_TRUE(k.g.newuser);
        }
        // For error 41 the handler opens the table itself and then resumes, so the table is in use
        // although the guarded step never opened it. OPENERROR stays armed because it is opendbf
        // that puts err_proc back after an open, and opendbf is not involved here.
        if (c.number == 41) {
            EXPECT_TRUE(k.db.used("client"));
            EXPECT_EQ(k.db.traps.name, "OPENERROR");
            EXPECT_TRUE(ds2->errorLogLines().empty());
            EXPECT_EQ(ds2->ui.boxes[0].flags, 64);
            // No timeout, unlike the overflow box with its two seconds: the user has to see that
            // memo text may be lost.
            EXPECT_EQ(ds2->ui.boxes[0].timeoutMs, 0);
        }
        if (c.number == 1104 || c.number == 1102) {
            // Attempts 1 and 2 fail and are each followed by a silent retry; the third failure
            // brings up the question, and No ends it. err_proc allows only one silent retry, so
            // its question comes after the second failure.
            EXPECT_EQ(attempts, 3);
            EXPECT_EQ(ds2->ui.boxes[0].text,
                      "Windows has reported an error while trying to read from or write to a file. I have retried "
                      "the operation and it has failed again.  Do you want to continue to retry?");
        }
    }
}

TEST_F(ErrTrapsTest, OpendbfArming) {
    // Outside developer mode: err_proc after every open.
    EXPECT_TRUE(opendbf(cx, "client"));
    EXPECT_EQ(cx.db.traps.name, "err_proc");
    EXPECT_EQ(cx.g.errortimes, 0);

    // Developer mode: no trap is armed, a failed open goes to the trap in force.
    cx.db.traps.disarm();
    // The name is kept apart from the armed state, so it is cleared as well. An old "err_proc"
    // would look like a trap that the open had armed.
    cx.db.traps.name.clear();
    cx.g.developer = true;
    cx.g.errortimes = 1;
    // With no trap in force there is nobody to ask, so the failed open simply answers false
    // without a box. The count set to 1 above has to be 0 afterwards, which shows that it is reset
    // even when the open fails.
    EXPECT_FALSE(opendbf(cx, "nosuch"));
    EXPECT_FALSE(cx.db.traps.armed());
    EXPECT_EQ(cx.g.errortimes, 0);  // every open starts the retry count again
    EXPECT_TRUE(ui.boxes.empty());
    cx.g.developer = false;

    // While loading: no OPENERROR; loaderror after the open.
    cx.g.xloading = true;
    EXPECT_TRUE(opendbf(cx, "appointm"));
    EXPECT_EQ(cx.db.traps.name, "loaderror");
    // A failure while loading reaches loaderror, which ends the program.
    EXPECT_THROW(opendbf(cx, "nosuch"), ResetToTop);
    // The load trap armed by the successful open above is still in force and receives this
    // failure. It shows its two boxes, cancels the program and writes nothing to the log, whereas
    // a missing table outside loading is asked about and logged.
    EXPECT_TRUE(cx.g.dropdead);
    EXPECT_EQ(host.count("cancelprogram"), 1);
    EXPECT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(errorLogLines().empty());
}

// A failed open leaves err_proc armed and answers false, also while loading;
// the load trap is armed only after an open that succeeded.
TEST_F(ErrTrapsTest, FailedOpenArmsErrProcAlsoWhileLoading) {
    struct Case {
        const char* name;
        bool loading;
        // The resuming trap lets control go on after the failed statement, as if nothing had
        // happened. The open must then notice by itself that no table came up, and answer false.
        bool resumingTrapInForce;  // a trap that passes the failure over is armed before the open
        const char* file;
        bool opened;
        const char* trapAfter;
    } cases[] = {
        {"loading, no trap in force, missing table", true, false, "nosuch", false, "err_proc"},
        {"loading, a resuming trap in force, missing table", true, true, "nosuch", false, "err_proc"},
        {"loading, table opens", true, false, "client", true, "loaderror"},
        {"not loading, a table held exclusively elsewhere", false, false, "client", false, "err_proc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cx.db.closeAll();
        cx.db.traps.disarm();
        cx.db.traps.name.clear();
        ui.boxes.clear();
        cx.g.xloading = c.loading;
        // Only the last row needs the table held: it is the one that fails outside loading. The
        // holder takes it exclusively under another alias, so the shared open of "mine" is
        // refused.
        bool held = !c.loading && !c.opened;
        if (held) {
            cx.g.xloading = false;
            ASSERT_TRUE(opendbf(cx, "client", "", true, "other"));
        }
        if (c.resumingTrapInForce) {
            cx.db.traps.arm(flagTrap(cx));
            cx.db.traps.name = kFlagTrapName;
        }
        bool opened = false;
        // A reset would arrive here as an exception, so its absence shows that no load trap acted
        // on the failure. A failed open that armed loaderror would leave the next error to end the
        // program.
        EXPECT_NO_THROW(opened = opendbf(cx, c.file, "", false, held ? "mine" : ""));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(cx.db.traps.name, c.trapAfter);
        EXPECT_TRUE(cx.db.traps.armed());
        EXPECT_FALSE(cx.g.dropdead) << "no load trap ended the program";
    }
    cx.g.xloading = false;
}

// ---------------------------------------------------------------- loaderror

TEST_F(ErrTrapsTest, LoadErrorMessagesPerClass) {
    // The closing box of each case outside developer mode, shown after the one that describes the
    // error. Developer mode shows the single raw box instead.
    const std::string last =
        "A problem has occurred while loading the system.  Please report this to your System Administrator.  If "
        "the problem persists, please contact your Support Provider.  The system is unable to load";
    struct Case {
        const char* name;
        int number;
        bool developer, defined;
        std::vector<std::string> texts;
    } cases[] = {
        {"index of the current table", 19, false, true,
         {"A problem has been detected with the indexing on the current table <CLIENT>. If this problem persists, "
          "delete the CLIENT.CDX file from the DATA directory and try loading the system again.",
          last}},
        {"no index order", 26, false, true,
         {"A problem has been detected with the indexing on the current table <CLIENT>. If this problem persists, "
          "delete the CLIENT.CDX file from the DATA directory and try loading the system again.",
          last}},
        {"memo beyond repair", 46, false, true,
         {"An unrecoverable problem has been detected with the Memo Text file attached to one of the data files. "
          "The system will now reset.  This problem may have to be rectified by restoring from a previous backup "
          "set of data files.",
          last}},
        {"damaged data file", 15, false, true,
         {"An unrecoverable problem has been detected with one of the data files.  This problem may have to be "
          "rectified by restoring from a previous backup set of data files.",
          last}},
        {"any other", 1526, false, true,
         {"An unrecoverable problem has occurred. If the problem persists, please contact your Support Provider.",
          last}},
        {"developer never set counts as off", 1526, false, false,
         {"An unrecoverable problem has occurred. If the problem persists, please contact your Support Provider.",
          last}},
        {"developer mode", 1526, true, true,
         {"*** PROGRAM ERROR ***  No:(1526) Statement failed. Occurred in line No:12 of procedure SAVEIT, System "
          "will now reset"}},
    };
    cx.db.use("client");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        host.calls.clear();
        cx.g.dropdead = false;
        cx.g.developer = c.developer;
        cx.g.developerdefined = c.defined;
        // Selected again for each case because the index messages take the table name, and the
        // name of the index file to delete, from the current area.
        cx.db.select("client");
        cx.db.traps.arm(loadErrorTrap(cx));
        Run r = failing(c.number, kAlways);
        EXPECT_TRUE(r.reset);
        // loaderror never retries: whatever the error, the step runs once and the program is then
        // cancelled.
        EXPECT_EQ(r.attempts, 1);
        std::vector<std::string> texts;
        for (const auto& b : ui.boxes) {
            texts.push_back(b.text);
            EXPECT_EQ(b.flags, 16);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_TRUE(cx.g.dropdead);
        // Where the flag was never set, loaderror must leave it off. err_proc switches it on in
        // the same situation, so the two handlers cannot share that step.
        EXPECT_FALSE(cx.g.developer && !c.developer);
        // The host's calls are cleared before each case, so a count of 1 means that this error
        // cancelled the program exactly once.
        EXPECT_EQ(host.count("cancelprogram"), 1);
        auto keys = host.callsOf("clearkeyhandlers");
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_FALSE(keys[0].args[0].logical());  // the Enter key only
        EXPECT_TRUE(errorLogLines().empty());
    }
}

}  // namespace
}  // namespace zor
