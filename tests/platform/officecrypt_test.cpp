// The document password: packages encrypted here open again with the
// password, and, independently, with python3-msoffcrypto-tool.
#include "platform/officecrypt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/docx.h"
#include "support/docx_fixture.h"
#include "support/temp_folder.h"

namespace zor::platform {
namespace {

namespace fs = std::filesystem;

class OfficeCryptTest : public ::testing::Test {
protected:
    test::TempFolder dir{"zor-crypt"};
    std::string path(const std::string& name) { return (dir.path() / name).string(); }

    // Decrypts with msoffcrypto, the password given on its standard input
    // (never on a command line), the integrity code checked. Answers the
    // decrypted bytes, or "" when it failed.
    std::string msoffcrypto(const std::string& in, const std::string& password) {
        std::string out = path("msoffcrypto.out");
        std::string cmd =
            "/usr/bin/python3 -c \"import sys, msoffcrypto\n"
            "f = msoffcrypto.OfficeFile(open(sys.argv[1], 'rb'))\n"
            "f.load_key(password=sys.stdin.buffer.readline().rstrip(b'\\\\n').decode('utf-8'))\n"
            "f.decrypt(open(sys.argv[2], 'wb'), verify_integrity=True)\" '" +
            in + "' '" + out + "' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "w");
        if (!p) return "";
        std::fprintf(p, "%s\n", password.c_str());
        if (pclose(p) != 0) return "";
        return test::readFileBytes(out);
    }
};

TEST_F(OfficeCryptTest, ALetterEncryptedHereOpensWithItsPassword) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP();
    test::DocxParts parts;
    parts.body = test::paragraph({test::run("Private letter for Ann Smith")});
    test::writeDocx(path("letter.docx"), parts);
    std::string package = test::readFileBytes(path("letter.docx"));

    for (const std::string& password : {std::string("clinic-2024"), std::string("P\xC3\xA4sswort \xE2\x82\xAC")}) {
        SCOPED_TRACE(password);
        ASSERT_TRUE(encryptPackage(package, password, path("letter.doc")));
        EXPECT_TRUE(isCompoundFile(path("letter.doc")));
        EXPECT_TRUE(isEncryptedPackage(path("letter.doc")));
        EXPECT_EQ(test::readFileBytes(path("letter.doc")).find("Private letter"), std::string::npos);

        Result<std::string> back = decryptPackage(path("letter.doc"), password);
        ASSERT_TRUE(back) << back.message();
        EXPECT_TRUE(back.value() == package);
        auto doc = DocxDocument::fromBytes(back.value());
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->storyText(0), "Private letter for Ann Smith\n");

        EXPECT_TRUE(msoffcrypto(path("letter.doc"), password) == package);
    }
    // The streams beside the package that declare its encryption.
    std::string list = path("streams.txt");
    std::string cmd = "/usr/bin/python3 -c \"import sys, olefile\n"
                      "o = olefile.OleFileIO(sys.argv[1])\n"
                      "print('\\n'.join('/'.join(e).replace('\\x06', '^F') for e in sorted(o.listdir())))\" '" +
                      path("letter.doc") + "' > '" + list + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(test::readFileBytes(list),
              "^FDataSpaces/DataSpaceInfo/StrongEncryptionDataSpace\n^FDataSpaces/DataSpaceMap\n"
              "^FDataSpaces/TransformInfo/StrongEncryptionTransform/^FPrimary\n^FDataSpaces/Version\n"
              "EncryptedPackage\nEncryptionInfo\n");
}

TEST_F(OfficeCryptTest, ADocumentOfManySegments) {
    // Text that deflates badly, so that the package spans several 4096-byte segments.
    std::string text;
    unsigned x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        text += static_cast<char>('a' + (x >> 16) % 26);
    }
    test::DocxParts parts;
    parts.body = test::paragraph({test::run(text)});
    test::writeDocx(path("long.docx"), parts);
    std::string package = test::readFileBytes(path("long.docx"));
    ASSERT_GT(package.size(), 3 * 4096u);
    ASSERT_TRUE(encryptPackage(package, "pw", path("long.doc")));
    Result<std::string> back = decryptPackage(path("long.doc"), "pw");
    ASSERT_TRUE(back) << back.message();
    EXPECT_TRUE(back.value() == package);
    EXPECT_TRUE(msoffcrypto(path("long.doc"), "pw") == package);
}

TEST_F(OfficeCryptTest, AWrongPasswordATamperedFileAndAPlainOne) {
    ASSERT_TRUE(encryptPackage("PK package bytes", "right", path("a.doc")));
    EXPECT_EQ(decryptPackage(path("a.doc"), "wrong").status().code(), kCryptWrongPassword);
    EXPECT_EQ(decryptPackage(path("a.doc"), "").status().code(), kCryptWrongPassword);

    // One byte of the encrypted stream changed: the integrity code fails.
    std::string bytes = test::readFileBytes(path("a.doc"));
    std::string enc = bytes;
    // The package is the only stream holding the plain text's length in
    // ciphertext; flip a byte near the end of the file's used area.
    std::size_t at = enc.rfind(std::string("\x10\0\0\0\0\0\0\0", 8));  // its 8-byte length, 16
    ASSERT_NE(at, std::string::npos);
    enc[at + 9] = static_cast<char>(enc[at + 9] ^ 0x01);
    std::ofstream(path("b.doc"), std::ios::binary) << enc;
    EXPECT_EQ(decryptPackage(path("b.doc"), "right").status().code(), kCryptDamaged);

    test::DocxParts parts;
    parts.body = test::paragraph({test::run("x")});
    test::writeDocx(path("plain.docx"), parts);
    EXPECT_FALSE(isEncryptedPackage(path("plain.docx")));
    EXPECT_EQ(decryptPackage(path("plain.docx"), "right").status().code(), kCryptNotEncrypted);
}

}  // namespace
}  // namespace zor::platform
