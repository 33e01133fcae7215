// SMTP sending on libcurl.
#include "platform/smtp.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace zor {

namespace {

// Every link's constructor passes through here. call_once makes threads that arrive together wait
// until libcurl's process-wide setup is done.
void curlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The read position of one send. It borrows the message, which must outlive the transfer.
struct Upload {
    const std::string* text;
    std::size_t pos = 0;
};

// libcurl calls this until the message is used up. Ten bytes with room for four go out as 4, 4 and
// 2, and an answer of 0 means the end.
size_t readMessage(char* buf, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = up->text->size() - up->pos;
    const size_t n = left < room ? left : room;
    std::memcpy(buf, up->text->data() + up->pos, n);
    up->pos += n;
    return n;
}

// Claims to have taken everything, since a smaller count would make libcurl abort with a write
// error. Without a callback libcurl would write to standard output.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Removes every occurrence of `secret` from `text`.
std::string withoutSecret(std::string text, const std::string& secret) {
    // An empty search text is found at position 0 every time, so the loop below would never end.
    if (secret.empty()) return text;
    for (std::size_t p; (p = text.find(secret)) != std::string::npos;) text.replace(p, secret.size(), "***");
    return text;
}

}  // namespace

SmtpLink::SmtpLink() {
    curlOnce();
    curl_ = curl_easy_init();
}

SmtpLink::~SmtpLink() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// Blocks until the transfer ends or times out. The outcome starts as permanent, so an early return
// without a handle is reported as not worth repeating.
SmtpOutcome SmtpLink::send(const SmtpServer& server, const std::string& from,
                           const std::vector<std::string>& recipients, const std::string& message) {
    SmtpOutcome out;
    CURL* curl = static_cast<CURL*>(curl_);
    if (!curl) {
        out.error = "the mail connection could not be made";
        return out;
    }
    // Clears the options of the previous message, its login included, but keeps open connections
    // for reuse.
    curl_easy_reset(curl);
    const bool implicitTls = server.port == 465;
    const std::string url =
        std::string(implicitTls ? "smtps://" : "smtp://") + server.host + ":" + std::to_string(server.port);
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, server.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, server.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!server.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, server.caFile.c_str());
    if (!implicitTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(server.auth ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (server.auth) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, server.username.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
    }
    const std::string mailFrom = "<" + from + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_slist* rcpt = nullptr;
    // curl_slist_append copies the string, so the temporary may go. The list itself is not copied
    // by the option and must live until the transfer is over.
    for (const auto& r : recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    Upload up{&message};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);

    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(rcpt);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.reply);
    // The handle keeps the settings' pointers; none may outlive this call.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (rc == CURLE_OK) {
        out.kind = SmtpOutcome::kSent;
        return out;
    }
    // libcurl does not fill the buffer for every failure, so the general text for the code stands
    // in when it is empty.
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (out.reply) text += " (server reply " + std::to_string(out.reply) + ")";
    out.error = withoutSecret(text, server.password);
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            // A connection that broke after a 5xx reply is still a refusal: a receive error with
            // reply 550 is permanent, while with 0 or 250 it is transient.
            out.kind = out.reply >= 500 ? SmtpOutcome::kPermanent : SmtpOutcome::kTransient;
            break;
        case CURLE_LOGIN_DENIED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
            out.kind = SmtpOutcome::kPermanent;
            break;
        default:
            // For the remaining codes only the reply can make a retry worthwhile: 450 is
            // transient, 550 or no reply at all is permanent.
            out.kind = out.reply >= 400 && out.reply < 500 ? SmtpOutcome::kTransient : SmtpOutcome::kPermanent;
            break;
    }
    // Overrides the switch, so a 454 reply to STARTTLS is transient although TLS failures are
    // otherwise permanent. A refused login stays permanent even with a 4xx reply.
    if (out.reply >= 400 && out.reply < 500 && rc != CURLE_LOGIN_DENIED) out.kind = SmtpOutcome::kTransient;
    return out;
}

}  // namespace zor
