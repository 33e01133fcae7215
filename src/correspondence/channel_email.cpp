// The e-mail channel of the activity processing (see channel_email.h).
#include "correspondence/channel_email.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "correspondence/activity_records.h"
#include "correspondence/letter.h"
#include "correspondence/letter_files.h"
#include "correspondence/mail_send.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "foundation/mail.h"
#include "foundation/msgbox.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

constexpr const char* kWork = "cactivity";

// The refusals of the channel. A box that names the client begins with the
// client's full name and `separator`; `note` is the unattended notes line
// (nullptr: none).
struct Refusal {
    const char* separator;  // nullptr: the box does not name the client
    const char* box;
    const char* note;
};

const Refusal kNoAddress{": ",
                         "There is no email address available to send this E-Mail to. Please open and process this "
                         "activity record directly from the client log screen.",
                         "Could not send E-Mail - No E-Mail address available"};
const Refusal kNoTemplate{nullptr,
                          "There is no selected template or text for this E-Mail. Please  open and process this "
                          "Activity record directly from the client log.",
                          "Could not send E-Mail - No Selected Template"};
const Refusal kHtmlMissing{nullptr,
                           "This E-Mail cannot be sent because the E-Mail HTML file associated with this template "
                           "cannot be found in the Database Standard Letters folder: ",
                           "Could not send E-Mail - HTML File not found"};
const Refusal kMergeProblems{": ",
                             "There may be unresolved merge fields, or other merge field problems with the body or "
                             "subject of this email. Please use the client log to open and check this Activity "
                             "record.",
                             "Could not send E-Mail - Unresolved Merge Fields found in message body or subject"};
const Refusal kNoFolderAccess{nullptr,
                              "The HTML preview cannot be generated. Please make sure that you have full access to "
                              "this folder.",
                              nullptr};
const Refusal kHtmlByOutlook{": ",
                             "The E-Mail was not sent. Please open and process this Activity record directly from "
                             "the client log.",
                             "Could not send E-Mail - HTML Emails cannot be sent via Outlook"};
const Refusal kOutlookFailed{": ",
                             "The E-Mail was not sent. Please  open and process this Activity record directly from "
                             "the client log.",
                             "Could not send E-Mail - Error Sending via Outlook"};
const Refusal kSmtpFailed{" ",
                          "The E-Mail was not sent. Please  open and process this Activity record directly from the "
                          "client log.",
                          "Could not send E-Mail - Error sending via SMTP"};

ChannelResult refuse(Context& cx, const ActivityRun& run, const Refusal& r, const std::string& extra = {}) {
    if (!run.xnoprompt) {
        std::string text = r.separator ? currentClientName(cx) + r.separator : std::string();
        OKbox(cx, text + r.box + extra);
    } else if (r.note) {
        (void)addactivitynote(cx, run.actindex, r.note);
    }
    return {};
}

// The file-name part of a path written with either separator.
std::string filenamePart(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The folder part of a path, with its separator ("" for a bare name).
std::string folderPart(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The extension of a file name, without its dot ("" for none).
std::string extensionOf(std::string_view name) {
    const std::string base = filenamePart(name);
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

// The attachment list of the activity's field: one row per line (name the
// line's file-name part, path the line); an empty field gives one empty row.
std::vector<MailAttachment> attachmentList(const std::string& field) {
    std::vector<MailAttachment> rows;
    if (field.empty()) return {MailAttachment{}};
    std::size_t at = 0;
    while (at <= field.size()) {
        std::size_t end = field.find_first_of("\r\n", at);
        const std::string line = trim(field.substr(at, end == std::string::npos ? std::string::npos : end - at));
        rows.push_back({filenamePart(line), line});
        if (end == std::string::npos) break;
        at = end + 1;
        if (field[end] == '\r' && at < field.size() && field[at] == '\n') ++at;
        if (at == field.size()) break;  // a last line end opens no further line
    }
    return rows;
}

// Whether a ";" list holds at least one address.
bool holdsAddress(const std::string& list) {
    for (const auto& a : split(list, ';'))
        if (!blank(a)) return true;
    return false;
}

// The template's attachment as the activity stores it: the data set folder
// taken out when the path holds it (compared without regard to case), the
// rest of the path as written.
std::string storedAttachmentPath(const Context& cx, const std::string& attachment) {
    const std::string ds = datasetfolder(cx);
    if (ds.empty()) return attachment;
    const std::size_t at = lower(attachment).find(lower(ds));
    if (at == std::string::npos) return attachment;
    return attachment.substr(0, at) + attachment.substr(at + ds.size());
}

// A saved copy of a direct HTML e-mail, as string2letter names it:
// "letters\<month>\<file>.htm" (either separator), one line, no "..".
bool looksLikeSavedCopy(const std::string& text) {
    if (text.find_first_of("\r\n<>") != std::string::npos) return false;
    if (!istartsWith(text, "letters\\") && !istartsWith(text, "letters/")) return false;
    std::string slashed = text;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    for (const auto& part : split(slashed, '/'))
        if (trim(part) == "..") return false;
    return istartsWith(extensionOf(text), "htm");
}

// The temporary HTML file: created exclusively (mode 0600) under a fresh
// name of eight random characters with the extension ".htm"; removed when
// this ends, errors ignored.
class TemporaryHtml {
public:
    TemporaryHtml() = default;
    ~TemporaryHtml() { remove(); }
    TemporaryHtml(const TemporaryHtml&) = delete;
    TemporaryHtml& operator=(const TemporaryHtml&) = delete;

    // Writes `text` to a new file in `folder`; false when no file could be
    // made there or the text could not be written whole.
    bool create(const std::string& folder, const std::string& text) {
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device rd;
        std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kChars)) - 2);
        for (int attempt = 0; attempt < 32; ++attempt) {
            std::string name;
            for (int i = 0; i < 8; ++i) name += kChars[pick(rd)];
            const std::string path = runtime::withSlash(folder) + name + ".htm";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return false;
            }
            path_ = path;
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            const bool closed = ::close(fd) == 0;
            if (done != text.size() || !closed) {
                remove();
                return false;
            }
            return true;
        }
        return false;
    }
    const std::string& path() const { return path_; }
    void remove() {
        if (!path_.empty()) (void)::unlink(path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
};

// Whether a merged text still shows merge problems.
bool unresolved(const std::string& text) {
    const std::string l = lower(text);
    return text.find("<<") != std::string::npos || l.find("not found}") != std::string::npos ||
           l.find("selected}") != std::string::npos;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The HTML document the SMTP route is given without a temporary file: the
// activity's `document` when it names a file (relative to the data set
// folder), else that name in `standardletters`, else the value unchanged.
std::string htmlDocument(const Context& cx, const std::string& document) {
    if (document.empty()) return document;
    const std::string direct = document[0] == '/' ? document : datasetfile(cx, document);
    if (runtime::fileExists(direct)) return direct;
    const std::string standard = datasetfile(cx, "standardletters/" + document);
    if (runtime::fileExists(standard)) return standard;
    return document;
}

}  // namespace

ChannelResult emailchannel(Context& cx, ActivityRun& run) {
    auto work = [&]() -> runtime::WorkArea& { return *cx.db.area(kWork); };
    if (!cx.db.area(kWork) || work().eof()) return {};
    auto field = [&](std::string_view name) { return work().get(name); };
    const std::string& key = run.actindex;

    // The attachment list of the activity.
    std::vector<MailAttachment> attachments = attachmentList(field("attachment").text());

    // The client context (current client, memory copy, contact
    // cache, contact links); settling the addresses reads only the copy.
    buildclientcontext(cx, run);

    // The recipient: outside notices the client's own current addresses win.
    const bool notice = run.category == 5 || run.category == 6;
    if (!notice) {
        const std::string clientEmail = trim(run.mc.vars.find("email").value_or(Value()).text());
        const std::string clientCc = trim(run.mc.vars.find("emailcc").value_or(Value()).text());
        if (blank(field("email").text()) && clientEmail.empty()) return refuse(cx, run, kNoAddress);
        UpdateList replaced;
        if (!clientEmail.empty() && clientEmail != trim(field("email").text())) {
            work().replace("email", Value(clientEmail));
            replaced.push_back({"email", Value(clientEmail)});
        }
        if (!clientCc.empty() && clientCc != trim(field("emailcc").text())) {
            work().replace("emailcc", Value(clientCc));
            replaced.push_back({"emailcc", Value(clientCc)});
        }
        if (!replaced.empty()) (void)dosqlupdate(cx, "activity", replaced, "actindex", key);
    }
    // An address list without an address goes nowhere, in every category.
    const std::string email = trim(field("email").text());
    if (!holdsAddress(email)) return refuse(cx, run, kNoAddress);

    // The content from the template when the activity has no text yet.
    std::string templateHtml;   // the template's HTML file, when loaded in this run
    std::string htmlFolder;     // where the temporary HTML file goes
    bool fromTemplate = false;  // the text was taken from the template in this run
    bool savedCopy = false;     // the text is the saved copy of an earlier direct HTML e-mail
    std::string mergedText;
    int bodyStyle = 0;
    const std::string storedText = field("text").text();
    if (blank(storedText)) {
        const std::string lettername = trim(field("lettername").text());
        if (lettername.empty()) return refuse(cx, run, kNoTemplate);
        auto t = selectRows(cx, "esubject, emailtext, emailhtml, attachment", "atemplate", "templname = :zor_name",
                            "rowid", {{"zor_name", Value(lettername)}});
        // A template of that name that is not there is no template either.
        if (!t || t->empty()) return refuse(cx, run, kNoTemplate);
        const auto& row = t->front();
        const std::string esubject = row[0].text();
        const std::string emailtext = row[1].text();
        const std::string emailhtml = trim(row[2].text());
        const std::string tattach = trim(row[3].text());
        fromTemplate = true;
        run.mc.emailhtml = emailhtml;

        if (!tattach.empty()) {
            const std::string path = storedAttachmentPath(cx, tattach);
            bool present = false;
            for (const auto& a : attachments)
                present = present || trim(a.path) == tattach || trim(a.name) == tattach || trim(a.path) == path;
            if (!present) {
                MailAttachment added{filenamePart(tattach), path};
                if (attachments.size() == 1 && attachments[0].path.empty() && attachments[0].name.empty())
                    attachments[0] = added;
                else
                    attachments.push_back(added);
                std::string joined;
                for (const auto& a : attachments) {
                    if (a.path.empty()) continue;
                    if (!joined.empty()) joined += "\r\n";
                    joined += a.path;
                }
                work().replace("attachment", Value::memo(joined));
                (void)dosqlupdate(cx, "activity", {{"attachment", Value::memo(joined)}}, "actindex", key);
            }
        }
        if (!blank(esubject)) {
            const std::string subject = CompileLetter(cx, run.mc, esubject, false, false);
            work().replace("subject", Value(subject));
            (void)dosqlupdate(cx, "activity", {{"subject", Value(subject)}}, "actindex", key);
        }
        if (!emailhtml.empty()) {
            const std::string path = datasetfile(cx, "standardletters/" + emailhtml);
            auto content = runtime::readWholeFile(path);
            if (!content) return refuse(cx, run, kHtmlMissing, emailhtml);
            work().replace("text", Value::memo(*content));
            bodyStyle = 1;
            templateHtml = emailhtml;
            htmlFolder = folderPart(path);
        } else {
            work().replace("text", Value::memo(emailtext));
        }
    } else if (looksLikeSavedCopy(trim(storedText))) {
        // The saved copy is sent as it was merged, from the template's folder
        // so that its images resolve as they did.
        auto content = runtime::readWholeFile(datasetfile(cx, trim(storedText)));
        if (!content) return refuse(cx, run, kHtmlMissing, trim(storedText));
        savedCopy = true;
        mergedText = *content;
        bodyStyle = 1;
        const std::string document = trim(field("document").text());
        const std::string folder =
            document.empty() ? std::string() : folderPart(datasetfile(cx, "standardletters/" + document));
        htmlFolder = !folder.empty() && runtime::folderExists(folder) ? folder : datasetfile(cx, "standardletters/");
    }

    if (!savedCopy) {
        // Merge markers that an HTML editor escaped.
        std::string text = field("text").text();
        text = replaceAll(replaceAll(text, "&lt;&lt;", "<<"), "&gt;&gt;", ">>");
        work().replace("text", Value::memo(text));
        // The text merged, its values escaped whenever it goes as HTML.
        const bool html = !templateHtml.empty() || bodyIsHtml(text);
        mergedText = CompileLetter(cx, run.mc, text, false, html);
    }
    std::string subject = rtrim(field("subject").text());
    if (subject.find("<<") != std::string::npos && subject.find(">>") != std::string::npos) {
        subject = CompileLetter(cx, run.mc, subject, false, false);
        work().replace("subject", Value(subject));
    }

    // Merge problems left in text or subject.
    if (unresolved(mergedText) || unresolved(subject)) return refuse(cx, run, kMergeProblems);

    // The temporary HTML file in the template's folder.
    TemporaryHtml temporary;
    if (!templateHtml.empty() || savedCopy)
        if (!temporary.create(htmlFolder, mergedText)) return refuse(cx, run, kNoFolderAccess);

    // The HTML document of the SMTP route.
    const std::string document = trim(field("document").text());
    const std::string htmlDoc = !temporary.path().empty() ? temporary.path() : htmlDocument(cx, document);

    // The route.
    MailHandBack handback;
    const std::string cc = trim(field("emailcc").text());
    const bool smtp = cx.g.gsendmailvia.value_or(0) == 1;
    std::string outcome;
    if (!smtp) {
        if (!temporary.path().empty()) return refuse(cx, run, kHtmlByOutlook);
        if (!sendoutlookemail(cx, email, subject, mergedText, attachments, cc, &handback))
            return refuse(cx, run, kOutlookFailed);
        outcome = activity::kSentViaOutlook;
    } else {
        std::string display = field("fullname").text();
        if (run.category == 5 && !blank(field("telephone").text())) display = field("telephone").text();
        const std::string practitner = trim(field("practitner").text());
        if (run.category == 6 && !practitner.empty() && !startsWith(practitner, "{All")) display = practitner;
        SmtpOptions o;
        o.attachments = attachments;
        o.bodyStyle = bodyStyle;
        o.htmlFile = htmlDoc;
        o.queue = run.xfastsender;
        o.actindex = "e" + key;
        o.cc = cc;
        o.xnoprompt = run.xnoprompt;
        o.handback = &handback;
        if (!sendsmtpemail(cx, trim(display), email, trim(subject), mergedText, o))
            return refuse(cx, run, kSmtpFailed);
        outcome = run.xfastsender ? activity::kFastsent : activity::kSentViaSmtp;
    }
    // The temporary file goes.
    temporary.remove();

    // Queued: only the outcome is written; the sent event completes it.
    if (smtp && run.xfastsender) {
        ChannelResult r;
        r.kind = ChannelResult::Kind::Queued;
        r.outcome = outcome;
        return r;
    }

    // Sent at once: a direct HTML e-mail is kept as a letter file, whose
    // path is stored as the text; its audit row carries the activity key.
    std::string text = savedCopy ? trim(storedText) : mergedText;
    if (!templateHtml.empty() && !mergedText.empty() && istartsWith(extensionOf(templateHtml), "HTM")) {
        const std::string saved =
            string2letter(cx, mergedText, templateHtml, rtrim(field("clientno").text()), key);
        if (!saved.empty()) text = saved;
    }
    // A resent copy keeps the template it came from.
    const std::string storedDocument = fromTemplate ? templateHtml : savedCopy ? document : std::string();
    ChannelResult r;
    r.kind = ChannelResult::Kind::Completed;
    r.outcome = outcome;
    r.fields = {{"text", Value::memo(text)},
                {"email", Value(email)},
                {"subject", Value(subject)},
                {"document", Value(storedDocument)}};
    // The work copy holds what is stored, for a later call that finds it current.
    work().replace(r.fields);
    return r;
}

}  // namespace zor
