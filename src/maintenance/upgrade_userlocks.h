// The per-user lock files of a data set, `<data set>/CurrentUsers/user<N>.lck`,
// and the upgrade's other-users test over them.
//
// Protocol (docs/architecture.md, "The structure upgrade"): the clinic
// program's log-in holds its `user<N>.lck` with an exclusive flock for as
// long as the user is logged in; the lock ends with the program however it
// ends. A tester tries each lock without waiting: a lock it can have
// belongs to a log-in that has ended (a stale file, erased silently), a lock
// it cannot have to a logged-in user. A log-in takes its lock and then
// checks that the path still names the file it locked, since a tester may
// erase a stale file between the log-in's open and its lock.
#pragma once

#include <string>
#include <vector>

#include "runtime/filelock.h"

namespace zor {

struct Context;

// The data set's `CurrentUsers` folder, with a trailing '/'.
std::string currentUsersFolder(const Context& cx);
// The lock file of user number `n` in `folder`.
std::string userLockPath(const std::string& folder, int n);

// The log-in's hold on `user<n>.lck` in `folder`; unheld when another
// log-in holds it (or the file cannot be made).
runtime::FileLock holdUserLock(const std::string& folder, int n);
// The log-in's hold on the lowest free number from 1 (set in `number`);
// unheld, number 0, when none up to `maxUsers` can be had.
runtime::FileLock takeUserLock(const std::string& folder, int& number, int maxUsers = 999);

struct UserLockFile {
    int number = 0;
    std::string path;
};
// The `user<N>.lck` files of `folder` in ascending number (user2 before user10).
std::vector<UserLockFile> userLockFiles(const std::string& folder);

// Tries the lock of one file without waiting: true when a logged-in user
// holds it; false when it was free, and the stale file has been erased
// (failures to erase are passed over silently).
bool userLockHeld(const std::string& path);

// The other-users test of the upgrade: every lock file of the data set but
// `ownNumber`'s, in ascending number; each held one asks the question,
// Cancel answers false at once.
bool otherUsersTest(Context& cx, int ownNumber);

// The question of a held lock file (three paragraphs).
std::string otherUsersQuestion();

}  // namespace zor
