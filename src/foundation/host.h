// The clinic program's side of the library: its application object `oapp`,
// the forms of its own that library routines open by name, and the open
// forms they read. The library reaches them only through Host (cx.host); the
// kiosk runs without one, the clinic program supplies its own, and tests use
// the recording double of tests/support/recording_host.h.
//
// The start-up globals that the clinic program sets (data folders, start
// folder, user, version, developer mode, the system id) are members of the
// Context (cx.g, cx.inst), not of Host. Its start-up also arms err_proc
// (armErrProc, foundation/errtraps.h) and connects the exit routine's
// due-activities offer (installRemindersDueOffer, records/alerts.h) before
// it calls dosqlconnect.
//
// Every member has a default that answers as if the user closed the form
// without choosing (or the member were not set), so a new member added for
// a later routine family does not break existing hosts. The one exception
// is `winsock`, whose default is the real network link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/date.h"
#include "runtime/value.h"

namespace zor {

// The arguments a form is opened with, in the order its caller lists them.
using FormArgs = std::vector<runtime::Value>;

// What loadtreatmentapptcons answers: the appointment's position in its
// episode (1 for the first) and the episode's counts it leaves behind.
struct TreatmentApptCounts {
    int position = 0;
    int conssofar = 0;    // consultations so far in the episode
    int totalappts = 0;   // appointments in the episode
};

class Host {
public:
    virtual ~Host() = 0;

    // --- The application object `oapp` ---

    // The path of a work table's file ("cclient", "cappointm"...; "" when unset).
    virtual std::string workTablePath(std::string_view workTable);
    virtual void setWorkTablePath(std::string_view workTable, const std::string& path);
    // gfadeout: a copy of the configuration's `usefadeout`.
    virtual void setFadeout(const runtime::Value& usefadeout);
    // The current client's number (`oapp.clientno`).
    virtual std::string clientno();
    virtual void setClientno(const std::string& clientno);
    // The current client's status text (`oapp.clientstatus`).
    virtual std::string clientstatus();
    virtual void setClientstatus(const std::string& status);
    // The tax rate in per cent of a tax code on a date.
    virtual double gettaxrate(std::string_view vatcode, runtime::Date date);
    // Opens one of the program's menu options by name ("processactivity").
    virtual void launchmenuoption(std::string_view option);
    // Drops a form instance by its key ("c" followed by a record key).
    virtual void removeforminstance(std::string_view key);
    // The appointment's position within a treatment episode, with the episode's counts.
    virtual TreatmentApptCounts loadtreatmentapptcons(std::string_view treatid, std::string_view consultid,
                                                      std::string_view aptindex, bool flag,
                                                      std::string_view eventid);

    // --- Modal forms that answer their caller ---

    // selectevent: the user picks one of the client's visit events of the day.
    // Answers the chosen event id, or "" to ask for a new event.
    virtual std::string selectevent(std::string_view clientno, runtime::Date date, std::string_view kind,
                                    std::string_view practitioner);
    // getvalue: edits `answer` under a title and a prompt; answers false when cancelled.
    virtual bool getvalue(std::string_view title, std::string_view prompt, std::string& answer);
    // treatmentselect, opened with its arguments (true, clientno, true, true,
    // true): answers the chosen episode's id (gtreatid), "" when none.
    virtual std::string treatmentselect(const FormArgs& args);
    // updateinstall, run with (package file, date, 3, false, true): answers
    // true when it installed the update (xupdated).
    virtual bool updateinstall(const FormArgs& args);
    // webbrowser in its "SMSCredits" mode: the SMS credits left (xreturn);
    // -2 when the form answers nothing.
    virtual double smscredits();
    // winsock: sends a message to an address and port; negative when the
    // connection failed. The default sends it over TCP (platform/tcp_client.h)
    // and answers the bytes sent or the link's negative error.
    virtual double winsock(std::string_view address, double port, std::string_view message);
    // browse: shows the rows of the open cursor `cursor` (its columns
    // `columns`, comma-separated) under a title for choosing, starting on
    // row `startRow`; leaves the cursor on the chosen row. Answers
    // browseretval: -1 when cancelled, another value on a choice.
    virtual double browse(std::string_view cursor, std::string_view columns, std::string_view title, bool flag,
                          int64_t startRow);
    // customformselect: lists the answer rows of the open cursor `cursor`
    // with the row of `preselected` (an indexkey) chosen first; answers the
    // chosen row's indexkey (xformindexkey), "" when cancelled.
    virtual std::string customformselect(std::string_view cursor, std::string_view preselected);

    // --- Forms opened to show or edit records ---

    // Opens a form by name with its arguments ("lookuptablelist", "repsel",
    // "checkclient", "website", "webbrowser", "customform",
    // "consultationprint", "jayexdemo", the Client Log's record forms).
    virtual void openform(std::string_view name, const FormArgs& args);
    // Whether a form window of that name is open; brings it to the front when asked.
    virtual bool formopen(std::string_view name, bool bringToFront = false);
    // Closes an open form window of that name (nothing when none is open).
    virtual void closeform(std::string_view name);

    // --- Open forms read by the library ---

    // The diary form's `roomuser` (1 = by user); nullopt when no diary form is open.
    virtual std::optional<int> diaryroomuser();

    // --- Screen reads, the event loop and the program's run (error traps, exit) ---

    // Ends every pending screen read, or with `all` false only the current one.
    virtual void endreads(bool all = true);
    // Ends the event loop, so that control returns to the program's main loop.
    virtual void clearevents();
    // Makes the menu bar available again.
    virtual void restoremenubar();
    // Removes the handler bound to the Enter key and, with `mouseButtons`,
    // those bound to the right and left mouse buttons.
    virtual void clearkeyhandlers(bool mouseButtons);
    // The reaction to a shutdown request of the operating system (closing the
    // main window, signing out); an empty function turns it off.
    virtual void setshutdownhandler(std::function<void()> handler);
    // Cancels the running program: it stops once control is back at its top level.
    virtual void cancelprogram();
    // Whether the screen has an active form.
    virtual bool hasactiveform();
    // The name of the input field being edited ("" when none), and showing it again.
    virtual std::string editingfield();
    virtual void refreshfield(std::string_view name);
    // The queued mail sender `ofastsender`: its count of unsent messages;
    // nullopt when the program has no such object.
    virtual std::optional<int> queuedmailcount();
};

}  // namespace zor
