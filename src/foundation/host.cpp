// Default answers of the clinic program interface: as if each form were
// closed without a choice and each member of the application object unset.
#include "foundation/host.h"

#include <cmath>

#include "platform/tcp_client.h"

namespace zor {

AppObject::~AppObject() = default;
ProgramRun::~ProgramRun() = default;
AnswerForms::~AnswerForms() = default;
RecordForms::~RecordForms() = default;
OpenForms::~OpenForms() = default;
NotesBox::~NotesBox() = default;
// The destructor is pure in the header, which keeps Host abstract, yet it still needs this body:
// the destructor of every derived host calls it, and without it the program would not link.
Host::~Host() = default;

std::vector<EmlMessage> Host::outlookselection() { return {}; }
void Host::dragdropoutlook(const EmlMessage&, const std::string&, const std::string&) {}
std::optional<std::pair<double, std::string>> Host::addsupportentry(const EmlMessage&) { return std::nullopt; }

std::string AppObject::workTablePath(std::string_view) { return {}; }
void AppObject::setWorkTablePath(std::string_view, const std::string&) {}
void AppObject::setFadeout(const runtime::Value&) {}
std::string AppObject::clientno() { return {}; }
void AppObject::setClientno(const std::string&) {}
// Answers true, so a host whose application object can go away while the program runs has to
// override this.
bool AppObject::appobjectexists() { return true; }
// Null stands for a menu that is not defined, so a caller has to test the pointer before reading
// or changing the prompts.
std::vector<std::string>* AppObject::windowmenu() { return nullptr; }
void AppObject::releasewindowmenu() {}
std::string AppObject::clientstatus() { return {}; }
void AppObject::setClientstatus(const std::string&) {}
void AppObject::setcurrentclient(std::string_view, bool) {}
void AppObject::setcurrentclient() {}
std::string AppObject::contactid() { return {}; }
void AppObject::setContactid(const std::string&) {}
std::optional<int> AppObject::timerinterval() { return std::nullopt; }
void AppObject::setTimerinterval(int) {}
int AppObject::gtinterval() { return 0; }
bool AppObject::sharedinstallation() { return true; }
// Tax comes out as zero per cent for every code and date until a host overrides this.
double AppObject::gettaxrate(std::string_view, runtime::Date) { return 0; }
void AppObject::launchmenuoption(std::string_view) {}
void AppObject::removeforminstance(std::string_view) {}
TreatmentApptCounts AppObject::loadtreatmentapptcons(std::string_view, std::string_view, std::string_view, bool,
                                                std::string_view) {
    // All counts are zero. Position 0 cannot be mistaken for a real place in an episode, since the
    // first appointment has position 1.
    return {};
}
// With several candidate events, this empty answer makes geteventid insert a new one.
std::string AnswerForms::selectevent(std::string_view, runtime::Date, std::string_view, std::string_view) { return {}; }
// `answer` is left as the caller set it, so its text after a false result is the starting text and
// not an edit.
bool AnswerForms::getvalue(std::string_view, std::string_view, std::string&) { return false; }
std::string AnswerForms::treatmentselect(const FormArgs&) { return {}; }
double AnswerForms::browse(std::string_view, std::string_view, std::string_view, bool, int64_t) { return -1; }
std::string AnswerForms::selectcontact(std::string_view, std::string_view, std::string_view, std::string_view) {
    return {};
}
std::string AnswerForms::customformselect(std::string_view, std::string_view) { return {}; }
bool AnswerForms::updateinstall(const FormArgs&) { return false; }
// A negative number keeps "no answer" apart from a true balance of 0 credits.
double AnswerForms::smscredits() { return -2; }
// The display link is our own TCP client: a host that has no link of its
// own sends through it. A port that is not a whole number from 1 to 65535
// cannot be reached.
double AnswerForms::winsock(std::string_view address, double port, std::string_view message) {
    // The range is tested before the cast below because converting a double that does not fit an
    // int is undefined. NaN fails the range comparisons and is refused too. A port of 8080.5
    // passes the range but differs from its floor, 8080, so it answers kTcpBadAddress without a
    // connection being tried.
    if (!(port >= 1 && port <= 65535) || std::floor(port) != port) return kTcpBadAddress;
    return sendTcpMessage(std::string(address), static_cast<int>(port), message);
}
// The defaults of `activityprompt` and `telephone` end here, so they show nothing until a host
// overrides this member.
void RecordForms::openform(std::string_view, const FormArgs&) {}
bool OpenForms::formopen(std::string_view, bool) { return false; }
void RecordForms::closeform(std::string_view) {}
std::optional<std::string> OpenForms::consultationeventid() { return std::nullopt; }
std::optional<int> OpenForms::diaryroomuser() { return std::nullopt; }
// Differs from 0, which would mean that the form is open with no notes box being edited.
std::optional<int> OpenForms::consformcurrentfield() { return std::nullopt; }
NotesBox* OpenForms::consformnotesbox(int) { return nullptr; }
std::string OpenForms::topwindowname() { return {}; }
void ProgramRun::restoremenubar() {}
void ProgramRun::clearkeyhandlers(bool) {}
bool ProgramRun::hasactiveform() { return false; }
std::string ProgramRun::editingfield() { return {}; }
void ProgramRun::refreshfield(std::string_view) {}
std::optional<runtime::Value> ProgramRun::activeformproperty(std::string_view) { return std::nullopt; }
void ProgramRun::activeformmethod(std::string_view) {}
void ProgramRun::queuekeys(std::string_view) {}
// 0 means an empty buffer, so a loop that takes keys until none is left ends at once.
int ProgramRun::inkey() { return 0; }
void ProgramRun::showmousepointer(bool) {}
void ProgramRun::clearmousehandler(std::string_view) {}
// In seconds, so half a second.
double ProgramRun::doubleclickinterval() { return 0.5; }
bool ProgramRun::focuscontrol(std::string_view) { return false; }
void ProgramRun::setmenubarenabled(std::string_view, std::string_view, bool) {}
void ProgramRun::restoreruntimedefaults() {}
std::string OpenForms::frontwindowname() { return {}; }
void OpenForms::definewindow(const WindowSpec&) {}
std::optional<CellPosition> OpenForms::mouseinwindow(std::string_view) { return std::nullopt; }
// All four sizes are zero, so a caller that works out pixels per cell has to check for zero before
// dividing.
WindowMetrics OpenForms::mainwindowmetrics() { return {}; }
// The call to `openform` is virtual, so a host that overrides only that member still receives this
// form by name. The order of the arguments is what the form reads them by: activity key, category,
// appointment key.
void RecordForms::activityprompt(const std::string& actindex, int category, const std::string& aptindex) {
    openform("activityprompt", {runtime::Value(actindex), runtime::Value(category), runtime::Value(aptindex)});
}
// Goes through the virtual `openform` in the same way, with the activity key as the only argument.
void RecordForms::telephone(const std::string& actindex) { openform("telephone", {runtime::Value(actindex)}); }

}  // namespace zor
