// Enciphered record details: the pack and unpack routines, the controls'
// event handlers, the hexadecimal piece encoding and file zipping.
#include "foundation/zipdetails.h"

#include <filesystem>

#include "foundation/context.h"
#include "runtime/errors.h"

namespace zor {

namespace {

// Packs and unpacks text by running a control whose callbacks pull the source from, and push the
// result into, one shared ZipBuffers. zipencrypt and unzipencrypt load one buffer, start their
// control and answer the other buffer; feedPiece and collectPiece, called by the handlers, move
// the pieces in between. zipdoc and unzipdoc run the same two controls on disk files, so they put
// back the settings they change. Because the buffers are shared, one pack or unpack must finish
// before the next begins.
constexpr char kItemName[] = "ZORMemoData";

// Piece requests and deliveries shared by both handlers.
void feedPiece(const std::string& source, bool encoded, std::string& lpmembuf, std::uint32_t& pdwsize,
               std::uint32_t dwtotalreadl, int& plret) {
    // Clamping keeps substr from throwing when the read offset lies past the end; the piece is
    // then empty and the reply is kMemEnd.
    const std::size_t start = std::min<std::size_t>(dwtotalreadl, source.size());
    const std::string_view piece = std::string_view(source).substr(start, pdwsize);
    lpmembuf = encoded ? EncodeBinaryString(piece) : std::string(piece);
    // Counts source bytes, not hexadecimal digits: the piece "abc" reports 3 although lpmembuf
    // then holds six characters.
    pdwsize = static_cast<std::uint32_t>(piece.size());
    // With a 10-byte source and requests of 4, offsets 0 and 4 answer kMemContinue, and offset 8
    // delivers 2 bytes and answers kMemEnd. An empty source ends on the first request.
    plret = std::size_t(pdwsize) + dwtotalreadl >= source.size() ? kMemEnd : kMemContinue;
}

void collectPiece(std::string& destination, std::string& work, bool encoded, const std::string& lpmembuf,
                  std::uint32_t pdwsize, std::uint32_t dwtotalwrittenl, int& plret) {
    // Nothing written yet marks the first piece of a run, so what an earlier run left is dropped
    // here and later pieces append.
    if (dwtotalwrittenl == 0) destination.clear();
    // pdwsize counts decoded bytes, so twice as many digits are taken: 3 bytes are read from 6
    // characters.
    if (encoded) work = DecodeBinaryString(std::string_view(lpmembuf).substr(0, std::size_t(pdwsize) * 2));
    else work = lpmembuf.substr(0, pdwsize);
    destination += work;
    plret = kMemContinue;
}

// The pack, unpack and file routines reach the controls through here, so a context without them
// raises an error instead of dereferencing a null pointer.
ZipControls& controls(Context& cx) {
    if (!cx.zip) runtime::raise(runtime::err::kVariableNotFound, "ODYNAZIP");
    return *cx.zip;
}

}  // namespace

// ------------------------------------------------------------ hexadecimal

std::string EncodeBinaryString(std::string_view str1) { return hexPieceText(str1); }

std::string DecodeBinaryString(std::string_view str1) {
    auto nibble = [](char c) -> unsigned {
        if (c >= '0' && c <= '9') return unsigned(c - '0');
        if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
        if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
        return 0;
    };
    // Halving drops an odd last digit and also keeps the index 2 * i + 1 inside str1: five
    // characters give two bytes. For each byte the first digit is the high half, so "4B" becomes 4
    // * 16 + 11 = 75.
    std::string out(str1.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(nibble(str1[2 * i]) * 16 + nibble(str1[2 * i + 1]));
    return out;
}

// ------------------------------------------------------------- DzHandler

void DzHandler::_dzactxEvents_ZipMajorStatus(const std::string&, int, int&) {}
void DzHandler::_dzactxEvents_ZipMinorStatus(const std::string&, int, int&) {}
// The empty overrides leave their by-reference arguments, such as the item name and rc, just as
// the control passed them.
void DzHandler::_dzactxEvents_ZipRenameCallback(std::string&, int&, int&, int&, const std::string&, int&) {}
void DzHandler::_dzactxEvents_ZipRenameCallbackEX(std::string&, int&, int&, int&, const std::string&, std::uint32_t,
                                                  std::uint32_t, int&) {}
void DzHandler::_dzactxEvents_ZipMemToMemCallback1(int, std::string&, std::uint32_t&, std::uint32_t, std::uint32_t,
                                                   std::uint32_t, std::uint32_t, int&) {}

void DzHandler::_dzactxEvents_ZipMemToMemCallback(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                                  std::uint32_t dwtotalreadl, std::uint32_t,
                                                  std::uint32_t dwtotalwrittenl, std::uint32_t, int& plret) {
    switch (laction) {
        case 0: feedPiece(b_.gmemo1, b_.useencodedbinary, lpmembuf, pdwsize, dwtotalreadl, plret); break;
        case 1: collectPiece(b_.gmemo2, b_.cms, b_.useencodedbinary, lpmembuf, pdwsize, dwtotalwrittenl, plret); break;
        // An unknown action touches neither buffer; only the reply code is set.
        default: plret = kMemFailed;
    }
}

void DzHandler::_dzactxEvents_ZipMessageCallback(int msgid, int, int, int, std::string&, std::string& sz2, int&) {
    if (msgid != 13) sz2 = "My ZIP Message Display";
}

// ------------------------------------------------------------ DuzHandler

void DuzHandler::_duzactxEvents_UnZipMajorStatus(const std::string&, int, int&) {}
void DuzHandler::_duzactxEvents_UnZipMinorStatus(const std::string&, int, int&) {}
void DuzHandler::_duzactxEvents_UnZipRenameCallback(std::string&, int&, int&, int&, const std::string&, int&) {}
void DuzHandler::_duzactxEvents_UnZipRenameCallbackEX(std::string&, int&, int&, int&, const std::string&,
                                                      std::uint32_t, std::uint32_t, int&) {}
void DuzHandler::_duzactxEvents_UnZipMemToMemCallback1(int, std::string&, std::uint32_t&, std::uint32_t,
                                                       std::uint32_t, std::uint32_t, std::uint32_t, int&) {}

void DuzHandler::_duzactxEvents_UnZipMemToMemCallback(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                                      std::uint32_t dwtotalreadl, std::uint32_t,
                                                      std::uint32_t dwtotalwrittenl, std::uint32_t, int& plret) {
    switch (laction) {
        // The roles of the two buffers are swapped against DzHandler, which is what makes
        // unpacking the inverse of packing through the same two helpers.
        case 0: feedPiece(b_.gmemo2, b_.useencodedbinary, lpmembuf, pdwsize, dwtotalreadl, plret); break;
        case 1: collectPiece(b_.gmemo1, b_.ucms, b_.useencodedbinary, lpmembuf, pdwsize, dwtotalwrittenl, plret); break;
        default: plret = kMemFailed;
    }
}

void DuzHandler::_duzactxEvents_UnZipMessageCallback(int msgid, int, int, int, std::string&, std::string& sz2,
                                                     int&) {
    if (msgid != 13) sz2 = "My UnZIP Message Display";
}

// ----------------------------------------------------------- ZipControls

ZipControls::ZipControls(std::string_view encryptionCode) {
    // Checked before anything is bound or set. Throwing from the constructor means no ZipControls
    // object comes into being, so the problem shows at start-up and not at the first packed
    // record.
    if (!encryptionCode.empty() && !zipAes256Supported())
        throw runtime::RuntimeError(kZipControlError,
                                    "Zip control error: this machine's libzip cannot encipher with AES-256; "
                                    "the audit trail's record details cannot be packed");
    lbound = odynazip.bind(&ohandler);
    lbound2 = odynaunzip.bind(&ounhandler);
    // The handlers hold references to this member, so it is reset by assignment, which changes its
    // contents but keeps those references valid.
    buffers = ZipBuffers{};

    odynazip.zipfile.clear();
    odynazip.itemlist = kItemName;
    odynazip.majorstatusflag = odynazip.minorstatusflag = false;
    odynazip.quietflag = odynazip.allquiet = true;
    odynazip.messagecallbackflag = true;
    odynazip.useencodedbinary = true;
    odynazip.encryptcode = std::string(encryptionCode);

    odynaunzip.zipfile.clear();
    odynaunzip.majorstatusflag = odynaunzip.minorstatusflag = false;
    odynaunzip.quietflag = odynaunzip.allquiet = true;
    odynaunzip.messagecallbackflag = true;
    odynaunzip.useencodedbinary = true;
    // The same code goes to both controls; with differing codes unzipencrypt could not read what
    // zipencrypt packed.
    odynaunzip.decryptcode = std::string(encryptionCode);

    // Must agree with the flag of the same name on both controls. If one side used hexadecimal
    // text and the other raw bytes, the pieces would be misread.
    buffers.useencodedbinary = true;
}

// ------------------------------------------------------- pack and unpack

std::string zipencrypt(Context& cx, std::string_view xtext) {
    ZipControls& z = controls(cx);
    z.buffers.gmemo1 = std::string(xtext);
    // collectPiece empties the destination only when a first piece arrives, so without this a run
    // that delivers no piece would answer the previous result.
    z.buffers.gmemo2.clear();
    z.odynazip.actiondz(6);
    z.buffers.gmemo1.clear();
    // The caller gets its own copy, so later calls that overwrite the shared buffer do not change
    // it.
    return z.buffers.gmemo2;
}

std::string unzipencrypt(Context& cx, std::string_view xtext) {
    ZipControls& z = controls(cx);
    z.buffers.gmemo2 = std::string(xtext);
    z.buffers.gmemo1.clear();
    z.odynaunzip.actiondz(10);
    return z.buffers.gmemo1;
}

// Turns a RuntimeError, including the one for missing controls, into nullopt; other exceptions,
// such as a failed allocation, still reach the caller.
std::optional<std::string> tryUnzipencrypt(Context& cx, std::string_view xtext) {
    try {
        return unzipencrypt(cx, xtext);
    } catch (const runtime::RuntimeError&) {
        // cx.zip is tested again because its absence may be the very error caught. Clearing drops
        // text that was unpacked before the failure.
        if (cx.zip) cx.zip->buffers.gmemo1.clear();
        return std::nullopt;
    }
}

// ----------------------------------------------------------- file zipping

void zipdoc(Context& cx, const std::string& xfile) {
    DzActxCtrl& zc = controls(cx).odynazip;
    // Saves the settings when built and writes them back in its destructor, on return and on an
    // exception alike. It must be created before the first setting changes, and c must stay the
    // first member, since the saved copies are initialised from it in declaration order.
    struct Restore {
        DzActxCtrl& c;
        std::string itemlist = c.itemlist, zipfile = c.zipfile;
        bool recurseflag = c.recurseflag, encryptflag = c.encryptflag;
        ~Restore() {
            c.itemlist = itemlist;
            c.zipfile = zipfile;
            c.recurseflag = recurseflag;
            c.encryptflag = encryptflag;
        }
    } restore{zc};

    const std::filesystem::path file(xfile);
    zc.encryptflag = true;
    zc.itemlist = "\"" + xfile + "\"";
    // stem removes only the last extension, so report.v2.xml becomes report.v2.zip, while scan.doc
    // and scan.pdf in one folder share scan.zip.
    zc.zipfile = (file.parent_path() / (file.stem().string() + ".zip")).string();
    zc.recurseflag = true;
    zc.actiondz(4);
}

// The current folder is read at the moment of the call, so a later change of folder does not move
// the destination.
void unzipdoc(Context& cx, const std::string& xfile) { unzipdoc(cx, xfile, std::filesystem::current_path().string()); }

void unzipdoc(Context& cx, const std::string& xfile, const std::string& destination) {
    DuzActxCtrl& uc = controls(cx).odynaunzip;
    // Works like the guard in zipdoc. Inside it, destination names the saved setting and hides the
    // function's parameter, which is applied only after the guard exists.
    struct Restore {
        DuzActxCtrl& c;
        std::string destination = c.destination, zipfile = c.zipfile, filespec = c.filespec;
        bool recurseflag = c.recurseflag, decryptflag = c.decryptflag, testflag = c.testflag,
             overwriteflag = c.overwriteflag;
        ~Restore() {
            c.destination = destination;
            c.zipfile = zipfile;
            c.filespec = filespec;
            c.recurseflag = recurseflag;
            c.decryptflag = decryptflag;
            c.testflag = testflag;
            c.overwriteflag = overwriteflag;
        }
    } restore{uc};

    uc.destination = destination;
    uc.recurseflag = true;
    uc.decryptflag = true;
    uc.testflag = false;
    uc.zipfile = xfile;
    uc.filespec = "*.*";
    uc.overwriteflag = true;
    uc.actiondz(8);
}

}  // namespace zor
