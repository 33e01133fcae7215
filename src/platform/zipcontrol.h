// Our zip and unzip controls, standing in for the outside zip components
// that the audit trail packs record details with. Each control is an object
// with settings (the components' property names) and one action property,
// `actiondz`: assigning an action number carries the operation out before the
// call returns, raising the bound handler's events on the caller's thread.
//
//   zip control   (DzActxCtrl):  4 zip the files of `itemlist` into `zipfile`;
//                                6 pack memory to memory through the memory event.
//   unzip control (DuzActxCtrl): 8 extract the entries matching `filespec` of
//                                  `zipfile` into `destination`;
//                               10 unpack memory to memory through the memory event.
//
// Memory-to-memory packing asks the handler for its input in pieces
// (memory event with laction 0) and hands the output back in pieces
// (laction 1); with `useencodedbinary` the pieces cross as hexadecimal text,
// two capital hex digits per byte. The packed form is a ZIP archive (built
// with libzip) holding one deflated entry named after `itemlist`
// ("ZORMemoData"); when `encryptflag` is on and `encryptcode` is not empty
// the entry is enciphered with AES-256 (WinZip AE-2) under that code. The
// unzip control reads the archive's first entry, deciphering it with
// `decryptcode` when `decryptflag` is on.
//
// Failures raise runtime::RuntimeError with number kZipControlError; when
// `messagecallbackflag` is on the handler's message event hears the message
// first. The controls never show anything of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zor {

// The platform's error number for a failing outside component.
constexpr int kZipControlError = 1429;  // "OLE IDispatch exception code ..."

// The zip control's event interface. A handler implements every event.
class DzactxEvents {
public:
    virtual ~DzactxEvents() = default;
    virtual void _dzactxEvents_ZipMajorStatus(const std::string& itemname, int percent, int& cancel) = 0;
    // laction 0 asks for input, 1 delivers output; see DzActxCtrl::actiondz.
    virtual void _dzactxEvents_ZipMemToMemCallback(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                                   std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                                   std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                                   int& plret) = 0;
    virtual void _dzactxEvents_ZipMessageCallback(int msgid, int mbtype, int p1, int p2, std::string& sz1,
                                                  std::string& sz2, int& rc) = 0;
    virtual void _dzactxEvents_ZipMinorStatus(const std::string& itemname, int percent, int& cancel) = 0;
    virtual void _dzactxEvents_ZipRenameCallback(std::string& itemname, int& idate, int& itime, int& lattrib,
                                                 const std::string& origitemname, int& rc) = 0;
    virtual void _dzactxEvents_ZipRenameCallbackEX(std::string& itemname, int& idate, int& itime, int& lattrib,
                                                   const std::string& origitemname, std::uint32_t lorigsize,
                                                   std::uint32_t lorigsizeh, int& rc) = 0;
    virtual void _dzactxEvents_ZipMemToMemCallback1(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                                    std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                                    std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                                    int& plret) = 0;
};

// The unzip control's event interface: the same events under "UnZip" names.
class DuzactxEvents {
public:
    virtual ~DuzactxEvents() = default;
    virtual void _duzactxEvents_UnZipMajorStatus(const std::string& itemname, int percent, int& cancel) = 0;
    virtual void _duzactxEvents_UnZipMemToMemCallback(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                                      std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                                      std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                                      int& plret) = 0;
    virtual void _duzactxEvents_UnZipMessageCallback(int msgid, int mbtype, int p1, int p2, std::string& sz1,
                                                     std::string& sz2, int& rc) = 0;
    virtual void _duzactxEvents_UnZipMinorStatus(const std::string& itemname, int percent, int& cancel) = 0;
    virtual void _duzactxEvents_UnZipRenameCallback(std::string& itemname, int& idate, int& itime, int& lattrib,
                                                    const std::string& origitemname, int& rc) = 0;
    virtual void _duzactxEvents_UnZipRenameCallbackEX(std::string& itemname, int& idate, int& itime, int& lattrib,
                                                      const std::string& origitemname, std::uint32_t lorigsize,
                                                      std::uint32_t lorigsizeh, int& rc) = 0;
    virtual void _duzactxEvents_UnZipMemToMemCallback1(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                                       std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                                       std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                                       int& plret) = 0;
};

// Return codes of the memory event (plret).
constexpr int kMemEnd = 0;       // input: this piece ends the source
constexpr int kMemFailed = 1;    // the handler does not know the request
constexpr int kMemContinue = 3;  // input: more follows; output: piece taken

// The hexadecimal form in which memory pieces cross between a control and
// its handler: each byte as two capital hexadecimal digits, high half first.
std::string hexPieceText(std::string_view bytes);

// True when this machine's libzip can encipher and decipher AES-256 entries.
bool zipAes256Supported();

// The zip control.
class DzActxCtrl {
public:
    // Binds the handler that receives the events (EVENTHANDLER); answers
    // true. The handler must outlive the control's actions.
    bool bind(DzactxEvents* handler);

    // Starts an action (4 or 6); raises kZipControlError when it fails, the
    // action is unknown, no handler is bound or an action is already running.
    void actiondz(int action);

    std::string zipfile;               // archive file of action 4; empty for memory to memory
    std::string itemlist;              // action 6: the entry name; action 4: files, blank-separated, "quoted" when needed
    bool majorstatusflag = false;      // raise the major status event per item
    bool minorstatusflag = false;      // raise the minor status event per piece
    bool quietflag = true;             // kept for the settings' sake: the control never shows anything
    bool allquiet = true;
    bool messagecallbackflag = true;   // pass messages to the handler's message event
    bool useencodedbinary = true;      // memory pieces cross as hexadecimal text
    std::string encryptcode;           // the code that enciphers entries
    bool encryptflag = true;           // encipher when `encryptcode` is not empty (our default: on)
    bool recurseflag = false;          // action 4: a folder in itemlist adds its files, recursively
    std::uint32_t piecesize = 32768;   // bytes per memory piece the control asks for and delivers

private:
    void zipMemToMem();
    void zipFiles();
    [[noreturn]] void fail(const std::string& text);

    DzactxEvents* handler_ = nullptr;
    bool busy_ = false;
};

// The unzip control.
class DuzActxCtrl {
public:
    bool bind(DuzactxEvents* handler);

    // Starts an action (8 or 10); raises kZipControlError as DzActxCtrl does.
    // A wrong or missing code for an enciphered entry is a failure.
    void actiondz(int action);

    std::string zipfile;               // archive file of action 8
    std::string destination;           // action 8: the folder extracted into
    std::string filespec = "*.*";      // action 8: entries to extract ("*" and "?" wildcards; "*.*" all)
    bool majorstatusflag = false;
    bool minorstatusflag = false;
    bool quietflag = true;
    bool allquiet = true;
    bool messagecallbackflag = true;
    bool useencodedbinary = true;
    std::string decryptcode;           // the code that deciphers entries
    bool decryptflag = true;           // decipher with `decryptcode` when it is not empty
    bool recurseflag = false;          // action 8: also entries in the archive's folders, kept in their folders
    bool testflag = false;             // action 8: only read and verify, write nothing
    bool overwriteflag = false;        // action 8: replace existing files (else they are passed over)
    std::uint32_t piecesize = 32768;

private:
    void unzipMemToMem();
    void unzipFiles();
    [[noreturn]] void fail(const std::string& text);

    DuzactxEvents* handler_ = nullptr;
    bool busy_ = false;
};

}  // namespace zor
