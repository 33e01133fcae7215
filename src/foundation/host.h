// The clinic program's side of the library, by role:
//   AppObject    its application object `oapp` (work tables, the current
//                client, tax rates, menu options);
//   ProgramRun   its screen reads, event loop and run control;
//   AnswerForms  the modal forms that answer their caller;
//   RecordForms  the forms opened by name to show or edit records;
//   OpenForms    the open forms the library reads (the diary form, whether
//                a record form is open).
// Host is all of them together; the library reaches them through cx.host,
// and a routine that needs one role may take only that role. The kiosk runs
// without a host, the clinic program supplies its own, and tests use the
// recording double of tests/support/recording_host.h.
//
// The start-up globals that the clinic program sets (data folders, start
// folder, user, version, developer mode, the system id) are members of the
// Context (cx.g, cx.inst), not of Host. Its start-up also arms err_proc
// (armErrProc, foundation/errtraps.h) and connects the exit routine's
// due-activities offer (installRemindersDueOffer(cx), records/alerts.h)
// before it calls dosqlconnect.
//
// A member that answers has a default that answers as if the user closed
// the form without choosing (or the member were not set), so a new member
// added for a later routine family does not break existing hosts; the one
// exception is `winsock`, whose default is the real network link. The run
// controls that every reset and exit rely on (endreads, clearevents,
// setshutdownhandler, cancelprogram) have no default: a host that left them
// out would turn every reset and exit into nothing, so it does not build.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/eml.h"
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

// A window the library defines (browsewin): its size in rows and columns
// of its font, and what the user may do with it.
struct WindowSpec {
    std::string name;
    double rows = 0, columns = 0;
    std::string fontName;
    double fontSize = 0;         // points
    bool whiteBackground = false;
    std::string title;
    bool resizable = false, movable = false, closable = false, zoomable = false, minimisable = false;
};

// A place in a window, in character cells (row and column from 0), with
// the window's size in cells.
struct CellPosition {
    int row = 0, column = 0;
    int rows = 0, columns = 0;
};

// The main window's size in character cells and in pixels.
struct WindowMetrics {
    double heightCells = 0, widthCells = 0;
    double heightPixels = 0, widthPixels = 0;
};

// The application object `oapp`.
class AppObject {
public:
    virtual ~AppObject();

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
    // setcurrentclient (client number, true): makes that client the current
    // one, so that the work table `cclient` holds its row.
    virtual void setcurrentclient(std::string_view clientno, bool flag);
    // setcurrentclient without arguments: loads the current client into `cclient` again.
    virtual void setcurrentclient();
    // The current third party's id (`oapp.contactid`).
    virtual std::string contactid();
    virtual void setContactid(const std::string& contactid);
    // The program timer's `interval` in milliseconds; nullopt when it has no timer.
    virtual std::optional<int> timerinterval();
    virtual void setTimerinterval(int interval);
    // `oapp.gtinterval`: the interval to put back on the timer after a pause.
    virtual int gtinterval();
    // Whether the installation is shared by several workstations; a host
    // that cannot tell answers true (shared).
    virtual bool sharedinstallation();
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
    // Whether the application object exists (the window-menu entries act
    // only while it does).
    virtual bool appobjectexists();
    // The "Window" menu of the program's main menu bar: the prompts of its
    // entries in order, which the caller may change; nullptr when the menu
    // is not defined.
    virtual std::vector<std::string>* windowmenu();
    // Releases the "Window" menu and removes its title from the menu bar.
    virtual void releasewindowmenu();
};

// Screen reads, the event loop and the program's run (error traps, exit).
class ProgramRun {
public:
    virtual ~ProgramRun();

    // Ends every pending screen read, or with `all` false only the current one.
    virtual void endreads(bool all = true) = 0;
    // Ends the event loop, so that control returns to the program's main loop.
    virtual void clearevents() = 0;
    // Makes the menu bar available again.
    virtual void restoremenubar();
    // Removes the handler bound to the Enter key and, with `mouseButtons`,
    // those bound to the right and left mouse buttons.
    virtual void clearkeyhandlers(bool mouseButtons);
    // The reaction to a shutdown request of the operating system (closing the
    // main window, signing out); an empty function turns it off.
    virtual void setshutdownhandler(std::function<void()> handler) = 0;
    // Cancels the running program: it stops once control is back at its top level.
    virtual void cancelprogram() = 0;
    // Whether the screen has an active form.
    virtual bool hasactiveform();
    // The name of the input field being edited ("" when none), and showing it again.
    virtual std::string editingfield();
    virtual void refreshfield(std::string_view name);

    // The active form's property of that name (its `helpcontextid`...);
    // nullopt when no form is active or it has no such property.
    virtual std::optional<runtime::Value> activeformproperty(std::string_view name);
    // Runs the active form's own method of that name ("setf12").
    virtual void activeformmethod(std::string_view name);
    // Puts keys into the keyboard buffer, as the platform's KEYBOARD:
    // "{ENTER}", "{CTRL+W}", "{CTRL+V}".
    virtual void queuekeys(std::string_view keys);
    // Takes the next key or mouse event from the keyboard buffer without
    // waiting: its key code (151 a mouse click), 0 when there is none.
    virtual int inkey();
    // Shows or hides the mouse pointer.
    virtual void showmousepointer(bool show);
    // Removes the handler bound to one mouse button ("left", "right").
    virtual void clearmousehandler(std::string_view button);
    // The system's double-click interval, in seconds.
    virtual double doubleclickinterval();
    // Moves the focus to the control of that name on the active form;
    // false when it has none.
    virtual bool focuscontrol(std::string_view name);
    // Enables or disables a bar of a menu popup ("file", "msave").
    virtual void setmenubarenabled(std::string_view popup, std::string_view bar, bool enabled);
    // Gives the runtime's screen and keyboard their defaults again: the
    // system menu, the keyboard macros, confirmation of overwrites, no
    // procedure libraries, no Escape handler, exclusive opens by default,
    // output to the screen (cleared), console output, the display of command
    // results, the message line cleared, the status bar, Escape interrupts.
    virtual void restoreruntimedefaults();
};

// Modal forms that answer their caller.
class AnswerForms {
public:
    virtual ~AnswerForms();

    // selectevent: the user picks one of the client's visit events of the day.
    // Answers the chosen event id, or "" to ask for a new event.
    virtual std::string selectevent(std::string_view clientno, runtime::Date date, std::string_view kind,
                                    std::string_view practitioner);
    // getvalue: edits `answer` under a title and a prompt; answers false when cancelled.
    virtual bool getvalue(std::string_view title, std::string_view prompt, std::string& answer);
    // treatmentselect, opened with its arguments (true, clientno, true, true,
    // true): answers the chosen episode's id (gtreatid), "" when none.
    virtual std::string treatmentselect(const FormArgs& args);
    // browse: shows the rows of the open cursor `cursor` (its columns
    // `columns`, comma-separated) under a title for choosing, starting on
    // row `startRow`; leaves the cursor on the chosen row. Answers
    // browseretval: -1 when cancelled, another value on a choice.
    virtual double browse(std::string_view cursor, std::string_view columns, std::string_view title, bool flag,
                          int64_t startRow);
    // selectcontact: the user picks the contact of a contact type for a
    // merged letter, offered the client's contact ids of that type
    // (comma-separated). Answers the chosen id, several ids comma-separated,
    // or "" for none (xcontactid).
    virtual std::string selectcontact(std::string_view contlistid, std::string_view contactids,
                                      std::string_view clientno, std::string_view fullname);
    // customformselect: the user picks one of the custom-form answers in the
    // cursor `cursor`, the row whose indexkey is `xformindexkey` preselected.
    // Answers the chosen row's indexkey, or "" when cancelled (xformindexkey).
    virtual std::string customformselect(std::string_view cursor, std::string_view xformindexkey);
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
};

// Forms opened to show or edit records.
class RecordForms {
public:
    virtual ~RecordForms();

    // Opens a form by name with its arguments ("lookuptablelist", "repsel",
    // "checkclient", "website", "webbrowser", "customform",
    // "consultationprint", "jayexdemo", the Client Log's record forms).
    virtual void openform(std::string_view name, const FormArgs& args);
    // Closes an open form window of that name (nothing when none is open).
    virtual void closeform(std::string_view name);
    // The activity prompt, opened with a new booking-confirmation header:
    // (its actindex, the category, the appointment's aptindex); the user
    // chooses there by which channels the confirmation goes out. The
    // default opens the form "activityprompt" by name through openform.
    virtual void activityprompt(const std::string& actindex, int category, const std::string& aptindex);
    // The telephone form, opened with the activity's key for the call to be
    // made; the default opens the form "telephone" by name through openform.
    virtual void telephone(const std::string& actindex);
};

// A notes box of the open consultation form: its selection, the font the
// selection is written in, and the focus.
class NotesBox {
public:
    virtual ~NotesBox();
    virtual std::string selfontname() = 0;
    virtual double selfontsize() = 0;
    virtual void setselfont(std::string_view name, double size) = 0;
    // Replaces the selection by `text` (UTF-8), the insertion point after it.
    virtual void replaceselection(std::string_view text) = 0;
    virtual void setfocus() = 0;
};

// Open forms read by the library: the diary form and the record forms.
class OpenForms {
public:
    virtual ~OpenForms();

    // Whether a form window of that name is open; brings it to the front when asked.
    virtual bool formopen(std::string_view name, bool bringToFront = false);
    // The open consultation form `oconsform`: its `eventid` (the visit event
    // of the consultation); nullopt when there is no such form object.
    virtual std::optional<std::string> consultationeventid();
    // The diary form's `roomuser` (1 = by user); nullopt when no diary form is open.
    virtual std::optional<int> diaryroomuser();
    // The open consultation form `oconsform`: the number of its notes box
    // being edited (`currentfield`, 0 for none); nullopt when no
    // consultation form is open.
    virtual std::optional<int> consformcurrentfield();
    // Its notes box n (notes1, notes2 ... of its `notes` container); null
    // when it has none of that number.
    virtual NotesBox* consformnotesbox(int n);

    // The name of the frontmost window ("" when none).
    virtual std::string frontwindowname();
    // Defines a window (nothing when one of that name exists) and centres it.
    virtual void definewindow(const WindowSpec& spec);
    // Where the mouse is in a window, in character cells of its font;
    // nullopt when it is outside the window or there is no such window.
    virtual std::optional<CellPosition> mouseinwindow(std::string_view window);
    // The main window's size in character cells and in pixels.
    virtual WindowMetrics mainwindowmetrics();
    // The name of the program's window on top, in capitals ("LOGIN",
    // "CONVERTDATA", a form's name); "" when no window of the program is open.
    virtual std::string topwindowname();
};

// The clinic program: every role together. Members that belong to no one
// role may be added here.
class Host : public AppObject, public ProgramRun, public AnswerForms, public RecordForms, public OpenForms {
public:
    ~Host() override = 0;

    // The e-mails selected in the mail client's active window (empty when
    // it has none or is not running).
    virtual std::vector<EmlMessage> outlookselection();
    // The form `dragdropoutlook`, which deals with an e-mail that has
    // attachments (the item, client number and treatment key).
    virtual void dragdropoutlook(const EmlMessage& item, const std::string& clientno, const std::string& treatid);
    // `addsupportentry` of the support-log program with the item and
    // "client": answers its `xretval` and the client number it leaves in
    // `xclientno`; nullopt when there is no support-log program.
    virtual std::optional<std::pair<double, std::string>> addsupportentry(const EmlMessage& item);
};

}  // namespace zor
