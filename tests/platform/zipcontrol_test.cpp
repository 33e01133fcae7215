// The zip and unzip controls driven by small handlers of the test's own.
#include "platform/zipcontrol.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "support/temp_folder.h"

namespace zor {
namespace {

namespace fs = std::filesystem;

// Drives the zip and unzip controls through their event interfaces: a control asks its bound
// handler for input pieces, hands it output pieces, and ends a failed action in a runtime error.
// Feeder holds the memory logic for both directions, ZipFeeder and UnzipFeeder connect it to the
// two interfaces, and Pair binds one of each with the same code and encoding. A handler must be
// bound before actiondz runs. Actions 6 and 10 pack and unpack in memory, 4 and 8 work on files,
// and inspect reads the archives with libzip to check them independently of the controls.
const std::string kCode = "QWERTYUIOPASDFGHJKLZXCVBNMQWERTY";

std::string hex(std::string_view s) {
    static const char* d = "0123456789ABCDEF";
    std::string r;
    // Unsigned char keeps the index within 0 to 15; a plain char above 0x7F may be negative and
    // would index before the table.
    for (unsigned char c : s) r += {d[c >> 4], d[c & 15]};
    return r;
}
std::string unhex(std::string_view h) {
    std::string r;
    // The i + 1 bound drops a lone last digit: "4B5" gives the single byte 4B.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) r += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return r;
}

// Feeds `source` and collects into `dest`, raw or hexadecimal; counts calls.
template <class Base>
struct Feeder {
    // Both last beyond one action: source is set before each run, and dest keeps the earlier
    // result until the first output call of the next.
    std::string source, dest;
    bool encoded = true;
    int inputCalls = 0, outputCalls = 0, messages = 0;
    // The piece size asked for at each input call, and the total already written at each output
    // call.
    std::vector<std::uint32_t> askedSizes, writtenTotals;
    std::string lastMessage;

    // For laction 0, size comes in as the largest piece wanted and goes out as the count of raw
    // bytes supplied, even when buf holds twice as many hex digits. read and written are the
    // totals before this piece. Any other laction is answered with failure.
    void mem(int laction, std::string& buf, std::uint32_t& size, std::uint32_t read, std::uint32_t written, int& ret) {
        if (laction == 0) {
            ++inputCalls;
            askedSizes.push_back(size);
            // The min keeps substr from throwing if read lies past the end; substr shortens the
            // last piece by itself.
            std::string piece = source.substr(std::min<std::size_t>(read, source.size()), size);
            buf = encoded ? hex(piece) : piece;
            size = std::uint32_t(piece.size());
            // The end is reported together with the last bytes, not in an extra empty call, so an
            // empty source takes one call.
            ret = read + piece.size() >= source.size() ? kMemEnd : kMemContinue;
        } else if (laction == 1) {
            ++outputCalls;
            writtenTotals.push_back(written);
            // A total of 0 marks the first piece of a run, so the result of an earlier run is
            // dropped here.
            if (written == 0) dest.clear();
            // size counts raw bytes, so encoded text is size * 2 digits long; anything in buf
            // beyond that is ignored.
            dest += encoded ? unhex(buf.substr(0, size * 2)) : buf.substr(0, size);
            ret = kMemContinue;
        } else {
            ret = kMemFailed;
        }
    }
};

// The zip side: passes the memory callback on to mem without the two values mem has no use for,
// and counts messages. The other events are left empty.
struct ZipFeeder : DzactxEvents, Feeder<DzactxEvents> {
    void _dzactxEvents_ZipMajorStatus(const std::string&, int, int&) override {}
    void _dzactxEvents_ZipMemToMemCallback(int a, std::string& b, std::uint32_t& s, std::uint32_t r, std::uint32_t,
                                           std::uint32_t w, std::uint32_t, int& ret) override {
        mem(a, b, s, r, w, ret);
    }
    void _dzactxEvents_ZipMessageCallback(int, int, int, int, std::string& sz1, std::string&, int&) override {
        ++messages;
        lastMessage = sz1;
    }
    void _dzactxEvents_ZipMinorStatus(const std::string&, int, int&) override {}
    void _dzactxEvents_ZipRenameCallback(std::string&, int&, int&, int&, const std::string&, int&) override {}
    void _dzactxEvents_ZipRenameCallbackEX(std::string&, int&, int&, int&, const std::string&, std::uint32_t,
                                           std::uint32_t, int&) override {}
    void _dzactxEvents_ZipMemToMemCallback1(int, std::string&, std::uint32_t&, std::uint32_t, std::uint32_t,
                                            std::uint32_t, std::uint32_t, int&) override {}
};

// The unzip side, with the same division of work as ZipFeeder.
struct UnzipFeeder : DuzactxEvents, Feeder<DuzactxEvents> {
    void _duzactxEvents_UnZipMajorStatus(const std::string&, int, int&) override {}
    void _duzactxEvents_UnZipMemToMemCallback(int a, std::string& b, std::uint32_t& s, std::uint32_t r,
                                              std::uint32_t, std::uint32_t w, std::uint32_t, int& ret) override {
        mem(a, b, s, r, w, ret);
    }
    void _duzactxEvents_UnZipMessageCallback(int, int, int, int, std::string& sz1, std::string&, int&) override {
        ++messages;
        lastMessage = sz1;
    }
    void _duzactxEvents_UnZipMinorStatus(const std::string&, int, int&) override {}
    void _duzactxEvents_UnZipRenameCallback(std::string&, int&, int&, int&, const std::string&, int&) override {}
    void _duzactxEvents_UnZipRenameCallbackEX(std::string&, int&, int&, int&, const std::string&, std::uint32_t,
                                              std::uint32_t, int&) override {}
    void _duzactxEvents_UnZipMemToMemCallback1(int, std::string&, std::uint32_t&, std::uint32_t, std::uint32_t,
                                               std::uint32_t, std::uint32_t, int&) override {}
};

// The handlers are declared before the controls, so they are destroyed after them and the bound
// pointers stay valid for as long as the controls exist.
struct Pair {
    ZipFeeder zh;
    UnzipFeeder uh;
    DzActxCtrl zip;
    DuzActxCtrl unzip;
    Pair(const std::string& code, bool encoded = true) {
        zip.bind(&zh);
        unzip.bind(&uh);
        // The memory action uses this as the entry's name and fails when it is empty.
        zip.itemlist = "ZORMemoData";
        zip.encryptcode = code;
        unzip.decryptcode = code;
        // Control and handler must agree on the encoding, or one side would read raw bytes as hex
        // digits.
        zip.useencodedbinary = unzip.useencodedbinary = zh.encoded = uh.encoded = encoded;
    }
    // If the action fails, the exception leaves from actiondz, so a returned value means the
    // action succeeded.
    std::string pack(const std::string& text) {
        zh.source = text;
        zip.actiondz(6);
        return zh.dest;
    }
    std::string unpack(const std::string& packed) {
        uh.source = packed;
        unzip.actiondz(10);
        return uh.dest;
    }
};

// Returns the number of the RuntimeError that f throws, or 0 if f returns normally. Exceptions of
// other types pass through and fail the test.
int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const runtime::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

// The entry's name, compression and encryption as libzip sees them.
struct EntryInfo {
    // Stays -1 when the archive cannot be opened, which sets that case apart from an archive with
    // 0 entries.
    zip_int64_t entries = -1;
    std::string name;
    std::uint16_t compression = 0, encryption = 0;
};
EntryInfo inspect(const std::string& packed) {
    EntryInfo info;
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves the buffer with the caller: libzip reads packed in place, so it must outlive
    // za.
    zip_source_t* src = zip_source_buffer_create(packed.data(), packed.size(), 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!za) {
        // After a failed open the source still belongs to the caller. After a successful one it
        // belongs to za, and freeing it here would free it twice.
        zip_source_free(src);
        return info;
    }
    info.entries = zip_get_num_entries(za, 0);
    zip_stat_t st;
    if (zip_stat_index(za, 0, 0, &st) == 0) {
        // Copied at once, because st.name points into za and is gone after zip_discard.
        info.name = st.name;
        info.compression = st.comp_method;
        info.encryption = st.encryption_method;
    }
    zip_discard(za);
    return info;
}

// AES depends on how libzip was built, so a failure here explains failures in the encryption tests
// below.
TEST(ZipControl, AesIsSupportedHere) { EXPECT_TRUE(zipAes256Supported()); }

TEST(ZipControl, PacksOneDeflatedAesEntryAndUnpacksIt) {
    Pair p(kCode);
    const std::string xml = "<appointm><aptindex>ABC12320240301000000001</aptindex></appointm>";
    const std::string packed = p.pack(xml);
    EXPECT_EQ(packed.substr(0, 4), std::string("PK\x03\x04", 4));
    const EntryInfo info = inspect(packed);
    EXPECT_EQ(info.entries, 1);
    EXPECT_EQ(info.name, "ZORMemoData");
    EXPECT_EQ(info.encryption, ZIP_EM_AES_256);
    EXPECT_EQ(info.compression, ZIP_CM_DEFLATE);
    EXPECT_EQ(packed.find("aptindex"), std::string::npos);
    EXPECT_EQ(p.unpack(packed), xml);
}

TEST(ZipControl, RoundTripsRawAndEncodedPiecesOfEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    for (bool encoded : {true, false}) {
        Pair p(kCode, encoded);
        // The source is 512 bytes, so pieces of 100 take six input calls: five full ones and one
        // of 12.
        p.zip.piecesize = p.unzip.piecesize = 100;
        const std::string packed = p.pack(all + all);
        EXPECT_GT(p.zh.inputCalls, 5) << encoded;
        EXPECT_GT(p.zh.outputCalls, 1) << encoded;
        EXPECT_EQ(p.zh.askedSizes.front(), 100u);
        EXPECT_EQ(p.zh.writtenTotals.front(), 0u);
        // The last total excludes the last piece, so adding one full piece must reach the
        // archive's size.
        EXPECT_EQ(p.zh.writtenTotals.back() + 100 >= packed.size(), true);
        EXPECT_EQ(p.unpack(packed), all + all) << encoded;
    }
}

// An empty entry still makes one output call with total 0, and that call is what clears the old
// text from dest.
TEST(ZipControl, EmptyTextRoundTripsAndEmptiesTheDestination) {
    Pair p(kCode);
    const std::string packed = p.pack("");
    EXPECT_EQ(p.zh.inputCalls, 1);
    p.uh.dest = "left over from before";
    EXPECT_EQ(p.unpack(packed), "");
    EXPECT_EQ(p.uh.outputCalls, 1);
}

// Enciphering needs both a code and encryptflag. With either one absent, the entry is packed in
// plain form without an error.
TEST(ZipControl, WithoutCodeOrSwitchTheEntryIsNotEnciphered) {
    Pair none("");
    EXPECT_EQ(inspect(none.pack("abc")).encryption, ZIP_EM_NONE);
    Pair off(kCode);
    off.zip.encryptflag = false;
    EXPECT_EQ(inspect(off.pack("abc")).encryption, ZIP_EM_NONE);
}

TEST(ZipControl, WrongMissingCodeAndForeignDataFail) {
    Pair p(kCode);
    const std::string packed = p.pack("secret record");

    Pair wrong("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ");
    EXPECT_EQ(errorNumberOf([&] { wrong.unpack(packed); }), kZipControlError);
    EXPECT_EQ(wrong.uh.messages, 1);
    EXPECT_NE(wrong.uh.dest, "secret record");

    Pair nocode("");
    EXPECT_EQ(errorNumberOf([&] { nocode.unpack(packed); }), kZipControlError);

    Pair off(kCode);
    off.unzip.decryptflag = false;
    EXPECT_EQ(errorNumberOf([&] { off.unpack(packed); }), kZipControlError);

    EXPECT_EQ(errorNumberOf([&] { p.unpack("not a zip archive at all"); }), kZipControlError);
    // Local header (30) + name (11) + AES extra field (11) + salt (16) +
    // verifier (2): byte 75 lies in the enciphered data or its check code.
    std::string damaged = packed;
    // The parts add up to 70, so byte 75 is the sixth byte after the verifier. XOR with a nonzero
    // value is certain to change it.
    damaged[75] ^= 0x55;
    EXPECT_EQ(errorNumberOf([&] { p.unpack(damaged); }), kZipControlError);
}

TEST(ZipControl, RefusesUnknownActionsUnboundControlsAndFailingHandlers) {
    DzActxCtrl unbound;
    // With a valid name set, the missing handler is the only reason left to fail.
    unbound.itemlist = "ZORMemoData";
    EXPECT_EQ(errorNumberOf([&] { unbound.actiondz(6); }), kZipControlError);

    Pair p(kCode);
    // Each control refuses the other's memory action: 10 belongs to unzip and 6 to zip.
    EXPECT_EQ(errorNumberOf([&] { p.zip.actiondz(10); }), kZipControlError);
    EXPECT_EQ(errorNumberOf([&] { p.unzip.actiondz(6); }), kZipControlError);

    p.zip.itemlist.clear();
    // Counting starts anew, so the single message expected below belongs to the empty item list
    // and not to the refused action above.
    p.zh.messages = 0;
    EXPECT_EQ(errorNumberOf([&] { p.pack("x"); }), kZipControlError);
    EXPECT_EQ(p.zh.messages, 1);
}

// A handler whose input piece says more follows but never moves on.
struct StuckFeeder : ZipFeeder {
    void _dzactxEvents_ZipMemToMemCallback(int, std::string& b, std::uint32_t& s, std::uint32_t, std::uint32_t,
                                           std::uint32_t, std::uint32_t, int& ret) override {
        // An empty piece leaves the read total where it was, so the next request would be the same
        // again, without end. The control has to treat this as a failure.
        b.clear();
        s = 0;
        ret = kMemContinue;
    }
};

TEST(ZipControl, AnInputThatNeverEndsFails) {
    StuckFeeder h;
    DzActxCtrl zip;
    zip.bind(&h);
    zip.itemlist = "ZORMemoData";
    EXPECT_EQ(errorNumberOf([&] { zip.actiondz(6); }), kZipControlError);
}

class ZipFiles : public ::testing::Test {
protected:
    static std::string slurp(const fs::path& p) { return test::readFileBytes(p); }
    test::TempFolder folder_{"zor-zipctl"};
    // Must stay below folder_: members are initialised in order of declaration, and path() needs a
    // finished folder.
    const fs::path& dir_ = folder_.path();
};

TEST_F(ZipFiles, ZipsQuotedFilesAndExtractsThem) {
    fs::create_directories(dir_ / "in dir");
    std::ofstream(dir_ / "in dir" / "letter one.txt") << "Dear Mrs Smith";
    Pair p(kCode);
    // The quotes keep a path with blanks together as one item.
    p.zip.itemlist = "\"" + (dir_ / "in dir" / "letter one.txt").string() + "\"";
    p.zip.zipfile = (dir_ / "out.zip").string();
    p.zip.actiondz(4);
    EXPECT_EQ(inspect(slurp(dir_ / "out.zip")).encryption, ZIP_EM_AES_256);
    // The entry carries the file name alone, without the folders leading to it.
    EXPECT_EQ(inspect(slurp(dir_ / "out.zip")).name, "letter one.txt");

    fs::create_directories(dir_ / "dest");
    std::ofstream(dir_ / "dest" / "letter one.txt") << "old";
    p.unzip.zipfile = (dir_ / "out.zip").string();
    p.unzip.destination = (dir_ / "dest").string();
    p.unzip.actiondz(8);
    EXPECT_EQ(slurp(dir_ / "dest" / "letter one.txt"), "old") << "no overwrite unless asked";
    p.unzip.overwriteflag = true;
    p.unzip.actiondz(8);
    EXPECT_EQ(slurp(dir_ / "dest" / "letter one.txt"), "Dear Mrs Smith");

    p.unzip.decryptcode = "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ";
    // A fresh folder, so the letter extracted above cannot be mistaken for output of this failing
    // run.
    p.unzip.destination = (dir_ / "dest2").string();
    EXPECT_EQ(errorNumberOf([&] { p.unzip.actiondz(8); }), kZipControlError);
    EXPECT_FALSE(fs::exists(dir_ / "dest2" / "letter one.txt"));
}

// One bad entry must refuse the whole archive. fine.txt comes first, so it would already be on
// disk if names were checked only as each entry is extracted.
TEST_F(ZipFiles, RefusesEntriesThatLeaveTheDestination) {
    for (const char* evil : {"../escaped.txt", "/tmp/absolute.txt", "a/../../escaped.txt", "..\\escaped.txt"}) {
        const fs::path archive = dir_ / "evil.zip";
        // ZIP_CREATE opens an existing archive as it is, so the previous round's entries would
        // remain without this.
        fs::remove(archive);
        int err = 0;
        zip_t* za = zip_open(archive.c_str(), ZIP_CREATE, &err);
        ASSERT_NE(za, nullptr);
        // libzip reads these buffers only in zip_close and, given the 0, does not free them;
        // static storage keeps them alive until then.
        static const char good[] = "fine";
        static const char bad[] = "evil";
        zip_file_add(za, "fine.txt", zip_source_buffer(za, good, 4, 0), 0);
        zip_file_add(za, evil, zip_source_buffer(za, bad, 4, 0), 0);
        ASSERT_EQ(zip_close(za), 0);

        Pair p("");
        // The destination lies two folders deep, so ../escaped.txt and a/../../escaped.txt would
        // both land in dest, where the last check looks and the temporary folder still contains
        // them.
        fs::create_directories(dir_ / "dest" / "inner");
        p.unzip.zipfile = archive.string();
        p.unzip.destination = (dir_ / "dest" / "inner").string();
        p.unzip.recurseflag = true;
        p.unzip.overwriteflag = true;
        EXPECT_EQ(errorNumberOf([&] { p.unzip.actiondz(8); }), kZipControlError) << evil;
        EXPECT_FALSE(fs::exists(dir_ / "dest" / "inner" / "fine.txt")) << "nothing written: " << evil;
        EXPECT_FALSE(fs::exists(dir_ / "dest" / "escaped.txt")) << evil;
    }
}

}  // namespace
}  // namespace zor
