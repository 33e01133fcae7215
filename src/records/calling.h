// Calling a waiting client on the waiting-room display, and the ticket
// numbers clients may be called by.
//
// `callpatient` decides from the clinic's settings (cx.g.gusejayex and the
// gjx* globals loaded from `apptcfg`), the client's `call` flag and call-in
// note whether to show the note, or to ask and call the client. The call
// goes out by the display type cx.g.gjxdisptype:
//   0 or 1  a text file `jayex/<name>.txt` holding the board text and CR LF;
//   2       an HTML page `jayex/<name>.html` made from the template
//           `jayex/template/call.html`, with the spoken call `<name>.mp3`
//           joined from the clips of `jayex/audio/`;
//   3       one message over TCP to the display at cx.g.gnavahoip and
//           cx.g.gnavahoport (from `navaho.ini`), through the host's
//           `winsock` (our TCP client when the host has no link of its own):
//           "call:" + clip names + ":" + the merged `jayex/template/call.txt`.
// The folders lie in the data set's folder (currentdatafolder followed by
// currentdatabase). On the demonstration data set the host's form
// `jayexdemo` shows the display line and the second line instead.
//
// Ticket counters live in the optional table `ticketno`; `getticketno`
// issues a counter's next number and `buildaudio` / `buildaudiostr` spell a
// number in sound clips.
//
// Safety of what reaches the display: every value merged into the HTML page
// is HTML-escaped (line breaks of the ticket header and the room's board
// name become <br> after escaping); values merged into the TCP message lose
// CR, LF and NUL, so they cannot change its framing, while the template's
// own text is kept byte for byte; placeholders are replaced in one pass
// over the template, so a value holding a placeholder's text stays as
// typed; clip names from `ticketno` and `room` must be bare file names (no
// separator, no ".."), others are passed over; calling files are created
// exclusively under a name from the clock, the next name on a collision.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace zor {

struct Context;

// The error boxes of callpatient.
std::string callErrorText(int number);

// Calls a waiting client. `xclientname`: the name shown when there is no
// client number (a walk-in not identified). `xclientno`: the client number
// or empty. `xdiaryuser`: the practitioner (a `user_name`); `xroom` the room
// as stored; `xticketno` the visit's ticket number, 0 for none;
// `xdepartment` the department as stored (padded) or empty.
// Shows at most the boxes of the decision (note, confirmation), a numbered
// error box, the sound notices of types 2 and 3, and at the end "Client has
// been called!" (only when the call went out). Answers false after errors
// 08 and 09 and after a failed connection to the display, true otherwise.
// The caller's selected work area is kept.
bool callpatient(Context& cx, std::string_view xclientname, std::string_view xclientno, std::string_view xdiaryuser,
                 std::string_view xroom, long xticketno, std::string_view xdepartment);

// Issues the next number of the counter that serves the room and the
// department (rules of chooseTicketCounter): restarts the counter at
// `ticketfrom` on a new day, answers the counter's `ticketno` and advances
// it, wrapping to `ticketfrom` once `ticketto` is reached. The read and the
// write are one transaction that holds the database's write lock, so two
// workstations never get the same number. Answers 0 when no counter applies
// or the data set has no `ticketno` table. The caller's work area is kept.
// Errors reach the armed trap (then 0).
long getticketno(Context& cx, std::string_view xroom, std::string_view xdepartment);

// The counter chosen for a department and a room (either may be empty;
// trailing blanks do not count), as the rowid of its `ticketno` row:
//   both given:      D + R; D + "{All Rooms}"; "{All Departments}" + R;
//                    "{All Departments}" + "{All Rooms}";
//   department only: the department's first counter; then the first
//                    "{All Departments}" counter, whatever their rooms;
//   neither:         the first "{All Rooms}" counter; then the first
//                    "{All Departments}" counter;
//   room only:       the room's first counter; then the first "{All Rooms}".
// "First" is the earliest row among the matches. Values compare exactly.
// nullopt when none applies.
std::optional<long long> chooseTicketCounter(Context& cx, std::string_view xroom, std::string_view xdepartment);

// The practitioner's board name (`uprofile.jayexname` of `user_name`
// xdiaryuser), trimmed; "" for an empty argument or an unknown user.
std::string getjayexname(Context& cx, std::string_view xdiaryuser);

// The room's board name (`room.jayexroom`), trimmed; "" for an empty
// argument or an unknown room. Sets `xroomaudio` to the room's clip list
// (`jayexaudio`), trimmed ("" when there is none).
std::string getjayexroom(Context& cx, std::string_view xroom, std::string& xroomaudio);

// The bytes of one sound speaking `xticketno`, joined from the clips of the
// folder `xlocation` (its trailing separator optional): `<n>.mp3` when it
// exists; else 21 to 99 as tens and units, whole hundreds as the digit and
// `100.mp3`, 101 to 999 as the digit, `100.mp3`, `and.mp3` and the rest,
// 1000 and above one clip per digit. Empty when a clip is missing, for
// numbers up to 20 and whole tens without their own clip, and on any error.
std::string buildaudio(const std::string& xlocation, long xticketno);

// The display's own clip names speaking `xticketno`, joined by commas,
// without ".mp3" (347 gives "3,hundred,and,40,7"); the clips present in
// `xlocation` decide only between alternative names. Empty on any error.
std::string buildaudiostr(const std::string& xlocation, long xticketno);

// The display line of a client in name format 1 to 5 (title and initial;
// first name; title; title and first name, each with the surname;
// salutation), upper-cased and trimmed; "" for any other format.
std::string jayexNameLine(int format, std::string_view title, std::string_view firstname,
                          std::string_view surname, std::string_view salutation);

// The board text: the display line, "|", the client number as passed,
// "|<RB>", then the practitioner's board name, " <RB>" and the room's, or
// the room's alone, or nothing.
std::string callBoardText(std::string_view displayLine, std::string_view clientno, std::string_view userName,
                          std::string_view roomName);

// The second line: practitioner and room board names spread over 30
// characters when they fit (side by side at exactly 30), one blank between
// them when longer, the room alone without a practitioner, "" without both.
std::string callSecondLine(std::string_view userName, std::string_view roomName);

// htmlEscape (runtime/text.h) makes text safe for the HTML page.

}  // namespace zor
