// The data-folder checks of the log-in: folder layout, required files, the
// upgrade, the table walk with its repairs, and the reminders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "demodata/demodata.h"
#include "maintenance/startup_checks.h"
#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/structure.h"
#include "schema/dataset.h"
#include "support/dataset_fixture.h"
#include "support/table_rows.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::DateTime;
using runtime::Value;

class StartupChecksTest : public test::DataSetTest {
protected:
    // Adds the folders that CheckFolderStructure looks for, so a test starts from a layout that
    // passes and then breaks one thing.
    StartupChecksTest() { schema::makeCheckedFolders(ds->paths); }
    // Reads the tags back from the database itself, so a test sees what was really built and not
    // what the reindex table lists.
    std::set<std::string> tags(const std::string& table) {
        std::set<std::string> out;
        for (const auto& t : runtime::readTags(cx.db.conn(), "main", table)) out.insert(t.tag);
        return out;
    }
    const std::string& lastText() { return ui.lastBox().text; }
};

TEST_F(StartupChecksTest, ANewDataRootPassesBothChecks) {
    int upgrades = 0;
    StartupChecks services;
    // Counts its calls and returns true, which lets the checks go on; false would end them with
    // "TABLEUPDATES".
    services.tableupdates = [&](Context&, bool) { return ++upgrades > 0; };
    EXPECT_TRUE(CheckFolderStructure(cx, cx.g.currentdatafolder, cx.g.currentdatabase));
    // The answer is a string: empty when everything passed, otherwise a file name or a code such
    // as "-1", "ERROR" or "TABLEUPDATES" that says where the checks stopped.
    EXPECT_EQ(CheckAllDataFiles(cx, false, services), "");
    EXPECT_EQ(upgrades, 1);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(cx.db.areas().empty()) << "no table left open";
}

// Tried as a new user would: the demonstration set-up makes a data root
// that both checks pass without a box.
TEST(StartupChecksNewRoot, TheProjectsOwnSetUpPassesBothChecks) {
    // Builds its own folder, session and context instead of using the fixture, so nothing the
    // fixture prepares can cover for something the demo set-up leaves out.
    test::TempFolder folder("zor-newroot");
    demo::DemoOptions options;
    options.dataRoot = folder.withSlash() + "zor/";
    options.iconFile = ZOR_SOURCE_DIR "/assets/v.ico";
    ASSERT_TRUE(demo::createDemoData(options).ok());
    runtime::FakeClock clock(test::fixtureStartTime());
    runtime::Session s(clock);
    runtime::DataSetPaths paths{options.dataRoot, demo::kDemoDataSet};
    s.connect(paths.dataFolder(), paths.tempFolder());
    Context c(s);
    test::ScriptedUi ui;
    c.ui = &ui;
    c.g.currentdatafolder = options.dataRoot;
    c.g.currentdatabase = demo::kDemoDataSet;
    EXPECT_TRUE(CheckFolderStructure(c, c.g.currentdatafolder, c.g.currentdatabase));
    // No services are passed, so the default ones run here, the upgrade step included, where the
    // previous test puts a counter in its place.
    EXPECT_EQ(CheckAllDataFiles(c, false), "");
    EXPECT_TRUE(ui.boxes.empty());
    // Disconnects while the temporary folder still exists; the folder was declared first and so is
    // destroyed last.
    s.disconnect();
}

// Missing folders are treated in two ways: Update and Backup are created without a box, while
// Formats and Demodata stop the log-in with a message that names the folder and where it was
// expected.
TEST_F(StartupChecksTest, FoldersMarkedMadeAreMadeAndRequiredOnesStop) {
    std::filesystem::remove_all(ds->root + "update");
    std::filesystem::remove_all(ds->root + "livedata/backup");
    EXPECT_TRUE(CheckFolderStructure(cx, cx.g.currentdatafolder, cx.g.currentdatabase));
    EXPECT_TRUE(std::filesystem::is_directory(ds->root + "Update"));
    EXPECT_TRUE(std::filesystem::is_directory(ds->root + "livedata/Backup"));

    const struct {
        const char* remove;
        std::string message;
    } cases[] = {
        {"livedata/formats", "The \"Formats\" folder is missing for your selected database location \"" + ds->root +
                                 "livedata\". This folder is required before the system can load."},
        {"demodata", "The \"Demodata\" folder is missing for your selected database location \"" + ds->root +
                         "\". This folder is required before the system can load."},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(ds->root + c.remove);
        EXPECT_FALSE(CheckFolderStructure(cx, cx.g.currentdatafolder, cx.g.currentdatabase)) << c.remove;
        EXPECT_EQ(lastText(), c.message);
        // Put back so that the next case fails on its own folder and not on this one.
        std::filesystem::create_directories(ds->root + c.remove);
    }
    // The root is passed with its closing slash, but the message names it without: "gone/" is
    // reported as "gone".
    EXPECT_FALSE(CheckFolderStructure(cx, ds->root + "gone/", cx.g.currentdatabase));
    EXPECT_EQ(lastText(), "The \"" + ds->root + "gone\" folder does not exist for your selected database location.");
}

TEST_F(StartupChecksTest, DatafilelistIsTheFixedText) {
    // The two blanks at the end belong to the text. SPOOL appears twice because its memo file,
    // SPOOL.FPT, is listed as a file of its own.
    EXPECT_EQ(datafilelist(), "APPTCFG.DBF ZORCFG.DBF SPOOL.DBF SPOOL.FPT  ");
}

TEST_F(StartupChecksTest, AnEmptyDataFolderAnswersMinusOne) {
    // This session is never connected, so it has no tables to find. The globals are copied from
    // the fixture so that the message can still name livedata/.
    runtime::Session empty(clock);
    Context other(empty);
    other.g = cx.g;
    other.ui = &ui;
    EXPECT_EQ(CheckAllDataFiles(other, false), "-1");
    EXPECT_EQ(lastText(),
              "The data folder for the selected database is empty. Please check and try again.\r\rDatabase: livedata/");
}

TEST_F(StartupChecksTest, AMissingRequiredFileIsTheAnswerAndNoUpgradeRuns) {
    int upgrades = 0;
    StartupChecks services;
    services.tableupdates = [&](Context&, bool) { return ++upgrades > 0; };
    // The memo file has no counterpart on disk here: the text column stands for it. Dropping the
    // column leaves the spool table in place, yet SPOOL.FPT counts as missing.
    cx.db.execute("ALTER TABLE spool DROP COLUMN text");
    EXPECT_EQ(CheckAllDataFiles(cx, false, services), "SPOOL.FPT");
    // Now two required files are missing, and the answer is the one that comes first in
    // datafilelist.
    cx.db.execute("DROP TABLE apptcfg");
    EXPECT_EQ(CheckAllDataFiles(cx, false, services), "APPTCFG.DBF");
    // The required files are tested before the upgrade, so an upgrade never runs on an incomplete
    // data set.
    EXPECT_EQ(upgrades, 0);
}

TEST_F(StartupChecksTest, AStoppedUpgradeAndTheSupportLogin) {
    StartupChecks services;
    bool suppressSeen = false;
    // Keeps the flag it is given, to show that the second argument of CheckAllDataFiles is handed
    // on to the upgrade, and returns false to play an upgrade that did not go through.
    services.tableupdates = [&](Context&, bool suppress) {
        suppressSeen = suppress;
        return false;
    };
    EXPECT_EQ(CheckAllDataFiles(cx, true, services), "TABLEUPDATES");
    EXPECT_TRUE(suppressSeen);
    EXPECT_TRUE(ui.boxes.empty());
    // Set only after the first half, because a developer log-in turns the plain stop into a
    // question. Yes gives "DEVELOPER", and No gives the same "TABLEUPDATES" as for other users.
    cx.g.developer = true;
    ui.answers = {ui::kYes};
    EXPECT_EQ(CheckAllDataFiles(cx, false, services), "DEVELOPER");
    EXPECT_EQ(lastText(), "Support Login - Table Updates Not Made. Are you sure you want to continue?");
    ui.answers = {ui::kNo};
    EXPECT_EQ(CheckAllDataFiles(cx, false, services), "TABLEUPDATES");
}

TEST_F(StartupChecksTest, AListedTableWithoutDataIsTheAnswer) {
    // The table walk takes its list from the reindex table, so one extra row is enough to make it
    // look for a table that does not exist. The answer is the name as listed.
    test::insertRow(cx.db, "reindex", {{"dbf", Value("AAGONE")}, {"tag", Value("X")}, {"expression", Value("x")}});
    EXPECT_EQ(CheckAllDataFiles(cx, false), "AAGONE");
}

TEST_F(StartupChecksTest, ADroppedTagIsRebuiltOnce) {
    // An index is named after its table and tag, joined by a dot, hence the quotes. The reindex
    // table still lists the tag, which is how the walk notices the loss.
    cx.db.execute("DROP INDEX \"appointm.aptindex\"");
    EXPECT_EQ(CheckAllDataFiles(cx, false), "");
    EXPECT_TRUE(tags("appointm").count("aptindex"));
    EXPECT_TRUE(ui.boxes.empty()) << "rebuilt without a message";
}

TEST_F(StartupChecksTest, ATagThatCannotBeBuiltFailsAfterOneRepair) {
    // The tag's expression names a field that payhead does not have, so the repair cannot create
    // it. The walk gives up with "-1" after one attempt instead of trying again without end.
    test::insertRow(cx.db, "reindex",
                    {{"dbf", Value("PAYHEAD")}, {"tag", Value("GHOST")}, {"expression", Value("nosuchfield")}});
    EXPECT_EQ(CheckAllDataFiles(cx, false), "-1");
    EXPECT_EQ(lastText(),
              "The PAYHEAD.CDX file may need to be re-built.  I have tried to repair this file and has failed.");
}

// One name is the beginning of the other, so matching tables by prefix could skip one or take it
// twice. Exact comparison must give one opening for each.
TEST_F(StartupChecksTest, ClientAndClientcontactAreBothOpened) {
    std::vector<std::string> opened;
    StartupChecks services;
    // Used as a listener: it notes the table and returns 0, which means no fault, so the opening
    // goes ahead as usual.
    services.reindex.openFault = [&](std::string_view table) {
        opened.emplace_back(table);
        return 0;
    };
    EXPECT_EQ(CheckAllDataFiles(cx, false, services), "");
    int client = 0, clientcontact = 0;
    for (const auto& t : opened) {
        // The comparison adds 1 for a match and 0 otherwise.
        client += t == "client";
        clientcontact += t == "clientcontact";
    }
    EXPECT_EQ(client, 1);
    EXPECT_EQ(clientcontact, 1);
}

// Pairs each error number with the boxes and answer it leads to. 1705 and 15 stop at once, while
// 2091 and 41 get one repair and a second try: if that works the answer is empty, if it fails the
// answer is "ERROR".
TEST_F(StartupChecksTest, OpenFailuresByError) {
    const std::string locked =
        "The PAYHEAD file cannot be accessed as it is currently locked. This may be because another user is currently "
        "running the Re-Index Option. Please try again.";
    const std::string corrupted =
        "The PAYHEAD file cannot be accessed. It may have become corrupted due to an abnormal shutdown of your system. "
        "Please try again, but you may have to revert to a backup of your data. If you have a support contract, "
        "please contact your Support provider.";
    const struct {
        int error;
        bool once;  // the failure goes after its first time
        const char* answer;
        std::vector<std::string> boxes;
    } cases[] = {
        {1705, false, "ERROR", {locked}},
        {15, false, "ERROR", {corrupted}},
        {2091,
         true,
         "",
         {"The PAYHEAD file needs to be checked for integrity. I will do this for you now.",
          "All checks complete. No problems reported."}},
        {2091,
         false,
         "ERROR",
         {"The PAYHEAD file needs to be checked for integrity. I will do this for you now.",
          "All checks complete. No problems reported.", corrupted}},
        {41, true, "", {"The PAYHEAD.CDX file may need to be re-built.  I will attempt to do this for you now."}},
        // The repair's own reindex meets the damaged memo file too, and says so.
        {41,
         false,
         "ERROR",
         {"The PAYHEAD.CDX file may need to be re-built.  I will attempt to do this for you now.",
          "The Memo Text file attached to the the <PAYHEAD.dbf> file may have been damaged.  It has now been repaired "
          "although some Memo Text may have been lost. Please run the Reindex option soon to ensure that all records "
          "are accessible.",
          "The PAYHEAD.CDX file may need to be re-built.  I have tried to repair this file and has failed."}},
    };
    // Gives payhead a row to lose, so the count after each repair means something.
    test::insertRow(cx.db, "payhead", {{"payindex", Value("P1")}});
    for (const auto& c : cases) {
        ui.boxes.clear();
        int calls = 0;
        StartupChecks services;
        services.reindex.openFault = [&](std::string_view table) {
            if (table != "payhead") return 0;
            // With once set, the first call finds calls at 0 and fails, and later calls find 1 or
            // more and return 0. Without it the counter is not touched and each opening of payhead
            // fails.
            return (c.once && calls++ > 0) ? 0 : c.error;
        };
        const std::string name = std::to_string(c.error) + (c.once ? " once" : " always");
        EXPECT_EQ(CheckAllDataFiles(cx, false, services), c.answer) << name;
        std::vector<std::string> texts;
        for (const auto& b : ui.boxes) texts.push_back(b.text);
        EXPECT_EQ(texts, c.boxes) << name;
        EXPECT_EQ(cx.db.scalar("SELECT count(*) FROM payhead")->number(), 1) << name << ": no row lost";
    }
}

TEST_F(StartupChecksTest, ATableHeldExclusivelyElsewhereIsLocked) {
    // Takes the lock at the path the database itself uses for payhead. It has to stay in scope
    // until the check has run, since its destructor would let the table go.
    runtime::FileLock other =
        runtime::FileLock::tryLock(cx.db.lockPath({"main", "payhead"}), runtime::FileLock::Mode::Exclusive);
    // Without the lock the check below would find nothing wrong, so the test stops here.
    ASSERT_TRUE(other.held());
    EXPECT_EQ(CheckAllDataFiles(cx, false), "ERROR");
    EXPECT_NE(lastText().find("The PAYHEAD file cannot be accessed as it is currently locked."), std::string::npos);
}

// The re-index reminder starts after 28 days, and the backup one when the backup is older than
// bakprompt days: with 7, a backup 7 days old passes and one 8 days old does not. A bakprompt of 0
// turns the backup reminder off.
TEST_F(StartupChecksTest, TheReminders) {
    const DateTime now = test::fixtureStartTime();  // Friday 15/03/2024
    // Counts back whole days from the fixture's date and sets 14:00, given in milliseconds. From
    // 15 March 2024, 29 days back is 15 February, since that February has 29 days, and 8 days back
    // is 7 March.
    auto at = [&](int daysAgo) { return DateTime{now.date.plusDays(-daysAgo), 14 * 3600 * 1000}; };
    const struct {
        const char* name;
        std::optional<int> reindexDaysAgo, backupDaysAgo;
        int bakprompt;
        // Not the same as "no box": an overdue re-index shows its reminder and still returns true,
        // while a re-index or backup with no date on record returns false. With neither on record,
        // the re-index box alone appears.
        bool result;
        std::vector<std::string> boxes;
    } cases[] = {
        {"re-indexed 28 days ago, no backup reminder", 28, std::nullopt, 0, true, {}},
        {"re-indexed 29 days ago",
         29,
         std::nullopt,
         0,
         true,
         {"You have not Re-Indexed your system since Thursday 15 February at 14:00:00.\r\rPlease Re-index your system "
          "as "
          "soon as possible."}},
        {"never re-indexed",
         std::nullopt,
         std::nullopt,
         7,
         false,
         {"It may have been a while since you ran a \"Re-Index\" on your system. \r\rPlease use the \"Re-Index All "
          "Data Files\" option from the [Tools] - [Database Maintenance] menu as soon as possible. \r\rThis helps keep "
          "your database tidy, reduces any unused space and minimises any chance of data corruptions."}},
        {"no backup on record",
         1,
         std::nullopt,
         7,
         false,
         {"There is no record of a backup being made of your files.  Please use the BACKUP option of the TOOLS menu as "
          "soon as possible to take regular backups of your data."}},
        {"backup overdue",
         1,
         8,
         7,
         false,
         {"You have not carried out a backup since Thursday 7 March at 14:00:00.\r\rRunning a back up is "
          "recommended."}},
        {"backup in time", 1, 7, 7, true, {}},
    };
    for (const auto& c : cases) {
        ui.boxes.clear();
        // A date that was never set is stored as an empty DateTime, which check4backup reads as
        // "no record".
        cx.db.execute("UPDATE zorcfg SET lastreindx = :r, lastbackup = :b",
                      {{"r", c.reindexDaysAgo ? Value(at(*c.reindexDaysAgo)) : Value(DateTime{})},
                       {"b", c.backupDaysAgo ? Value(at(*c.backupDaysAgo)) : Value(DateTime{})}});
        cx.db.vars.set("bakprompt", Value(c.bakprompt));
        EXPECT_EQ(check4backup(cx), c.result) << c.name;
        std::vector<std::string> texts;
        for (const auto& b : ui.boxes) texts.push_back(b.text);
        EXPECT_EQ(texts, c.boxes) << c.name;
    }
}

}  // namespace
}  // namespace zor
