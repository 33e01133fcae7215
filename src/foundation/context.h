// The run's context: what the procedure library's routines share with one
// another, where the original program kept public variables.
//
//  - `db`   the runtime session: the data set's connection, work areas,
//           cursors, memory variables (`m.` copies), error traps, call stack
//           and clock (src/runtime/session.h);
//  - `g`    the settings globals (`g` prefix) and the run's public variables,
//           typed members of Globals;
//  - `inst` the installation's settings (system id, key, support mailbox);
//  - the outside services behind small interfaces: the user interface, the
//    clinic program's host objects, the zip controls, the mail sender;
//  - `writeObserver`, a watcher of the data-access layer's keyed writes,
//    set by whoever builds the context (tests use it to stop or fail a
//    write part-way);
//  - the offers of higher layers that a lower routine makes, set by whoever
//    builds the Context (the clinic program's start-up, a test).
//
// One Context per thread, over a Session of that thread (see "Threads" in
// docs/architecture.md). The traps armed while a Context lives go with it:
// its end restores the session's trap as it found it, so no armed trap
// outlives the Context (and the services) it refers to. Contexts on one
// session end in the reverse order of their making.
//
// Routines take `Context&` as their first argument. A routine that in the
// original read or set its caller's variables takes an explicit object
// instead (see each routine's contract).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/globals.h"
#include "foundation/installation.h"
#include "runtime/trap.h"

namespace zor {

namespace runtime { class Session; }
namespace ui { class Ui; }
class Host;
class ZipControls;
class MailSender;
class WriteObserver;  // foundation/dataaccess.h
class LocationTest;

struct Context {
    explicit Context(runtime::Session& session);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    runtime::Session& db;
    Globals g;
    Installation inst;

    ui::Ui* ui = nullptr;            // message boxes, progress window, menus
    Host* host = nullptr;            // the clinic program's application object and forms
    ZipControls* zip = nullptr;      // the zip and unzip controls with their handlers
    MailSender* mail = nullptr;      // the route for mailing the error log and letters
    WriteObserver* writeObserver = nullptr;  // told of each keyed write inside its transaction; none by default
    const LocationTest* locations = nullptr;  // local or remote data location; nullptr: statfs (platform/location.h)

    // The exit routine's due-activities offer (mexit, with gxmsgonexit):
    // answers true to go on leaving, false when the user chose to process
    // the due activities now. The offer (remindersdue) lies in the
    // clinic-records layer above mexit, so the clinic program's start-up sets
    // it (installRemindersDueOffer(cx), records/alerts.h); unset, mexit
    // leaves without the offer.
    std::function<bool(Context&)> remindersDue;

private:
    runtime::TrapHandler trapBefore_;  // the session's trap when this Context was made
    std::string trapNameBefore_;
};

}  // namespace zor
