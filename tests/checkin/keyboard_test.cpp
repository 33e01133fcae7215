// The on-screen keyboard's typing rules, key tables and key geometry.
#include <gtest/gtest.h>

#include <map>

#include "checkin/keyboard.h"

namespace zor::checkin {
namespace {

// Checks the keyboard's functions by their return values alone, with no window and no shared
// state. The typing cases pass a field's text through typeCharacter or typeBack, the table tests
// pin the order, names and captions of the keys, and the layout test looks up computed positions
// by key name. Names link the tables to the layout, so renaming a key affects both.
TEST(KeyboardTyping, CharacterAndBackKeys) {
    const struct {
        const char* name;
        std::string value, key;
        bool back;
        std::string result;
    } cases[] = {
        {"a letter is appended", "SMIT", "H", false, "SMITH"},
        {"blanks around the value never stay", "  SMI ", "T", false, "SMIT"},
        {"the apostrophe key types an apostrophe", "O", "'", false, "O'"},
        {"Back on an empty value does nothing", "", "", true, ""},
        {"Back on two letters leaves the first", "AB", "", true, "A"},
        {"Back trims first", " AB  ", "", true, "A"},
        {"Back on blanks leaves nothing", "   ", "", true, ""},
        {"at 30 characters nothing more is added", std::string(30, 'A'), "B", false, std::string(30, 'A')},
        {"the 30th character is still added", std::string(29, 'A'), "B", false, std::string(29, 'A') + "B"},
    };
    for (const auto& c : cases) {
        // The back flag picks the function, and key is unused for Back. Trimming comes first: " AB
        // " becomes "AB" and then "A", whereas removing the last character first would only take a
        // blank.
        std::string got = c.back ? typeBack(c.value) : typeCharacter(c.value, c.key);
        EXPECT_EQ(got, c.result) << c.name;
    }
}

TEST(KeyboardTyping, ReasonCaptions) {
    EXPECT_EQ(reasonOfCaption("No"), "Routine");
    EXPECT_EQ(reasonOfCaption("Not really"), "Routine");
    EXPECT_EQ(reasonOfCaption("Yes"), "Assessment");
    EXPECT_EQ(reasonOfCaption("no"), "Assessment");  // the test is on "No" as written
}

TEST(KeyboardTables, KeysInMemberOrder) {
    const auto& keys = keyboardKeys();
    ASSERT_EQ(keys.size(), 29u);
    EXPECT_EQ(keys[0].name, "Key1");
    EXPECT_EQ(keys[0].caption, "Q");
    EXPECT_EQ(keys[10].caption, "A");
    EXPECT_EQ(keys[19].name, "Key20");
    EXPECT_EQ(keys[19].caption, "Z");
    EXPECT_EQ(keys[25].caption, "M");
    EXPECT_EQ(keys[26].caption, "-");
    EXPECT_EQ(keys[27].caption, "'");
    // Names and positions part here: the hyphen and apostrophe keys sit at 26 and 27, so Key27 is
    // the last entry, at index 28.
    EXPECT_EQ(keys[28].name, "Key27");
    EXPECT_EQ(keys[28].kind, KeyKind::Back);
    EXPECT_EQ(monthKeys().size(), 12u);
    // Indexes start at zero, so 8 is the ninth month.
    EXPECT_EQ(monthKeys()[8].caption, "September");
    EXPECT_EQ(dayKeys().size(), 31u);
    EXPECT_EQ(dayKeys()[30].caption, "31");
    EXPECT_EQ(reasonKeys()[0].caption, "Assessment");
    EXPECT_EQ(numberKeys().size(), 11u);
    EXPECT_EQ(numberKeys().back().kind, KeyKind::Back);
}

TEST(KeyboardLayout, KeysOfAKeyboard751By196) {
    std::map<std::string, KeyPlace> at;
    for (const auto& p : keyboardLayout(751, 196)) at[p.name] = p;
    // The map is keyed by name and a repeated name would overwrite its entry, so 29 entries also
    // prove the names distinct.
    ASSERT_EQ(at.size(), 29u);
    for (const auto& [name, p] : at) {
        EXPECT_EQ(p.width, 75) << name;
        EXPECT_EQ(p.height, 65) << name;
    }
    // With keys 75 wide, Key10 starts at 9 * 75 = 675 and Key19 at 33 + 8 * 75 = 633. In the third
    // row Keybutton1 comes first, which moves Key20 to 75, and Keybutton2 sits between Key26 and
    // Key27.
    const struct {
        const char* name;
        int left, top;
    } cases[] = {
        {"Key1", 0, 0},      {"Key10", 675, 0},  {"Key11", 33, 65},       {"Key19", 633, 65},
        {"Key20", 75, 130},  {"Key26", 525, 130}, {"Keybutton1", 0, 130}, {"Keybutton2", 600, 130},
        {"Key27", 675, 130},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at[c.name].left, c.left) << c.name;
        EXPECT_EQ(at[c.name].top, c.top) << c.name;
    }
    // The indent of the second row does not follow the key width.
    std::map<std::string, KeyPlace> wide;
    for (const auto& p : keyboardLayout(1001, 301)) wide[p.name] = p;
    EXPECT_EQ(wide["Key11"].left, 33);
    // The keys are now 100 wide, so Key12 starts at 33 + 100 = 133; an indent that grew with the
    // keys would push it further right.
    EXPECT_EQ(wide["Key12"].left, 133);
}

}  // namespace
}  // namespace zor::checkin
