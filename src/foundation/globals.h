// The settings globals and public variables of a run, as typed members,
// grouped by what fills them: one struct per loader (the program's start-up,
// the log-in, the routines of the run, loadzorcfg, loadapptcfg). Globals is
// all of them together, so every global keeps its own name (cx.g.gslotminute)
// and is found with one search. Each routine family documents the members it
// reads or sets; defaults are the program's own defaults before any settings
// file or configuration row is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zor {

// Set by the program's start-up, before its first dosqlconnect.
struct StartupGlobals {
    // Product identity.
    std::string gsystemname = "ZOR";
    std::string gsystemtitle = "Zorvane Clinic Suite";  // caption of every message box
    std::string gsystemicon = "graphics/v.ico";

    // Where the data lives. The data set folder is currentdatafolder
    // followed by currentdatabase, for example "/srv/zor/data/" + "livedata/".
    std::string currentdatafolder;     // the data root, with a trailing separator
    std::string currentdatabase;       // the data set's folder name, with a trailing separator
    std::string startfolder;           // the program's start folder, with a trailing separator
    std::string ginifile;              // the clinic program's system settings file (profile file)

    bool developer = false;            // developer mode: no traps armed by opendbf, raw error box
    bool developerdefined = true;      // false in a program that never set `developer`: err_proc takes it as true, loaderror as false
    std::string version = ZOR_VERSION; // the program's version, as in error reports
    bool serialno1defined = true;      // false in a program that never set its system id: the dated log writes "XXXXXX"
};

// Set by the log-in (the clinic program's user profile).
struct LoginGlobals {
    std::string uinitials = "SERVER";  // initials stamped on rows and log lines
    std::string uname;                 // the user's name
    // The logged-in user's rights (rights.h): pairs of entries, a four-digit
    // right id followed by the letters of the functions barred under it. A
    // first entry "{None}" means no rights are set up (every test is refused).
    std::vector<std::string> guseraccess;
    bool gxmsgonexit = false;          // offer the due activities before leaving the system
};

// Set by the routines of the run as it goes: the main loop's flags, the
// error traps and the exit routine (err_proc, OPENERROR, loaderror, mexit),
// the record ids. homedir, the start folder the traps name, is `startfolder`
// without its trailing separator; xversion is `version`; serialno1 is the
// installation's system id.
struct RunGlobals {
    bool dropdead = false;             // set when the main loop must end
    bool appin = false;                // the clinic program's screens are running
    bool newuser = false;              // the clinic program must ask for a new log-in
    bool gerror = false;               // an error has been handled by err_proc
    int errortimes = 0;                // file-error retry counter shared by err_proc and OPENERROR; opendbf sets it to 0
    bool xloading = false;             // the clinic program is loading its tables: loaderror is the trap, opendbf arms no OPENERROR
    std::string lastidstamp;           // date-and-time part (16 digits) of the run's last record id
};

// Filled by loadzorcfg (loaders.h) from the `zorcfg` row and the system
// settings file. The memory copies of the row's fields are memory variables
// named after them; the look-up and user lists that the other loaders fill
// are named arrays of the run's memory variables (cx.db.vars: aappttype,
// atitle, aintrosource, asystemusers, apractitioner, adiaryuser,
// acontactlist).
struct ZorcfgGlobals {
    bool gvatreg = false;              // the clinic adds tax to its charges
    // The currency symbol of the system's regional settings (the runtime's
    // SET CURRENCY), before every amount shown as money.
    std::string currencysymbol = "\u00a3";
    std::string gvatregno;             // the tax registration number
    std::string gtaxheading;           // the tax's name in headings, "VAT" when the row has none
    int gpaydate = 0;
    std::string glabelprint;           // [Printers] LabelPrinter
    std::string grecprint;             // [Printers] ReceiptPrinter
    std::string greclayout;            // [Printers] ReceiptLayout
    std::string gbullziplocation;      // [Printers] BullzipLocation
    std::optional<int> gsendmailvia;   // route of the error-log mail offer: 0 Outlook, else SMTP; nullopt (not a number): no offer
};

// Filled by loadapptcfg (loaders.h) from the appointment settings row
// `apptcfg`, one global per field, with navaho.ini and [Printers]
// TicketPrinter; times are "hh:mm" texts, counts whole numbers.
struct ApptcfgGlobals {
    std::string gdaystart, gdayend;    // the clinic day's start and end
    int gslotminute = 0;               // slot length, minutes
    int gtreatrooms = 0;               // treatment rooms; 0 turns room checks off
    int gdispstyle = 0;
    bool gincludedet = false;
    int gdiarydisp = 0;
    int glstrefresh = 0;
    int gwlkrefresh = 0;
    int greminddays = 0;               // days before an appointment that its reminder falls due
    int gremindtype = 0;
    std::string gremindlett;           // activity template of appointment reminders
    int gremindafter = 0;
    bool guseemail = false;
    std::string gl_fontname;           // trimmed
    int gl_fontsize = 0;
    int gledstyle = 0;
    bool gprinthead = false, gshowdur = false;
    int gliststyle = 0;
    bool gclientonly = false, gshowtype = false, glocheader = false, gshowclno = false, gshowroom = false,
         gshowequip = false, gshowloc = false, gduwarning = false, groomheader = false, gdescheader = false;
    int gaptrefresh = 0;
    bool gnotweekend = false;          // a reminder on a Saturday or Sunday moves to the Friday
    int gnaoption = 0;
    std::string gremindintv;           // reminder interval unit ("Weeks")
    bool gnotsunday = false;           // a reminder on a Sunday moves to the Saturday
    int gschedtime = 0;                // 2: reminders fall due at the appointment's time
    bool gsendmsg = false, gshowclid = false, gcompappt = false, gcompappt1 = false, gcompappt2 = false,
         gbeingseen1 = false, gdurwarn = false, gprintlabel = false, gendsession = false;
    int gcontact1pl = 0, gcontact1pe = 0, gcontact1ps = 0, gcontact1pt = 0;
    int gcontact2p = 0, gcontact2pl = 0, gcontact2pe = 0, gcontact2ps = 0, gcontact2pt = 0;
    int gcontact3p = 0, gcontact3pl = 0, gcontact3pe = 0, gcontact3ps = 0, gcontact3pt = 0;
    bool gcontact1x = false, gcontact2x = false, gcontact3x = false;  // confirmations, reminders, follow-ups on
    std::string gbtemplate;            // default template of booking confirmations
    std::string greminduser;           // owner of reminder tasks
    std::string gfollowuser;           // owner of follow-up tasks
    bool gusejayex = false;            // the waiting-room calling display is in use
    bool gjxname = false, gjxclno = false;
    int gjxname1 = 0;                  // name format 1 to 5 on the display
    bool gjxref = false, gtktprint = false, gappttreat = false;
    int gjxdisptype = 0;               // calling-display type; 3 reads navaho.ini
    std::string gnavahoip;             // navaho.ini [Navaho] IPAddress, lower case
    std::string gnavahoport;           // navaho.ini [Navaho] Port, lower case text
    std::string gticketprint;          // [Printers] TicketPrinter

    // Set by the clinic program that hosts the library.
    std::string gwordapp = "word";     // the word processor driven by automation: "word" or "wps"
    // The filled-in custom form that merged custom-form answers come from
    // (C 22); "" lets the treatment episode choose.
    std::string gformno;
    std::string gexename;              // the clinic program's file name
    bool goupdate = false;             // the program must be replaced by the copy waiting in the update folder
    std::string zorhomedir;            // the clinic program's home folder
    bool modalmenu = false;            // a run that keeps the menus closed (the reindex) is in progress

    // Clinic records (src/records).
    std::optional<double> gband;       // time band of the reports, minutes; asked once by timeband
    // The treatment episode that merge codes refer to (C 22), kept for the
    // whole run; set by setglobaltreatid and the appointment merge codes.
    std::string gtreatid;
};

// Every global of the run (cx.g). Globals of a routine family whose loader
// has no group of its own yet go here.
struct Globals : StartupGlobals, LoginGlobals, RunGlobals, ZorcfgGlobals, ApptcfgGlobals {};

}  // namespace zor
