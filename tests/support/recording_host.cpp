// The recording test double of the clinic program (see recording_host.h).
#include "recording_host.h"

#include <algorithm>

namespace zor::test {

using runtime::Value;

namespace {
// Stands in for the clinic program in tests: it logs calls with their arguments in `calls` and
// answers from what the test has prepared. Methods that ask something take the next scripted
// answer from the queue in `answers` under their name, and without one return a fixed default or
// what Host itself answers. Other state sits in plain fields, which the test may preset and the
// setters change, so later reads see the new value. Some readers leave no record, so a missing
// entry does not prove that they were not called.
Value text(std::string_view s) { return Value(std::string(s)); }
}  // namespace

void RecordingHost::record(std::string name, FormArgs args) { calls.push_back({std::move(name), std::move(args)}); }

// Uses each scripted answer up: a queue of 3 and 5 gives 3, then 5, then nullopt, at which the
// caller falls back to its default. A name without a queue gives nullopt as well.
std::optional<Value> RecordingHost::next(const std::string& name) {
    auto it = answers.find(name);
    if (it == answers.end() || it->second.empty()) return std::nullopt;
    // A copy, because pop_front destroys the element.
    Value v = it->second.front();
    it->second.pop_front();
    return v;
}

int RecordingHost::count(std::string_view name) const {
    int n = 0;
    for (const auto& c : calls)
        if (c.name == name) ++n;
    return n;
}

// Returns copies, which stay valid when later calls make `calls` grow.
std::vector<RecordingHost::Call> RecordingHost::callsOf(std::string_view name) const {
    std::vector<Call> out;
    for (const auto& c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// An unknown table gives "", and the lookup does not add an entry or a record.
std::string RecordingHost::workTablePath(std::string_view workTable) {
    auto it = workTablePaths.find(std::string(workTable));
    return it == workTablePaths.end() ? std::string() : it->second;
}

void RecordingHost::setWorkTablePath(std::string_view workTable, const std::string& path) {
    record("setWorkTablePath", {text(workTable), text(path)});
    workTablePaths[std::string(workTable)] = path;
}

void RecordingHost::setFadeout(const Value& usefadeout) {
    record("setFadeout", {usefadeout});
    fadeout = usefadeout;
}

// Reading leaves no record; only the setters below show up in `calls`.
std::string RecordingHost::clientno() { return currentClientno; }

void RecordingHost::releasewindowmenu() {
    record("releasewindowmenu", {});
    windowMenu.reset();
}

void RecordingHost::setClientno(const std::string& clientno) {
    record("setClientno", {text(clientno)});
    currentClientno = clientno;
}

std::string RecordingHost::clientstatus() { return currentClientstatus; }

void RecordingHost::setClientstatus(const std::string& status) {
    record("setClientstatus", {text(status)});
    currentClientstatus = status;
}

// The new number is stored before the callback runs, so code in onSetcurrentclient that reads
// clientno() sees the new client. The flag is only logged.
void RecordingHost::setcurrentclient(std::string_view clientno, bool flag) {
    record("setcurrentclient", {text(clientno), Value(flag)});
    currentClientno = std::string(clientno);
    if (onSetcurrentclient) onSetcurrentclient(currentClientno);
}

// Logged under the same name as the form above, so count adds both up; here the current client
// stays as it was and no callback runs.
void RecordingHost::setcurrentclient() { record("setcurrentclient", {}); }

std::string RecordingHost::contactid() { return currentContactid; }

void RecordingHost::setContactid(const std::string& contactid) {
    record("setContactid", {text(contactid)});
    currentContactid = contactid;
}

std::optional<int> RecordingHost::timerinterval() { return timer; }

// The call is always logged, but the interval is stored only when timer already has a value. With
// no timer, timerinterval goes on answering nullopt.
void RecordingHost::setTimerinterval(int interval) {
    record("setTimerinterval", {Value(interval)});
    if (timer) timer = interval;
}

int RecordingHost::gtinterval() { return gtIntervalValue; }

bool RecordingHost::sharedinstallation() { return shared; }

// Without a scripted rate the answer is Host's own, so a test that scripts nothing gets the base
// class's behaviour.
double RecordingHost::gettaxrate(std::string_view vatcode, runtime::Date date) {
    record("gettaxrate", {text(vatcode), Value(date)});
    auto v = next("gettaxrate");
    return v ? v->number() : Host::gettaxrate(vatcode, date);
}

void RecordingHost::launchmenuoption(std::string_view option) { record("launchmenuoption", {text(option)}); }

void RecordingHost::removeforminstance(std::string_view key) { record("removeforminstance", {text(key)}); }

// One call is logged, but three separate queues are read: the plain name gives the position, and
// the names with .conssofar and .totalappts the other two. A count without a script keeps the
// default of TreatmentApptCounts.
TreatmentApptCounts RecordingHost::loadtreatmentapptcons(std::string_view treatid, std::string_view consultid,
                                                         std::string_view aptindex, bool flag,
                                                         std::string_view eventid) {
    record("loadtreatmentapptcons", {text(treatid), text(consultid), text(aptindex), Value(flag), text(eventid)});
    TreatmentApptCounts c;
    if (auto v = next("loadtreatmentapptcons")) c.position = static_cast<int>(v->number());
    if (auto v = next("loadtreatmentapptcons.conssofar")) c.conssofar = static_cast<int>(v->number());
    if (auto v = next("loadtreatmentapptcons.totalappts")) c.totalappts = static_cast<int>(v->number());
    return c;
}

std::string RecordingHost::selectevent(std::string_view clientno, runtime::Date date, std::string_view kind,
                                       std::string_view practitioner) {
    record("selectevent", {text(clientno), Value(date), text(kind), text(practitioner)});
    auto v = next("selectevent");
    return v ? v->text() : std::string();
}

// The log holds the answer text as it was passed in, before a scripted one replaces it. With
// nothing scripted the result is false and the caller's text is untouched.
bool RecordingHost::getvalue(std::string_view title, std::string_view prompt, std::string& answer) {
    record("getvalue", {text(title), text(prompt), text(answer)});
    auto v = next("getvalue");
    if (!v) return false;
    answer = v->text();
    return true;
}

std::string RecordingHost::treatmentselect(const FormArgs& args) {
    record("treatmentselect", args);
    auto v = next("treatmentselect");
    return v ? v->text() : std::string();
}

// onBrowse runs before the answer is taken, so the callback can still queue the answer for this
// very call. Without one the result is -1.
double RecordingHost::browse(std::string_view cursor, std::string_view columns, std::string_view title, bool flag,
                             int64_t startRow) {
    record("browse", {text(cursor), text(columns), text(title), Value(flag), Value(static_cast<double>(startRow))});
    if (onBrowse) onBrowse(cursor);
    auto v = next("browse");
    return v ? v->number() : -1;
}

std::string RecordingHost::selectcontact(std::string_view contlistid, std::string_view contactids,
                                         std::string_view clientno, std::string_view fullname) {
    record("selectcontact", {text(contlistid), text(contactids), text(clientno), text(fullname)});
    auto v = next("selectcontact");
    return v ? v->text() : std::string();
}

std::string RecordingHost::customformselect(std::string_view cursor, std::string_view xformindexkey) {
    record("customformselect", {text(cursor), text(xformindexkey)});
    auto v = next("customformselect");
    return v ? v->text() : std::string();
}

// True only when the scripted answer is true; with no script the update counts as not done.
bool RecordingHost::updateinstall(const FormArgs& args) {
    record("updateinstall", args);
    auto v = next("updateinstall");
    return v && v->logical();
}

double RecordingHost::smscredits() {
    record("smscredits", {});
    auto v = next("smscredits");
    return v ? v->number() : Host::smscredits();
}

double RecordingHost::winsock(std::string_view address, double port, std::string_view message) {
    record("winsock", {text(address), Value(port), text(message)});
    auto v = next("winsock");
    return v ? v->number() : Host::winsock(address, port, message);
}

// The form's name is put in front of its arguments, so opening "x" with 1 and 2 is logged as "x",
// 1, 2. The form then counts as open until closeform.
void RecordingHost::openform(std::string_view name, const FormArgs& args) {
    FormArgs all{text(name)};
    all.insert(all.end(), args.begin(), args.end());
    record("openform", std::move(all));
    openForms[std::string(name)] = true;
}

// A form that was never opened and one that was closed both give false. bringToFront is logged and
// has no other effect.
bool RecordingHost::formopen(std::string_view name, bool bringToFront) {
    record("formopen", {text(name), Value(bringToFront)});
    auto it = openForms.find(std::string(name));
    return it != openForms.end() && it->second;
}

void RecordingHost::closeform(std::string_view name) {
    record("closeform", {text(name)});
    openForms[std::string(name)] = false;
}

std::optional<int> RecordingHost::diaryroomuser() { return roomuser; }
std::string RecordingHost::topwindowname() { return topWindow; }

std::optional<int> RecordingHost::consformcurrentfield() { return consCurrentField; }

// The pointer leads to the host's own entry, so what is typed through it can be read back there. A
// number without addNotesBox gives null.
NotesBox* RecordingHost::consformnotesbox(int n) {
    auto it = notesBoxes.find(n);
    return it == notesBoxes.end() ? nullptr : &it->second;
}

// Asking again for the same number returns the same box with its text kept. The box logs through
// the plain pointer to this host, so it must not be used after the host is gone.
RecordingHost::RecordingNotesBox& RecordingHost::addNotesBox(int number) {
    RecordingNotesBox& box = notesBoxes[number];
    box.host = this;
    box.number = number;
    return box;
}

void RecordingHost::RecordingNotesBox::setselfont(std::string_view name, double size) {
    host->record("notesbox.setselfont", {Value(number), Value(std::string(name)), Value(size)});
    fontname = std::string(name);
    fontsize = size;
}

// No selection is modelled: the text is added at the end, so a box collects everything put into
// it.
void RecordingHost::RecordingNotesBox::replaceselection(std::string_view t) {
    host->record("notesbox.replaceselection", {Value(number), Value(std::string(t))});
    text += t;
}

void RecordingHost::RecordingNotesBox::setfocus() { host->record("notesbox.setfocus", {Value(number)}); }

void RecordingHost::endreads(bool all) { record("endreads", {Value(all)}); }
void RecordingHost::clearevents() { record("clearevents", {}); }
void RecordingHost::restoremenubar() { record("restoremenubar", {}); }
void RecordingHost::clearkeyhandlers(bool mouseButtons) { record("clearkeyhandlers", {Value(mouseButtons)}); }

// Whether there is a handler is logged before the move, which may leave the parameter empty. An
// empty handler is logged as false and clears the stored one; storing does not run it.
void RecordingHost::setshutdownhandler(std::function<void()> handler) {
    record("setshutdownhandler", {Value(static_cast<bool>(handler))});
    shutdownHandler = std::move(handler);
}

void RecordingHost::cancelprogram() { record("cancelprogram", {}); }

bool RecordingHost::hasactiveform() {
    record("hasactiveform", {});
    auto v = next("hasactiveform");
    return v ? v->logical() : Host::hasactiveform();
}

std::string RecordingHost::editingfield() {
    record("editingfield", {});
    auto v = next("editingfield");
    return v ? v->text() : Host::editingfield();
}

void RecordingHost::refreshfield(std::string_view name) { record("refreshfield", {text(name)}); }

// The log uses the plain name with the property as its argument, but the script is kept per
// property: for "caption" the queue is "activeformproperty.caption".
std::optional<Value> RecordingHost::activeformproperty(std::string_view name) {
    record("activeformproperty", {text(name)});
    return next("activeformproperty." + std::string(name));
}

void RecordingHost::activeformmethod(std::string_view name) { record("activeformmethod", {text(name)}); }
void RecordingHost::queuekeys(std::string_view keys) { record("queuekeys", {text(keys)}); }

// Gives the scripted keys in turn and then 0 each time, without a record.
int RecordingHost::inkey() {
    auto v = next("inkey");
    return v ? static_cast<int>(v->number()) : 0;
}

void RecordingHost::showmousepointer(bool show) { record("showmousepointer", {Value(show)}); }
void RecordingHost::clearmousehandler(std::string_view button) { record("clearmousehandler", {text(button)}); }

double RecordingHost::doubleclickinterval() {
    auto v = next("doubleclickinterval");
    return v ? v->number() : Host::doubleclickinterval();
}

// Answers from the list in `controls`, not from the queues. The name must match exactly, upper and
// lower case included.
bool RecordingHost::focuscontrol(std::string_view name) {
    record("focuscontrol", {text(name)});
    return std::find(controls.begin(), controls.end(), std::string(name)) != controls.end();
}

void RecordingHost::setmenubarenabled(std::string_view popup, std::string_view bar, bool enabled) {
    record("setmenubarenabled", {text(popup), text(bar), Value(enabled)});
}

void RecordingHost::restoreruntimedefaults() { record("restoreruntimedefaults", {}); }

std::string RecordingHost::frontwindowname() {
    auto v = next("frontwindowname");
    return v ? v->text() : std::string();
}

// try_emplace keeps the first definition of a name: a second one is logged but does not change the
// stored window.
void RecordingHost::definewindow(const WindowSpec& spec) {
    record("definewindow", {text(spec.name)});
    windows.try_emplace(spec.name, spec);
}

// The test places the mouse by window name; a window without an entry gives nullopt, as if the
// mouse were outside it.
std::optional<CellPosition> RecordingHost::mouseinwindow(std::string_view window) {
    auto it = mouse.find(std::string(window));
    if (it == mouse.end()) return std::nullopt;
    return it->second;
}

WindowMetrics RecordingHost::mainwindowmetrics() { return metrics; }

}  // namespace zor::test
