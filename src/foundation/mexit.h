// The exit routine `mexit`: leaving the system, logging out so that another
// user can log in, and the silent reset to the log-in that the error traps
// use. It warns first when the mail queue still holds unsent e-mails.
//
// Run flags it sets (cx.g), read by the clinic program's main loop:
//   newuser   true: show the log-in again once the event loop has ended;
//   appin     false once the user is leaving the system;
//   dropdead  true: the main loop ends and the program closes.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// The texts of the exit routine's questions and of its audit row.
inline constexpr const char* kUnsentMailQuestion =
    "There are still unsent E-Mails queued to be sent. If you Exit now you will NOT send these E-Mails.";
inline constexpr const char* kUnsentMailConfirm = "Are you sure you want to Exit?";
inline constexpr const char* kLogInAgainPhrase = "and Log In again";

// Leaves the system (`xnew` empty or blank), logs out and in again (any other text),
// or resets to the log-in without questions (a text beginning "error").
//  1. When the mail queue (getqueuedcount of the run's mail sender) holds messages, asks
//     whether to exit all the same; No returns with nothing changed (every mode).
//  2. Reset mode: newuser true, appin and dropdead as they are; ends every
//     pending screen read and the event loop. Nothing else.
//  3. Otherwise asks "OK to Exit System ?" (or "... System and Log In
//     again?"); Cancel changes nothing. With cx.g.gxmsgonexit the due
//     activities are offered (cx.remindersDue); choosing to process them
//     now keeps the user in the system.
//  4. Writes the log-out audit row (ACTION, UPROFILE, details "User Logged
//     Out: <uname> from <workstation>"); a failure to write it does not
//     stop the exit. Sets newuser; leaving (no mode) sets appin false and
//     dropdead true. Ends every pending screen read and the event loop.
void mexit(Context& cx, std::string_view xnew = {});

// The workstation's network identification as log-out rows name it: the
// machine's network name, " # " and the user name the program runs under.
std::string workstationIdentification();

}  // namespace zor
