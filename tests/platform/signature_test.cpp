// Detached Ed25519 signatures: the key texts, and which signatures verify.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/signature.h"
#include "support/temp_folder.h"
#include "support/test_signer.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// RFC 8032, test 1: the empty message.
const std::string kRfcKeyHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// 128 digits in two literals make the 64 bytes of a signature; the key above is 64 digits for 32
// bytes.
const std::string kRfcSigHex =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
    "655141438e7a100b";

TEST(Signature, VerifiesThePublishedTestVector) {
    // The second argument is the number of bytes the text must decode to.
    std::string key = decodeKeyBytes(kRfcKeyHex, 32).value();
    std::string sig = decodeKeyBytes(kRfcSigHex, 64).value();
    EXPECT_TRUE(verifyEd25519("", sig, key));
    EXPECT_FALSE(verifyEd25519("x", sig, key));
    // One flipped bit is enough to make the signature fail.
    sig[0] ^= 1;
    EXPECT_FALSE(verifyEd25519("", sig, key));
    EXPECT_FALSE(verifyEd25519("", sig.substr(1), key)) << "a signature of the wrong length";
}

// The good rows all spell the same 32 bytes: 64 hex digits, or 44 base64 characters, 43 without
// the padding. The short row has 62 characters, which is 31 bytes as hex and 46 as base64, so
// neither reading gives 32.
TEST(Signature, KeyTextsInHexOrBase64) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"hex", kRfcKeyHex, true},
        {"hex in capitals, with blanks around", "  " + std::string("D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A") + "\r\n", true},
        {"base64", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", true},
        {"base64 without padding", "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo", true},
        {"too short", kRfcKeyHex.substr(2), false},
        {"not a key", "not a key at all", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        auto k = decodeKeyBytes(c.text, 32);
        EXPECT_EQ(k.has_value(), c.ok) << c.name;
        if (k) {
            // A text could decode to the right length and still give the wrong bytes, so each good
            // row is compared with the plain hex key.
            EXPECT_EQ(*k, decodeKeyBytes(kRfcKeyHex, 32).value()) << c.name;
        }
    }
}

// The bytes to check come from the caller, and the path leads to the signature beside the file. So
// altered bytes fail here although the file on disk is unchanged.
TEST(Signature, ADetachedSignatureBesideTheFile) {
    test::TempFolder dir("zor-sig");
    test::TestSigner signer, other;
    const fs::path file = dir.path() / "zor-image.exe";
    const std::string bytes = "program bytes";
    test::writeFile(file, bytes);
    EXPECT_FALSE(verifySignedBytes(bytes, file.string(), signer.publicKey())) << "no signature file";
    signer.signFile(file);
    EXPECT_TRUE(verifySignedBytes(bytes, file.string(), signer.publicKey()));
    EXPECT_FALSE(verifySignedBytes(bytes + "!", file.string(), signer.publicKey())) << "altered bytes";
    EXPECT_FALSE(verifySignedBytes(bytes, file.string(), other.publicKey())) << "another key";

    // The signature may also be written as hexadecimal text with a line end.
    const std::string raw = signer.sign(bytes);
    std::string hex;
    // The high half comes first, so 0xA7 becomes "a7". With unsigned char, c >> 4 stays within 0
    // to 15 for bytes above 0x7F.
    for (unsigned char c : raw) {
        hex.push_back("0123456789abcdef"[c >> 4]);
        hex.push_back("0123456789abcdef"[c & 15]);
    }
    // This replaces the raw signature written by signFile, so the next check can pass only by
    // reading the hex text.
    test::writeFile(signaturePath(file.string()), hex + "\n");
    EXPECT_TRUE(verifySignedBytes(bytes, file.string(), signer.publicKey()));
    test::writeFile(signaturePath(file.string()), "garbage");
    EXPECT_FALSE(verifySignedBytes(bytes, file.string(), signer.publicKey()));
}

}  // namespace
}  // namespace zor
