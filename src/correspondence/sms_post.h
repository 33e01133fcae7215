// `senddirectsms`: one SMS gateway request posted to the gateway's web
// service (the installation's `smsGatewayUrl`, an https address).
//
// The body is the request text byte for byte, sent as
// "text/plain; charset=UTF-8"; the post runs on a worker while the user
// interface keeps its event loop turning. The answer is true only for a 2xx
// reply: a refused request is not "posted". An address that is empty,
// malformed or not https is refused with the "(error -3)" box before
// anything connects.
#pragma once

#include <string>

namespace zor {

struct Context;

inline constexpr const char* kSmsNoClient =
    "Cannot send SMS message via direct post - connection to server could not be established. Try sending via "
    "email (error -1)";
inline constexpr const char* kSmsCannotOpen =
    "Cannot send SMS message via direct post - connection to server could not be established. Try sending via "
    "email (error -3)";

struct SmsPostOptions {
    std::string caFile;  // certificates the gateway is checked against; "" = the system's
    long connectTimeoutSeconds = 15;
    long totalTimeoutSeconds = 60;
};

bool senddirectsms(Context& cx, const std::string& xsmsstring, const SmsPostOptions& options = {});

}  // namespace zor
