// The clinic program's mail routes behind cx.mail: the Outlook route over
// a mail-client seam and the SMTP route with the run's mail queue.
//
// The SMTP route reads section `EMailSettings` of the system settings file
// (cx.g.ginifile) at every send, composes the message (platform/mime.h)
// and either sends it at once or hands it, composed whole, to the queue.
// The immediate send runs on a worker while the user interface keeps its
// event loop turning (ui::Ui::waitFor), so the screen never freezes on the
// network. Addresses holding a blank, a control character, "<" or ">" and
// an empty recipient list are refused before any connection; subject and
// display names lose their CR and LF; with `SMTPAUTH` on the credentials go
// only over TLS.
//
// The Outlook route hands the message to a MailClient, the clinic
// program's `mail` class. On this system that is SendmailClient: the
// message composed as for SMTP and given to the system's sendmail program
// (its path an installation setting), whose exit status decides. The route
// answers false when the client fails or raises.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "correspondence/mail_queue.h"
#include "foundation/mail.h"
#include "platform/mime.h"

namespace zor {

// The clinic program's mail class `mail`: one message per call.
class MailClient {
public:
    virtual ~MailClient() = default;
    // Answers true when the message was handed over; may raise.
    virtual bool sendmail(Context& cx, const std::string& to, const std::string& subject, const std::string& body,
                          const std::vector<MailAttachment>* attachments, const std::string* cc) = 0;
};

// The mail class on a system with a sendmail program: composes the message
// (UTF-8, the sender from FROMNAME and FROMEMAIL when set) and runs
// `program -t -i` with it on its input, without a shell.
class SendmailClient final : public MailClient {
public:
    explicit SendmailClient(std::string program) : program_(std::move(program)) {}
    bool sendmail(Context& cx, const std::string& to, const std::string& subject, const std::string& body,
                  const std::vector<MailAttachment>* attachments, const std::string* cc) override;

private:
    std::string program_;
};

// Settings of the routes that are the installation's, not the clinic's.
struct MailRouteOptions {
    std::string caFile;                 // certificates the SMTP server is checked against; "" = the system's
    long connectTimeoutSeconds = 30;
    long totalTimeoutSeconds = 300;
    std::chrono::milliseconds retryPause{2000};  // the queue's first pause after a failure it retries
    std::function<void()> wake;         // the queue's call (on a worker) when a sent event waits
};

class MailRoutes final : public MailSender {
public:
    // `client` is the Outlook route's mail class (SendmailClient over
    // cx.inst.sendmailPath when none is given).
    explicit MailRoutes(MailRouteOptions options = {}, std::unique_ptr<MailClient> client = nullptr);

    bool sendoutlookemail(Context& cx, const std::string& xto, const std::string& xsubject, const std::string& xbody,
                          const std::vector<MailAttachment>& xattachments, const std::string& xcc,
                          MailHandBack* handback = nullptr) override;
    bool sendsmtpemail(Context& cx, const std::string& xtoname, const std::string& xto, const std::string& xsubject,
                       const std::string& xbody, const SmtpOptions& options) override;
    std::optional<int> getqueuedcount() override;

    // Makes the run's queue with MAXTHREADS workers (below 1: 1) and its
    // handler; a queue already made is kept.
    void createfastsender(Context& cx);
    MailQueue* ofastsender() { return queue_.get(); }
    SentEventHandler* ehandler() { return handler_.get(); }
    // Hands the waiting sent events to the handler (UI thread); answers how many.
    int deliver(Context& cx);

private:
    MailRouteOptions options_;
    std::unique_ptr<MailClient> client_;
    std::unique_ptr<SentEventHandler> handler_;  // ends after the queue
    std::unique_ptr<MailQueue> queue_;
};

// Completes the attachment paths in place: a path naming a file in the
// data set folder, or else in its `documents` folder, becomes that file's
// full path (a path already holding that folder stays as it is).
void completeAttachmentPaths(const Context& cx, std::vector<MailAttachment>& attachments);

// The number that begins `text` ("25x" 25, "abc" 0).
int leadingNumber(const std::string& text);

// Whether the body is HTML: its first five characters are "<HTML" or its
// second line holds "<HTML" (any case).
bool bodyIsHtml(const std::string& body);

}  // namespace zor
