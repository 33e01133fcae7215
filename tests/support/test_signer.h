// An Ed25519 key pair made at test time (OpenSSL), to sign the files that
// tests put in an update folder.
//
//   zor::test::TestSigner signer;
//   cx.inst.updateKey = signer.publicKeyHex();
//   signer.signFile(updateFolder / "zor-image.exe");   // writes zor-image.exe.sig
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zor::test {

class TestSigner {
public:
    TestSigner();   // a fresh key pair; throws when OpenSSL cannot make one
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    std::string publicKey() const;     // 32 raw bytes
    std::string publicKeyHex() const;  // 64 hex digits
    std::string sign(std::string_view message) const;  // 64 raw bytes
    // Writes the raw signature of the file's bytes to `file`.sig.
    void signFile(const std::filesystem::path& file) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

// Writes `bytes` to `file` (replacing it).
void writeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace zor::test
