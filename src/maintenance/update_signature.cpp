// Reading and verifying the update folder's signed copies.
#include "maintenance/update_signature.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/signature.h"

namespace zor {

namespace {

// Loads a waiting update copy whole into memory and hands its bytes on only after its detached
// signature verifies under the 32-byte installation key. The yes-or-no check goes through the same
// read, so both give one answer.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string s;
    char buf[64 * 1024];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) s.append(buf, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return s;
}

}  // namespace

std::optional<std::string> readSignedUpdateCopy(Context& cx, const std::string& path) {
    std::optional<std::string> key = decodeKeyBytes(cx.inst.updateKey, 32);
    if (cx.inst.updateKey.empty() || !key) return std::nullopt;
    std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    if (!verifySignedBytes(*bytes, path, *key)) return std::nullopt;
    return bytes;
}

bool updateCopySigned(Context& cx, const std::string& path) { return readSignedUpdateCopy(cx, path).has_value(); }

bool eraseUpdateCopy(const std::string& path) {
    bool gone = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    // The signature goes only after the copy itself is gone, and a copy that was already absent
    // counts as gone. The result of this second unlink does not affect the answer.
    if (gone) ::unlink(signaturePath(path).c_str());
    return gone;
}

}  // namespace zor
