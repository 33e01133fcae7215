// Posting a text body to an HTTPS address (libcurl), standing in for the
// server-side HTTP client object.
//
// Only https addresses are posted to (also on a redirect, which is not
// followed); the certificate and host name are verified (against `caFile`
// when given). The body goes unchanged, byte for byte.
#pragma once

#include <string>

namespace zor {

struct HttpPostRequest {
    std::string url;
    std::string body;
    std::string contentType = "text/plain; charset=UTF-8";
    std::string caFile;  // "" = the system's certificate store
    long connectTimeoutSeconds = 15;
    long totalTimeoutSeconds = 60;
};

struct HttpPostOutcome {
    enum Kind {
        kRefused,    // the address is not a well-formed https address: nothing was tried
        kNoClient,   // no HTTP client could be made
        kFailed,     // no reply: connection refused or dropped, TLS failure, time-out
        kAnswered,   // the server answered with `status`
    };
    Kind kind = kRefused;
    long status = 0;
    std::string error;
};

HttpPostOutcome httpPost(const HttpPostRequest& request);

}  // namespace zor
