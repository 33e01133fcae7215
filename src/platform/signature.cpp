// Ed25519 verification through OpenSSL's EVP one-shot interface.
#include "platform/signature.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "runtime/text.h"

namespace zor {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes pairs of digits, high half first: "4a" is 4 * 16 + 10 = 74. One bad digit or an odd
// length rejects the whole text.
std::optional<std::string> fromHex(std::string_view s) {
    if (s.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Padding is dropped before decoding, so it is optional. An "=" or a line break inside the text is
// no digit and rejects it.
std::optional<std::string> fromBase64(std::string_view s) {
    while (!s.empty() && s.back() == '=') s.remove_suffix(1);
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : s) {
        int d = base64Digit(c);
        if (d < 0) return std::nullopt;
        // Old bits may run off the top of acc. That is harmless, because unsigned shifts wrap and
        // only the newest bits are read. "TQ" gives 19 * 64 + 16 = 1232, and 1232 >> 4 is 77, "M".
        acc = (acc << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Two or three digits in the last group leave 4 or 2 spare bits, which are ignored whatever
    // they hold.
    if (bits >= 6) return std::nullopt;  // a lone trailing digit
    return out;
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string s;
    char buf[512];
    // The last, short block makes read fail, so gcount decides whether there are still bytes to
    // append.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        s.append(buf, static_cast<std::size_t>(in.gcount()));
        if (s.size() > limit) return std::nullopt;
    }
    return s;
}

}  // namespace

std::optional<std::string> decodeKeyBytes(std::string_view text, std::size_t bytes) {
    std::string_view t = trimView(text);
    // The length separates the two spellings: 32 bytes are 64 hexadecimal digits but 43 base64
    // digits without padding. Text of hexadecimal length that fails here cannot pass as base64
    // either, since 64 base64 digits make 48 bytes.
    if (t.size() == bytes * 2)
        if (auto h = fromHex(t); h && h->size() == bytes) return h;
    if (auto b = fromBase64(t); b && b->size() == bytes) return b;
    return std::nullopt;
}

bool verifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKey) {
    if (signature.size() != 64 || publicKey.size() != 32) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
        &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!md) return false;
    // The digest stays null because Ed25519 does its own hashing, and OpenSSL refuses a digest
    // named for it.
    if (EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL answers 0 for a mismatch and may answer a negative number for other errors, so only
    // exactly 1 counts as verified.
    return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::string signaturePath(const std::string& file) { return file + ".sig"; }

// The caller passes the content it already holds and only the signature is read from disk, so the
// answer is about those bytes and not about what the file may hold later.
bool verifySignedBytes(std::string_view bytes, const std::string& file, std::string_view publicKey) {
    std::optional<std::string> sig = readSmallFile(signaturePath(file), 1024);
    if (!sig) return false;
    std::string raw;
    // Exactly 64 bytes are taken as raw. The text forms cannot be confused with that, as 64 bytes
    // need at least 86 base64 digits or 128 hexadecimal ones.
    if (sig->size() == 64) raw = *sig;
    else if (auto decoded = decodeKeyBytes(*sig, 64)) raw = *decoded;
    else return false;
    return verifyEd25519(bytes, raw, publicKey);
}

}  // namespace zor
