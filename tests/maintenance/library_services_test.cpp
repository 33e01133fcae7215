// The library's maintenance services: the start-up file check, the folder
// write test, the two rebuild traps and the update installer.
#include "maintenance/library_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/dataaccess.h"
#include "foundation/host.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "support/test_signer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using runtime::Value;

// Blank-separated names, with blanks left at the end. The order matters: while the spool has
// neither table nor memo, SPOOL.DBF comes before SPOOL.FPT, so that is the name filecheck returns.
const char* const kRequired = "APPTCFG.DBF ZORCFG.DBF SPOOL.DBF SPOOL.FPT  ";

// The version number of a text as the maintenance library reads it:
// leading digits of each part, the build taken as four digits.
double numericVersion(std::string_view v) {
    // Below any other result, since the parts cannot be negative.
    if (v.empty()) return -1;
    std::string s(v);
    // std::stod throws when it finds no number, so a part that is empty or does not begin with a
    // digit counts as 0. Text after the digits is ignored.
    auto digits = [](const std::string& t) {
        return t.empty() || !std::isdigit(static_cast<unsigned char>(t[0])) ? 0.0 : std::stod(t);
    };
    std::size_t p1 = s.find('.');
    if (p1 == std::string::npos) return 0;
    double n = digits(s.substr(0, p1)) * 100000;
    std::size_t p2 = s.find('.', p1 + 1);
    if (p2 == std::string::npos) return n;
    n += digits(s.substr(p1 + 1, p2 - p1 - 1)) * 10000;
    // Zeros are added on the right before the cut to four characters: "69" becomes 6900 and equals
    // "6900", while "0069" stays 69.
    return n + digits((s.substr(p2 + 1) + "0000").substr(0, 4));
}

// The signature double: "<file>.sig" holds "signed:" and the file's bytes.
bool signatureDouble(Context&, const std::string& file) {
    auto sig = runtime::readWholeFile(file + ".sig");
    auto body = runtime::readWholeFile(file);
    return sig && body && *sig == "signed:" + *body;
}

// A field of a work area's row by record number.
std::string getValueOfRow(Context& cx, const char* alias, int64_t recno, const char* field) {
    runtime::WorkArea* wa = cx.db.area(alias);
    if (!wa) return {};
    wa->goTo(recno);
    return wa->get(field).text();
}

// Tests start with the three services filled by doubles, a host that records calls, and no print
// spool table. A test that needs filecheck to get past the required files must call makeSpool
// first.
class LibraryServicesTest : public test::DataSetTest {
protected:
    LibraryServicesTest() {
        services.datafilelist = [] { return std::string(kRequired); };
        services.getnumericversion = numericVersion;
        services.signatureVerifies = signatureDouble;
        cx.host = &host;
        // The tests make the print spool themselves, with or without its memo.
        cx.db.conn().exec("DROP TABLE IF EXISTS main.spool");
    }
    // The memo column decides whether filecheck finds SPOOL.FPT. Call it once in a test: the plain
    // CREATE TABLE fails if the table exists.
    void makeSpool(bool withMemo) {
        cx.db.conn().exec(withMemo ? "CREATE TABLE main.spool (name CHAR(10) NOT NULL DEFAULT '', "
                                     "body MEMOTEXT NOT NULL DEFAULT '')"
                                   : "CREATE TABLE main.spool (name CHAR(10) NOT NULL DEFAULT '')");
    }
    // Empty text when no box was shown, so a test that expected one fails on the comparison
    // instead of calling back() on an empty list.
    std::string boxText() const { return ui.boxes.empty() ? std::string() : ui.boxes.back().text; }

    MaintenanceServices services;
    test::RecordingHost host;
};

// --- filecheck ---

TEST(FileCheckEmpty, ADataSetWithNothingToCheckGivesTheEmptyText) {
    runtime::Session session;
    Context cx(session);
    int listed = 0;
    MaintenanceServices services;
    // Counts the calls. A count of 0 shows that filecheck returned before asking for the list, not
    // that it found the files in place.
    services.datafilelist = [&] { ++listed; return std::string(kRequired); };
    EXPECT_EQ(filecheck(cx, services), "");
    EXPECT_EQ(listed, 0);
}

TEST_F(LibraryServicesTest, FileCheckNamesTheFirstMissingRequiredFile) {
    EXPECT_EQ(filecheck(cx, services), "SPOOL.DBF");
    // Now the table exists but has no memo, so the check moves on one name.
    makeSpool(false);
    EXPECT_EQ(filecheck(cx, services), "SPOOL.FPT");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LibraryServicesTest, FileCheckPassesWhenEveryFileAndTagIsThere) {
    makeSpool(true);
    // A trap and an open work area are set up first, so that the checks below can show filecheck
    // puts back the trap's name and the selection, and closes its own zfilecheck area.
    runtime::TrapHandler before = [](const runtime::ErrorEvent&) { return runtime::TrapAction::Resume; };
    cx.db.traps.arm(before);
    cx.db.traps.name = "caller";
    cx.db.use("appointm");
    int selected = cx.db.selected();
    EXPECT_EQ(filecheck(cx, services), "");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(cx.db.traps.name, "caller");
    EXPECT_EQ(cx.db.selected(), selected);
    EXPECT_TRUE(cx.db.used("appointm"));
    EXPECT_FALSE(cx.db.used("zfilecheck"));
}

// `clientcontact` follows `client` in the rows; it is a table of its own,
// not a row of `client` to pass over.
TEST_F(LibraryServicesTest, FileCheckAsksForTheRebuildOfATableMissingATag) {
    makeSpool(true);
    auto tag = cx.db.scalar("SELECT tag FROM main.reindex WHERE dbf = 'CLIENTCONTACT' LIMIT 1");
    // Without a listed tag for this table, dropping an index would prove nothing, so the test
    // stops here.
    ASSERT_TRUE(tag);
    // SQLite stores no SQL for the indexes it makes itself for UNIQUE and PRIMARY KEY constraints,
    // and refuses to drop them. The condition picks one that can be dropped.
    auto index = cx.db.scalar(
        "SELECT name FROM main.sqlite_master WHERE type = 'index' AND tbl_name = 'clientcontact' AND sql IS NOT NULL "
        "LIMIT 1");
    ASSERT_TRUE(index);
    // DROP INDEX cannot take the name as a bound parameter, so it is quoted into the statement.
    cx.db.conn().exec("DROP INDEX main." + runtime::quoteIdent(index->text()));
    EXPECT_EQ(filecheck(cx, services), "CLIENTCONTACT.CDX");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_FALSE(cx.db.used("zfilecheck"));
}

TEST_F(LibraryServicesTest, FileCheckStopsAtALockedTable) {
    makeSpool(true);
    // A second session on the same folders holds the client table, so filecheck in the first one
    // runs into the lock.
    runtime::Session other(clock);
    other.connect(ds->paths.dataFolder(), ds->paths.tempFolder());
    other.use("client", "", true);
    // A lock gives "ERROR" and not a file name, which keeps it apart from the results that ask for
    // a rebuild.
    EXPECT_EQ(filecheck(cx, services), "ERROR");
    EXPECT_EQ(boxText(),
              "The CLIENT file cannot be accessed as it is currently locked. This may be because another user is "
              "currently running the Re-Index Option. Please try again.");
    other.disconnect();
}

TEST_F(LibraryServicesTest, FileCheckOffersTheRebuildAfterAnyOtherError) {
    makeSpool(true);
    // Lists a tag for a table that does not exist, so filecheck meets an error that is not a lock.
    dosqlinsert(cx, "reindex", {{"dbf", Value("AAAGONE")}, {"tag", Value("x")}}, "", "", true);
    // The result has the same form as for a missing tag, but here a box is shown as well.
    EXPECT_EQ(filecheck(cx, services), "AAAGONE.CDX");
    EXPECT_EQ(boxText(), "The AAAGONE.CDX file may need to be re-built.  I can do this for you now.");
}

// --- checkfolderpermissions ---

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

TEST_F(LibraryServicesTest, FolderPermissionsLeaveOtherProgramsFilesInTemp) {
    const std::string temp = ds->root + "temp/";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // check runs. The other one-line writes in these tests rely on the same thing.
    std::ofstream(temp + "OTHERPRG.TMP") << "another program's work";
    const auto before = filesIn(temp);
    EXPECT_TRUE(checkfolderpermissions(cx));
    EXPECT_EQ(filesIn(temp), before);  // its own test file gone, nothing else
    EXPECT_EQ(runtime::readWholeFile(temp + "OTHERPRG.TMP"), "another program's work");
}

TEST(FolderPermissions, MakesTempWhenMissingAndFailsWhereNoneCanBeMade) {
    test::TempFolder root("zor-perm");
    runtime::Session session;
    Context cx(session);
    const auto before = fs::current_path();
    cx.g.currentdatafolder = root.withSlash();
    EXPECT_TRUE(checkfolderpermissions(cx));
    EXPECT_TRUE(fs::is_directory(root.path() / "temp"));
    EXPECT_TRUE(fs::is_empty(root.path() / "temp"));

    test::TempFolder blocked("zor-perm");
    // A file with the folder's name stops its creation even for a superuser, whom removed write
    // rights would not stop.
    std::ofstream(blocked.path() / "temp") << "a file where the folder should be";
    cx.g.currentdatafolder = blocked.withSlash();
    EXPECT_FALSE(checkfolderpermissions(cx));
    cx.g.currentdatafolder = "";
    EXPECT_FALSE(checkfolderpermissions(cx));
    // Covers all three calls, the failing ones included: the working folder is the same as at the
    // start.
    EXPECT_EQ(fs::current_path(), before);
}

// --- reindexerror and logerror ---

TEST_F(LibraryServicesTest, ReindexErrorPassesOverEveryErrorButADamagedMemo) {
    // The message for error 41 names this table, so it must be open and selected before the trap
    // is called.
    cx.db.use("medhist");
    for (int n : {1705, 1707, 15, 46}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(reindexerror(cx, {n, "x", "REDOCDX", 1}), runtime::TrapAction::Resume);
    }
    EXPECT_TRUE(ui.boxes.empty());
    // With No, the trap still resumes, but the table stays open and no medhistmemo copy is made.
    ui.answers = {ui::kNo};
    EXPECT_EQ(reindexerror(cx, {41, "Memo file is missing or is invalid.", "REDOCDX", 1}), runtime::TrapAction::Resume);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.starts_with(
        "A problem has been detected with the Notes Text file attached to the <MEDHIST> file.  I can attempt"))
        << ui.boxes[0].text;
    EXPECT_TRUE(cx.db.used("medhist"));
    EXPECT_FALSE(runtime::fileExists(ds->paths.dataFolder() + "medhistmemo.dbf"));
}

TEST_F(LibraryServicesTest, ReindexErrorRepairsTheTableAndKeepsACopy) {
    for (const char* n : {"Knee", "Back"})
        ASSERT_EQ(dosqlinsert(cx, "medhist", {{"clientno", Value("00001ABC123")}, {"notes", Value::memo(n)}}, "", "",
                              true),
                  1);
    // The alias differs from the table's name, so the checks can tell that the repair opens the
    // table again under the caller's alias.
    cx.db.use("medhist", "mh");
    ui.answers = {ui::kYes};
    EXPECT_EQ(reindexerror(cx, {41, "Memo file is missing or is invalid.", "REDOCDX", 1}), runtime::TrapAction::Resume);
    ASSERT_TRUE(cx.db.used("mh"));
    // Fetched after the repair, so the checks look at the area as the trap left it, now exclusive.
    runtime::WorkArea& wa = cx.db.selectedArea();
    EXPECT_EQ(wa.alias(), "mh");
    EXPECT_TRUE(wa.exclusive());
    EXPECT_EQ(wa.rowCount(), 2);
    EXPECT_TRUE(runtime::fileExists(ds->paths.dataFolder() + "medhistmemo.dbf"));
    runtime::WorkArea& copy = cx.db.useFile(ds->paths.dataFolder() + "medhistmemo.dbf", "kept");
    EXPECT_EQ(copy.rowCount(), 2);
    // The temporary copy of the rows stays in temp.
    int copies = 0;
    // Counts .dbf files whose name has eight characters before the extension, which is how the
    // temporary copy is recognised.
    for (const auto& e : fs::directory_iterator(ds->root + "temp"))
        if (e.path().extension() == ".dbf" && e.path().stem().string().size() == 8) ++copies;
    EXPECT_EQ(copies, 1);
    // The notes came back whole.
    EXPECT_EQ(getValueOfRow(cx, "mh", 1, "notes") + getValueOfRow(cx, "mh", 2, "notes"), "KneeBack");
}

TEST_F(LibraryServicesTest, LogErrorRestoresTheCallersTrapAndSetsTheFlag) {
    // The trap writes its result here, so the state must live as long as the trap can be called.
    LogRebuildState state;
    int oldCalls = 0;
    state.olderror = [&](const runtime::ErrorEvent&) { ++oldCalls; return runtime::TrapAction::Resume; };
    state.olderrorName = "reindexerror";
    cx.db.traps.arm(logErrorTrap(cx, state));
    cx.db.traps.name = "logerror";
    // The first error is handled by the log trap itself: it sets the flag, shows the box and puts
    // the old trap back.
    cx.db.guard([&] { runtime::raise(runtime::err::kAccessDenied, "log"); });
    EXPECT_TRUE(state.xlogerror);
    EXPECT_EQ(boxText(), "The LOG file requires exclusive access to be rebuilt.  This option cannot be run at this "
                         "time.  Please try later");
    EXPECT_EQ(cx.db.traps.name, "reindexerror");
    // The second error reaches the old trap. One old call and one box after two errors show that
    // the first was not passed on and the second was not handled by the log trap.
    cx.db.guard([&] { runtime::raise(runtime::err::kAccessDenied, "log"); });
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// --- installupdate ---

TEST(PackageVersion, TwoZerosAtTheEndOfTheBuildAreDropped) {
    // Dropping the zeros loses nothing in a comparison, since numericVersion pads "54" back to
    // 5400. Zeros at the front are kept, because "0069" and "69" are different builds there.
    EXPECT_EQ(packageVersion("zor4-0-5400.update"), "4.0.54");
    EXPECT_EQ(packageVersion("zor4-0-5404.update"), "4.0.5404");
    EXPECT_EQ(packageVersion("zor4-1-0069.update"), "4.1.0069");
}

class InstallUpdateTest : public LibraryServicesTest {
protected:
    // Sets up a new installation at 4.0.69, which compares as 406900. A package named 7000 becomes
    // 4.0.70, or 407000, and is newer; 6900 is equal and 6800 is older.
    InstallUpdateTest() {
        cx.inst.systemId = "";
        cx.inst.placeholderSystemId = "000000";
        cx.g.version = "4.0.69";
        fs::create_directories(ds->root + "update");
    }
    // The signature is written from the original text, and `alter` adds to the package afterwards,
    // so the two no longer agree. Without `sign` there is no .sig file at all.
    std::string package(const std::string& name, bool sign, bool alter = false) {
        std::string path = ds->root + "update/" + name;
        std::ofstream(path) << "package " << name;
        if (sign) std::ofstream(path + ".sig") << "signed:package " << name;
        if (alter) std::ofstream(path, std::ios::app) << " and something else";
        return path;
    }
};

TEST_F(InstallUpdateTest, InstallsASignedNewerPackageAndClosesTheProgram) {
    std::string path = package("zor4-0-7000.update", true);
    package("zor4-0-6800.update", true);
    ui.answers = {ui::kYes};
    // The update form's answer, queued in advance: true means that it installed the package, and
    // this is what leads to the closing steps checked below.
    host.answers["updateinstall"].push_back(Value(true));
    // Both flags start as true so that their clearing can be seen.
    cx.g.appin = true;
    cx.g.newuser = true;
    EXPECT_TRUE(installupdate(cx, services));
    EXPECT_EQ(boxText(), "A new version of ZOR has been downloaded. Do you want to install this now?");
    auto calls = host.callsOf("updateinstall");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (FormArgs{Value(path), Value(clock.today()), Value(3), Value(false), Value(true)}));
    EXPECT_FALSE(cx.g.appin);
    EXPECT_FALSE(cx.g.newuser);
    EXPECT_TRUE(cx.g.dropdead);
    EXPECT_EQ(host.count("endreads"), 1);
    EXPECT_EQ(host.count("clearevents"), 1);
}

TEST_F(InstallUpdateTest, OnlyASignedNewerReleasePackageIsOffered) {
    // The rows differ from the first in one respect, so a wrong result points to the rule that
    // failed.
    struct Case {
        const char* name;
        const char* file;
        bool sign, alter;
        bool asked;
    } cases[] = {
        {"signed", "zor4-0-7000.update", true, false, true},
        {"altered after signing", "zor4-0-7000.update", true, true, false},
        {"unsigned", "zor4-0-7000.update", false, false, false},
        {"beta", "zor4-0-7000-Beta.update", true, false, false},
        {"priority", "zor4-0-7000-PRIORITY.update", true, false, false},
        {"same version", "zor4-0-6900.update", true, false, false},
        {"older", "zor4-0-6800.update", true, false, false},
        {"not a package", "zor5-0-7000.update", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Packages left from an earlier round would be found again: the signed 7000 would be
        // offered in the "older" round and hide its result.
        fs::remove_all(ds->root + "update");
        fs::create_directories(ds->root + "update");
        ui.boxes.clear();
        package(c.file, c.sign, c.alter);
        // Declining makes installupdate return false in the offered case too, so the number of
        // boxes is what tells the cases apart.
        ui.answers = {ui::kNo};
        EXPECT_FALSE(installupdate(cx, services));
        EXPECT_EQ(ui.boxes.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(host.count("updateinstall"), 0);
    }
}

// A newer package that fails its check does not hide an older one that passes.
TEST_F(InstallUpdateTest, AnUnsignedNewerPackageIsPassedOverAndLogged) {
    package("zor4-0-7100.update", false);
    std::string signedPath = package("zor4-0-7000.update", true);
    ui.answers = {ui::kYes};
    // When the form reports that it did not install, installupdate returns false and the program
    // is not told to close.
    host.answers["updateinstall"].push_back(Value(false));
    EXPECT_FALSE(installupdate(cx, services));  // the form did not install it
    auto calls = host.callsOf("updateinstall");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.at(0), Value(signedPath));
    EXPECT_FALSE(cx.g.dropdead);
    auto log = errorLogTexts();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Update package zor4-0-7100.update not offered: its signature does not verify");
}

TEST_F(InstallUpdateTest, OnlyANewInstallationIsOffered) {
    package("zor4-0-7000.update", true);
    struct Case {
        const char* name;
        // Run after the reset in the loop, not when the table is built, so a case changes the
        // state for its own round.
        std::function<void()> setup;
        bool asked;
    } cases[] = {
        {"placeholder id", [&] { cx.inst.systemId = "000000"; }, true},
        {"system id set", [&] { cx.inst.systemId = "ABC123"; }, false},
        {"a user on file", [&] { dosqlinsert(cx, "uprofile", {{"user_name", Value("Jo")}}, "", "", true); }, false},
        {"a client on file",
         [&] { dosqlinsert(cx, "client", {{"clientno", Value("00001ABC123")}}, "", "", true); }, false},
        {"no live data set", [&] { cx.g.currentdatafolder = ds->root + "elsewhere/"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one context and database. Without this reset, the user row from one case
        // would keep the client case from being offered, for the wrong reason.
        cx.inst.systemId = "";
        cx.g.currentdatafolder = ds->root;
        cx.db.conn().exec("DELETE FROM main.uprofile");
        cx.db.conn().exec("DELETE FROM main.client");
        ui.boxes.clear();
        c.setup();
        ui.answers = {ui::kNo};
        EXPECT_FALSE(installupdate(cx, services));
        EXPECT_EQ(ui.boxes.size(), c.asked ? 1u : 0u);
    }
}

TEST_F(InstallUpdateTest, WithoutTheMaintenanceServicesNothingIsOffered) {
    package("zor4-0-7000.update", true);
    // The package would be offered with the fixture's services, so the empty set of services is
    // what stops it here.
    EXPECT_FALSE(installupdate(cx, MaintenanceServices{}));
    EXPECT_TRUE(ui.boxes.empty());
}

// The system's own services: a package signed with the installation's key is
// offered, the same package altered after signing is not.
TEST_F(InstallUpdateTest, TheSystemsOwnSignatureCheckDecides) {
    test::TestSigner signer;
    cx.inst.updateKey = signer.publicKeyHex();
    const MaintenanceServices real = defaultMaintenanceServices();
    // The real reading gives the same number as numericVersion does, so the doubled tests compare
    // versions on the same scale.
    EXPECT_EQ(real.getnumericversion("4.0.69"), 406900);
    // Written without the double's .sig, because the signer makes the real signature in the next
    // step.
    const std::string path = package("zor4-0-7000.update", false);
    signer.signFile(path);
    ui.answers = {ui::kNo};
    EXPECT_FALSE(installupdate(cx, real));  // declined, but offered
    EXPECT_EQ(boxText(), "A new version of ZOR has been downloaded. Do you want to install this now?");
    ui.boxes.clear();
    // The same file was offered a moment ago, so the added text alone accounts for the missing
    // box. The return value is false both times and cannot show the difference.
    std::ofstream(path, std::ios::app) << " altered";
    EXPECT_FALSE(installupdate(cx, real));
    EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace zor
