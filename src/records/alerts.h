// Alert lists and due activities. When a client is brought up or booked the
// clinic program shows the client's open activities, later appointments and
// holding-list entries in its alert form `checkclient`; when a user leaves,
// the exit routine offers the activities due for that user.
//
// The client alerts select into the writable cursor `curcheck` (its
// computed `status` column as wide as its definition says, whatever the
// values found, so that the alert form can write into it), open
// `checkclient` (cx.host) with `curcheck` selected and m.select set to 1
// when at least one row was found, and close `curcheck` before returning.
// A failed select shows nothing (the data layer logs it). Client numbers
// compare exactly; an empty one names no client and lists nothing.
#pragma once

#include <string>
#include <string_view>

#include "runtime/date.h"

namespace zor {

struct Context;

// The client's activities whose `completed` is empty: actindex, duedate,
// type, subject, user, outcome and status (20 blanks); form argument
// "ACTIVITY". `wherefrom` and `whofor` are accepted and not used.
void checkreminder(Context& cx, std::string_view clientno, std::string_view wherefrom = {},
                   std::string_view whofor = {});

// The client's appointments dated strictly after `date`, except the entry
// `aptindex` (none left out when empty), and only those of episode
// `treatid` when given: aptindex, date, time, diaryuser, location and status
// ("DNA: " and the rfna when dna is true, else 40 blanks); form arguments
// "APPOINTMENT" and " for this Treatment Episode" (episode given) or "".
void checkappointments(Context& cx, std::string_view clientno, std::string_view whofor, runtime::Date date,
                       std::string_view aptindex = {}, std::string_view treatid = {});

// The client's holding-list entries: holdindex, date, holdingfor ("Holding
// for Any Appointment" when empty), diaryuser ("With Any Diary User" when
// empty) and status (20 blanks); form argument "HOLDING".
void checkholdinglist(Context& cx, std::string_view clientno, std::string_view whofor = {});

// Counts the open activities due for the logged-in user cx.g.uname (type
// not "MESSAGE"; user the user's name, "{Any User}", "{All Users}" or empty;
// due date as YYYYMMDD followed by the due time not after now). With some,
// asks whether to process them now: Yes opens the program's
// "processactivity" option and answers false (stay in the program); No
// answers true. With none, or when the count failed (a passing notice says
// so), answers true. Uses and closes the cursor `curremind`.
bool remindersdue(Context& cx);

// The question remindersdue asks for `count` (above 0) activities.
std::string remindersDueQuestion(int count);

inline constexpr const char* kRemindersCheckFailed =
    "cannot currently check for outstanding activities, please check the activities list";

// Makes remindersdue the due-activities offer of the exit routine of this
// run (cx.remindersDue). The exit routine lies below this layer and cannot
// call remindersdue itself, so the clinic program's start-up calls this on
// the Context it builds, beside arming err_proc and before its first
// dosqlconnect; until it does, mexit leaves without the offer even with
// gxmsgonexit set. Calling it again changes nothing; another Context (another
// thread's run) is not touched.
void installRemindersDueOffer(Context& cx);

}  // namespace zor
