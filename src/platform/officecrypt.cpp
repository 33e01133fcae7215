/*
 * Encrypts a byte string under a password into an OLE2 compound file, and reads such a file back.
 * Writing draws random salts and keys; keys derived from the slow password hash encrypt only a
 * verifier and the package key, and the package key encrypts the content in segments. Reading
 * parses the XML description, checks the verifier to tell a wrong password from damage, recovers
 * the package key, checks the HMAC if the description has one, and then decrypts. Both directions
 * share the hash, key and IV helpers, so changing one of these affects existing files as well as
 * new ones.
 */
#include "platform/officecrypt.h"

#include <gsf/gsf.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

namespace zor::platform {

namespace {

using Bytes = std::vector<unsigned char>;

// Used for writing only; decryptPackage takes the count from the file, so files with another count
// still open.
constexpr int kSpinCount = 100000;
// A multiple of the 16-byte AES block, so only the last segment can need padding. Writer and
// reader must cut at the same places, because the segment number goes into each IV.
constexpr std::size_t kSegment = 4096;
// These eight-byte labels are hashed behind the password hash (the first three) or behind the key
// salt (the last two). Each purpose thus gets its own key or IV from the same input, and both
// directions must use the same bytes.
const unsigned char kBlockVerifierInput[8] = {0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
const unsigned char kBlockVerifierValue[8] = {0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
const unsigned char kBlockKey[8] = {0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};
const unsigned char kBlockHmacKey[8] = {0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6};
const unsigned char kBlockHmacValue[8] = {0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33};

// Key material wiped when it ends.
struct Secret {
    Bytes b;
    ~Secret() {
        if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
    }
};

// Both ways into libgsf, encryptPackage and openEncrypted, call this first; call_once lets them do
// so from several threads.
void initGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// The parts are hashed as one continuous run, so callers need not join salts, counters and keys in
// a buffer first. Their order matters to the result.
Bytes sha512(std::initializer_list<std::pair<const unsigned char*, std::size_t>> parts) {
    Bytes out(64);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr);
    for (auto [p, n] : parts) EVP_DigestUpdate(ctx, p, n);
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, out.data(), &len);
    EVP_MD_CTX_free(ctx);
    return out;
}

// Shifting gives the low byte first whatever the machine's own byte order: 100000 (0x000186A0)
// becomes A0 86 01 00.
Bytes le32(std::uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// The iterated password hash Hn.
Secret passwordHash(const std::string& password, const Bytes& salt, int spinCount) {
    // UTF-16LE of the UTF-8 password.
    Secret utf16;
    // The lead byte gives the sequence length and the top bits, and each following byte adds six
    // more. For the euro sign E2 82 AC the length is 3, the value goes 0x2, 0x82, 0x20AC, and the
    // bytes AC 20 are appended.
    for (std::size_t i = 0; i < password.size();) {
        unsigned char c = static_cast<unsigned char>(password[i]);
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::uint32_t cp = len == 1 ? c : (c & (0xFF >> (len + 1)));
        // The test against password.size() keeps a sequence cut short at the end from being read
        // past the string.
        for (int k = 1; k < len && i + k < password.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(password[i + k]) & 0x3F);
        i += static_cast<std::size_t>(len);
        auto unit = [&](std::uint32_t u) {
            utf16.b.push_back(static_cast<unsigned char>(u));
            utf16.b.push_back(static_cast<unsigned char>(u >> 8));
        };
        // Code points above 0xFFFF need two units. For 0x1F600 the remainder is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    Secret h;
    // The salt goes first, then the password, so equal passwords in two files lead to different
    // hashes.
    h.b = sha512({{salt.data(), salt.size()}, {utf16.b.data(), utf16.b.size()}});
    // Each round hashes its own number in front of the previous result, so the rounds can only run
    // one after another. This makes each password guess cost spinCount hashes.
    for (int i = 0; i < spinCount; ++i) {
        Bytes n = le32(static_cast<std::uint32_t>(i));
        Bytes next = sha512({{n.data(), 4}, {h.b.data(), h.b.size()}});
        // The Secret destructor sees only the last buffer, so each intermediate hash is wiped here
        // before it is replaced.
        OPENSSL_cleanse(h.b.data(), h.b.size());
        h.b = std::move(next);
    }
    return h;
}

// The key is the first 32 of the 64 hash bytes, the length AES-256 takes. The block must point to
// eight bytes.
Secret derivedKey(const Secret& hash, const unsigned char* block) {
    Secret k;
    k.b = sha512({{hash.b.data(), hash.b.size()}, {block, 8}});
    k.b.resize(32);
    return k;
}

// AES-256-CBC without padding over data whose length is a multiple of 16.
bool aes(bool encrypt, const Bytes& key, const unsigned char* iv, const unsigned char* in, std::size_t n, unsigned char* out) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    // With padding off the output is exactly as long as the input, and a partial last block makes
    // the final call fail. The caller's out buffer must hold n bytes.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1 &&
              EVP_CipherFinal_ex(ctx, out + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok && static_cast<std::size_t>(len + fin) == n;
}

// The data is filled with zeros to whole blocks: 20 bytes become 32, while 16 stay 16. An empty
// result means that the cipher failed or that there was no input.
Bytes aesBytes(bool encrypt, const Bytes& key, const Bytes& iv, Bytes data) {
    data.resize((data.size() + 15) / 16 * 16, 0);
    Bytes out(data.size());
    if (!aes(encrypt, key, iv.data(), data.data(), data.size(), out.data())) return {};
    return out;
}

// The exception ends in the catch of encryptPackage, so no file is ever written with a salt or key
// that was not drawn.
Bytes random(std::size_t n) {
    Bytes b(n);
    if (RAND_bytes(b.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes");
    return b;
}

std::string base64(const Bytes& b) {
    // The extra byte is for the NUL that EVP_EncodeBlock writes after the text. A 16-byte salt
    // needs 25 bytes here and is cut to 24 characters below.
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes unbase64(std::string_view s) {
    Bytes out(3 * (s.size() / 4) + 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts the '=' signs as decoded bytes, so they are taken off again. A
    // 16-byte salt arrives as 24 characters ending in \"==\", decodes to 18 and is cut to 16.
    std::size_t pad = 0;
    while (pad < s.size() && pad < 2 && s[s.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// The segment number goes into the IV, so equal segments encrypt differently and each can be
// decrypted without the one before it.
Bytes segmentIv(const Bytes& keySalt, std::uint32_t i) {
    Bytes n = le32(i);
    Bytes iv = sha512({{keySalt.data(), keySalt.size()}, {n.data(), 4}});
    iv.resize(16);
    return iv;
}

// Used for the HMAC key and the HMAC value, which share one key and therefore need different IVs.
Bytes blockIv(const Bytes& keySalt, const unsigned char* block) {
    Bytes iv = sha512({{keySalt.data(), keySalt.size()}, {block, 8}});
    iv.resize(16);
    return iv;
}

Bytes hmac512(const Bytes& key, const Bytes& data) {
    Bytes out(64);
    unsigned int len = 0;
    HMAC(EVP_sha512(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
    return out;
}

// The package encrypted segment by segment, after its 8-byte length.
Bytes encryptedPackage(std::string_view package, const Bytes& secretKey, const Bytes& keySalt) {
    Bytes out;
    std::uint64_t size = package.size();
    // The true length goes first, low byte first, because the zero padding of the last segment
    // hides where the package ends. A package of 5000 bytes gives 8 + 4096 + 912 bytes, the last
    // 904 being padded to 912.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(size >> (8 * i)));
    for (std::size_t off = 0, seg = 0; off < package.size(); off += kSegment, ++seg) {
        std::size_t n = std::min(kSegment, package.size() - off);
        Bytes plain(reinterpret_cast<const unsigned char*>(package.data()) + off,
                    reinterpret_cast<const unsigned char*>(package.data()) + off + n);
        Bytes enc = aesBytes(true, secretKey, segmentIv(keySalt, static_cast<std::uint32_t>(seg)), std::move(plain));
        out.insert(out.end(), enc.begin(), enc.end());
    }
    return out;
}

// The child is written in one go and closed before its reference is dropped. A failed close counts
// as a failed write.
bool writeChild(GsfOutfile* root, const char* name, const void* data, std::size_t n) {
    GsfOutput* child = gsf_outfile_new_child(root, name, FALSE);
    if (!child) return false;
    bool ok = gsf_output_write(child, n, static_cast<const guint8*>(data)) && gsf_output_close(child);
    g_object_unref(child);
    return ok;
}

// Length-prefixed UTF-16LE text padded to four bytes (the data-space
// structures' UNICODE-LP-P4) of an ASCII name.
void lpUnicode(Bytes& out, std::string_view ascii) {
    // The prefix counts bytes without the padding. The 25 letters of \"StrongEncryptionDataSpace\"
    // give the length 50, then 50 bytes and two zeros. The padding looks at the size of the whole
    // buffer, so the text must start at a multiple of four.
    Bytes n = le32(static_cast<std::uint32_t>(ascii.size() * 2));
    out.insert(out.end(), n.begin(), n.end());
    for (char c : ascii) {
        out.push_back(static_cast<unsigned char>(c));
        out.push_back(0);
    }
    while (out.size() % 4) out.push_back(0);
}

void u32(Bytes& out, std::uint32_t v) {
    Bytes n = le32(v);
    out.insert(out.end(), n.begin(), n.end());
}

// Reader, updater and writer version 1.0.
void versions(Bytes& out) {
    for (int i = 0; i < 3; ++i) {
        out.push_back(1);
        out.push_back(0);
        out.push_back(0);
        out.push_back(0);
    }
}

// The data-space storage that declares the package's encryption, which
// the word processors look for beside the encrypted streams.
bool writeDataSpaces(GsfOutfile* root) {
    // The literal is split because the D of the name is a hex digit and would otherwise be read as
    // part of the escape.
    GsfOutput* spaces = gsf_outfile_new_child(root, "\x06" "DataSpaces", TRUE);
    if (!spaces) return false;
    GsfOutfile* dir = GSF_OUTFILE(spaces);
    bool ok = true;

    Bytes version;
    lpUnicode(version, "Microsoft.Container.DataSpaces");
    versions(version);
    // Once a step has failed, the ok on the left skips the later writes, while the closes further
    // down still run.
    ok = ok && writeChild(dir, "Version", version.data(), version.size());

    Bytes entry;
    u32(entry, 1);  // one reference component
    u32(entry, 0);  // a stream
    lpUnicode(entry, "EncryptedPackage");
    lpUnicode(entry, "StrongEncryptionDataSpace");
    Bytes map;
    u32(map, 8);  // header length
    u32(map, 1);  // one entry
    // The entry's length includes its own four-byte field: the entry built above has 100 bytes, so
    // 104 is written.
    u32(map, static_cast<std::uint32_t>(entry.size() + 4));
    map.insert(map.end(), entry.begin(), entry.end());
    ok = ok && writeChild(dir, "DataSpaceMap", map.data(), map.size());

    GsfOutput* info = gsf_outfile_new_child(dir, "DataSpaceInfo", TRUE);
    Bytes space;
    u32(space, 8);
    u32(space, 1);
    lpUnicode(space, "StrongEncryptionTransform");
    ok = ok && info && writeChild(GSF_OUTFILE(info), "StrongEncryptionDataSpace", space.data(), space.size());
    if (info) {
        // The close stands to the left of && so that it also runs after an earlier failure.
        ok = gsf_output_close(info) && ok;
        g_object_unref(info);
    }

    GsfOutput* transforms = gsf_outfile_new_child(dir, "TransformInfo", TRUE);
    GsfOutput* strong = transforms ? gsf_outfile_new_child(GSF_OUTFILE(transforms), "StrongEncryptionTransform", TRUE) : nullptr;
    Bytes primary;
    u32(primary, 0);  // the header's length, set below
    u32(primary, 1);  // a transform of the encryption kind
    lpUnicode(primary, "{FF9A3F03-56EF-4613-BDD5-5A41C1D07246}");
    // The length is measured before the transform's name is appended, so it covers the two numbers
    // and the identifier only: 8 + 4 + 76 = 88 bytes. It then replaces the zero at the front.
    Bytes headerLength = le32(static_cast<std::uint32_t>(primary.size()));
    std::copy(headerLength.begin(), headerLength.end(), primary.begin());
    lpUnicode(primary, "Microsoft.Container.EncryptionTransform");
    versions(primary);
    u32(primary, 0);  // no encryption name
    u32(primary, 0);  // block size
    u32(primary, 0);  // cipher mode
    u32(primary, 4);  // reserved
    ok = ok && strong && writeChild(GSF_OUTFILE(strong), "\x06" "Primary", primary.data(), primary.size());
    // The inner storage is closed before the one that contains it; either may be null when its
    // creation failed.
    for (GsfOutput* o : {strong, transforms}) {
        if (!o) continue;
        ok = gsf_output_close(o) && ok;
        g_object_unref(o);
    }
    // The outer storage is closed last, after all its children have been written and released.
    ok = gsf_output_close(spaces) && ok;
    g_object_unref(spaces);
    return ok;
}

bool readChild(GsfInfile* root, const char* name, Bytes& out) {
    GsfInput* child = gsf_infile_child_by_name(root, name);
    if (!child) return false;
    gsf_off_t size = gsf_input_size(child);
    out.resize(static_cast<std::size_t>(size));
    // An empty stream succeeds without a read, so a null from gsf_input_read can only mean
    // failure.
    bool ok = size == 0 || gsf_input_read(child, static_cast<std::size_t>(size), out.data()) != nullptr;
    g_object_unref(child);
    return ok;
}

}  // namespace

Status encryptPackage(std::string_view package, const std::string& password, const std::string& targetPath) {
    initGsf();
    try {
        // Everything is drawn afresh for each call, so the same package and password never give
        // the same file in practice.
        Bytes keySalt = random(16), pwSalt = random(16), verifier = random(16);
        Secret secretKey{random(32)}, hmacKey{random(64)};
        Secret hash = passwordHash(password, pwSalt, kSpinCount);
        Secret k1 = derivedKey(hash, kBlockVerifierInput), k2 = derivedKey(hash, kBlockVerifierValue),
               k3 = derivedKey(hash, kBlockKey);
        // The verifier and its hash are stored under two different keys. A reader that decrypts
        // both and finds that they agree knows the password is right before it touches the
        // package.
        Bytes verifierHash = sha512({{verifier.data(), verifier.size()}});
        Bytes encVerifierInput = aesBytes(true, k1.b, pwSalt, verifier);
        Bytes encVerifierValue = aesBytes(true, k2.b, pwSalt, verifierHash);
        // The password protects only this random key, and the key protects the package, so the
        // slow hash is needed once whatever the package's size.
        Bytes encKeyValue = aesBytes(true, k3.b, pwSalt, secretKey.b);

        Bytes payload = encryptedPackage(package, secretKey.b, keySalt);
        // The code covers the encrypted bytes and the length in front of them, so a reader can
        // check the stream before decrypting any of it.
        Bytes hmacValue = hmac512(hmacKey.b, payload);
        Bytes encHmacKey = aesBytes(true, secretKey.b, blockIv(keySalt, kBlockHmacKey), hmacKey.b);
        Bytes encHmacValue = aesBytes(true, secretKey.b, blockIv(keySalt, kBlockHmacValue), hmacValue);
        // None of the five inputs is empty, so an empty result here can only come from a failed
        // cipher call.
        if (encVerifierInput.empty() || encVerifierValue.empty() || encKeyValue.empty() || encHmacKey.empty() ||
            encHmacValue.empty())
            return Status::failure("The document could not be encrypted.", kCryptWriteFailed);

        // The package key and the password key are described with the same settings. They must
        // agree with the helpers above, and decryptPackage refuses another hash or key size.
        const std::string common = "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
                                   "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" ";
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
            "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
            "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
            "<keyData " + common + "saltValue=\"" + base64(keySalt) + "\"/>"
            "<dataIntegrity encryptedHmacKey=\"" + base64(encHmacKey) + "\" encryptedHmacValue=\"" + base64(encHmacValue) + "\"/>"
            "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
            "<p:encryptedKey spinCount=\"" + std::to_string(kSpinCount) + "\" " + common +
            "saltValue=\"" + base64(pwSalt) + "\" encryptedVerifierHashInput=\"" + base64(encVerifierInput) +
            "\" encryptedVerifierHashValue=\"" + base64(encVerifierValue) + "\" encryptedKeyValue=\"" +
            base64(encKeyValue) + "\"/></keyEncryptor></keyEncryptors></encryption>";
        // The binary head takes the first eight bytes and the XML follows directly; decryptPackage
        // starts parsing at that same offset.
        Bytes info(8 + xml.size());
        const unsigned char head[8] = {4, 0, 4, 0, 0x40, 0, 0, 0};  // version 4.4, flags: agile
        std::memcpy(info.data(), head, 8);
        std::memcpy(info.data() + 8, xml.data(), xml.size());

        // The part file lies beside the target, so the rename stays within one file system and
        // replaces the old document in one step. Until then the old document is untouched.
        std::string temp = targetPath + ".zor-part";
        GError* err = nullptr;
        GsfOutput* sink = gsf_output_stdio_new(temp.c_str(), &err);
        if (!sink) {
            if (err) g_error_free(err);
            return Status::failure("The document " + targetPath + " cannot be written.", kCryptWriteFailed);
        }
        GsfOutfile* ole = gsf_outfile_msole_new(sink);
        bool ok = ole && writeDataSpaces(ole) && writeChild(ole, "EncryptionInfo", info.data(), info.size()) &&
                  writeChild(ole, "EncryptedPackage", payload.data(), payload.size());
        if (ole) {
            // The compound file is closed before its sink because closing it still writes to the
            // sink. It is closed after a failure too, so that it can be released.
            ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
            g_object_unref(ole);
        }
        // Closing the compound file may have closed the sink already, so it is closed here only if
        // it is still open.
        ok = (gsf_output_is_closed(sink) || gsf_output_close(sink)) && ok;
        g_object_unref(sink);
        // The target is replaced only when each write and close succeeded; otherwise the part file
        // is removed.
        if (!ok || std::rename(temp.c_str(), targetPath.c_str()) != 0) {
            std::remove(temp.c_str());
            return Status::failure("The document " + targetPath + " cannot be written.", kCryptWriteFailed);
        }
        return Status::success();
    } catch (const std::exception&) {
        return Status::failure("The document could not be encrypted.", kCryptWriteFailed);
    }
}

namespace {

struct OpenedFile {
    Bytes info, payload;
};

// Every failure here carries kCryptNotEncrypted, whether the file cannot be opened, is not a
// compound file or lacks one of the two streams.
Result<OpenedFile> openEncrypted(const std::string& path) {
    initGsf();
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(path.c_str(), &err);
    if (!in) {
        if (err) g_error_free(err);
        return Result<OpenedFile>::failure("The document " + path + " cannot be read.", kCryptNotEncrypted);
    }
    GsfInfile* ole = gsf_infile_msole_new(in, &err);
    // The compound-file reader holds its own reference to the input, so this one can be dropped
    // whether or not the reader was created.
    g_object_unref(in);
    if (!ole) {
        if (err) g_error_free(err);
        return Result<OpenedFile>::failure("The document is not an encrypted package.", kCryptNotEncrypted);
    }
    OpenedFile f;
    bool ok = readChild(ole, "EncryptionInfo", f.info) && readChild(ole, "EncryptedPackage", f.payload);
    g_object_unref(ole);
    if (!ok) return Result<OpenedFile>::failure("The document is not an encrypted package.", kCryptNotEncrypted);
    return f;
}

}  // namespace

// Both streams are read into memory to answer this, so the cost grows with the file. No password
// is tried, and an unreadable file also gives false.
bool isEncryptedPackage(const std::string& path) { return static_cast<bool>(openEncrypted(path)); }

Result<std::string> decryptPackage(const std::string& path, const std::string& password) {
    Result<OpenedFile> opened = openEncrypted(path);
    if (!opened) return opened.status();
    const Bytes& info = opened->info;
    const Bytes& payload = opened->payload;
    auto damaged = [] { return Result<std::string>::failure("The document's encryption is damaged.", kCryptDamaged); };
    // The size test comes first because the version bytes and the XML offset below rely on at
    // least eight bytes.
    if (info.size() < 8 || info[0] != 4 || info[2] != 4) {
        return Result<std::string>::failure("The document's encryption is not the agile kind.", kCryptDamaged);
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(info.data() + 8, info.size() - 8)) return damaged();
    pugi::xml_node enc = doc.child("encryption");
    pugi::xml_node keyData = enc.child("keyData");
    pugi::xml_node integrity = enc.child("dataIntegrity");
    // pugixml returns an empty node for a missing child, so the chain can be followed unchecked
    // and only its end is tested.
    pugi::xml_node pw = enc.child("keyEncryptors").child("keyEncryptor").child("p:encryptedKey");
    if (!keyData || !pw || std::string_view(pw.attribute("hashAlgorithm").value()) != "SHA512" ||
        std::string_view(keyData.attribute("hashAlgorithm").value()) != "SHA512" ||
        pw.attribute("keyBits").as_int() != 256 || keyData.attribute("keyBits").as_int() != 256)
        return Result<std::string>::failure("The document's encryption is not AES-256 with SHA-512.", kCryptDamaged);
    int spin = pw.attribute("spinCount").as_int();
    // The count comes from the file, so the upper limit bounds how long it can keep the hash loop
    // running. A missing attribute reads as 0 and is refused.
    if (spin <= 0 || spin > 10000000) return damaged();

    Bytes pwSalt = unbase64(pw.attribute("saltValue").value());
    Bytes keySalt = unbase64(keyData.attribute("saltValue").value());
    Bytes encVerifierInput = unbase64(pw.attribute("encryptedVerifierHashInput").value());
    Bytes encVerifierValue = unbase64(pw.attribute("encryptedVerifierHashValue").value());
    Bytes encKeyValue = unbase64(pw.attribute("encryptedKeyValue").value());
    // Decoding failures give empty results and are caught here along with wrong lengths. The salts
    // serve as 16-byte IVs, the verifier hash needs 64 bytes and the package key 32.
    if (pwSalt.size() != 16 || keySalt.size() != 16 || encVerifierInput.size() % 16 || encVerifierValue.size() < 64 ||
        encKeyValue.size() < 32)
        return damaged();

    // The iterated hash with the file's own spin count.
    Secret hash = passwordHash(password, pwSalt, spin);
    Secret k1 = derivedKey(hash, kBlockVerifierInput), k2 = derivedKey(hash, kBlockVerifierValue),
           k3 = derivedKey(hash, kBlockKey);
    Bytes verifier = aesBytes(false, k1.b, pwSalt, encVerifierInput);
    Bytes verifierHash = aesBytes(false, k2.b, pwSalt, encVerifierValue);
    // The hash is taken over exactly the 16 verifier bytes, as when writing.
    verifier.resize(16);
    Bytes expected = sha512({{verifier.data(), verifier.size()}});
    // CRYPTO_memcmp takes the same time wherever the bytes differ. Only this mismatch is reported
    // as a wrong password; failures after it count as damage.
    if (verifierHash.size() < 64 || CRYPTO_memcmp(expected.data(), verifierHash.data(), 64) != 0)
        return Result<std::string>::failure("The password does not open the document.", kCryptWrongPassword);
    Secret secretKey;
    secretKey.b = aesBytes(false, k3.b, pwSalt, encKeyValue);
    secretKey.b.resize(32);

    // The integrity code over the whole encrypted stream.
    if (integrity) {
        Bytes encHmacKey = unbase64(integrity.attribute("encryptedHmacKey").value());
        Bytes encHmacValue = unbase64(integrity.attribute("encryptedHmacValue").value());
        Secret hmacKey;
        // The HMAC key is itself encrypted under the package key, so this check can only follow
        // its recovery.
        hmacKey.b = aesBytes(false, secretKey.b, blockIv(keySalt, kBlockHmacKey), encHmacKey);
        Bytes hmacValue = aesBytes(false, secretKey.b, blockIv(keySalt, kBlockHmacValue), encHmacValue);
        if (hmacKey.b.size() < 64 || hmacValue.size() < 64) return damaged();
        // The decrypted key may carry block padding, and extra bytes would change the HMAC.
        hmacKey.b.resize(64);
        Bytes actual = hmac512(hmacKey.b, payload);
        if (CRYPTO_memcmp(actual.data(), hmacValue.data(), 64) != 0) return damaged();
    }

    if (payload.size() < 8) return damaged();
    std::uint64_t size = 0;
    // The length is stored low byte first, so the loop starts at byte 7: 88 13 followed by six
    // zeros gives 5000.
    for (int i = 7; i >= 0; --i) size = (size << 8) | payload[static_cast<std::size_t>(i)];
    std::size_t body = payload.size() - 8;
    // The body includes the padding, so it may be longer than the stated size but not shorter:
    // 5000 goes with a body of 5008.
    if (size > body || body % 16) return damaged();
    std::string out(body, '\0');
    for (std::size_t off = 0, seg = 0; off < body; off += kSegment, ++seg) {
        // The body and kSegment are both multiples of 16, so each piece consists of whole blocks,
        // as aes requires.
        std::size_t n = std::min(kSegment, body - off);
        Bytes iv = segmentIv(keySalt, static_cast<std::uint32_t>(seg));
        if (!aes(false, secretKey.b, iv.data(), payload.data() + 8 + off, n,
                 reinterpret_cast<unsigned char*>(out.data()) + off))
            return damaged();
    }
    // Cuts off the padding that was decrypted along with the last segment, for example from 5008
    // to 5000 bytes.
    out.resize(static_cast<std::size_t>(size));
    return out;
}

}  // namespace zor::platform
