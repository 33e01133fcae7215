// The test key pair.
#include "support/test_signer.h"

#include <openssl/evp.h>

#include <fstream>
#include <stdexcept>

#include "support/temp_folder.h"

namespace zor::test {

struct TestSigner::Key {
    EVP_PKEY* pkey = nullptr;
    // pkey is still null when the constructor throws before a key exists; EVP_PKEY_free accepts
    // null, so that path needs no check.
    ~Key() { EVP_PKEY_free(pkey); }
};

TestSigner::TestSigner() : key_(std::make_unique<Key>()) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key_->pkey) != 1) {
        EVP_PKEY_CTX_free(ctx);
        throw std::runtime_error("cannot make an Ed25519 key pair");
    }
    EVP_PKEY_CTX_free(ctx);
}

TestSigner::~TestSigner() = default;

std::string TestSigner::publicKey() const {
    std::string out(32, '\0');
    // len goes in as the room in the buffer and comes back as the bytes written, hence the resize
    // after the call.
    size_t len = out.size();
    EVP_PKEY_get_raw_public_key(key_->pkey, reinterpret_cast<unsigned char*>(out.data()), &len);
    out.resize(len);
    return out;
}

std::string TestSigner::publicKeyHex() const {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : publicKey()) {
        // The high half of the byte comes first: 0xA7 gives 'a' and then '7'. The unsigned char
        // keeps both indexes within 0 to 15.
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

std::string TestSigner::sign(std::string_view message) const {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    std::string sig(64, '\0');
    size_t len = sig.size();
    // Ed25519 does its own hashing, so the digest argument stays null and the message must go
    // through the one-shot EVP_DigestSign, not in pieces.
    if (!md || EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_->pkey) != 1 ||
        EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        EVP_MD_CTX_free(md);
        throw std::runtime_error("cannot sign");
    }
    EVP_MD_CTX_free(md);
    sig.resize(len);
    return sig;
}

void TestSigner::signFile(const std::filesystem::path& file) const {
    // The signature covers the bytes on disk at this moment, so call this after the last write to
    // the file.
    writeFile(file.string() + ".sig", sign(readFileBytes(file)));
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zor::test
