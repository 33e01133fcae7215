// The Outlook and SMTP mail routes and the making of the mail queue.
#include "correspondence/mail_send.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>

#include "correspondence/letter_files.h"
#include "foundation/dencrypt.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "platform/profile.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"

// Turns a subject, a body, addresses and attachments into one MIME text and passes it on, either
// to a sendmail program started as a child process or over SMTP. The SMTP route settles everything
// that can be refused locally (settings, addresses, attachment files) before it connects or
// queues. A queued message carries its own copy of the server settings, so later changes to the
// settings file do not reach it. MailRoutes keeps one queue and one handler, made by the first
// queued send, and deliver must be called afterwards for the outcomes to reach the handler.
extern char** environ;

namespace zor {

namespace {

constexpr const char* kSection = "EMailSettings";
constexpr const char* kSetUp =
    " Please use the E-Mail settings option on the Tools menu to set this up before sending this email.";

// One `EMailSettings` value: the text before its NUL, trimmed, cut to `room`.
std::string setting(const Context& cx, const char* key, std::size_t room, const char* def = "") {
    std::string buffer;
    GetPrivStr(kSection, key, def, buffer, room + 1, cx.g.ginifile);
    // c_str() ends the value at its first NUL, so whatever follows in the buffer never reaches
    // trim.
    return trim(buffer.c_str());
}

// The passing notice, cleared on every way out.
class Notice {
public:
    // Holds cx by reference, so it must stay a local of the call it serves. Copying is deleted
    // because a second object would clear the notice early.
    Notice(Context& cx, const std::string& text) : cx_(cx) { showNotice(cx_, text); }
    ~Notice() { clearNotice(cx_); }
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

private:
    Context& cx_;
};

// The ";"-separated entries of `text`, trimmed, empty ones skipped.
std::vector<std::string> addressList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // The test is <= so that a text ending in ";" takes one last round with an empty entry, which
    // is skipped. Without a further ";" the end is the text's size, pos becomes size + 1 and the
    // loop stops. "a; ;b" gives "a" and "b"; duplicates are kept.
    while (pos <= text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        std::string entry = trim(std::string_view(text).substr(pos, end - pos));
        if (!entry.empty()) out.push_back(entry);
        pos = end + 1;
    }
    return out;
}

// Keeps the closing separator: "docs/a.html" gives "docs/", while a bare "a.html" gives ".".
std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// An empty `part` counts as contained, because find of an empty string answers 0.
bool icontains(const std::string& s, const std::string& part) { return lower(s).find(lower(part)) != std::string::npos; }

// Runs `work` off the UI thread: through the user interface's wait when
// there is one, else on a plain worker.
void offTheUiThread(Context& cx, const std::function<void()>& work) {
    // sendsmtpemail's lambda writes to locals of its caller by reference, so either branch may
    // return only once the work has ended.
    if (cx.ui)
        cx.ui->waitFor(work);
    else
        ui::runOnWorker(work);
}

}  // namespace

int leadingNumber(const std::string& text) {
    std::string t = trim(text);
    long long n = 0;
    std::size_t i = 0;
    bool neg = false;
    // Takes one sign at most, and digits must follow it directly: "-5" gives -5, "- 5" gives 0.
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        n = n * 10 + (t[i] - '0');
        // Stops soon after a million, so neither n nor the cast to int can overflow: "12345678"
        // gives 1234567.
        if (n > 1000000) break;
    }
    return static_cast<int>(neg ? -n : n);
}

bool bodyIsHtml(const std::string& body) {
    if (upper(body.substr(0, 5)) == "<HTML") return true;
    std::size_t br = body.find_first_of("\r\n");
    if (br == std::string::npos) return false;
    std::size_t start = br + 1;
    // CR LF counts as one line end. In "A\r\n<HTML>" br is 1 and start moves from 2 to 3; without
    // this step the second line would be the empty text between CR and LF.
    if (body[br] == '\r' && start < body.size() && body[start] == '\n') ++start;
    std::size_t end = body.find_first_of("\r\n", start);
    const std::string second = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return upper(second).find("<HTML") != std::string::npos;
}

void completeAttachmentPaths(const Context& cx, std::vector<MailAttachment>& attachments) {
    const std::string ds = datasetfolder(cx);
    const std::string docs = ds + "documents/";
    for (auto& a : attachments) {
        if (a.path.empty()) continue;
        // The slashes are turned in a working copy, so a path found in neither folder keeps its
        // original spelling.
        std::string p = a.path;
        for (char& c : p)
            if (c == '\\') c = '/';
        // The data set folder is tried first. With the folder "/data/", "documents\a.pdf" becomes
        // "/data/documents/a.pdf" here; p then holds that path, so the second test sees the
        // documents folder in it and leaves it alone.
        if (runtime::fileExists(ds + p) && !icontains(p, ds)) {
            a.path = ds + p;
            p = a.path;
        }
        if (runtime::fileExists(docs + p) && !icontains(p, docs)) a.path = docs + p;
    }
}

MailRoutes::MailRoutes(MailRouteOptions options, std::unique_ptr<MailClient> client)
    : options_(std::move(options)), client_(std::move(client)) {}

bool MailRoutes::sendoutlookemail(Context& cx, const std::string& xto, const std::string& xsubject,
                                  const std::string& xbody, const std::vector<MailAttachment>& xattachments,
                                  const std::string& xcc, MailHandBack* handback) {
    Notice notice(cx, "Please Wait... Sending E-Mail Message via Outlook");
    std::vector<MailAttachment> attachments = xattachments;
    completeAttachmentPaths(cx, attachments);
    // Handed back before the send, so the caller has the completed paths even when sending fails.
    if (handback) handback->attachments = attachments;
    // Built for each call, so the program path is read from the installation settings at the time
    // of sending.
    SendmailClient fallback(cx.inst.sendmailPath);
    MailClient& client = client_ ? *client_ : fallback;
    bool ok = false;
    try {
        // An empty attachment list or copy address reaches the client as null, not as an empty
        // object.
        ok = client.sendmail(cx, xto, xsubject, xbody, attachments.empty() ? nullptr : &attachments,
                             xcc.empty() ? nullptr : &xcc);
    } catch (const std::exception&) {
        ok = false;  // the mail class raised: not sent
    }
    // The flag is only ever raised here; a failure leaves it as the caller set it.
    if (ok && handback) handback->xmailsent = true;
    return ok;
}

bool MailRoutes::sendsmtpemail(Context& cx, const std::string& xtoname, const std::string& xto,
                               const std::string& xsubject, const std::string& xbody, const SmtpOptions& o) {
    runtime::ProcFrame frame(cx.db, "SENDSMTPEMAIL");
    const std::string htmlFile = o.htmlFile;
    if (!trim(htmlFile).empty() && !runtime::fileExists(trim(htmlFile))) {
        // xnoprompt silences this box alone; the later checks do not look at it.
        if (o.xnoprompt && *o.xnoprompt) return false;
        OKbox(cx, "The HTML Document associated with this E-Mail cannot be found:\r\r" + trim(htmlFile) +
                      "\r\rPlease check your activity templates to make sure that this document exists. This "
                      "email will NOT be sent.");
        return false;
    }
    Notice notice(cx, "Please Wait... Sending E-Mail Message via SMTP");

    SmtpServer server;
    server.host = setting(cx, "SMTPSERVER", 100);
    // Text without a leading number gives port 0, which is reported below as no port set up.
    server.port = leadingNumber(setting(cx, "SMTPPORT", 4, "25"));
    server.auth = setting(cx, "SMTPAUTH", 1) == "T";
    server.username = setting(cx, "USERNAME", 100);
    const std::string cipher = setting(cx, "PASSWORD", 100);
    // The override counts when it is present, even if empty: an empty name does not fall back to
    // FROMNAME but is reported as missing.
    const std::string fromName = o.xfromname ? *o.xfromname : setting(cx, "FROMNAME", 100);
    const std::string fromEmail = o.xfromemail ? *o.xfromemail : setting(cx, "FROMEMAIL", 100);
    server.caFile = options_.caFile;
    server.connectTimeoutSeconds = options_.connectTimeoutSeconds;
    server.totalTimeoutSeconds = options_.totalTimeoutSeconds;

    // Only the first gap is reported. User name and password are looked at only with
    // authentication on.
    const char* missing = nullptr;
    if (server.host.empty())
        missing = "There is no SMTP server set up.";
    else if (server.port == 0)
        missing = "There is no SMTP server port set up.";
    else if (server.auth && server.username.empty())
        missing = "There is no SMTP authentication user name set up.";
    else if (server.auth && cipher.empty())
        missing = "There is no SMTP authentication password set up.";
    else if (trim(fromName).empty())
        missing = "There is no \"From Name\" set up.";
    else if (trim(fromEmail).empty())
        missing = "There is no \"From E-Mail Address\" set up.";
    if (missing) {
        OKbox(cx, std::string(missing) + kSetUp);
        return false;
    }
    // Decrypted only after the checks passed and only when authentication is on; otherwise the
    // password keeps its default.
    if (server.auth) server.password = DENCRYPT(cx, cipher);

    // Envelope and headers: every address checked before anything connects.
    MimeMessage m;
    m.from = {fromName, trim(fromEmail)};
    std::vector<std::string> envelope;
    std::string refused;
    const auto to = addressList(xto);
    for (std::size_t i = 0; i < to.size(); ++i) {
        // The display name belongs to the first address alone: for "a;b" only "a" carries xtoname.
        m.to.push_back({i == 0 ? xtoname : "", to[i]});
        envelope.push_back(to[i]);
    }
    for (const auto& c : addressList(o.cc)) {
        m.cc.push_back({"", c});
        envelope.push_back(c);
    }
    if (envelope.empty()) refused = "there is no recipient address";
    for (const auto& a : envelope)
        if (refused.empty() && !mailAddressAcceptable(a)) refused = "the address \"" + a + "\" is not valid";
    if (refused.empty() && !mailAddressAcceptable(m.from.address))
        refused = "the sender's address \"" + m.from.address + "\" is not valid";
    if (!refused.empty()) {
        // A send meant for the queue answers false without a box.
        if (!o.queue) stopbox(cx, "The Email could not be sent. The error returned was: " + refused);
        return false;
    }
    m.subject = xsubject;

    // The body, first match wins.
    const std::string htmlPath = trim(htmlFile);
    // A body that is itself HTML wins over the HTML file, but the file's folder still serves as
    // its base.
    if (bodyIsHtml(xbody)) {
        m.html = true;
        m.body = xbody;
        m.htmlBase = htmlPath.empty() ? "" : folderOf(htmlPath);
    } else if (!htmlPath.empty()) {
        m.html = true;
        m.body = runtime::readWholeFile(htmlPath).value_or("");
        m.htmlBase = folderOf(htmlPath);
    } else {
        m.html = o.bodyStyle == 1;
        m.body = xbody;
    }

    std::vector<MailAttachment> attachments = o.attachments;
    completeAttachmentPaths(cx, attachments);
    if (o.handback) o.handback->attachments = attachments;
    for (const auto& a : attachments) {
        if (a.path.empty()) continue;  // a row without a path is no attachment
        if (!runtime::fileExists(a.path)) {
            stopbox(cx, "Could not add the requested attachments to the email. Please try again.");
            return false;
        }
        m.attachments.push_back({a.name, a.path});
    }
    // Composed before the queue is touched, so a queued message no longer depends on its
    // attachment files.
    MimeOutcome composed = composeMime(m);
    if (!composed.ok) {
        stopbox(cx, "Could not add the requested attachments to the email. Please try again.");
        return false;
    }

    if (o.queue) {
        createfastsender(cx);
        const runtime::DateTime now = cx.db.clock().now();
        // The key is in seconds: 32400500 ms gives 32400.5. The composed text is moved out and
        // must not be used after this line.
        QueuedMail q{server, m.from.address, envelope, std::move(composed.text), now.msec / 1000.0, o.actindex};
        queue_->send(std::move(q));
        // True means queued, not sent, so xmailsent is left alone.
        return true;
    }

    SmtpOutcome outcome;
    // The connection object lives and ends inside the worker's lambda; only the outcome comes
    // back.
    offTheUiThread(cx, [&] {
        SmtpLink link;
        outcome = link.send(server, m.from.address, envelope, composed.text);
    });
    if (!outcome.sent()) {
        stopbox(cx, "The Email could not be sent. The error returned was: " + outcome.error);
        return false;
    }
    if (o.handback) o.handback->xmailsent = true;
    return true;
}

std::optional<int> MailRoutes::getqueuedcount() {
    // No queue answers nullopt, which differs from 0, a queue with nothing left to send.
    if (!queue_) return std::nullopt;
    return queue_->getqueuedcount();
}

void MailRoutes::createfastsender(Context& cx) {
    if (queue_) return;  // one queue per run: a second call keeps the messages it holds
    MailQueue::Options q;
    // Read only when the queue is made; "abc" or "0" gives one worker.
    q.maxthreads = std::max(1, leadingNumber(setting(cx, "MAXTHREADS", 4, "1")));
    q.retryPause = options_.retryPause;
    q.wake = options_.wake;
    // Made before the queue. Should opening its session throw, queue_ stays null and the next call
    // tries again, instead of returning early without a handler.
    handler_ = std::make_unique<SentEventHandler>(cx);
    queue_ = std::make_unique<MailQueue>(std::move(q));
}

int MailRoutes::deliver(Context& cx) {
    if (!queue_ || !handler_) return 0;
    return deliverSentEvents(cx, *queue_, *handler_);
}

bool SendmailClient::sendmail(Context& cx, const std::string& to, const std::string& subject,
                              const std::string& body, const std::vector<MailAttachment>* attachments,
                              const std::string* cc) {
    MimeMessage m;
    m.from = {setting(cx, "FROMNAME", 100), setting(cx, "FROMEMAIL", 100)};
    for (const auto& a : addressList(to)) m.to.push_back({"", a});
    if (cc)
        for (const auto& a : addressList(*cc)) m.cc.push_back({"", a});
    // Copy addresses alone are enough for a message to go out.
    if (m.to.empty() && m.cc.empty()) return false;
    for (const auto& a : m.to)
        if (!mailAddressAcceptable(a.address)) return false;
    for (const auto& a : m.cc)
        if (!mailAddressAcceptable(a.address)) return false;
    // Unlike the SMTP route, an empty sender address is accepted here.
    if (!m.from.address.empty() && !mailAddressAcceptable(m.from.address)) return false;
    m.subject = subject;
    m.html = bodyIsHtml(body);
    m.body = body;
    if (attachments)
        for (const auto& a : *attachments)
            if (!a.path.empty()) m.attachments.push_back({a.name, a.path});
    MimeOutcome composed = composeMime(m);
    if (!composed.ok) return false;

    int in[2];
    // Close-on-exec keeps the pipe's write end out of the child. If the child held it, it would
    // never see the end of its own input.
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // With -t the program takes its recipients from the headers, and with -i a line holding a
    // single dot does not end the message. argv points into these strings, so args must outlive
    // the spawn.
    std::vector<std::string> args = {program_, "-t", "-i"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // PATH is not searched, so program_ has to be a path. The error comes as the return value, not
    // in errno.
    int rc = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc != 0) {
        ::close(in[1]);
        return false;
    }
    // A program that stops reading must not end this one.
    struct sigaction ignore{}, before{};
    // The signal setting belongs to the whole process, so the former one is saved and put back
    // after the writing.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    const std::string& text = composed.text;
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so each round goes on from `done`.
        ssize_t n = ::write(in[1], text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // The parent has closed its read end, so once the child is gone write fails and the loop
        // ends instead of blocking.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    ::sigaction(SIGPIPE, &before, nullptr);
    // The write end is closed before this wait; a program still waiting for the end of its input
    // would otherwise never exit.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Success needs the whole text written, a normal exit and status 0. A program that exits with
    // 0 after reading only part, or is killed by a signal, counts as failed.
    return done == text.size() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zor
