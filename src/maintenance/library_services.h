// The procedure library's maintenance services, called by the clinic
// program and armed by the reindex:
//
//   filecheck                the start-up check of the data set's files;
//   checkfolderpermissions   the write test of the data root's `temp` folder;
//   reindexerror             the trap of a table rebuild (repairs a damaged
//                            memo file on request);
//   logerror                 the trap of a rebuild of the `log` table;
//   installupdate            the installer of a downloaded update package on
//                            a new installation.
//
// In our store a data set's files are the tables of its database: a data
// file "X.DBF" is the table `x` (or a loose file of that name in the data
// folder), "X.FPT" the memo fields of `x`, and a table's "index file" its
// tags; a listed tag that is missing is the platform's error 1707.
//
// The maintenance routines these stand on (the list of required files, the
// version-number conversion, the signature check of a downloaded file) are
// reached through MaintenanceServices, which the caller fills.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "maintenance/reindexerror.h"
#include "runtime/trap.h"

namespace zor {

struct Context;

struct MaintenanceServices {
    // The required data files as one text, each name followed by one blank
    // ("APPTCFG.DBF ZORCFG.DBF ... "). Unset: no file is required.
    std::function<std::string()> datafilelist;
    // A version text as one number that orders versions (4.0.69 -> 406900);
    // -1 for an empty text. Unset: every version counts -1 (unreadable).
    std::function<double(std::string_view)> getnumericversion;
    // Whether the file's detached signature (`<file>.sig`) verifies against
    // the installation's public key. Unset: nothing verifies.
    std::function<bool(Context&, const std::string& file)> signatureVerifies;
};

// The services of the data location as this system provides them: the
// data-file list of maintenance/startup_checks.h, the version numbers of
// maintenance/versions.h and the signature check of
// maintenance/update_signature.h.
MaintenanceServices defaultMaintenanceServices();

// The start-up check of the data set (cx.db, its data folder): "" when all
// is well or the data set holds nothing to check (no database, no table);
// the first required file that is missing; "<TABLE>.CDX" when that table's
// tags must be rebuilt (the caller has it reindexed); "ERROR" when the data
// cannot be used now (after a stop box saying why). Tests each table named
// in `reindex` once, opening it shared in a work area of its own, with every
// tag `reindex` lists for it. The caller's trap is never changed; the
// tables this opens are closed again and the caller's selection kept.
std::string filecheck(Context& cx, const MaintenanceServices& services);

// True when a file can be made and erased in the `temp` folder of the data
// root (cx.g.currentdatafolder), which is made when missing. Only the test
// file it made is erased; what other programs keep in `temp` stays. The
// process's current folder and the caller's trap are left as they were.
bool checkfolderpermissions(Context& cx);

// The trap of a table rebuild, reindexerror, is maintenance/reindexerror.h.

// What the caller of a `log` rebuild keeps for logerror: its saved trap
// (olderror, with its name) and the flag logerror sets (xlogerror).
struct LogRebuildState {
    runtime::TrapHandler olderror;
    std::string olderrorName;
    bool xlogerror = false;
};

// The trap of a rebuild of the `log` table: the stop box, the caller's
// saved trap armed again, `xlogerror` set. Answers Resume.
runtime::TrapAction logerror(Context& cx, const runtime::ErrorEvent& ev, LogRebuildState& state);
runtime::TrapHandler logErrorTrap(Context& cx, LogRebuildState& state);

// The update installer of a new installation: when the system id is not
// set up (empty or the placeholder id), the live data set's `uprofile` and
// `client` hold no row, and the data root's `update` folder holds a package
// "zor<major>-<minor>-<build>.update" newer than the running version
// (cx.g.version) whose signature verifies, not a beta or priority package,
// asks whether to install it and runs the host's `updateinstall` with
// (package path, today, 3, false, true). When that installed it: newuser and
// appin false, dropdead true, the reads and the event loop ended; answers
// true. Every other case answers false. A package whose signature does not
// verify is never offered (one line in error.log names it).
bool installupdate(Context& cx, const MaintenanceServices& services);

// The version text of a package name: character 4, ".", character 6, ".",
// characters 8 to 11, the last two dropped when both are "0"
// ("zor4-0-5400.update" -> "4.0.54", "zor4-0-5404.update" -> "4.0.5404").
std::string packageVersion(std::string_view name);

}  // namespace zor
