// Our zip and unzip controls on libzip: memory-to-memory packing through the
// handler's memory event, and file zipping and extraction.
#include "platform/zipcontrol.h"

#include <fnmatch.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace zor {

namespace fs = std::filesystem;

namespace {

// A failure inside an action; actiondz turns it into the control's error.
struct ZipFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The largest 32-bit number, 4294967295. The memory events get their totals in a 32-bit low half
// with the high half passed as 0, so readInput and unzipMemToMem refuse totals that reach this
// limit.
constexpr std::uint64_t kMaxTotal = std::numeric_limits<std::uint32_t>::max();

// Takes small letters too, although hexPieceText writes capitals: 'B' and 'b' both give 11. Any
// other character ends the action with a ZipFailure.
int hexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw ZipFailure("the handler gave a piece that is not hexadecimal");
}

// Each pair of digits makes one byte, high half first: "4A" gives 4 * 16 + 10 = 74. The length is
// halved rounding down, so callers pass an even number of digits, as readInput does.
std::string fromHex(std::string_view hex) {
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(hexNibble(hex[2 * i]) * 16 + hexNibble(hex[2 * i + 1]));
    return out;
}

// Runs one action at a time per control.
class BusyGuard {
public:
    // Events run inside the action, so a handler could call actiondz again from one of them; this
    // stops that. The throw comes before the flag is touched, and a constructor that throws runs
    // no destructor, so the outer action's flag stays set.
    explicit BusyGuard(bool& busy) : busy_(busy) {
        if (busy_) throw ZipFailure("an action is already running on this control");
        busy_ = true;
    }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

// Discards rather than closes: an archive abandoned by an exception is dropped without its changes
// being written. After a successful zip_close the pointer must be released, or it would be freed
// twice.
struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Copies the text before zip_error_fini, because the error object owns the string that
// zip_error_strerror returns. The error must be initialised again before further use.
std::string zipErrorText(zip_error_t* ze) {
    std::string t = zip_error_strerror(ze);
    zip_error_fini(ze);
    return t;
}

void requireAes() {
    if (!zipAes256Supported())
        throw ZipFailure("this machine's libzip cannot encipher with AES-256; the record details cannot be packed");
}

// Shared by both packing actions. An empty code leaves the entry unenciphered; with a code,
// missing AES support fails the action rather than letting the entry go out plain. These calls
// only record the settings, and zip_close does the compressing and enciphering.
void addEntrySettings(zip_t* za, zip_int64_t idx, const std::string& code) {
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) < 0)
        throw ZipFailure(std::string("cannot set deflate compression: ") + zip_strerror(za));
    if (!code.empty()) {
        requireAes();
        if (zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx), ZIP_EM_AES_256, code.c_str()) < 0)
            throw ZipFailure(std::string("cannot set AES-256 encryption: ") + zip_strerror(za));
    }
}

// A ZIP archive in memory holding `data` as the one deflated entry `name`,
// enciphered with `code` when it is not empty.
std::string buildArchive(const std::string& name, const std::string& data, const std::string& code) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!out) throw ZipFailure("cannot make the memory archive: " + zipErrorText(&ze));
    zip_t* raw = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
    if (!raw) {
        // A failed zip_open_from_source does not take the source over, so it is freed here. On
        // success the archive owns it.
        zip_source_free(out);
        throw ZipFailure("cannot make the memory archive: " + zipErrorText(&ze));
    }
    zip_source_keep(out);  // keep the written bytes after the archive is closed
    // This holds the extra reference taken above. Being declared before za, it is destroyed after
    // it, so the buffer outlives the archive on every path.
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keepOut(out, &zip_source_free);
    ZipPtr za(raw);

    // The last argument 0 means libzip neither copies nor frees the bytes, so data must stay
    // unchanged until zip_close has read them.
    zip_source_t* in = zip_source_buffer(za.get(), data.data(), data.size(), 0);
    if (!in) throw ZipFailure(std::string("cannot read the memory data: ") + zip_strerror(za.get()));
    // From a successful add onwards the archive owns the input source; only a failed add leaves it
    // to be freed here.
    zip_int64_t idx = zip_file_add(za.get(), name.c_str(), in, ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(in);
        throw ZipFailure(std::string("cannot add the memory entry: ") + zip_strerror(za.get()));
    }
    addEntrySettings(za.get(), idx, code);
    // The packing itself happens here. If it fails the archive is still open, and za then discards
    // it.
    if (zip_close(za.get()) < 0) throw ZipFailure(std::string("cannot pack the memory data: ") + zip_strerror(za.get()));
    za.release();  // closed and freed by zip_close

    if (zip_source_open(out) < 0) throw ZipFailure("cannot read the packed data");
    std::string packed;
    // The size is found by seeking to the end and asking for the position, then the source is
    // wound back and read in one go. A failed seek or a short read leaves packed empty, which is
    // reported below; a real archive is never empty, since it has at least its end record.
    if (zip_source_seek(out, 0, SEEK_END) == 0) {
        zip_int64_t size = zip_source_tell(out);
        if (size > 0 && zip_source_seek(out, 0, SEEK_SET) == 0) {
            packed.resize(static_cast<std::size_t>(size));
            zip_int64_t got = zip_source_read(out, packed.data(), static_cast<zip_uint64_t>(size));
            if (got != size) packed.clear();
        }
    }
    zip_source_close(out);
    if (packed.empty()) throw ZipFailure("cannot read the packed data");
    return packed;
}

// Items of an item list: blank-separated, double-quoted where they hold blanks.
std::vector<std::string> splitItemList(std::string_view list) {
    // For example, a.txt "b c.txt" gives the two items a.txt and b c.txt. A quote counts only at
    // the start of an item, so one in the middle stays part of the text.
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
        if (i >= list.size()) break;
        std::string item;
        if (list[i] == '"') {
            std::size_t close = list.find('"', i + 1);
            // Without a closing quote the item takes the rest of the list. i then becomes
            // list.size() + 1, which the loop conditions treat as the end.
            if (close == std::string_view::npos) close = list.size();
            item = std::string(list.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            std::size_t end = list.find_first_of(" \t", i);
            if (end == std::string_view::npos) end = list.size();
            item = std::string(list.substr(i, end - i));
            i = end;
        }
        // An empty pair of quotes gives no item.
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

// An entry name that stays inside the destination folder: relative, no ".."
// part, no drive letter. Backslashes count as folder separators.
bool safeEntryName(std::string& name) {
    // The name is changed in place, so the caller goes on with the forward-slash form when it
    // looks for folders and builds the target path.
    for (auto& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) return false;
    // Whole parts are compared: "a/../b" is refused, while "a..b" is an ordinary name.
    for (const auto& part : split(name, '/'))
        if (part == "..") return false;
    return true;
}

// "*.*" is answered before fnmatch, which would demand a dot and so miss a name like "README".
// Other patterns ignore case: "*.TXT" matches "a.txt".
bool matchesSpec(const std::string& spec, const std::string& fileName) {
    if (spec.empty() || spec == "*.*" || spec == "*") return true;
    return fnmatch(spec.c_str(), fileName.c_str(), FNM_CASEFOLD) == 0;
}

// Reads the input of a memory action through the handler's memory event.
template <class Ask>
std::string readInput(std::uint32_t piecesize, bool encoded, Ask ask) {
    // Asks for one piece after another, telling the handler how many bytes it has so far, until a
    // piece comes back with kMemEnd. That last piece is added too and may be empty.
    std::string input;
    for (;;) {
        std::string buf;
        std::uint32_t size = piecesize;
        // Starts as a failure, so a handler that leaves the code alone fails the action.
        int ret = kMemFailed;
        ask(buf, size, static_cast<std::uint32_t>(input.size()), ret);
        if (ret != kMemEnd && ret != kMemContinue) throw ZipFailure("the handler did not give the input");
        std::string_view piece(buf);
        if (encoded) {
            // size counts bytes, not digits: a size of 3 needs 6 characters, and text beyond them
            // is ignored. Widening to size_t first keeps the doubling from wrapping at 32 bits.
            if (piece.size() < std::size_t(size) * 2) throw ZipFailure("the handler's input piece is shorter than it says");
            input += fromHex(piece.substr(0, std::size_t(size) * 2));
        } else {
            if (piece.size() < size) throw ZipFailure("the handler's input piece is shorter than it says");
            input.append(piece.substr(0, size));
        }
        // Checked before the next request, so the running total handed to the handler fits in its
        // 32-bit argument.
        if (input.size() >= kMaxTotal) throw ZipFailure("the memory data is 4 GB or more");
        if (ret == kMemEnd) return input;
        // Such an answer makes no progress, and accepting it could keep the loop going for ever.
        if (size == 0) throw ZipFailure("the handler gave an empty piece and said more would follow");
    }
}

}  // namespace

// The reverse of fromHex: the byte 74 becomes "4A". Going through unsigned char keeps bytes above
// 127 from giving a negative index.
std::string hexPieceText(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

// The second argument selects the direction: 1 asks about enciphering, 0 about deciphering. Both
// must be there.
bool zipAes256Supported() {
    return zip_encryption_method_supported(ZIP_EM_AES_256, 1) && zip_encryption_method_supported(ZIP_EM_AES_256, 0);
}

// ---------------------------------------------------------------- zip control

bool DzActxCtrl::bind(DzactxEvents* handler) {
    // A null handler unbinds the control: the answer is false, and later actions fail until
    // another handler is bound.
    handler_ = handler;
    return handler != nullptr;
}

// The event takes its texts by reference, so it gets copies; whatever the handler writes into them
// or into rc is not used, and the error is raised in any case.
void DzActxCtrl::fail(const std::string& text) {
    if (messagecallbackflag && handler_) {
        std::string sz1 = text, sz2;
        int rc = 0;
        handler_->_dzactxEvents_ZipMessageCallback(1, 0, 0, 0, sz1, sz2, rc);
    }
    throw runtime::RuntimeError(kZipControlError, "Zip control error: " + text);
}

void DzActxCtrl::actiondz(int action) {
    // Only a ZipFailure becomes the control's error; other exceptions, such as one thrown by a
    // handler, pass through unchanged. The guard is destroyed before the catch block runs, so the
    // control is no longer busy when fail raises the message event.
    try {
        if (!handler_) throw ZipFailure("no event handler is bound");
        BusyGuard guard(busy_);
        switch (action) {
            case 4: zipFiles(); break;
            case 6: zipMemToMem(); break;
            default: throw ZipFailure("unknown action " + std::to_string(action));
        }
    } catch (const ZipFailure& e) {
        fail(e.what());
    }
}

// Collects the whole input, packs it, then hands the archive out piece by piece. The first item of
// itemlist names the entry and further items are ignored.
void DzActxCtrl::zipMemToMem() {
    const std::vector<std::string> items = splitItemList(itemlist);
    const std::string name = items.empty() ? std::string() : trim(items.front());
    if (name.empty()) throw ZipFailure("no item name in itemlist");
    int cancel = 0;
    if (majorstatusflag) handler_->_dzactxEvents_ZipMajorStatus(name, 0, cancel);
    if (cancel) throw ZipFailure("cancelled");

    std::string input = readInput(piecesize, useencodedbinary,
                                  [&](std::string& buf, std::uint32_t& size, std::uint32_t read, int& ret) {
                                      handler_->_dzactxEvents_ZipMemToMemCallback(0, buf, size, read, 0, 0, 0, ret);
                                  });
    // With encryptflag off the code is replaced by an empty string, which buildArchive takes as no
    // encryption.
    const std::string packed = buildArchive(name, input, encryptflag ? encryptcode : std::string());

    std::size_t offset = 0;
    // With 70000 packed bytes and a piecesize of 32768, the handler gets 32768, 32768 and 4464
    // bytes at offsets 0, 32768 and 65536.
    do {
        std::string_view piece = std::string_view(packed).substr(offset, piecesize);
        std::string buf = useencodedbinary ? hexPieceText(piece) : std::string(piece);
        // The byte count of the piece, even when buf holds twice as many hexadecimal digits.
        std::uint32_t size = static_cast<std::uint32_t>(piece.size());
        int ret = kMemFailed;
        handler_->_dzactxEvents_ZipMemToMemCallback(1, buf, size, static_cast<std::uint32_t>(input.size()), 0,
                                                     static_cast<std::uint32_t>(offset), 0, ret);
        // The last piece must be answered with kMemContinue as well; kMemEnd has a meaning for
        // input only and counts as a refusal here.
        if (ret != kMemContinue) throw ZipFailure("the handler did not take the output");
        offset += piece.size();
        if (minorstatusflag) {
            // Whole percent, rounded down: the three pieces of a 70000-byte archive report 46, 93
            // and 100.
            handler_->_dzactxEvents_ZipMinorStatus(name, static_cast<int>(offset * 100 / packed.size()), cancel);
            if (cancel) throw ZipFailure("cancelled");
        }
    } while (offset < packed.size());
    if (majorstatusflag) handler_->_dzactxEvents_ZipMajorStatus(name, 100, cancel);
}

// Works in two passes: the first turns itemlist into entry names and files, the second adds them
// to the archive. A missing file therefore fails the action before the archive is opened.
void DzActxCtrl::zipFiles() {
    if (blank(zipfile)) throw ZipFailure("no archive file named in zipfile");
    const std::vector<std::string> items = splitItemList(itemlist);
    if (items.empty()) throw ZipFailure("no files named in itemlist");

    // Entry name and file of each item, gathered before the archive is touched.
    std::vector<std::pair<std::string, fs::path>> entries;
    for (const auto& item : items) {
        std::error_code ec;
        fs::path p(item);
        if (fs::is_regular_file(p, ec)) {
            // The entry takes the file's own name without its folders. Two items with the same
            // file name therefore share one entry, and the later one replaces the earlier.
            entries.emplace_back(p.filename().string(), p);
        } else if (fs::is_directory(p, ec) && recurseflag) {
            // Names are taken relative to the folder's parent, so the folder itself stays in them:
            // for the item /data/docs, the file /data/docs/a/x.txt becomes docs/a/x.txt. With
            // recurseflag off, a folder ends in the "file not found" failure below.
            for (const auto& de : fs::recursive_directory_iterator(p, ec))
                if (de.is_regular_file(ec))
                    entries.emplace_back(de.path().lexically_relative(p.parent_path()).generic_string(), de.path());
            if (ec) throw ZipFailure("cannot read the folder " + item);
        } else {
            throw ZipFailure("file not found: " + item);
        }
    }

    int zerr = 0;
    // ZIP_CREATE makes the archive when there is none and otherwise opens the existing one, whose
    // other entries are kept.
    ZipPtr za(zip_open(zipfile.c_str(), ZIP_CREATE, &zerr));
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        throw ZipFailure("cannot open the archive " + zipfile + ": " + zipErrorText(&ze));
    }
    for (const auto& [name, file] : entries) {
        int cancel = 0;
        if (majorstatusflag) handler_->_dzactxEvents_ZipMajorStatus(name, 0, cancel);
        // The exception makes za discard its pending changes, so files already added in this run
        // are not written either.
        if (cancel) throw ZipFailure("cancelled");
        // Start 0 and length -1 mean the whole file.
        zip_source_t* src = zip_source_file(za.get(), file.c_str(), 0, -1);
        if (!src) throw ZipFailure("cannot read " + file.string() + ": " + zip_strerror(za.get()));
        // ZIP_FL_OVERWRITE replaces an entry of the same name instead of failing. After success
        // the archive owns src.
        zip_int64_t idx = zip_file_add(za.get(), name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            throw ZipFailure("cannot add " + name + ": " + zip_strerror(za.get()));
        }
        addEntrySettings(za.get(), idx, encryptflag ? encryptcode : std::string());
    }
    // The archive file is written here, so a failure earlier in the loop leaves an existing
    // archive as it was.
    if (zip_close(za.get()) < 0) throw ZipFailure("cannot write the archive " + zipfile + ": " + zip_strerror(za.get()));
    za.release();
}

// -------------------------------------------------------------- unzip control

bool DuzActxCtrl::bind(DuzactxEvents* handler) {
    handler_ = handler;
    return handler != nullptr;
}

void DuzActxCtrl::fail(const std::string& text) {
    if (messagecallbackflag && handler_) {
        std::string sz1 = text, sz2;
        int rc = 0;
        handler_->_duzactxEvents_UnZipMessageCallback(1, 0, 0, 0, sz1, sz2, rc);
    }
    throw runtime::RuntimeError(kZipControlError, "UnZip control error: " + text);
}

// Has the same frame as the zip control's actiondz: the guard blocks a nested action, and a
// ZipFailure goes through fail, which raises the message event before the error.
void DuzActxCtrl::actiondz(int action) {
    try {
        if (!handler_) throw ZipFailure("no event handler is bound");
        BusyGuard guard(busy_);
        switch (action) {
            case 8: unzipFiles(); break;
            case 10: unzipMemToMem(); break;
            default: throw ZipFailure("unknown action " + std::to_string(action));
        }
    } catch (const ZipFailure& e) {
        fail(e.what());
    }
}

void DuzActxCtrl::unzipMemToMem() {
    // Holds the complete archive before unpacking starts, since a ZIP file's directory is at its
    // end. The source made below refers to these bytes without copying them, so this string must
    // outlive za.
    const std::string archive =
        readInput(piecesize, useencodedbinary, [&](std::string& buf, std::uint32_t& size, std::uint32_t read, int& ret) {
            handler_->_duzactxEvents_UnZipMemToMemCallback(0, buf, size, read, 0, 0, 0, ret);
        });

    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &ze);
    if (!src) throw ZipFailure("cannot read the packed data: " + zipErrorText(&ze));
    zip_t* raw = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!raw) {
        zip_source_free(src);
        throw ZipFailure("the packed data is not a zip archive: " + zipErrorText(&ze));
    }
    ZipPtr za(raw);
    if (zip_get_num_entries(za.get(), 0) < 1) throw ZipFailure("the packed data holds no entry");
    const char* name = zip_get_name(za.get(), 0, 0);
    const std::string itemname = name ? name : "";
    // A null code means no password; an unenciphered entry opens without one.
    const char* code = (decryptflag && !decryptcode.empty()) ? decryptcode.c_str() : nullptr;
    // Declared after za, so the entry is closed before its archive is discarded.
    ZipFilePtr zf(zip_fopen_index_encrypted(za.get(), 0, 0, code));
    if (!zf) throw ZipFailure("cannot unpack " + itemname + ": " + zip_strerror(za.get()));

    int cancel = 0;
    if (majorstatusflag) handler_->_duzactxEvents_UnZipMajorStatus(itemname, 0, cancel);
    if (cancel) throw ZipFailure("cancelled");
    std::uint64_t written = 0;
    // At least one byte long: a read into an empty buffer would return 0 and look like the end of
    // the entry.
    std::string piece(piecesize ? piecesize : 1, '\0');
    for (;;) {
        // An entry of 70000 bytes with the default piecesize gives three pieces, and the fourth
        // read returns 0 and ends the loop. An empty entry returns 0 at once, delivers one empty
        // piece and leaves at the bottom of the loop.
        zip_int64_t n = zip_fread(zf.get(), piece.data(), piece.size());
        if (n < 0) throw ZipFailure("cannot unpack " + itemname + ": " + zip_file_strerror(zf.get()));
        // The first output piece is delivered even when empty, so the handler
        // always empties its destination.
        if (n == 0 && written > 0) break;
        std::string_view part(piece.data(), static_cast<std::size_t>(n));
        // Tested before delivery, so the 32-bit offset passed to the handler is never cut short.
        if (written + part.size() >= kMaxTotal) throw ZipFailure("the unpacked data is 4 GB or more");
        std::string buf = useencodedbinary ? hexPieceText(part) : std::string(part);
        std::uint32_t size = static_cast<std::uint32_t>(part.size());
        int ret = kMemFailed;
        // The total read is the size of the packed archive, and the total written is the count
        // before this piece, which is the piece's offset in the output.
        handler_->_duzactxEvents_UnZipMemToMemCallback(1, buf, size, static_cast<std::uint32_t>(archive.size()), 0,
                                                       static_cast<std::uint32_t>(written), 0, ret);
        if (ret != kMemContinue) throw ZipFailure("the handler did not take the output");
        written += part.size();
        if (n == 0) break;
    }
    if (majorstatusflag) handler_->_duzactxEvents_UnZipMajorStatus(itemname, 100, cancel);
}

// Chooses the entries first, then extracts each through a temporary file beside its target.
// Entries finished before a later failure stay in place.
void DuzActxCtrl::unzipFiles() {
    if (blank(zipfile)) throw ZipFailure("no archive file named in zipfile");
    int zerr = 0;
    ZipPtr za(zip_open(zipfile.c_str(), ZIP_RDONLY, &zerr));
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        throw ZipFailure("cannot open the archive " + zipfile + ": " + zipErrorText(&ze));
    }
    const char* code = (decryptflag && !decryptcode.empty()) ? decryptcode.c_str() : nullptr;
    const fs::path dest = blank(destination) ? fs::current_path() : fs::path(destination);

    // Every entry's name is checked before anything is written.
    std::vector<std::pair<zip_uint64_t, std::string>> chosen;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
        if (!raw) throw ZipFailure(std::string("cannot read the archive: ") + zip_strerror(za.get()));
        std::string name = raw;
        // One such name refuses the whole archive, even if filespec would not have chosen that
        // entry. The check also rewrites backslashes, so the tests below need to look for '/'
        // alone.
        if (!safeEntryName(name)) throw ZipFailure("the archive holds an entry outside its folder: " + name);
        // A name ending in a slash is a folder entry. Folders are made when a file inside them is
        // extracted, so empty ones do not appear.
        if (name.back() == '/') continue;
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos && !recurseflag) continue;
        // The pattern is held against the last part of the name: for "docs/a.txt" the slash is at
        // 4 and "a.txt" is tested.
        if (!matchesSpec(filespec, slash == std::string::npos ? name : name.substr(slash + 1))) continue;
        chosen.emplace_back(static_cast<zip_uint64_t>(i), name);
    }

    std::string piece(piecesize ? piecesize : 1, '\0');
    for (const auto& [index, name] : chosen) {
        int cancel = 0;
        if (majorstatusflag) handler_->_duzactxEvents_UnZipMajorStatus(name, 0, cancel);
        if (cancel) throw ZipFailure("cancelled");
        const fs::path target = dest / fs::path(name);
        std::error_code ec;
        // A file passed over has already had its 0 percent event but gets no 100 percent one. In
        // test mode existing files do not matter, and each chosen entry is read.
        if (!testflag && !overwriteflag && fs::exists(target, ec)) continue;

        ZipFilePtr zf(zip_fopen_index_encrypted(za.get(), index, 0, code));
        if (!zf) throw ZipFailure("cannot extract " + name + ": " + zip_strerror(za.get()));
        // The ending is appended, so "a.txt" is written as "a.txt.zorpart" in the same folder. An
        // existing target stays whole until the rename, which needs no copying between file
        // systems.
        const fs::path part = target.string() + ".zorpart";
        std::ofstream out;
        if (!testflag) {
            // The result in ec is not looked at; if the folder could not be made, opening the file
            // below fails and reports it.
            fs::create_directories(target.parent_path(), ec);
            out.open(part, std::ios::binary | std::ios::trunc);
            if (!out) throw ZipFailure("cannot write " + target.string());
        }
        for (;;) {
            zip_int64_t n = zip_fread(zf.get(), piece.data(), piece.size());
            // Reading to the end also makes libzip check the entry's checksum, and this is how
            // test mode finds a damaged entry.
            if (n < 0) {
                std::string why = zip_file_strerror(zf.get());
                if (!testflag) {
                    out.close();
                    fs::remove(part, ec);
                }
                throw ZipFailure("cannot extract " + name + ": " + why);
            }
            if (n == 0) break;
            // A failed write is remembered by the stream, so it is enough to test once after the
            // close.
            if (!testflag) out.write(piece.data(), n);
        }
        if (!testflag) {
            // Closing flushes the last buffered bytes and can itself fail, so the test has to
            // follow it and come before the rename.
            out.close();
            if (!out) {
                fs::remove(part, ec);
                throw ZipFailure("cannot write " + target.string());
            }
            fs::rename(part, target, ec);
            if (ec) {
                fs::remove(part, ec);
                throw ZipFailure("cannot write " + target.string());
            }
        }
        if (majorstatusflag) handler_->_duzactxEvents_UnZipMajorStatus(name, 100, cancel);
    }
}

}  // namespace zor
