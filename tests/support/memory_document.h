// An in-memory word-processor document for tests: named stories of plain
// text, with a count of the field updates.
//
//   zor::test::MemoryDocument doc;
//   doc.add(zor::StoryKind::MainText, "Dear <<TITLE>>");
//   doc.add(zor::StoryKind::Header, "<<PRACTICE>>");
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "correspondence/document.h"

namespace zor::test {

class MemoryDocument : public Document {
public:
    struct Story {
        StoryKind kind;
        std::string text;
    };
    std::vector<Story> stories;
    int fieldUpdates = 0;
    int replacements = 0;

    int add(StoryKind kind, std::string text) {
        stories.push_back({kind, std::move(text)});
        return static_cast<int>(stories.size()) - 1;
    }
    const std::string& text(int story) const { return stories.at(story).text; }

    int storyCount() const override { return static_cast<int>(stories.size()); }
    StoryKind storyKind(int story) const override { return stories.at(story).kind; }
    std::string storyText(int story) const override { return stories.at(story).text; }
    void replaceText(int story, std::size_t start, std::size_t length, const std::string& text) override {
        stories.at(story).text.replace(start, length, text);
        ++replacements;
    }
    void updateFields() override { ++fieldUpdates; }
};

}  // namespace zor::test
