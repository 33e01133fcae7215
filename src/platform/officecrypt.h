// The standard Office document password: ECMA-376 agile encryption of a
// package (the bytes of a DOCX file) in an OLE2 compound file (libgsf),
// AES-256 in CBC mode with SHA-512 keys derived from the password over
// 100,000 rounds, and the HMAC-SHA-512 integrity check (OpenSSL), as the
// word processors write and read it.
//
// The password is used only in memory: it reaches no log, file or command
// line, and the keys derived from it are wiped after use.
#pragma once

#include <string>
#include <string_view>

#include "runtime/status.h"

namespace zor::platform {

// Why a decryption failed (Status::code()).
enum OfficeCryptFailure : int {
    kCryptNotEncrypted = 1,   // not a compound file with an encrypted package
    kCryptWrongPassword = 2,  // the password does not open it
    kCryptDamaged = 3,        // the encryption details or the package are damaged
    kCryptWriteFailed = 4,
};

// Writes `package` encrypted under `password` to `targetPath`.
Status encryptPackage(std::string_view package, const std::string& password, const std::string& targetPath);

// The package of an encrypted file, decrypted with `password` and checked
// against its integrity code.
Result<std::string> decryptPackage(const std::string& path, const std::string& password);

// Whether a file is a compound file holding an encrypted package.
bool isEncryptedPackage(const std::string& path);

}  // namespace zor::platform
