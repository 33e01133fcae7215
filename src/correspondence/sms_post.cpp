// The direct post of an SMS gateway request.
#include "correspondence/sms_post.h"

#include "foundation/context.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "platform/http_post.h"
#include "runtime/session.h"

namespace zor {

// Posts one request and turns the outcome into a yes or no, with a wait notice shown for the
// length of the post. The address comes from the installation settings, the certificate file and
// time limits from the options. A missing client or a refused request gets its box here; a failed
// post or a non-2xx reply returns false without one.
bool senddirectsms(Context& cx, const std::string& xsmsstring, const SmsPostOptions& options) {
    runtime::ProcFrame frame(cx.db, "SENDDIRECTSMS");
    showNotice(cx, "Please Wait... Sending SMS Message");
    HttpPostRequest request;
    request.url = cx.inst.smsGatewayUrl;
    request.body = xsmsstring;
    request.caFile = options.caFile;
    request.connectTimeoutSeconds = options.connectTimeoutSeconds;
    request.totalTimeoutSeconds = options.totalTimeoutSeconds;
    HttpPostOutcome outcome;
    // The lambda holds request and outcome by reference, so the post must have finished before
    // either branch below returns.
    auto post = [&] { outcome = httpPost(request); };
    if (cx.ui)
        cx.ui->waitFor(post);
    else
        ui::runOnWorker(post);
    clearNotice(cx);
    switch (outcome.kind) {
        case HttpPostOutcome::kNoClient:
            stopbox(cx, kSmsNoClient);
            return false;
        case HttpPostOutcome::kRefused:
            stopbox(cx, kSmsCannotOpen);
            return false;
        case HttpPostOutcome::kFailed:
            return false;  // the caller reports it
        case HttpPostOutcome::kAnswered:
            break;
    }
    return outcome.status >= 200 && outcome.status < 300;
}

}  // namespace zor
