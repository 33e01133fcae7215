// Our document layer over word-processor documents in the Office Open XML
// form (DOCX: a zip archive, libzip, of XML parts, pugixml).
//
// A document is opened whole into memory (also one whose name ends ".doc",
// as new letters are named: the content decides, not the name). Its
// stories are the parts that hold text: the body `word/document.xml` (with
// the text boxes inside it), the headers, the footers, the footnotes and the
// endnotes, in that order. A merge marker is the text from "<<" to the next
// ">>" within one paragraph, also where the word processor split it over
// several runs of different formatting.
//
// A marker replaced by text keeps the formatting of the run its first
// character is in; line ends in the text (CR LF, LF or CR) become line
// breaks in that run; the text is escaped by the XML writer. Text after the
// marker keeps its own run. `save` writes a new archive beside the target
// and renames it into place, so a failed save leaves the old file whole.
//
//   auto doc = DocxDocument::open(path);
//   for (std::size_t s = 0; s < doc->stories().size(); ++s)
//       doc->replaceMarkers(s, [&](const DocxMarker& m) { return valueOf(m.text); });
//   doc->requestFieldUpdate();
//   Status saved = doc->save(path);
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/status.h"

namespace zor::platform {

// Why an open failed (Status::code()).
enum DocxFailure : int {
    kDocxUnreadable = 1,     // no such file, or it cannot be read
    kDocxCompoundFile = 2,   // an OLE2 compound file: a binary Word 97 document or an encrypted one
    kDocxNotADocument = 3,   // not a zip archive with a word-processor body
    kDocxDamaged = 4,        // a story's XML does not parse
    kDocxWriteFailed = 5,    // save could not write the archive
};

// One marker as found: its text ("<<NAME>>", "<<D:DATE>>"), the paragraph of
// its story (0 = the first) and its byte offset in the paragraph's text.
struct DocxMarker {
    std::string text;
    std::size_t paragraph = 0;
    std::size_t offset = 0;
};

class DocxDocument {
public:
    // Opens a DOCX file. Fails with a DocxFailure code.
    static Result<DocxDocument> open(const std::string& path);
    // The same from the file's bytes.
    static Result<DocxDocument> fromBytes(std::string bytes);

    DocxDocument(DocxDocument&&) noexcept;
    DocxDocument& operator=(DocxDocument&&) noexcept;
    ~DocxDocument();

    // The part names of the stories ("word/document.xml", "word/header1.xml", ...).
    const std::vector<std::string>& stories() const;
    // The markers of a story in reading order.
    std::vector<DocxMarker> findMarkers(std::size_t story);
    // Replaces one marker found by findMarkers by text. False, changing
    // nothing, when the story no longer holds that marker at that place.
    bool replaceMarker(std::size_t story, const DocxMarker& marker, std::string_view text);
    // Replaces every marker of a story for which `valueOf` answers a text
    // (nullopt leaves it); answers how many were replaced. Markers that the
    // replacement texts themselves hold are not replaced in the same call.
    int replaceMarkers(std::size_t story, const std::function<std::optional<std::string>(const DocxMarker&)>& valueOf);
    // The text of a story, its paragraphs each ended by "\n", line breaks as "\n".
    std::string storyText(std::size_t story);

    // Asks the word processor to update the document's fields when it next
    // opens it (w:updateFields in the settings part, made when missing).
    void requestFieldUpdate();

    // Writes the document to `path` (every unchanged part copied as it was).
    Status save(const std::string& path);

private:
    struct Impl;
    explicit DocxDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether a file begins with the OLE2 compound-file signature (a binary
// Word 97 document, or an encrypted Office document).
bool isCompoundFile(const std::string& path);

}  // namespace zor::platform
