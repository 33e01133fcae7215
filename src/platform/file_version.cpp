// The version-tag reader: a streaming search for the tag in the file.
#include "platform/file_version.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "runtime/text.h"

namespace zor {

namespace {

// The tag's name and its '=' are joined at run time, so the reader's own
// program file does not hold the whole tag text unless it includes the tag.
std::string tagText() { return std::string("ZORFILEVERSION") + "="; }

constexpr std::size_t kMaxValue = 64;
constexpr std::size_t kChunk = 64 * 1024;

// The value after a tag found at `pos` of `buf` when it is complete within
// `buf` (ended by a zero byte): "" when unusable, nullopt when more bytes
// are needed to tell.
std::optional<std::string> valueAt(std::string_view buf, std::size_t pos, bool atEnd) {
    std::string value;
    for (std::size_t i = pos; i < buf.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        if (c == 0) return trim(value);
        if (c < 0x20 || c > 0x7E || value.size() >= kMaxValue) return std::string();
        value.push_back(static_cast<char>(c));
    }
    if (atEnd) return std::string();  // the file ends inside the value
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readFileVersion(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const std::string tag = tagText();
    std::string buf;  // unsearched tail of the previous chunk + the new chunk
    std::optional<std::string> found;
    char chunk[kChunk];
    bool atEnd = false;
    while (!found && !atEnd) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) atEnd = true;
        buf.append(chunk, static_cast<std::size_t>(n));
        std::size_t from = 0;
        std::size_t keep = buf.size();  // where the unsearched tail begins
        for (;;) {
            std::size_t pos = buf.find(tag, from);
            if (pos == std::string::npos) {
                // A tag may straddle the chunk boundary: keep its possible start.
                keep = buf.size() > tag.size() ? buf.size() - tag.size() + 1 : 0;
                break;
            }
            std::optional<std::string> v = valueAt(buf, pos + tag.size(), atEnd);
            if (!v) {  // the value runs on into the next chunk
                keep = pos;
                break;
            }
            if (!v->empty()) {
                found = std::move(v);
                break;
            }
            from = pos + 1;
        }
        buf.erase(0, std::min(keep, buf.size()));
    }
    ::close(fd);
    return found;
}

}  // namespace zor
