// The error traps of the clinic program: the global handler `err_proc`,
// the table-open trap `OPENERROR` and the load trap `loaderror`, as
// handlers for the runtime's trap mechanism (cx.db.traps, Session::guard),
// and the arming that `opendbf` does around an open.
//
// Each trap answers what the failing step does next: Retry (run it again),
// Resume (go on after it) or Reset (the guard throws runtime::ResetToTop and
// the program's top level shows its log-in screen again). Before a Reset the
// traps call mexit("error"), which ends the pending screen reads and the
// event loop.
//
// The traps write to error.log (the report block, the retry event lines)
// and talk to the user through the message-box family; their texts are the
// system's own. Line breaks inside a message are CR.
//
// Values they read and set: cx.g.errortimes (the file-error retry counter),
// cx.g.developer / developerdefined, cx.g.gerror, cx.g.gsendmailvia,
// cx.g.appin, cx.g.dropdead, cx.g.xloading, the data set
// (cx.g.currentdatafolder + currentdatabase), the start folder (homedir),
// the installation's system id and support mailbox.
#pragma once

#include <string>
#include <string_view>

#include "runtime/trap.h"

namespace zor {

struct Context;

// The open in progress that OPENERROR covers.
struct TableOpenRequest {
    std::string file;       // the table's name as passed to opendbf (xfile)
    std::string alias;      // the alias as passed (xalias, default xfile), trimmed, case kept
    bool exclusive = false; // exclusive use was asked (xexclusive)
    bool wasOpen = false;   // the alias was open before this open
};

// The names under which the traps stand in cx.db.traps.name.
inline constexpr const char* kErrProcName = "err_proc";
inline constexpr const char* kOpenErrorName = "OPENERROR";
inline constexpr const char* kLoadErrorName = "loaderror";
inline constexpr const char* kFlagTrapName = "lerror";

// The global handler. Sets gerror, writes the report block (err_proc
// variant, intent line for 1104/1105) before anything else, then:
//   39   numeric overflow notice for 2 s, resume;   2034  resume silently;
//   developer mode (a missing `developer` counts as true): the raw
//        "*** PROGRAM ERROR ***" box, reset;
//   1104/1105  first time: "Attempting retry", 0.5 s wait (cx.db.clock()),
//        search path to the data folder, retry; again: the retry question
//        (Yes retries, No: stop box, "User Chose not to Retry", reset);
//   19/20/26, 46, 15, 111  Retry/Cancel box: Retry retries, else reset;
//   other  Abort/Retry/Ignore box, the offer to mail error.log to the
//        support mailbox (when gsendmailvia is set and error.log exists),
//        then Retry retries, Ignore resets, Abort sets appin false and
//        dropdead true and resets.
// Retries re-arm the trap (or, for file errors, the trap noted on entry)
// and point the shutdown handler at mexit; while the handler runs, and
// during most resets, no trap and no shutdown handler are armed.
runtime::TrapAction err_proc(Context& cx, const runtime::ErrorEvent& ev);
runtime::TrapHandler errProcTrap(Context& cx);
void armErrProc(Context& cx);

// The table-open trap, for the open described by `req`:
//   1104/1105/1102/1  two silent retries ("Attempting retry", search path to the
//        data folder), then the retry question; Yes buys two more silent
//        retries, No: stop box, "User Chose not to Retry", report block, reset;
//   46   stop box (alias as passed), report block, reset;
//   1707 with the table not open: the index-file stop box, report block,
//        reset; with the table open (its tag could not be set): the same
//        reindex advice without the reset, report block, the table closed
//        again when this open made it, resume, so that opendbf answers false;
//   41   repaired-memo notice, the table opened again, resume (nothing logged);
//   other  the table is in use: stop box, report block, resume (opendbf
//        answers false).
runtime::TrapAction OPENERROR(Context& cx, const runtime::ErrorEvent& ev, const TableOpenRequest& req);
runtime::TrapHandler openErrorTrap(Context& cx, TableOpenRequest req);
void armOpenError(Context& cx, TableOpenRequest req);

// The load trap: ends pending screen input, shows the message of the
// error's class and "A problem has occurred while loading the system..."
// (one raw box in developer mode; a missing `developer` counts as false),
// then cancels the program: dropdead true, cx.host->cancelprogram(), Reset.
// Nothing is written to error.log.
runtime::TrapAction loaderror(Context& cx, const runtime::ErrorEvent& ev);
runtime::TrapHandler loadErrorTrap(Context& cx);

// A trap that only sets the memory variable `flag` to true and resumes.
runtime::TrapHandler flagTrap(Context& cx, std::string_view flag = kFlagTrapName);

// opendbf's arming. Before an open: errortimes to 0 and, outside developer
// mode and while not loading, OPENERROR for `req`. After an open: outside
// developer mode, loaderror while loading, else err_proc (a failed open
// arms err_proc itself, through armErrProc).
void opendbfArmOpenTrap(Context& cx, const TableOpenRequest& req);
void opendbfArmAfterOpen(Context& cx);

// homedir: the start folder without its trailing separator.
std::string homedir(const Context& cx);

}  // namespace zor
