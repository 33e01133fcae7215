// The state of one run of the structure upgrade, made by the driver
// (`tableupdates`, upgrade_driver.h) and passed to every step and to the
// table-structure routines (table_structure.h), and the outside routines the
// driver calls through a seam of its own.
//
// A step runs inside one transaction of the data set's database. While it is
// open the run keeps two things for it: the tables the step's structure
// changes hold to themselves (their lock files held exclusively, released
// when the step ends), and the boxes that may not be shown while the
// transaction is open (a failed change, a failed call whose result the step
// does not test); the driver shows those once the step has committed or
// rolled back.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/filelock.h"

namespace zor {

struct Context;

struct UpgradeRun {
    bool xsupress = false;       // the driver's argument: no other-users question, no closing box
    std::string xupdateversion;  // the stored version as read ("4.0.00" for empty, or by the re-run rule)
    int xupdatesmade = 0;        // structure changes that succeeded in this run
    int xupdated = 0;            // the latest sqlmodifytable result: 1 changed, 0 nothing to do, -1 failed

    // Whether a step's transaction is open (set by the driver's step runner).
    bool stepOpen = false;
    // The tables held to the open step, by name; let go when the step ends.
    std::map<std::string, runtime::FileLock> heldTables;
    // Boxes held back until the open step's transaction has ended.
    std::vector<std::string> heldBoxes;

    // Shows `message` in an OK box now, or once the open step has ended.
    void tell(Context& cx, std::string message);
    // Shows the held boxes in order and forgets them.
    void showHeldBoxes(Context& cx);
    // Lets go of the tables held to the step.
    void releaseTables() { heldTables.clear(); }
};

// What the driver calls outside itself. Each member has a default that
// does nothing (tests, and a program that has no such routine): no
// companion refresh, the sync server not running, the data folder local.
struct UpgradeServices {
    // Moves newer companion programs from the data folder's update folder
    // into place; asks and tells nothing.
    std::function<void(Context&)> refreshCompanions;
    // Whether the sync server runs, from its running flag
    // `server-running.now` in the data folder. `eraseFirst`: try to erase a
    // stale flag first (the first test); false for the test after the
    // user's OK, which only looks.
    std::function<bool(Context&, bool eraseFirst)> syncServerRunning;
    // Whether the data folder is on this PC (chooses the sync question's wording).
    std::function<bool(Context&)> isLocalDataLocation;
    // The number N of the per-user lock file `user<N>.lck` that this run's
    // own log-in holds, left out of the other-users test; 0 for none.
    int ownUserLock = 0;
};

// The routines of this system that the upgrade calls: the companion refresh
// (maintenance/companions.h), the sync server's running-flag test and the
// local-location test of the data location (maintenance/siblings.h). The
// flag test takes the flag as a lock, so it never erases a running
// server's flag, whether `eraseFirst` is set or not.
UpgradeServices defaultUpgradeServices();

}  // namespace zor
