// Our downloader, standing in for the Windows call URLDownloadToFile.
//
// One file by HTTP or HTTPS (libcurl): other schemes are refused, also on a
// redirect; certificates and host names are verified. The body goes to a
// temporary file beside the target and replaces the target (by rename) only
// when it arrived whole with a success status, so a failed download leaves
// the local file as it was.
#pragma once

#include <string>

namespace zor {

struct DownloadOutcome {
    bool ok = false;
    std::string error;  // why not, when not ok
};

// Downloads `url` into `localFile`. `timeoutSeconds` bounds the connection
// (and a transfer that stalls for that long is given up).
DownloadOutcome downloadToFile(const std::string& url, const std::string& localFile, int timeoutSeconds = 30);

}  // namespace zor
