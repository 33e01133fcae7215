// Word documents of every kind the letters meet: plain, protected by the
// document password, binary (through the converter).
#include "platform/word_documents.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/officecrypt.h"
#include "support/docx_fixture.h"
#include "support/fake_converter.h"
#include "support/temp_folder.h"

namespace zor::platform {
namespace {

namespace fs = std::filesystem;

// Takes Word documents through opening, merging, saving and converting, whether the .doc name
// covers a plain docx package, a package encrypted with a password or a binary document. The
// fixture writes a small docx with one <<NAME>> marker into a temporary folder, and the tests then
// encrypt it or use it as a converter's output. Encrypted packages open with the password alone,
// while a binary document needs a converter to turn it into docx first. Failures come back as
// status codes, which the tests compare.
class WordDocumentsTest : public ::testing::Test {
protected:
    test::TempFolder dir{"zor-worddocs"};
    std::string path(const std::string& name) { return (dir.path() / name).string(); }
    void letter(const std::string& name) {
        test::DocxParts parts;
        parts.body = test::paragraph({test::run("Dear <<NAME>>")});
        test::writeDocx(path(name), parts);
    }
};

TEST_F(WordDocumentsTest, AProtectedTemplateOpensMergesAndIsSavedProtected) {
    letter("template.docx");
    ASSERT_TRUE(encryptPackage(test::readFileBytes(path("template.docx")), "s3cret", path("template.doc")));
    // The null converter shows that a protected package is decrypted without one. A wrong password
    // has its own code, so a caller can tell it from a damaged file.
    EXPECT_EQ(openWordDocument(path("template.doc"), "wrong", nullptr).status().code(), kCryptWrongPassword);
    auto doc = openWordDocument(path("template.doc"), "s3cret", nullptr);
    ASSERT_TRUE(doc) << doc.message();
    doc->replaceMarkers(0, [](const DocxMarker&) { return std::optional<std::string>("Ann"); });
    ASSERT_TRUE(saveWordDocument(doc.value(), path("letter.doc"), "s3cret"));
    EXPECT_TRUE(isEncryptedPackage(path("letter.doc")));
    auto again = openWordDocument(path("letter.doc"), "s3cret", nullptr);
    ASSERT_TRUE(again);
    // The end of the paragraph reads as a line end, hence the \n after the merged name.
    EXPECT_EQ(again->storyText(0), "Dear Ann\n");

    // An empty password saves without protection. An encrypted package is a compound file and a
    // plain docx is a zip, so isCompoundFile tells them apart under the same .doc name.
    ASSERT_TRUE(saveWordDocument(again.value(), path("plain.doc"), ""));
    EXPECT_FALSE(isCompoundFile(path("plain.doc")));
}

TEST_F(WordDocumentsTest, AProtectedDocumentReachesTheConverterDecryptedInAPrivateFolder) {
    letter("letter.docx");
    ASSERT_TRUE(encryptPackage(test::readFileBytes(path("letter.docx")), "s3cret", path("letter.doc")));
    // Looks at the source while the conversion runs, because the decrypted copy is gone once
    // convertWordDocument returns.
    struct Watching : test::FakeConverter {
        std::string seenBytes;
        int seenMode = 0;
        Status convert(const std::string& source, const std::string& target, const std::string& format) override {
            seenBytes = test::readFileBytes(source);
            struct stat st {};
            // The mask drops the file type bits and keeps the permissions. If stat fails, seenMode
            // stays 0 and the check for 0700, owner only, fails.
            if (stat(fs::path(source).parent_path().c_str(), &st) == 0) seenMode = st.st_mode & 0777;
            return FakeConverter::convert(source, target, format);
        }
    } converter;
    ASSERT_TRUE(convertWordDocument(converter, path("letter.doc"), "s3cret", path("letter.pdf"), "pdf"));
    ASSERT_EQ(converter.calls.size(), 1u);
    EXPECT_TRUE(converter.seenBytes == test::readFileBytes(path("letter.docx")));
    EXPECT_EQ(converter.seenMode, 0700);
    EXPECT_FALSE(fs::exists(converter.calls[0].source));  // removed afterwards
    EXPECT_EQ(converter.calls[0].source.find("s3cret"), std::string::npos);
    EXPECT_EQ(convertWordDocument(converter, path("letter.doc"), "wrong", path("x.pdf"), "pdf").code(), kCryptWrongPassword);
}

TEST_F(WordDocumentsTest, ABinaryDocumentGoesThroughTheConverter) {
    // These eight bytes open every compound file. What follows is no real document, so the marker
    // found at the end can come only from the converter's output.
    std::ofstream(path("old.doc"), std::ios::binary) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << "word 97";
    // Without a converter the binary document is refused with a code that names the reason.
    EXPECT_EQ(openWordDocument(path("old.doc"), "", nullptr).status().code(), kDocxCompoundFile);
    letter("converted.docx");
    test::FakeConverter converter;
    converter.output = test::readFileBytes(path("converted.docx"));
    auto doc = openWordDocument(path("old.doc"), "", &converter);
    ASSERT_TRUE(doc) << doc.message();
    ASSERT_EQ(converter.calls.size(), 1u);
    EXPECT_EQ(converter.calls[0].format, "docx");
    EXPECT_EQ(doc->findMarkers(0).size(), 1u);
}

}  // namespace
}  // namespace zor::platform
