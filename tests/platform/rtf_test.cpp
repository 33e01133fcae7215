// Merge markers in rich text: found through the formatting inside them,
// replaced with the document's groups kept balanced.
#include "platform/rtf.h"

#include <gtest/gtest.h>

namespace zor::platform {
namespace {

// Checks that merge markers written as <<...>> are read from the visible text of rich text, across
// braces and control words, and that replacing them leaves those braces and words in place.
// findRtfMarkers lists the markers of a string; replaceRtfMarkers asks a callback for the value of
// each and returns how many it replaced. Values go in as ready rich text, so plain text passes
// through rtfEscape first.
TEST(Rtf, MarkersAreFoundThroughFormatting) {
    struct Case {
        const char* rtf;
        std::vector<std::string> markers;
    } cases[] = {
        {"{\\rtf1 Dear <<NAME>>,\\par}", {"<<NAME>>"}},
        {"{\\rtf1 Dear <<NA{\\b ME}>>, <<D:DATE>>}", {"<<NAME>>", "<<D:DATE>>"}},
        {"{\\rtf1 <<NA}{\\b\\i ME>> x}", {"<<NAME>>"}},
        {"{\\rtf1 <{\\b <}CODE>{\\i >}}", {"<<CODE>>"}},
        {"{\\rtf1 <<NA\\par ME>> <<OK>>}", {"<<OK>>"}},  // a paragraph end inside is no marker
        {"{\\rtf1 \\{<<A>>\\} <<B}", {"<<A>>"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const RtfMarker& m : findRtfMarkers(c.rtf)) got.push_back(m.text);
        EXPECT_EQ(got, c.markers) << c.rtf;
    }
}

// The value lands where the marker began and takes the formatting in force there. Groups and
// control words inside the marker stay, emptied of its text: {\b <<NA}{\i ME>>} becomes {\b
// Ann}{\i }.
TEST(Rtf, ReplacingKeepsTheGroupsAndTheFirstFormatting) {
    struct Case {
        const char* rtf;
        const char* value;
        const char* merged;
    } cases[] = {
        {"{\\rtf1 Dear <<NAME>>,}", "Ann", "{\\rtf1 Dear Ann,}"},
        {"{\\rtf1 {\\b <<NA}{\\i ME>>} x}", "Ann", "{\\rtf1 {\\b Ann}{\\i } x}"},
        {"{\\rtf1 <<NA{\\b ME}>>}", "Ann", "{\\rtf1 Ann{\\b }}"},
        {"{\\rtf1 <<NA\\b ME>>text}", "Ann", "{\\rtf1 Ann\\b text}"},
        {"{\\rtf1 <<NA\\b1ME>>text}", "Ann", "{\\rtf1 Ann\\b1 text}"},
    };
    for (const Case& c : cases) {
        std::string rtf = c.rtf;
        EXPECT_EQ(replaceRtfMarkers(rtf, [&](const RtfMarker&) { return std::optional<std::string>(c.value); }), 1) << c.rtf;
        EXPECT_EQ(rtf, c.merged) << c.rtf;
    }
}

TEST(Rtf, ValuesAreEscapedForRichText) {
    EXPECT_EQ(rtfEscape("a\\b{c}"), "a\\\\b\\{c\\}");
    // A CR LF pair gives one \par, not two, and a lone LF gives one as well.
    EXPECT_EQ(rtfEscape("1 High St\r\nTown\nCounty"), "1 High St\\par Town\\par County");
    EXPECT_EQ(rtfEscape("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\\u233? \\u8364?");
    EXPECT_EQ(rtfEscape("\xF0\x9F\x98\x80"), "\\u-10179?\\u-8704?");  // beyond the basic plane: a surrogate pair
    std::string rtf = "{\\rtf1 To <<NAME>>}";
    replaceRtfMarkers(rtf, [](const RtfMarker&) { return std::optional<std::string>(rtfEscape("Smith & {Sons}\r\nLtd")); });
    EXPECT_EQ(rtf, "{\\rtf1 To Smith & \\{Sons\\}\\par Ltd}");
    EXPECT_EQ(findRtfMarkers(rtf).size(), 0u);
}

TEST(Rtf, AStaleMarkerIsNotReplaced) {
    std::string rtf = "{\\rtf1 <<A>> <<B>>}";
    std::vector<RtfMarker> m = findRtfMarkers(rtf);
    ASSERT_EQ(m.size(), 2u);
    ASSERT_TRUE(replaceRtfMarker(rtf, m[0], "longer"));
    // "longer" is one character longer than <<A>>, so <<B>> has moved and m[1] still describes its
    // old place.
    EXPECT_FALSE(replaceRtfMarker(rtf, m[1], "x"));
}

}  // namespace
}  // namespace zor::platform
