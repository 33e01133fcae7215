/*
 * Opens, saves and converts word-processor documents by finding out what kind of file it has and
 * putting the needed step in front: decrypting for a protected package, the converter for a
 * compound file, nothing for the rest. Where a step needs a file on disk, the work goes through a
 * PrivateFolder, whose destructor removes it on every way out, early returns included. A failing
 * step's Status is passed on unchanged, and the later steps are not run.
 */
#include "platform/word_documents.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/officecrypt.h"

namespace zor::platform {

namespace fs = std::filesystem;

namespace {

// A private folder (mode 0700, mkdtemp), removed with its files when it ends.
class PrivateFolder {
public:
    PrivateFolder() {
        std::error_code ec;
        // The error_code form reports a missing temporary folder in ec instead of throwing; /tmp
        // is then used.
        fs::path base = fs::temp_directory_path(ec);
        std::string templ = ((ec ? fs::path("/tmp") : base) / "zor-doc-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so templ must be a writable string. On failure
        // path_ stays empty, which is what ok() tests.
        if (char* made = mkdtemp(templ.data())) path_ = made;
    }
    ~PrivateFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

Status writePrivate(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    return f ? Status::success() : Status::failure("A private copy could not be written.", kDocxWriteFailed);
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

Result<DocxDocument> openWordDocument(const std::string& path, const std::string& password, Converter* converter) {
    // An encrypted DOCX is itself stored inside a compound file, so this test has to come before
    // isCompoundFile.
    if (isEncryptedPackage(path)) {
        Result<std::string> plain = decryptPackage(path, password);
        if (!plain) return plain.status();
        return DocxDocument::fromBytes(std::move(plain).value());
    }
    if (isCompoundFile(path)) {
        if (!converter) return Result<DocxDocument>::failure("No converter for a binary document.", kDocxCompoundFile);
        // The folder lives until the return expression has been evaluated, so the converted file
        // is still there while DocxDocument::open runs.
        PrivateFolder work;
        if (!work.ok()) return Result<DocxDocument>::failure("No private folder.", kDocxWriteFailed);
        std::string docx = work.file("document.docx");
        Status s = converter->convert(path, docx, "docx");
        if (!s) return s;
        return DocxDocument::open(docx);
    }
    return DocxDocument::open(path);
}

Status saveWordDocument(DocxDocument& doc, const std::string& path, const std::string& password) {
    if (password.empty()) return doc.save(path);
    PrivateFolder work;
    if (!work.ok()) return Status::failure("No private folder.", kDocxWriteFailed);
    // The unprotected form is saved inside the private folder; the caller's path is handed to
    // encryptPackage alone.
    std::string plain = work.file("document.docx");
    Status s = doc.save(plain);
    if (!s) return s;
    return encryptPackage(readAll(plain), password, path);
}

Status convertWordDocument(Converter& converter, const std::string& source, const std::string& password,
                           const std::string& target, const std::string& format) {
    if (!isEncryptedPackage(source)) return converter.convert(source, target, format);
    Result<std::string> plain = decryptPackage(source, password);
    if (!plain) return plain.status();
    PrivateFolder work;
    if (!work.ok()) return Status::failure("No private folder.", kConverterFileError);
    // The copy keeps the source's base name, so "letter.doc" becomes "letter.docx" inside the
    // folder.
    std::string copy = work.file(fs::path(source).stem().string() + ".docx");
    Status s = writePrivate(copy, plain.value());
    if (!s) return s;
    return converter.convert(copy, target, format);
}

}  // namespace zor::platform
