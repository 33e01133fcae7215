// The mail-sending seam and the route that sends nothing (see mail.h).
#include "foundation/mail.h"

#include "foundation/context.h"

namespace zor {

// The hand-back is left untouched, so xmailsent and the attachment list keep what the caller put
// there.
bool NoMailRoute::sendoutlookemail(Context&, const std::string&, const std::string&, const std::string&,
                                   const std::vector<MailAttachment>&, const std::string&, MailHandBack*) {
    return false;
}

bool NoMailRoute::sendsmtpemail(Context&, const std::string&, const std::string&, const std::string&,
                                const std::string&, const SmtpOptions&) {
    // The options are ignored, so a message meant for the queue is answered with false as well.
    return false;
}

MailSender& mailSender(Context& cx) {
    // The fallback holds no state, so one shared instance serves every context and the returned
    // reference stays valid.
    static NoMailRoute none;
    // cx.mail is looked up on each call, so a sender attached later is used from the next message
    // on.
    return cx.mail ? *cx.mail : none;
}

bool sendoutlookemail(Context& cx, const std::string& xto, const std::string& xsubject, const std::string& xbody,
                      const std::vector<MailAttachment>& xattachments, const std::string& xcc,
                      MailHandBack* handback) {
    return mailSender(cx).sendoutlookemail(cx, xto, xsubject, xbody, xattachments, xcc, handback);
}

bool sendsmtpemail(Context& cx, const std::string& xtoname, const std::string& xto, const std::string& xsubject,
                   const std::string& xbody, const SmtpOptions& options) {
    return mailSender(cx).sendsmtpemail(cx, xtoname, xto, xsubject, xbody, options);
}

}  // namespace zor
