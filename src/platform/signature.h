// Detached Ed25519 signatures (OpenSSL EVP), for the program files and
// packages that arrive in the data location's update folder.
//
// A file `<file>` is signed by `<file>.sig` beside it: the 64-byte Ed25519
// signature of the file's bytes, stored raw, or as hexadecimal or base64
// text (blanks and line ends around it ignored). The public key is the raw
// 32-byte Ed25519 key, written as 64 hexadecimal digits or as base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zor {

// The `bytes` raw bytes that `text` spells as hexadecimal or base64
// (surrounding blanks ignored); nullopt when it spells neither or another length.
std::optional<std::string> decodeKeyBytes(std::string_view text, std::size_t bytes);

// True when `signature` (64 raw bytes) is the Ed25519 signature of
// `message` under `publicKey` (32 raw bytes).
bool verifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKey);

// The signature file of `file`: `file` + ".sig".
std::string signaturePath(const std::string& file);

// True when `bytes` (the content of `file`) is signed by `file`.sig under
// `publicKey` (32 raw bytes). False when the signature file is missing,
// unreadable, malformed or does not match.
bool verifySignedBytes(std::string_view bytes, const std::string& file, std::string_view publicKey);

}  // namespace zor
