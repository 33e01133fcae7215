// The mail-sending seam: how the library hands an e-mail to a mail route.
//
// Two routes, as the clinic's settings choose them: the Outlook route
// (`sendoutlookemail`, the mail class of the clinic program) and the SMTP
// route (`sendsmtpemail`, the SMTP component with the `EMailSettings`
// section of the system settings file, or the mail queue). Both sit behind
// one interface, `MailSender`, reached through `cx.mail`. Until a real
// sender is attached the route is `NoMailRoute`, which sends nothing and
// answers false, so a caller reports the mail as not sent.
//
// A sender answers true when the message was sent (or handed to the mail
// queue) and false when it was not; an error of the mail component may
// also be raised as a runtime::RuntimeError to the caller's error handling.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zor {

struct Context;

// One attached file: the name it is attached under and its path (a relative
// path is completed by the sender with the data set's folder or its
// `documents` folder).
struct MailAttachment {
    std::string name;
    std::string path;
};

// What a route hands back to its caller: `xmailsent`, set to true when the
// message was sent at once (never cleared: the caller clears it before the
// call), and the attachment list with its paths completed.
struct MailHandBack {
    bool xmailsent = false;
    std::vector<MailAttachment> attachments;
};

// The optional arguments of the SMTP route, after recipient, subject and body.
struct SmtpOptions {
    std::vector<MailAttachment> attachments;
    int bodyStyle = 0;           // 0 plain text, 1 HTML
    std::string htmlFile;        // an HTML file whose text is the body
    bool queue = false;          // hand the message to the mail queue instead of sending it now
    std::string actindex;        // the activity the message belongs to (completed by the queue's sent event)
    std::string cc;              // copy addresses, separated by ";"
    // The caller's variables the route reads when the caller defines them:
    // unattended processing, and a sender of the caller's own instead of
    // the settings' FROMNAME and FROMEMAIL (an empty value is used as such).
    std::optional<bool> xnoprompt;
    std::optional<std::string> xfromname;
    std::optional<std::string> xfromemail;
    MailHandBack* handback = nullptr;  // where xmailsent and the completed paths go; none by default
};

class MailSender {
public:
    virtual ~MailSender() = default;

    // One e-mail through the Outlook route to `xto`. Answers true when sent.
    virtual bool sendoutlookemail(Context& cx, const std::string& xto, const std::string& xsubject,
                                  const std::string& xbody, const std::vector<MailAttachment>& xattachments,
                                  const std::string& xcc, MailHandBack* handback = nullptr) = 0;

    // One e-mail through the SMTP route to `xto` (addresses separated by
    // ";"), shown to the recipient as `xtoname`. Answers true when sent or
    // queued.
    virtual bool sendsmtpemail(Context& cx, const std::string& xtoname, const std::string& xto,
                               const std::string& xsubject, const std::string& xbody, const SmtpOptions& options) = 0;

    // The messages of the run's mail queue not yet finished with (queued or
    // being sent); nullopt while the run has no queue.
    virtual std::optional<int> getqueuedcount() { return std::nullopt; }
};

// The route of an installation where no mail sender is set up: sends
// nothing, shows nothing and answers false.
class NoMailRoute final : public MailSender {
public:
    bool sendoutlookemail(Context& cx, const std::string& xto, const std::string& xsubject, const std::string& xbody,
                          const std::vector<MailAttachment>& xattachments, const std::string& xcc,
                          MailHandBack* handback = nullptr) override;
    bool sendsmtpemail(Context& cx, const std::string& xtoname, const std::string& xto, const std::string& xsubject,
                       const std::string& xbody, const SmtpOptions& options) override;
};

// The sender of a run: cx.mail, or a NoMailRoute when none is attached.
MailSender& mailSender(Context& cx);

// The two routes through the run's sender.
bool sendoutlookemail(Context& cx, const std::string& xto, const std::string& xsubject, const std::string& xbody,
                      const std::vector<MailAttachment>& xattachments = {}, const std::string& xcc = {},
                      MailHandBack* handback = nullptr);
bool sendsmtpemail(Context& cx, const std::string& xtoname, const std::string& xto, const std::string& xsubject,
                   const std::string& xbody, const SmtpOptions& options = {});

}  // namespace zor
