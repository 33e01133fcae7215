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
//    clinic program's host objects, the zip controls, the mail sender.
//
// Routines take `Context&` as their first argument. A routine that in the
// original read or set its caller's variables takes an explicit object
// instead (see each routine's contract).
#pragma once

#include <memory>
#include <string>

#include "foundation/globals.h"
#include "foundation/installation.h"

namespace zor {

namespace runtime { class Session; }
namespace ui { class Ui; }
class Host;
class ZipControls;
class MailSender;
class LocationTest;

struct Context {
    explicit Context(runtime::Session& session) : db(session) {}

    runtime::Session& db;
    Globals g;
    Installation inst;

    ui::Ui* ui = nullptr;            // message boxes, progress window, menus
    Host* host = nullptr;            // the clinic program's application object and forms
    ZipControls* zip = nullptr;      // the zip and unzip controls with their handlers
    MailSender* mail = nullptr;      // the route for mailing the error log and letters
    const LocationTest* locations = nullptr;  // local or remote data location; nullptr: statfs (platform/location.h)
};

}  // namespace zor
