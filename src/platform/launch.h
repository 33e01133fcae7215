// Starting another of our programs, standing in for the platform's RUN /N.
//
// The program is started by its absolute path, without a shell, with no
// arguments beyond its own name, with `workingFolder` as its working folder
// (this program's working folder is not touched), standard input from
// /dev/null, in a session of its own, and not waited for. It is started as
// a grandchild whose parent ends at once and is reaped here, so it leaves no
// zombie and needs no SIGCHLD handling: once started it belongs to the
// system's reaper.
#pragma once

#include <string>

namespace zor {

struct StartOutcome {
    bool started = false;
    std::string error;  // why not, when not started
};

// Starts `program`. Refuses a path that is not absolute, not a regular
// file, not executable, or writable by its group or others (a program file
// that others could replace is not run). Answers once the program has been
// executed or its execution has failed.
StartOutcome startDetached(const std::string& program, const std::string& workingFolder);

}  // namespace zor
