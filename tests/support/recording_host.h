// A recording test double of the clinic program (Host).
//
// Every call is recorded in `calls` as its member's name and its arguments
// as values, in call order. Answers come from `answers[name]` (front first);
// with none queued a member answers its role's default (a form closed
// without a choice). The application object's members hold their state
// here. The run controls (endreads, clearevents, setshutdownhandler,
// cancelprogram) have no default and are recorded only.
//
//   zor::test::RecordingHost host;
//   cx.host = &host;
//   host.answers["selectevent"].push_back(Value("ABC123..."));
//   ... EXPECT_EQ(host.count("selectevent"), 1);
//
// To cover a new Host member: override it, record(name, {args}) and answer
// through next(name) when the member answers.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/host.h"

namespace zor::test {

class RecordingHost : public Host {
public:
    struct Call {
        std::string name;
        FormArgs args;
    };

    std::vector<Call> calls;
    std::map<std::string, std::deque<runtime::Value>> answers;

    // The application object's state.
    std::map<std::string, std::string> workTablePaths;
    runtime::Value fadeout;
    std::string currentClientno;
    std::string currentClientstatus;
    std::map<std::string, bool> openForms;  // form name -> open
    std::optional<int> roomuser;            // the diary form's roomuser; nullopt = no diary form
    std::string currentContactid;           // oapp.contactid
    std::optional<int> timer;               // the timer's interval; nullopt = no timer
    int gtIntervalValue = 0;                // oapp.gtinterval
    bool shared = false;                    // the installation is shared by several workstations
    // Run by setcurrentclient (number, true) after it made the number
    // currentClientno: a test fills the work table `cclient` there.
    std::function<void(const std::string&)> onSetcurrentclient;
    // The consultation form: its currentfield (nullopt = no form open) and
    // its notes boxes by number. A box records its calls in the host's
    // `calls` as "notesbox.<member>" with the box number first.
    std::optional<int> consCurrentField;
    struct RecordingNotesBox : NotesBox {
        RecordingHost* host = nullptr;
        int number = 0;
        std::string fontname = "Arial";
        double fontsize = 10;
        std::string text;  // what the box holds: each replaced selection appended
        std::string selfontname() override { return fontname; }
        double selfontsize() override { return fontsize; }
        void setselfont(std::string_view name, double size) override;
        void replaceselection(std::string_view t) override;
        void setfocus() override;
    };
    std::map<int, RecordingNotesBox> notesBoxes;
    RecordingNotesBox& addNotesBox(int number);
    bool appObject = true;                  // appobjectexists
    std::optional<std::vector<std::string>> windowMenu;  // the "Window" menu's prompts; nullopt = not defined
    std::optional<std::string> consultationEventid;      // oconsform.eventid; nullopt = no such form
    std::string topWindow;                  // the name of the program's window on top; "" = none

    // How many calls of one member were made, and those calls in order.
    int count(std::string_view name) const;
    std::vector<Call> callsOf(std::string_view name) const;

    std::string workTablePath(std::string_view workTable) override;
    void setWorkTablePath(std::string_view workTable, const std::string& path) override;
    void setFadeout(const runtime::Value& usefadeout) override;
    std::string clientno() override;
    void setClientno(const std::string& clientno) override;
    std::string clientstatus() override;
    void setClientstatus(const std::string& status) override;
    // setcurrentclient (number, true) also makes the number currentClientno.
    void setcurrentclient(std::string_view clientno, bool flag) override;
    void setcurrentclient() override;
    std::string contactid() override;
    void setContactid(const std::string& contactid) override;
    std::optional<int> timerinterval() override;
    void setTimerinterval(int interval) override;
    int gtinterval() override;
    bool sharedinstallation() override;
    double gettaxrate(std::string_view vatcode, runtime::Date date) override;
    void launchmenuoption(std::string_view option) override;
    void removeforminstance(std::string_view key) override;
    TreatmentApptCounts loadtreatmentapptcons(std::string_view treatid, std::string_view consultid,
                                              std::string_view aptindex, bool flag,
                                              std::string_view eventid) override;
    std::string selectevent(std::string_view clientno, runtime::Date date, std::string_view kind,
                            std::string_view practitioner) override;
    bool getvalue(std::string_view title, std::string_view prompt, std::string& answer) override;
    std::string treatmentselect(const FormArgs& args) override;
    // answers["selectcontact"] and answers["customformselect"] (texts).
    std::string selectcontact(std::string_view contlistid, std::string_view contactids, std::string_view clientno,
                              std::string_view fullname) override;
    std::string customformselect(std::string_view cursor, std::string_view xformindexkey) override;
    bool updateinstall(const FormArgs& args) override;
    double smscredits() override;
    double winsock(std::string_view address, double port, std::string_view message) override;
    // browse answers answers["browse"] (a number; none queued: -1, cancelled);
    // before it answers, `onBrowse` (when set) may move the cursor to the
    // row the user would choose.
    std::function<void(std::string_view cursor)> onBrowse;
    double browse(std::string_view cursor, std::string_view columns, std::string_view title, bool flag,
                  int64_t startRow) override;
    void openform(std::string_view name, const FormArgs& args) override;
    bool formopen(std::string_view name, bool bringToFront) override;
    void closeform(std::string_view name) override;
    std::optional<int> diaryroomuser() override;
    std::optional<int> consformcurrentfield() override;
    NotesBox* consformnotesbox(int n) override;
    bool appobjectexists() override { return appObject; }
    std::vector<std::string>* windowmenu() override { return windowMenu ? &*windowMenu : nullptr; }
    void releasewindowmenu() override;  // recorded; the menu is no longer defined
    std::optional<std::string> consultationeventid() override { return consultationEventid; }
    std::string topwindowname() override;
    // Screen reads, the event loop and the program's run. Answers:
    // answers["hasactiveform"] (logical), answers["editingfield"] (text).
    // The shutdown handler set last is kept in `shutdownHandler`.
    std::function<void()> shutdownHandler;
    void endreads(bool all) override;
    void clearevents() override;
    void restoremenubar() override;
    void clearkeyhandlers(bool mouseButtons) override;
    void setshutdownhandler(std::function<void()> handler) override;
    void cancelprogram() override;
    bool hasactiveform() override;
    std::string editingfield() override;
    void refreshfield(std::string_view name) override;
    // The mail client's selection that outlookselection answers.
    std::vector<EmlMessage> outlookItems;
    std::vector<EmlMessage> outlookselection() override { return outlookItems; }
    void dragdropoutlook(const EmlMessage& item, const std::string& clientno, const std::string& treatid) override {
        record("dragdropoutlook", {runtime::Value(item.subject), runtime::Value(clientno), runtime::Value(treatid)});
    }

    // The screen, keyboard and windows. Answers: answers["activeformproperty.<name>"]
    // (none queued: no such property), answers["inkey"] (none: 0),
    // answers["doubleclickinterval"] (none: the default), answers["frontwindowname"].
    // A control exists when its name is in `controls`; the mouse is where
    // `mouse[window]` says; the windows defined are kept in `windows`.
    std::vector<std::string> controls;
    std::map<std::string, CellPosition> mouse;
    std::map<std::string, WindowSpec> windows;
    WindowMetrics metrics;
    std::optional<runtime::Value> activeformproperty(std::string_view name) override;
    void activeformmethod(std::string_view name) override;
    void queuekeys(std::string_view keys) override;
    int inkey() override;
    void showmousepointer(bool show) override;
    void clearmousehandler(std::string_view button) override;
    double doubleclickinterval() override;
    bool focuscontrol(std::string_view name) override;
    void setmenubarenabled(std::string_view popup, std::string_view bar, bool enabled) override;
    void restoreruntimedefaults() override;
    std::string frontwindowname() override;
    void definewindow(const WindowSpec& spec) override;
    std::optional<CellPosition> mouseinwindow(std::string_view window) override;
    WindowMetrics mainwindowmetrics() override;

protected:
    void record(std::string name, FormArgs args);
    // The next scripted answer of a member, if one is queued.
    std::optional<runtime::Value> next(const std::string& name);
};

}  // namespace zor::test
