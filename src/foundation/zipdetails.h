// Enciphered record details: the system's side of the zip and unzip
// controls (platform/zipcontrol.h). The audit trail packs each changed
// record's XML memory to memory with `zipencrypt`; `unzipencrypt` is its
// inverse for the readers of the audit trail. `DzHandler` and `DuzHandler`
// receive the controls' events, feed them the data and collect what they
// return; data crosses between a control and its handler as hexadecimal
// text (`EncodeBinaryString`, `DecodeBinaryString`). `zipdoc` and
// `unzipdoc` zip and unzip whole files, enciphered.
//
// The packed details are raw bytes, not text: a ZIP archive (it starts with
// "PK\x03\x04") holding the one deflated entry "ZORMemoData", enciphered
// with AES-256 under the installation's key. They are stored in `details`
// exactly as `zipencrypt` answers them (a BLOB: they hold NUL bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/zipcontrol.h"

namespace zor {

struct Context;

// The buffers that the routines and both handlers share (one set per run).
struct ZipBuffers {
    std::string gmemo1;            // plain side: text to pack, unpacked text
    std::string gmemo2;            // packed side: packed bytes, bytes to unpack
    std::string cms;               // zip handler's work text: the last output piece, decoded
    std::string ucms;              // unzip handler's work text: the last output piece, decoded
    bool useencodedbinary = true;  // pieces cross as hexadecimal text
};

// Each byte as two capital hexadecimal digits, high half first ("abc" ->
// "616263", byte 255 -> "FF").
std::string EncodeBinaryString(std::string_view str1);

// The bytes of hexadecimal text, one per whole pair (an odd last character
// is ignored). Capital and small a-f are read alike; any other character
// than 0-9 and A-F counts as 0 (the controls deliver only those).
std::string DecodeBinaryString(std::string_view str1);

// The zip control's handler: source gmemo1, destination gmemo2, work text cms.
class DzHandler : public DzactxEvents {
public:
    explicit DzHandler(ZipBuffers& buffers) : b_(buffers) {}

    void _dzactxEvents_ZipMajorStatus(const std::string& itemname, int percent, int& cancel) override;
    // laction 0: the piece of gmemo1 after `dwtotalreadl` bytes, at most
    // `pdwsize` long, into lpmembuf/pdwsize; plret 0 when it reaches the end,
    // else 3. laction 1: appends the first pdwsize bytes to gmemo2 (emptied
    // first when dwtotalwrittenl is 0); plret 3. Any other: plret 1.
    void _dzactxEvents_ZipMemToMemCallback(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                           std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                           std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                           int& plret) override;
    // Sets sz2 to "My ZIP Message Display" for every message but number 13.
    void _dzactxEvents_ZipMessageCallback(int msgid, int mbtype, int p1, int p2, std::string& sz1,
                                          std::string& sz2, int& rc) override;
    void _dzactxEvents_ZipMinorStatus(const std::string& itemname, int percent, int& cancel) override;
    void _dzactxEvents_ZipRenameCallback(std::string& itemname, int& idate, int& itime, int& lattrib,
                                         const std::string& origitemname, int& rc) override;
    void _dzactxEvents_ZipRenameCallbackEX(std::string& itemname, int& idate, int& itime, int& lattrib,
                                           const std::string& origitemname, std::uint32_t lorigsize,
                                           std::uint32_t lorigsizeh, int& rc) override;
    void _dzactxEvents_ZipMemToMemCallback1(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                            std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                            std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                            int& plret) override;

private:
    ZipBuffers& b_;
};

// The unzip control's handler: source gmemo2, destination gmemo1, work text
// ucms; message text "My UnZIP Message Display". Otherwise as DzHandler.
class DuzHandler : public DuzactxEvents {
public:
    explicit DuzHandler(ZipBuffers& buffers) : b_(buffers) {}

    void _duzactxEvents_UnZipMajorStatus(const std::string& itemname, int percent, int& cancel) override;
    void _duzactxEvents_UnZipMemToMemCallback(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                              std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                              std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                              int& plret) override;
    void _duzactxEvents_UnZipMessageCallback(int msgid, int mbtype, int p1, int p2, std::string& sz1,
                                             std::string& sz2, int& rc) override;
    void _duzactxEvents_UnZipMinorStatus(const std::string& itemname, int percent, int& cancel) override;
    void _duzactxEvents_UnZipRenameCallback(std::string& itemname, int& idate, int& itime, int& lattrib,
                                            const std::string& origitemname, int& rc) override;
    void _duzactxEvents_UnZipRenameCallbackEX(std::string& itemname, int& idate, int& itime, int& lattrib,
                                              const std::string& origitemname, std::uint32_t lorigsize,
                                              std::uint32_t lorigsizeh, int& rc) override;
    void _duzactxEvents_UnZipMemToMemCallback1(int laction, std::string& lpmembuf, std::uint32_t& pdwsize,
                                               std::uint32_t dwtotalreadl, std::uint32_t dwtotalreadh,
                                               std::uint32_t dwtotalwrittenl, std::uint32_t dwtotalwrittenh,
                                               int& plret) override;

private:
    ZipBuffers& b_;
};

// The run's zip controls, bound to their handlers and set for memory-to-
// memory packing with `encryptionCode` (the installation's key) as the
// encryption and decryption code. Made once at start-up, kept for the whole
// run (cx.zip points at it). Raises kZipControlError when a code is given
// and this machine's libzip cannot do AES-256.
class ZipControls {
public:
    explicit ZipControls(std::string_view encryptionCode);
    ZipControls(const ZipControls&) = delete;
    ZipControls& operator=(const ZipControls&) = delete;

    ZipBuffers buffers;
    DzHandler ohandler{buffers};
    DuzHandler ounhandler{buffers};
    DzActxCtrl odynazip;
    DuzActxCtrl odynaunzip;
    bool lbound = false;
    bool lbound2 = false;
};

// The packed bytes of `xtext` (a record's XML): gmemo1 gets the text, the
// zip control packs it into gmemo2, gmemo1 is emptied; answers gmemo2.
// Raises runtime::RuntimeError: kVariableNotFound when cx.zip is not set,
// kZipControlError when the control fails.
std::string zipencrypt(Context& cx, std::string_view xtext);

// The text packed in `xtext` (bytes that zipencrypt answered): gmemo2 gets
// them, the unzip control unpacks into gmemo1; answers gmemo1. Raises as
// zipencrypt; a wrong key, damaged or foreign data raise kZipControlError.
std::string unzipencrypt(Context& cx, std::string_view xtext);

// unzipencrypt for readers that treat failure as a value: nullopt when the
// data does not unpack (wrong key, damaged, not packed details).
std::optional<std::string> tryUnzipencrypt(Context& cx, std::string_view xtext);

// Zips the file `xfile` (full path), enciphered with the run's code, into
// the archive beside it named after the file without its extension plus
// ".zip" (an existing entry of the same name is replaced). The zip
// control's settings are as before afterwards, also when it fails.
void zipdoc(Context& cx, const std::string& xfile);

// Extracts every file of the archive `xfile`, deciphered, into the current
// folder (or `destination`), overwriting files of the same name; entries
// with folders keep them. Refuses, writing nothing, an archive with an
// entry that would land outside the folder. The unzip control's settings
// are as before afterwards, also when it fails.
void unzipdoc(Context& cx, const std::string& xfile);
void unzipdoc(Context& cx, const std::string& xfile, const std::string& destination);

}  // namespace zor
