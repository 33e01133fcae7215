// The settings globals and public variables of a run, as typed members.
// Each routine family documents the members it reads or sets; defaults are
// the program's own defaults before any settings file or configuration row
// is read.
#pragma once

#include <string>

namespace zor {

struct Globals {
    // Product identity (set at start-up).
    std::string gsystemname = "ZOR";
    std::string gsystemtitle = "ZOR Check In";
    std::string gsystemicon = "v.ico";

    // The acting user.
    std::string uinitials = "SERVER";  // initials stamped on rows and log lines
    std::string uname;                 // the user's name

    // Where the data lives. The data set folder is currentdatafolder
    // followed by currentdatabase, for example "/srv/zor/data/" + "livedata/".
    std::string currentdatafolder;     // the data root, with a trailing separator
    std::string currentdatabase;       // the data set's folder name, with a trailing separator
    std::string startfolder;           // the program's start folder, with a trailing separator

    bool developer = false;            // developer mode: no traps armed by opendbf, raw error box
    bool dropdead = false;             // set when the main loop must end
    bool appin = false;                // the clinic program's screens are running
    bool newuser = false;              // the clinic program must ask for a new log-in
    bool gerror = false;               // an error has been handled by err_proc

    std::string version = ZOR_VERSION; // the program's version, as in error reports
};

}  // namespace zor
