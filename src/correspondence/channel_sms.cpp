// The SMS channel (see channel_sms.h).
#include "correspondence/channel_sms.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "correspondence/activity_records.h"
#include "correspondence/letter.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "foundation/dencrypt.h"
#include "foundation/mail.h"
#include "foundation/msgbox.h"
#include "foundation/tables.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

constexpr const char* kWork = "cactivity";

// One refusal: the attended box (after the client's name) and the
// unattended notes line.
struct Refusal {
    const char* box;
    const char* note;
};
constexpr Refusal kNoNumber{
    "There is no mobile telephone number available to send this SMS to. Please open and process this activity "
    "record directly from the client log screen.",
    "Could not send SMS - No Mobile Phone number"};
constexpr Refusal kNoTemplate{
    "There is no selected template or text for this SMS Message. Please  open and process this Activity record "
    "directly from the client log.",
    "Could not send SMS - No Selected Template"};
constexpr Refusal kMergeProblems{
    "There may be unresolved merge fields, or other merge field problems with the body of this SMS Message. Please "
    "use the client log to open and check this Activity record.",
    "Could not send SMS - Unresolved Merge Fields found in message body"};
constexpr Refusal kNoText{
    "There is no text is the SMS message body. Please use the client log to open and check this Activity record.",
    "Could not send SMS - No text in message body"};
constexpr Refusal kPostFailed{
    "There was a problem posting your SMS message to the internet server. Please check your internet connection "
    "and try again.",
    "Could not send SMS - Problem posting to internet server"};
constexpr Refusal kMailFailed{
    "There was a problem sending your SMS message via e-mail. Please check your e-mail program and settings and "
    "try again.",
    "Could not send SMS - Problem sending via e-mail"};

// The attended or unattended wording is picked here, so callers name only the reason. The empty
// result is the NotSent answer, and writing `return refuse(...)` reports and leaves the channel in
// one step.
ChannelResult refuse(Context& cx, const ActivityRun& run, const Refusal& r) {
    activityfailure(cx, run, run.xnoprompt ? std::string(r.note) : currentClientName(cx) + ": " + r.box);
    return {};
}

runtime::WorkArea* work(Context& cx) { return cx.db.area(kWork); }

// A missing work area or one at its end gives an empty Value instead of an error, so callers test
// the text for blank and need no check of the cursor.
Value workField(Context& cx, std::string_view name) {
    runtime::WorkArea* wa = work(cx);
    return wa && !wa->eof() ? wa->get(name) : Value();
}

// Changes the work copy alone. A value that must outlast this run also needs dosqlupdate, or has
// to go back in the result's fields.
void setWorkField(Context& cx, std::string_view name, const Value& v) {
    runtime::WorkArea* wa = work(cx);
    if (wa && !wa->eof()) wa->replace(name, v);
}

// Leading and trailing blanks (only blanks: a text's own line ends stay).
std::string trimBlanks(std::string_view s) { return rtrim(ltrim(s)); }

// The text without the characters XML 1.0 does not allow: C0 controls other
// than tab, LF and CR, surrogates, U+FFFE and U+FFFF, and bytes that do not
// form UTF-8.
std::string xmlCharacters(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b >= 0x20 || b == 0x09 || b == 0x0A || b == 0x0D) out += s[i];
            ++i;
            continue;
        }
        // The lead byte gives the sequence length. 0x80 to 0xC1 get 0: they are continuation
        // bytes, or leads that could only start an overlong two-byte form.
        std::size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        // The test for 0xE0 and above also catches 0xF5 to 0xFF and gives them 3, so they are set
        // back to 0 here.
        if (b >= 0xF5) len = 0;
        // A sequence cut off by the end of the text loses its lead byte here; its remaining
        // continuation bytes then drop out one by one, as they have length 0 themselves.
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte; each continuation byte adds six more. E2 82 AC
        // starts as 0x2, becomes 0x82 and ends as 0x20AC.
        char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // A value that fits a shorter form is not valid UTF-8: E0 80 AF decodes to 0x2F, below
        // 0x800. Two-byte forms need no test, since C0 and C1 were refused as leads.
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        const bool allowed = (cp < 0xD800 || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF));
        // Only the lead byte is skipped, so a good character right after a broken one survives: in
        // E2 41 the E2 goes and the "A" is read on the next turn.
        if (!ok || overlong) {
            ++i;
            continue;
        }
        // A well-formed but disallowed character is dropped whole, for instance the surrogate ED
        // A0 80 (0xD800), which advances three bytes and writes none.
        if (allowed) out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

// Makes a value fit for element content: the characters are filtered first and the blanks trimmed
// after, so a blank that stood behind a dropped control character goes too. Quotes stay as they
// are, so the result does not suit an attribute value.
std::string xmlValue(std::string_view v) {
    std::string out;
    for (char c : trimBlanks(xmlCharacters(v))) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Looks for the traces of a failed merge. The two closing phrases are matched in any letter case;
// "<<" counts wherever it stands, even when it was typed as ordinary text.
bool mergeProblems(const std::string& text) {
    const std::string l = lower(text);
    return text.find("<<") != std::string::npos || l.find("not found}") != std::string::npos ||
           l.find("selected}") != std::string::npos;
}

// A private folder (mode 0700) with the request file in it (mode 0600,
// made exclusively); both are removed when it ends.
class RequestFile {
public:
    // Failure is shown only by an empty path(), as nothing is thrown on a failed folder, open or
    // write. folder_ is set before the file is made, so the destructor also clears up after a
    // half-finished attempt.
    RequestFile(const std::string& root, const std::string& request) {
        std::error_code ec;
        std::filesystem::path base = root.empty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::path(root);
        if (ec) base = "/tmp";
        std::string templ = (base / "zor-sms-XXXXXX").string();
        // mkdtemp replaces the six X's in the string itself, so `templ` holds the real folder name
        // afterwards.
        if (!mkdtemp(templ.data())) return;
        folder_ = templ;
        const std::string path = folder_ + "/sms.xml";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        std::size_t done = 0;
        bool ok = true;
        while (done < request.size()) {
            // write may take only part of the data, so the loop goes on from `done`; an
            // interrupted call is repeated and does not count as a failure.
            ssize_t n = ::write(fd, request.data() + done, request.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // Closing can still report a write error, so the path is published only after it succeeds
        // and an incomplete request is never mailed.
        if (::close(fd) != 0) ok = false;
        if (ok) path_ = path;
    }
    ~RequestFile() {
        if (folder_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // A copy would remove the same folder when it ends, while the other object still relies on it.
    RequestFile(const RequestFile&) = delete;
    RequestFile& operator=(const RequestFile&) = delete;

    // The written file's path; "" when it could not be made.
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// The request mailed to the gateway's mailbox; answers `xmailsent`.
bool mailRequest(Context& cx, const ActivityRun& run, const SmsChannelOptions& options, const std::string& request) {
    // Must stay alive until the send call has returned, because the attachment list holds only the
    // path and the destructor deletes the file.
    RequestFile file(options.tempRoot, request);
    if (file.path().empty()) return false;
    const std::vector<MailAttachment> list = {{"sms.xml", file.path()}};
    const std::string mailbox = cx.inst.smsGatewayMailbox;
    const std::string subject = "SMS Text Message from " + cx.g.gsystemname;
    MailHandBack handback;
    if (cx.g.gsendmailvia && *cx.g.gsendmailvia == 0) {
        (void)sendoutlookemail(cx, mailbox, subject, "", list, "", &handback);
    } else {
        SmtpOptions o;
        o.attachments = list;
        o.xnoprompt = run.xnoprompt;
        o.handback = &handback;
        (void)sendsmtpemail(cx, mailbox, mailbox, subject, "", o);
    }
    // Success is read from the hand-back that both routes fill, not from their return values,
    // which are dropped above.
    return handback.xmailsent;
}

}  // namespace

std::string buildsmsxml(const std::string& xaccountid, const std::string& xpassword, const std::string& xtelephone,
                        const std::string& xtext, bool xnotification) {
    std::string out;
    out += "<messages>\r\n";
    out += " <sms.message>\r\n";
    out += "  <account.id>" + xmlValue(xaccountid) + "</account.id>\r\n";
    out += "  <password>" + xmlValue(xpassword) + "</password>\r\n";
    out += "  <mobile.to>" + xmlValue(xtelephone) + "</mobile.to>\r\n";
    out += "  <message>" + xmlValue(xtext) + "</message>\r\n";
    // The std::string makes this a string concatenation; two plain character pointers cannot be
    // added.
    out += std::string("  <notify>") + (xnotification ? "1" : "0") + "</notify>\r\n";
    out += " </sms.message>\r\n";
    out += "</messages>\r\n";
    return out;
}

ChannelResult smschannel(Context& cx, ActivityRun& run) { return smschannel(cx, run, SmsChannelOptions{}); }

ChannelResult smschannel(Context& cx, ActivityRun& run, const SmsChannelOptions& options) {
    runtime::ProcFrame frame(cx.db, "SMSCHANNEL");
    runtime::SelectedAreaGuard keep(cx.db);

    // 1. The account: no `sms` table means none is set up (said in every run).
    if (!cx.db.tableExists("sms")) {
        OKbox(cx, kSmsNotSetUp);
        return {};
    }
    auto account = selectRows(cx, "accountid, password, sendvia, notify, smsprefix", "sms", "", "rowid", {});
    // An account table without rows, or one that cannot be read, ends the channel without a box.
    // With several rows the first by rowid is used.
    if (!account || account->empty()) return {};
    const auto& a = account->front();
    const std::string accountid = a[0].text();
    const std::string password = DENCRYPT(cx, a[1].text());
    const int sendvia = static_cast<int>(a[2].number());
    const bool notify = a[3].logical();
    const std::string prefix = trim(a[4].text());

    // 2 and 4. The client context (the number below reads the client's copy).
    buildclientcontext(cx, run);

    // 3. The mobile number.
    const std::string stored = trim(workField(cx, "telephone").text());
    std::string number;
    // These two categories use only the number on the activity; the client's mobile neither
    // replaces it nor fills in for it.
    if (run.category == activity::kReferral || run.category == activity::kDischarge) {
        if (stored.empty()) return refuse(cx, run, kNoNumber);
        number = stored;
    } else {
        const std::string mobile = trim(run.mc.vars.find("telmobile").value_or(Value()).text());
        if (stored.empty() && mobile.empty()) return refuse(cx, run, kNoNumber);
        // The client's current mobile wins over the activity's number and is stored at once, so it
        // stays on the activity even when a later step refuses the message.
        if (!mobile.empty() && mobile != stored) {
            setWorkField(cx, "telephone", Value(mobile));
            (void)dosqlupdate(cx, "activity", {{"telephone", Value(mobile)}}, "actindex", run.actindex);
        }
        number = mobile.empty() ? stored : mobile;
    }

    // 5. The template's text when the activity has none.
    if (blank(workField(cx, "text").text())) {
        const std::string lettername = rtrim(workField(cx, "lettername").text());
        if (blank(lettername)) return refuse(cx, run, kNoTemplate);
        auto templ = selectRows(cx, "ssubject, smstext", "atemplate", "templname = :zor_name", "rowid",
                                {{"zor_name", Value(lettername)}});
        std::string ssubject, smstext;
        // A template that is not found leaves both values empty: the activity keeps its subject
        // and its text stays blank.
        if (templ && !templ->empty()) {
            ssubject = templ->front()[0].text();
            smstext = templ->front()[1].text();
        }
        if (!blank(ssubject)) {
            (void)dosqlupdate(cx, "activity", {{"subject", Value(ssubject)}}, "actindex", run.actindex);
            setWorkField(cx, "subject", Value(ssubject));
        }
        // Unlike the subject, the template's text goes into the work copy only; the table is not
        // updated with it here.
        setWorkField(cx, "text", Value::memo(smstext));
    }

    // 6 to 8. The merged text, refused when codes are left or it is empty.
    const std::string merged = CompileLetter(cx, run.mc, workField(cx, "text").text(), false, false);
    // Tested on the merged text, before the number is rewritten or a request is built, so a
    // refused message never reaches the gateway.
    if (mergeProblems(merged)) return refuse(cx, run, kMergeProblems);
    if (blank(merged)) return refuse(cx, run, kNoText);

    // 9. The international form of a national number.
    if (!prefix.empty() && startsWith(number, "0") && !startsWith(number, "00"))
        number = prefix + " " + number.substr(1);

    // 10 and 11. The request, posted or mailed.
    const std::string request = buildsmsxml(accountid, password, number, merged, notify);
    ChannelResult result;
    // 2 posts the request directly and 1 mails it as an attachment. Any other value sends nothing
    // and answers NotSent without a box, though a number or subject stored above remains.
    if (sendvia == 2) {
        if (!senddirectsms(cx, request, options.post)) return refuse(cx, run, kPostFailed);
        result.outcome = std::string(activity::kMessageSent) + runtime::timeText(cx.db.clock().now());
    } else if (sendvia == 1) {
        if (!mailRequest(cx, run, options, request)) return refuse(cx, run, kMailFailed);
        result.outcome = std::string(activity::kSmsSentViaEmail) + runtime::timeText(cx.db.clock().now());
    } else {
        return {};
    }

    // 12. Completed by the processing with the merged text and the number as sent.
    result.kind = ChannelResult::Kind::Completed;
    // Hands back what was really sent: the merged text, not the template's codes, and the number
    // with its prefix, which can differ from the one stored earlier in this run.
    result.fields = {{"text", Value::memo(merged)}, {"telephone", Value(number)}};
    return result;
}

}  // namespace zor
