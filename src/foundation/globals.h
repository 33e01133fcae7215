// The settings globals and public variables of a run, as typed members.
// Each routine family documents the members it reads or sets; defaults are
// the program's own defaults before any settings file or configuration row
// is read.
#pragma once

#include <optional>
#include <string>

namespace zor {

struct Globals {
    // Product identity (set at start-up).
    std::string gsystemname = "ZOR";
    std::string gsystemtitle = "Zorvane Clinic Suite";  // caption of every message box
    std::string gsystemicon = "graphics/v.ico";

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

    // Record ids and the logs.
    std::string lastidstamp;           // date-and-time part (16 digits) of the run's last record id
    bool serialno1defined = true;      // false in a program that never set its system id: the dated log writes "XXXXXX"

    // Error traps and the exit routine (err_proc, OPENERROR, loaderror, mexit).
    // homedir, the start folder the traps name, is `startfolder` without its
    // trailing separator; xversion is `version`; serialno1 is the installation's system id.
    int errortimes = 0;                // file-error retry counter shared by err_proc and OPENERROR; opendbf sets it to 0
    bool developerdefined = true;      // false in a program that never set `developer`: err_proc takes it as true, loaderror as false
    bool xloading = false;             // the clinic program is loading its tables: loaderror is the trap, opendbf arms no OPENERROR
    std::optional<int> gsendmailvia;   // route of the error-log mail offer: 0 Outlook, else SMTP; nullopt (not a number): no offer
    bool gxmsgonexit = false;          // offer the due activities before leaving the system
};

}  // namespace zor
