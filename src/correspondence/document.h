// An open word-processor document as the merge sees it: a list of stories
// (the main text, each header and footer, text boxes, footnotes and the
// like), each a flat text in which a span can be replaced, and the
// document's fields, which are updated once the merge is done.
//
// The merge finds its markers in a story's text itself (findMarker), so
// every document kind (DOCX, RTF, a test's in-memory double) shares one
// rule of what a marker is. Positions and lengths count bytes of the
// story's UTF-8 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zor {

enum class StoryKind { MainText, Header, Footer, TextBox, Footnote, Endnote, Comment, Other };

class Document {
public:
    virtual ~Document() = default;

    // The stories, numbered from 0; the main text need not come first.
    virtual int storyCount() const = 0;
    virtual StoryKind storyKind(int story) const = 0;
    // The story's text as it stands now.
    virtual std::string storyText(int story) const = 0;
    // Replaces `length` bytes from `start` of the story's text by `text`.
    virtual void replaceText(int story, std::size_t start, std::size_t length, const std::string& text) = 0;
    // Updates every field of the document (page numbers, dates ...).
    virtual void updateFields() = 0;
};

// A marker found in a text: `length` bytes from `start`, from "<<" to ">>"
// both included.
struct MarkerSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The first marker of `text` at or after `from`: it ends at the first ">>"
// after the first "<<", and begins at the last "<<" before that ">>" (so a
// stray "<<" in front of a code is not taken into the code). nullopt when
// the text holds no "<<" followed by a ">>".
std::optional<MarkerSpan> findMarker(std::string_view text, std::size_t from = 0);

}  // namespace zor
