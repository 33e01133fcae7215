// The installation settings file: where it lies, its loader and its writer.
#include "foundation/installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/profile.h"
#include "platform/signature.h"

namespace zor {

namespace {

// Loads and saves one installation's settings, and applies the same validation in both directions.
// The loader opens the file, checks the open descriptor, reads the text up to a size limit, picks
// out the values and validates them before any settings reach the caller. The writer validates
// first, builds the whole text in memory, puts it in a temporary file and renames that into place.
// The functions share no state between calls, and failures come back as a status, with an errno as
// its code when a system call failed.
constexpr char kSection[] = "Installation";
// Applied twice by the loader, to the size reported by fstat and to the bytes actually read. A
// file of exactly 65536 bytes passes and one of 65537 is refused.
constexpr std::size_t kMaxFileSize = 64 * 1024;

bool hasControlCharacters(std::string_view s) {
    // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative,
    // compare below 0x20 and be taken for control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Success when `inst` is a valid installation, else why not.
Status validationError(const Installation& inst) {
    if (!validSystemId(inst.systemId)) return Status::failure("the system id must be six characters without blanks");
    if (!validInstallationKey(inst.key)) return Status::failure("the key must be 32 capital letters A-Z");
    if (!inst.placeholderSystemId.empty() && !validSystemId(inst.placeholderSystemId))
        return Status::failure("the placeholder system id must be six characters without blanks");
    // The writer puts each value on a line of its own, so a line break inside one would start a
    // new line that the loader could read as another setting.
    if (hasControlCharacters(inst.supportMailbox))
        return Status::failure("the support mailbox holds control characters");
    if (hasControlCharacters(inst.customFormUrl))
        return Status::failure("the custom-form address holds control characters");
    if (hasControlCharacters(inst.smsGatewayUrl) || hasControlCharacters(inst.smsGatewayMailbox) ||
        hasControlCharacters(inst.sendmailPath))
        return Status::failure("the SMS gateway or mail program setting holds control characters");
    if (!inst.updateKey.empty() && !decodeKeyBytes(inst.updateKey, 32))
        return Status::failure("the update key must be 32 bytes written as 64 hexadecimal digits or in base64");
    return Status::success();
}

// Takes the code as an argument because errno may change while the caller builds the message text.
// Callers copy errno first.
std::string systemError(const std::string& what, int code) { return what + ": " + std::strerror(code); }

}  // namespace

// Record ids put this text in front of 16 digits, so the fixed six characters keep an id at 22.
// The bytes accepted run from 0x21 to 0x7E.
bool validSystemId(std::string_view id) {
    if (id.size() != 6) return false;
    for (unsigned char c : id)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

bool validInstallationKey(std::string_view key) {
    if (key.size() != 32) return false;
    for (char c : key)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

std::string installationFilePath(const std::string& dataRoot) {
    if (const char* env = std::getenv("ZOR_INSTALLATION_FILE"); env && *env) return env;
    return (std::filesystem::path(dataRoot) / "installation.ini").string();
}

Result<Installation> loadInstallation(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting when the path names a FIFO, so the regular-file test
    // below gets its turn. O_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int code = errno;
        return Result<Installation>::failure(systemError("cannot open the installation settings file " + path, code),
                                             code);
    }
    struct stat st {};
    std::string text;
    std::string error;
    int code = 0;
    // Checks the open descriptor rather than the path, so type, mode and size belong to the same
    // file that is read below, even if the path is replaced meanwhile. The refusals from here on
    // set `error` and run on to the single close.
    if (::fstat(fd, &st) != 0) {
        code = errno;
        error = systemError("cannot read the installation settings file " + path, code);
    } else if (!S_ISREG(st.st_mode)) {
        error = "the installation settings file " + path + " is not a regular file";
    } else if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
        error = "the installation settings file " + path +
                " may be read or written by others than its owner; make it mode 0600 (chmod 600)";
    } else if (st.st_size > static_cast<off_t>(kMaxFileSize)) {
        error = "the installation settings file " + path + " is too large";
    } else {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                code = errno;
                error = systemError("cannot read the installation settings file " + path, code);
                break;
            }
            if (n == 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            // The file may grow after fstat, so the limit is tested again on what has been read.
            if (text.size() > kMaxFileSize) {
                error = "the installation settings file " + path + " is too large";
                break;
            }
        }
    }
    ::close(fd);
    // `code` stays 0 when the file was refused by a rule and holds the errno when a system call
    // failed.
    if (!error.empty()) return Result<Installation>::failure(std::move(error), code);

    // An absent name and an empty value both become "". Validation then rejects that for SystemId
    // and Key, and accepts it for the optional settings.
    auto value = [&](std::string_view key) { return findProfileValue(text, kSection, key).value_or(""); };
    Installation inst;
    inst.systemId = value("SystemId");
    inst.key = value("Key");
    inst.supportMailbox = value("SupportMailbox");
    inst.placeholderSystemId = value("PlaceholderSystemId");
    inst.customFormUrl = value("CustomFormUrl");
    inst.updateKey = value("UpdateKey");
    inst.smsGatewayUrl = value("SmsGatewayUrl");
    inst.smsGatewayMailbox = value("SmsGatewayMailbox");
    // Assigned only when a path is given, so that the default set in Installation survives a
    // missing or empty entry.
    if (auto p = findProfileValue(text, kSection, "SendmailPath"); p && !p->empty()) inst.sendmailPath = *p;
    if (Status why = validationError(inst); !why)
        return Result<Installation>::failure("the installation settings file " + path + " is not valid: " +
                                             why.message());
    return inst;
}

Status writeInstallation(const std::string& path, const Installation& inst) {
    if (Status why = validationError(inst); !why)
        return Status::failure("the installation settings are not valid: " + why.message());

    std::string text = "; ZOR installation settings. Keep this file readable by its owner only.\r\n";
    text += "[Installation]\r\n";
    text += "SystemId=" + inst.systemId + "\r\n";
    text += "Key=" + inst.key + "\r\n";
    if (!inst.supportMailbox.empty()) text += "SupportMailbox=" + inst.supportMailbox + "\r\n";
    if (!inst.placeholderSystemId.empty()) text += "PlaceholderSystemId=" + inst.placeholderSystemId + "\r\n";
    if (!inst.customFormUrl.empty()) text += "CustomFormUrl=" + inst.customFormUrl + "\r\n";
    if (!inst.updateKey.empty()) text += "UpdateKey=" + inst.updateKey + "\r\n";
    if (!inst.smsGatewayUrl.empty()) text += "SmsGatewayUrl=" + inst.smsGatewayUrl + "\r\n";
    if (!inst.smsGatewayMailbox.empty()) text += "SmsGatewayMailbox=" + inst.smsGatewayMailbox + "\r\n";
    // The default path is left out of the file, and the loader supplies it again.
    if (inst.sendmailPath != Installation().sendmailPath) text += "SendmailPath=" + inst.sendmailPath + "\r\n";

    // Written beside the target under a private name (mkstemp makes it 0600)
    // and renamed over it, so the file is never seen half written or open.
    const std::filesystem::path target(path);
    std::string tmpl = (target.parent_path() / (target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X's in `tmpl` with the name it chose, and the rename and unlink below
    // rely on that.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        int code = errno;
        return Status::failure(systemError("cannot write the installation settings file " + path, code), code);
    }
    int failure = 0;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) failure = errno;
    // write may take only part of the text, so `done` advances by what was accepted. An
    // interrupted call is repeated, and an earlier failure skips the loop.
    for (std::size_t done = 0; !failure && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = errno;
        else done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that after a crash the final name does not stand for contents
    // that never reached the disk.
    if (!failure && ::fsync(fd) != 0) failure = errno;
    // The descriptor is closed whatever happened before, but an error here does not replace the
    // first one recorded.
    if (::close(fd) != 0 && !failure) failure = errno;
    if (!failure && ::rename(tmpl.c_str(), path.c_str()) != 0) failure = errno;
    // Until the rename succeeds the previous settings file is untouched, so only the temporary
    // file has to go.
    if (failure) {
        ::unlink(tmpl.c_str());
        return Status::failure(systemError("cannot write the installation settings file " + path, failure), failure);
    }
    return Status::success();
}

}  // namespace zor
