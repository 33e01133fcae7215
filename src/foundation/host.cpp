// Default answers of the clinic program interface: as if each form were
// closed without a choice and each member of the application object unset.
#include "foundation/host.h"

#include <cmath>

#include "platform/tcp_client.h"

namespace zor {

Host::~Host() = default;

std::string Host::workTablePath(std::string_view) { return {}; }
void Host::setWorkTablePath(std::string_view, const std::string&) {}
void Host::setFadeout(const runtime::Value&) {}
std::string Host::clientno() { return {}; }
void Host::setClientno(const std::string&) {}
std::string Host::clientstatus() { return {}; }
void Host::setClientstatus(const std::string&) {}
double Host::gettaxrate(std::string_view, runtime::Date) { return 0; }
void Host::launchmenuoption(std::string_view) {}
void Host::removeforminstance(std::string_view) {}
TreatmentApptCounts Host::loadtreatmentapptcons(std::string_view, std::string_view, std::string_view, bool,
                                                std::string_view) {
    return {};
}
std::string Host::selectevent(std::string_view, runtime::Date, std::string_view, std::string_view) { return {}; }
bool Host::getvalue(std::string_view, std::string_view, std::string&) { return false; }
std::string Host::treatmentselect(const FormArgs&) { return {}; }
bool Host::updateinstall(const FormArgs&) { return false; }
double Host::smscredits() { return -2; }
// The display link is our own TCP client: a host that has no link of its
// own sends through it. A port that is not a whole number from 1 to 65535
// cannot be reached.
double Host::winsock(std::string_view address, double port, std::string_view message) {
    if (!(port >= 1 && port <= 65535) || std::floor(port) != port) return kTcpBadAddress;
    return sendTcpMessage(std::string(address), static_cast<int>(port), message);
}
double Host::browse(std::string_view, std::string_view, std::string_view, bool, int64_t) { return -1; }
std::string Host::customformselect(std::string_view, std::string_view) { return {}; }
void Host::openform(std::string_view, const FormArgs&) {}
bool Host::formopen(std::string_view, bool) { return false; }
void Host::closeform(std::string_view) {}
std::optional<int> Host::diaryroomuser() { return std::nullopt; }
void Host::endreads(bool) {}
void Host::clearevents() {}
void Host::restoremenubar() {}
void Host::clearkeyhandlers(bool) {}
void Host::setshutdownhandler(std::function<void()>) {}
void Host::cancelprogram() {}
bool Host::hasactiveform() { return false; }
std::string Host::editingfield() { return {}; }
void Host::refreshfield(std::string_view) {}
std::optional<int> Host::queuedmailcount() { return std::nullopt; }

}  // namespace zor
