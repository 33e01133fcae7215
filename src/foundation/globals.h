// The settings globals and public variables of a run, as typed members.
// Each routine family documents the members it reads or sets; defaults are
// the program's own defaults before any settings file or configuration row
// is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

    // --- Data environment, configuration loaders and access rights ---
    // (dataenv.h, loaders.h, rights.h). The look-up and user lists that the
    // loaders fill are named arrays of the run's memory variables
    // (cx.db.vars: aappttype, atitle, aintrosource, asystemusers,
    // apractitioner, adiaryuser, acontactlist); the memory copies of the
    // `zorcfg` row are memory variables named after its fields.
    std::string ginifile;              // the clinic program's system settings file (profile file)
    // The logged-in user's rights: pairs of entries, a four-digit right id
    // followed by the letters of the functions barred under it. A first
    // entry "{None}" means no rights are set up (every test is refused).
    std::vector<std::string> guseraccess;

    // Derived from the `zorcfg` row and the system settings file (loadzorcfg).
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

    // The appointment settings row `apptcfg` (loadapptcfg), one global per
    // field; times are "hh:mm" texts, counts whole numbers.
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

    // Clinic records (src/records).
    std::optional<double> gband;       // time band of the reports, minutes; asked once by timeband
    // The treatment episode that merge codes refer to (C 22), kept for the
    // whole run; set by setglobaltreatid and the appointment merge codes.
    std::string gtreatid;

    // Correspondence (src/correspondence).
    // The filled-in custom form that merged custom-form answers come from
    // (C 22, set by the clinic program); "" lets the treatment episode choose.
    std::string gformno;
};

}  // namespace zor
