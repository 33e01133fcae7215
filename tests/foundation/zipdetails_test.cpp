// Packing record details through the run's zip controls, the handlers'
// memory and message events, the hexadecimal pieces and file zipping.
#include "foundation/zipdetails.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "foundation/context.h"
#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/date.h"
#include "runtime/session.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Both test keys are 32 letters long, so a failure with the second one comes from its content and
// not from its length.
const std::string kKey = "MNBVCXZLKJHGFDSAPOIUYTREWQMNBVCX";
const std::string kOtherKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF";

// Gives 0 when the call raises nothing, so comparing with an expected number also fails if no
// error occurred. Exceptions of other types pass through to the test framework.
int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const runtime::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(HexPieces, EncodeAndDecodeCases) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string hex;
    } cases[] = {
        {"abc", "abc", "616263"},
        {"byte 255", "\xFF", "FF"},
        {"empty", "", ""},
        {"zero and high bytes", std::string("\x00\x0F\xA0\x7F", 4), "000FA07F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBinaryString(c.bytes), c.hex) << c.name;
        EXPECT_EQ(DecodeBinaryString(c.hex), c.bytes) << c.name;
    }
    // Every byte value goes through once, the zero byte included, so text handling that stops at a
    // zero would shorten the result. 256 bytes become 512 digits, two for each byte.
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    EXPECT_EQ(EncodeBinaryString(all).size(), 512u);
    EXPECT_EQ(DecodeBinaryString(EncodeBinaryString(all)), all);

    EXPECT_EQ(DecodeBinaryString("6162636"), "abc") << "odd last character ignored";
    EXPECT_EQ(DecodeBinaryString("6"), "") << "one character gives nothing";
    EXPECT_EQ(DecodeBinaryString("ff"), "\xFF") << "small letters read as capitals";
}

// The memory event of either handler, called as the control calls it.
struct MemCall {
    std::string buf;
    std::uint32_t size = 0;
    int ret = -1;
};

// Plays the part of the control asking for input: action 0, the largest piece it will take, and
// the number of bytes it already has. The returned size counts source bytes, not hexadecimal
// digits.
MemCall ask(DzHandler& h, std::uint32_t size, std::uint32_t read) {
    MemCall c;
    c.size = size;
    h._dzactxEvents_ZipMemToMemCallback(0, c.buf, c.size, read, 0, 0, 0, c.ret);
    return c;
}

TEST(ZipHandlers, InputPiecesAndTheirEnd) {
    ZipBuffers b;
    DzHandler h(b);

    b.gmemo1 = "";
    MemCall empty = ask(h, 8, 0);
    EXPECT_EQ(empty.buf, "");
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.ret, kMemEnd);

    b.gmemo1 = "12345678";
    MemCall exact = ask(h, 8, 0);
    EXPECT_EQ(exact.buf, "3132333435363738");
    EXPECT_EQ(exact.size, 8u);
    EXPECT_EQ(exact.ret, kMemEnd) << "a source of exactly pdwsize bytes ends in one piece";

    // Nine bytes in pieces of eight need two calls. The first reports that more follows; the
    // second starts at byte 8 and returns "39", the code of the character 9, with size 1 and the
    // end mark.
    b.gmemo1 = "123456789";
    MemCall first = ask(h, 8, 0);
    EXPECT_EQ(first.size, 8u);
    EXPECT_EQ(first.ret, kMemContinue);
    MemCall second = ask(h, 8, 8);
    EXPECT_EQ(second.buf, "39");
    EXPECT_EQ(second.size, 1u);
    EXPECT_EQ(second.ret, kMemEnd);

    // An offset beyond the source gives an empty piece and the end mark, not a failure.
    MemCall past = ask(h, 8, 20);
    EXPECT_EQ(past.size, 0u);
    EXPECT_EQ(past.ret, kMemEnd);

    // Without the encoding the piece holds the bytes themselves: four of them from offset 2 of
    // "123456789" are "3456".
    b.useencodedbinary = false;
    MemCall raw = ask(h, 4, 2);
    EXPECT_EQ(raw.buf, "3456");
    EXPECT_EQ(raw.size, 4u);
}

TEST(ZipHandlers, OutputPiecesEmptyTheDestinationFirst) {
    ZipBuffers b;
    DzHandler zh(b);
    DuzHandler uh(b);

    b.gmemo2 = "result of an earlier call";
    std::string buf = "414243FFFF";  // only pdwsize * 2 characters count
    std::uint32_t size = 3;
    int ret = -1;
    // Nothing has been written yet (the count passed is 0), so the old text in gmemo2 is cleared
    // before the piece is stored. Size 3 takes the six digits 414243, giving ABC.
    zh._dzactxEvents_ZipMemToMemCallback(1, buf, size, 0, 0, 0, 0, ret);
    EXPECT_EQ(b.gmemo2, "ABC");
    EXPECT_EQ(ret, kMemContinue);
    buf = "44";
    size = 1;
    // The 3 is the number of bytes already delivered; because it is not 0 the piece is added to
    // ABC. The field cms holds the latest piece alone.
    zh._dzactxEvents_ZipMemToMemCallback(1, buf, size, 0, 0, 3, 0, ret);
    EXPECT_EQ(b.gmemo2, "ABCD");
    EXPECT_EQ(b.cms, "D");

    b.gmemo1 = "stale";
    buf = "7A";
    size = 1;
    // Unpacking runs the other way: its output goes to gmemo1, the buffer that packing reads from,
    // and clears it first in the same manner.
    uh._duzactxEvents_UnZipMemToMemCallback(1, buf, size, 0, 0, 0, 0, ret);
    EXPECT_EQ(b.gmemo1, "z");
    EXPECT_EQ(b.ucms, "z");

    ret = -1;
    // An action the handler does not know, here 7 and below 2, is answered with the failure code.
    zh._dzactxEvents_ZipMemToMemCallback(7, buf, size, 0, 0, 0, 0, ret);
    EXPECT_EQ(ret, kMemFailed);
    ret = -1;
    uh._duzactxEvents_UnZipMemToMemCallback(2, buf, size, 0, 0, 0, 0, ret);
    EXPECT_EQ(ret, kMemFailed);
}

TEST(ZipHandlers, MessageTextsExceptMessage13) {
    ZipBuffers b;
    DzHandler zh(b);
    DuzHandler uh(b);
    std::string sz1, sz2;
    int rc = 99;
    zh._dzactxEvents_ZipMessageCallback(5, 0, 0, 0, sz1, sz2, rc);
    EXPECT_EQ(sz2, "My ZIP Message Display");
    // The handler sets the text but leaves the return code as the caller had it.
    EXPECT_EQ(rc, 99);
    sz2 = "kept";
    zh._dzactxEvents_ZipMessageCallback(13, 0, 0, 0, sz1, sz2, rc);
    EXPECT_EQ(sz2, "kept");
    uh._duzactxEvents_UnZipMessageCallback(1, 0, 0, 0, sz1, sz2, rc);
    EXPECT_EQ(sz2, "My UnZIP Message Display");
}

class ZipDetails : public ::testing::Test {
protected:
    // The members are built in this order and each needs the one before it: the session takes the
    // clock, and the context takes the session. The fixed time keeps the tests independent of the
    // day they run.
    runtime::FakeClock clock_{runtime::DateTime{runtime::Date::fromYmd(2024, 3, 1), 9 * 3600 * 1000}};
    runtime::Session session_{clock_};
    Context cx_{session_};
    ZipControls zip_{kKey};

    void SetUp() override {
        cx_.inst.key = kKey;
        // The context holds only a pointer to the controls, which stay the fixture's own.
        cx_.zip = &zip_;
    }
};

TEST_F(ZipDetails, StartUpSettings) {
    EXPECT_TRUE(zip_.lbound);
    EXPECT_TRUE(zip_.lbound2);
    EXPECT_EQ(zip_.odynazip.itemlist, "ZORMemoData");
    EXPECT_TRUE(zip_.odynazip.zipfile.empty());
    // Both controls and the shared buffers must agree on the encoding, since the handlers pass
    // pieces between them in that form.
    EXPECT_TRUE(zip_.odynazip.useencodedbinary && zip_.odynaunzip.useencodedbinary && zip_.buffers.useencodedbinary);
    EXPECT_FALSE(zip_.odynazip.majorstatusflag || zip_.odynazip.minorstatusflag);
    EXPECT_EQ(zip_.odynazip.encryptcode, kKey);
    EXPECT_EQ(zip_.odynaunzip.decryptcode, kKey);
}

TEST_F(ZipDetails, RecordXmlRoundTripsAndLeavesTheBuffersAsDocumented) {
    const std::string xml =
        "<appointm><aptindex>ABC12320240301000000001</aptindex><clientname>Smith, Anne</clientname>"
        "<arrived>true</arrived></appointm>";
    const std::string details = zipencrypt(cx_, xml);
    // A zip archive begins with this four-byte signature; the length is given so that exactly
    // these bytes are compared.
    EXPECT_EQ(details.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(details.find("Smith"), std::string::npos) << "the details are enciphered";
    // After packing, the plain text is cleared from gmemo1 while the packed details stay in
    // gmemo2. Unpacking fills gmemo1 again, so the plain text then remains there.
    EXPECT_TRUE(zip_.buffers.gmemo1.empty());
    EXPECT_EQ(zip_.buffers.gmemo2, details);

    EXPECT_EQ(unzipencrypt(cx_, details), xml);
    EXPECT_EQ(zip_.buffers.gmemo1, xml);
    EXPECT_EQ(zip_.buffers.gmemo2, details);

    EXPECT_EQ(unzipencrypt(cx_, zipencrypt(cx_, "")), "");
}

TEST_F(ZipDetails, OneMegabyteRoundTrips) {
    // The fixed seed gives the same data on each run. One byte in three is random and the others
    // follow a pattern of seven letters, so the megabyte compresses, but not to almost nothing.
    std::mt19937 rng(42);
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i % 3 == 0 ? rng() : 'a' + i % 7);
    const std::string details = zipencrypt(cx_, data);
    EXPECT_LT(details.size(), data.size());
    EXPECT_EQ(unzipencrypt(cx_, details), data);
}

TEST_F(ZipDetails, AnotherKeyDoesNotUnpack) {
    const std::string details = zipencrypt(cx_, "<client><surname>Jones</surname></client>");
    // The second set of controls has its own buffers and its own key, so nothing left behind by
    // the packing can help the unpacking.
    ZipControls other(kOtherKey);
    runtime::Session s2{clock_};
    Context cx2{s2};
    cx2.zip = &other;
    EXPECT_EQ(errorNumberOf([&] { unzipencrypt(cx2, details); }), kZipControlError);
    // tryUnzipencrypt turns the failure into an empty optional where unzipencrypt raises. Neither
    // leaves partly unpacked text in gmemo1.
    EXPECT_EQ(tryUnzipencrypt(cx2, details), std::nullopt);
    EXPECT_TRUE(other.buffers.gmemo1.empty());
    EXPECT_EQ(tryUnzipencrypt(cx_, details), "<client><surname>Jones</surname></client>");
    EXPECT_EQ(tryUnzipencrypt(cx_, "plain text, not packed"), std::nullopt);
}

TEST_F(ZipDetails, NoFailureMessageQuotesTheKey) {
    const std::string details = zipencrypt(cx_, "<client><surname>Jones</surname></client>");
    ZipControls other(kOtherKey);
    runtime::Session s2{clock_};
    Context cx2{s2};
    cx2.zip = &other;
    std::vector<std::string> messages;
    // Collects the message of each failure. A call that succeeds adds nothing, which is why the
    // count of four is checked before the texts: the loop alone would pass on an empty list.
    auto messageOf = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const runtime::RuntimeError& e) {
            messages.push_back(e.message());
        }
    };
    messageOf([&] { unzipencrypt(cx2, details); });
    messageOf([&] { unzipencrypt(cx_, "plain text, not packed"); });
    messageOf([&] { zipdoc(cx_, "/no/such/folder/letter.doc"); });
    test::TempFolder out("zor-unzipdoc");
    messageOf([&] { unzipdoc(cx_, "/no/such/folder/letter.zip", out.path().string()); });
    ASSERT_EQ(messages.size(), 4u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.find(kKey), std::string::npos) << m;
        EXPECT_EQ(m.find(kOtherKey), std::string::npos) << m;
    }
}

// Missing controls are reported as an ordinary runtime error, the one for an unknown variable,
// which callers can catch by its number.
TEST_F(ZipDetails, NoControlsRaises) {
    cx_.zip = nullptr;
    EXPECT_EQ(errorNumberOf([&] { zipencrypt(cx_, "x"); }), runtime::err::kVariableNotFound);
}

class ZipDocs : public ZipDetails {
protected:
    static std::string slurp(const fs::path& p) { return test::readFileBytes(p); }
    // Must stand before dir_, which is a reference to this folder's path and is bound when the
    // members are built.
    test::TempFolder folder_{"zor-zipdoc"};
    const fs::path& dir_ = folder_.path();
};

TEST_F(ZipDocs, ZipdocWritesTheArchiveBesideTheFileAndKeepsTheSettings) {
    fs::create_directories(dir_ / "livedata" / "letters");
    const fs::path file = dir_ / "livedata" / "letters" / "letter 12.doc";
    // The length 16 is given because the text contains a zero byte: 13 characters and three
    // control bytes. The stream is closed at the end of the statement, so the file is complete
    // before it is packed.
    std::ofstream(file, std::ios::binary) << std::string("Dear Mr Brown\0\x01\x02", 16);

    zipdoc(cx_, file.string());
    const fs::path archive = dir_ / "livedata" / "letters" / "letter 12.zip";
    ASSERT_TRUE(fs::exists(archive));
    // zipdoc borrows the controls that normally pack from memory, so their item list, empty file
    // name and flags must be back in place afterwards.
    EXPECT_EQ(zip_.odynazip.itemlist, "ZORMemoData");
    EXPECT_TRUE(zip_.odynazip.zipfile.empty());
    EXPECT_FALSE(zip_.odynazip.recurseflag);

    int err = 0;
    // The archive is opened with libzip directly, so its entry name and its encryption are checked
    // without relying on unzipdoc. The entry is the bare file name, without the folders.
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    EXPECT_STREQ(st.name, "letter 12.doc");
    EXPECT_EQ(st.encryption_method, ZIP_EM_AES_256);
    zip_discard(za);

    fs::create_directories(dir_ / "out");
    // An older file of the same name is already there. It must be replaced, although the overwrite
    // flag is off again once unzipdoc returns.
    std::ofstream(dir_ / "out" / "letter 12.doc") << "older copy";
    unzipdoc(cx_, archive.string(), (dir_ / "out").string());
    EXPECT_EQ(slurp(dir_ / "out" / "letter 12.doc"), slurp(file));
    EXPECT_TRUE(zip_.odynaunzip.zipfile.empty());
    EXPECT_EQ(zip_.odynaunzip.filespec, "*.*");
    EXPECT_FALSE(zip_.odynaunzip.overwriteflag);

    // The memory settings still serve the audit trail.
    EXPECT_EQ(unzipencrypt(cx_, zipencrypt(cx_, "<x/>")), "<x/>");
}

// The missing file makes the control fail while the file settings are in force. If they stayed,
// the next zipencrypt would start from them and not from its memory buffers, so the round trip at
// the end is part of the check.
TEST_F(ZipDocs, AFailedZipdocStillRestoresTheSettings) {
    EXPECT_EQ(errorNumberOf([&] { zipdoc(cx_, (dir_ / "missing.doc").string()); }), kZipControlError);
    EXPECT_EQ(zip_.odynazip.itemlist, "ZORMemoData");
    EXPECT_TRUE(zip_.odynazip.zipfile.empty());
    EXPECT_EQ(unzipencrypt(cx_, zipencrypt(cx_, "<x/>")), "<x/>");
}

}  // namespace
}  // namespace zor
