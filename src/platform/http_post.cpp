// httpPost on libcurl.
#include "platform/http_post.h"

#include <curl/curl.h>

#include <mutex>

#include "runtime/text.h"

namespace zor {

namespace {

// Runs libcurl's process-wide initialisation a single time, however many threads post at once;
// later calls return immediately.
void curlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reports the whole chunk as consumed, because libcurl aborts a transfer when the write callback
// returns a smaller number.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

bool wellFormedHttps(const std::string& url) {
    if (!istartsWith(url, "https://")) return false;
    CURLU* h = curl_url();
    bool ok = h && curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* host = nullptr;
    if (ok) ok = curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    curl_free(host);
    curl_url_cleanup(h);
    return ok;
}

}  // namespace

HttpPostOutcome httpPost(const HttpPostRequest& r) {
    HttpPostOutcome out;
    if (!wellFormedHttps(r.url)) {
        out.error = "not an https address";
        return out;
    }
    curlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        out.kind = HttpPostOutcome::kNoClient;
        out.error = "no HTTP client";
        return out;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + r.contentType).c_str());
    // A header name with nothing after the colon removes that header, so no body waits for a "100
    // Continue" reply.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, r.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, r.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!r.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, r.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only this pointer, so the body must stay alive until the transfer ends; the
    // explicit size lets zero bytes through.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode rc = curl_easy_perform(curl);
    // Any HTTP status counts as answered, so a 404 or an unfollowed 302 arrives here with its
    // number in `status`.
    if (rc == CURLE_OK) {
        out.kind = HttpPostOutcome::kAnswered;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    } else {
        out.kind = HttpPostOutcome::kFailed;
        // The buffer stays empty when libcurl has no detail to add; the code's general text then
        // serves.
        out.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return out;
}

}  // namespace zor
