// The exit routine (see mexit.h).
#include "foundation/mexit.h"

#include "foundation/mail.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/audit.h"
#include "foundation/context.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

namespace {

// Asks the questions that stand before an exit, writes the log-out row and leaves the outcome in
// the run flags of cx.g. Control then passes to endReadsAndEvents, which lets the waiting program
// go on, so the flags must be set before it is called. A refusal returns earlier and leaves both
// flags and event loop as they were. Without a run object the flags are still set, but nothing is
// ended.
void endReadsAndEvents(ProgramRun* run) {
    if (!run) return;
    run->endreads(true);
    run->clearevents();
}

std::string userName() {
    // The account of the effective user id comes first; the environment is read only when that
    // account has no entry or an empty name.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    for (const char* var : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return {};
}

}  // namespace

std::string workstationIdentification() {
    // The zeroed array and the length of one less keep a terminating null even when the name fills
    // all 255 bytes.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return std::string(host) + " # " + userName();
}

void mexit(Context& cx, std::string_view xnew) {
    runtime::ProcFrame frame(cx.db, "MEXIT");
    {
        // An empty optional, like a count of zero, skips the question.
        std::optional<int> queued = mailSender(cx).getqueuedcount();
        if (queued && *queued > 0 &&
            !yesnobox(cx, std::string(kUnsentMailQuestion) + "\r\r" + kUnsentMailConfirm))
            return;
    }

    std::string mode(xnew);
    // A mode of blanks is no mode: the caller leaves the system.
    bool logInAgain = !trimView(mode).empty();
    if (startsWith(mode, "error")) {
        cx.g.newuser = true;
        endReadsAndEvents(cx.host);
        return;
    }

    std::string phrase = logInAgain ? kLogInAgainPhrase : "";
    if (!okcancbox(cx, "OK to Exit System " + phrase + "?")) return;
    if (cx.g.gxmsgonexit) {
        if (cx.remindersDue && !cx.remindersDue(cx)) return;
    }

    std::string details = "User Logged Out: " + trim(cx.g.uname) + " from " + workstationIdentification();
    // The log-out row's answer is not used; a failed insert has its error.log line.
    cx.db.tryStep([&] { static_cast<void>(dosqlaudit(cx, "ACTION", "", "UPROFILE", {}, details, "")); });

    cx.g.newuser = logInAgain;
    if (!logInAgain) {
        cx.g.appin = false;
        cx.g.dropdead = true;
    }
    endReadsAndEvents(cx.host);
}

}  // namespace zor
