/*
 * Merges a letter file in place, by one of two routes. A DOCX is opened as a platform document,
 * wrapped in a DocxMergeDocument, handed to resolvewordmergefields and saved. An RTF is read whole
 * into a string, has its markers replaced pass after pass, and is written to a side file that is
 * renamed over the original. The wrapper holds only a reference, so the platform document must
 * outlive it.
 */
#include "correspondence/docx_document.h"

#include <cstdio>
#include <fstream>

#include "correspondence/merge_engine.h"
#include "correspondence/merge_services.h"
#include "platform/rtf.h"
#include "runtime/files.h"

namespace zor {

namespace {

// How many times `span` stands in `text` before `end` (not overlapping).
int occurrencesBefore(const std::string& text, const std::string& span, std::size_t end) {
    int n = 0;
    // An occurrence at `end` itself is not counted, so the result is the zero-based index of the
    // one starting there: in "<<A>> <<A>>" with `end` 6 it is 1.
    for (std::size_t at = text.find(span); at != std::string::npos && at < end; at = text.find(span, at + span.size()))
        ++n;
    return n;
}

}  // namespace

int DocxMergeDocument::storyCount() const { return static_cast<int>(doc_.stories().size()); }

StoryKind DocxMergeDocument::storyKind(int story) const {
    // A story number out of range, negative ones included, throws here.
    const std::string& part = doc_.stories().at(static_cast<std::size_t>(story));
    if (part.find("header") != std::string::npos) return StoryKind::Header;
    if (part.find("footer") != std::string::npos) return StoryKind::Footer;
    if (part.find("footnotes") != std::string::npos) return StoryKind::Footnote;
    if (part.find("endnotes") != std::string::npos) return StoryKind::Endnote;
    if (part == "word/document.xml") return StoryKind::MainText;
    return StoryKind::Other;
}

std::string DocxMergeDocument::storyText(int story) const { return doc_.storyText(static_cast<std::size_t>(story)); }

void DocxMergeDocument::replaceText(int story, std::size_t start, std::size_t length, const std::string& text) {
    const std::size_t s = static_cast<std::size_t>(story);
    const std::string all = doc_.storyText(s);
    if (start + length > all.size()) return;
    // The k-th marker of that text in the story, counted as the layer finds them.
    const std::string span = all.substr(start, length);
    int k = occurrencesBefore(all, span, start);
    for (const platform::DocxMarker& m : doc_.findMarkers(s)) {
        // Markers with other text do not use up `k`. With `k` 1, the first equal marker is passed
        // over and the second replaced.
        if (m.text != span) continue;
        if (k-- == 0) {
            doc_.replaceMarker(s, m, text);
            return;
        }
    }
}

void DocxMergeDocument::updateFields() { doc_.requestFieldUpdate(); }

Status mergeDocxFile(Context& cx, MergeContext& mc, const std::string& path) {
    Result<platform::DocxDocument> doc = platform::DocxDocument::open(path);
    // A failed open returns before any code is merged, with the file untouched.
    if (!doc) return doc.status();
    DocxMergeDocument merged(doc.value());
    resolvewordmergefields(cx, mc, merged);
    return doc->save(path);
}

Status mergeRtfFile(Context& cx, MergeContext& mc, const std::string& path) {
    std::optional<std::string> read = runtime::readWholeFile(path);
    if (!read) return Status::failure("the document " + path + " could not be read");
    std::string rtf = std::move(*read);
    int merged = 0;
    // A result that holds a code is merged in turn, by the next pass.
    for (int pass = 0; merged < kMaxMergesPerText; ++pass) {
        int n = platform::replaceRtfMarkers(rtf, [&](const platform::RtfMarker& m) -> std::optional<std::string> {
            if (merged >= kMaxMergesPerText) return std::nullopt;
            ++merged;
            setmergecode(mc, m.text);
            // Cleared for each code, so that nothing set by one code carries over to the next.
            mc.xmergeisrtf.reset();
            return platform::rtfEscape(processmergefield(cx, mc, false));
        });
        if (n == 0) break;
    }
    const std::string part = path + ".zor-part";
    {
        // The inner block closes the stream before the rename, and the flush brings buffered write
        // errors to light while the original is still intact.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << rtf;
        if (!out.flush()) {
            std::remove(part.c_str());
            return Status::failure("the document " + path + " could not be written");
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return Status::failure("the document " + path + " could not be replaced");
    }
    return Status::success();
}

}  // namespace zor
