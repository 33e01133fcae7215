// downloadToFile on libcurl.
#include "platform/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "runtime/text.h"

namespace zor {

namespace {

// curl_global_init sets up state for the whole process, so call_once runs it a single time even
// when several threads start their first download together.
void curlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What writeBody gets through curl's user pointer: the open temporary file, and whether writing to
// it failed.
struct Sink {
    int fd = -1;
    bool failed = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t total = size * count;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. curl
    // treats a return value other than `total` as an error.
    while (done < total) {
        ssize_t n = ::write(sink->fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->failed = true;
            return 0;  // aborts the transfer
        }
        done += static_cast<size_t>(n);
    }
    return total;
}

// A new file beside `target` that nobody else uses; -1 when none can be made.
int openTemporary(const std::string& target, std::string& tmpPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The process id separates processes and the atomic counter separates threads, as in
        // "a.pdf.part-4211-0". O_EXCL refuses a name that exists, and only then is another tried;
        // other errors return at once with errno still set for the caller's message.
        tmpPath = target + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

DownloadOutcome downloadToFile(const std::string& url, const std::string& localFile, int timeoutSeconds) {
    DownloadOutcome out;
    if (!istartsWith(url, "http://") && !istartsWith(url, "https://")) {
        out.error = "only http and https addresses are downloaded";
        return out;
    }
    curlOnce();
    std::string tmpPath;
    Sink sink;
    sink.fd = openTemporary(localFile, tmpPath);
    if (sink.fd < 0) {
        out.error = std::string("cannot make a file beside ") + localFile + ": " + std::strerror(errno);
        return out;
    }

    CURL* curl = curl_easy_init();
    // Stays in force when no handle can be made, so that case takes the common failure path below
    // and removes the temporary file.
    CURLcode rc = CURLE_FAILED_INIT;
    char errbuf[CURL_ERROR_SIZE] = {0};
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Makes a status of 400 or above fail the transfer, so a server's error page does not
        // replace the local file.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Gives up when less than one byte per second arrives for this long. A slow but steady
        // transfer has no overall limit.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeoutSeconds));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
    }
    bool ok = rc == CURLE_OK && !sink.failed;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (ok && ::fsync(sink.fd) != 0) ok = false;
    // The file is closed on success and on failure alike, and an error reported only at this point
    // still counts as a failed write.
    if (::close(sink.fd) != 0) ok = false;
    if (ok && ::rename(tmpPath.c_str(), localFile.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmpPath.c_str());
        out.error = rc != CURLE_OK ? std::string(errbuf[0] ? errbuf : curl_easy_strerror(rc))
                                   : std::string("cannot write ") + localFile;
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace zor
