// A DOCX file as the word-processor merge sees it (and the merge of an RTF
// letter file): the document layer of
// platform/docx.h behind the merge's Document interface, and the whole
// merge of a letter file (open, merge every story, ask for the fields to be
// updated, save in place).
#pragma once

#include <string>

#include "correspondence/document.h"
#include "foundation/merge_context.h"
#include "platform/docx.h"
#include "runtime/status.h"

namespace zor {

struct Context;

class DocxMergeDocument : public Document {
public:
    explicit DocxMergeDocument(platform::DocxDocument& doc) : doc_(doc) {}

    int storyCount() const override;
    StoryKind storyKind(int story) const override;
    std::string storyText(int story) const override;
    // Replaces the marker that stands at that span of the story's text (the
    // merge replaces markers only); a span that is no marker changes nothing.
    void replaceText(int story, std::size_t start, std::size_t length, const std::string& text) override;
    // Asks the word processor to update the fields when it opens the file.
    void updateFields() override;

private:
    platform::DocxDocument& doc_;
};

// Merges every code of the RTF file at `path` (its visible text, also where
// formatting splits a marker) for the merge context: each result written as
// rich text (braces and backslashes escaped, line ends as paragraphs, other
// than ASCII as Unicode characters), at most kMaxMergesPerText codes; saved
// in place through a new file renamed over it.
Status mergeRtfFile(Context& cx, MergeContext& mc, const std::string& path);

// Merges every code of the DOCX file at `path` (its main text, headers,
// footers, text boxes, footnotes and endnotes) for the merge context, and
// saves it in place.
Status mergeDocxFile(Context& cx, MergeContext& mc, const std::string& path);

}  // namespace zor
