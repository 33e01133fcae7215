// The on-screen keyboard's key tables, typing rules and key geometry.
#include "checkin/keyboard.h"

#include "runtime/text.h"

namespace zor::checkin {

namespace {

// The position in the string gives the member name: "Q" at 0 is Key1, "M" at 25 is Key26.
// keyboardLayout reads that number back to place the key, so reordering the letters moves the
// keys.
std::vector<KeyDef> makeKeyboardKeys() {
    std::vector<KeyDef> keys;
    const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    for (std::size_t i = 0; i < letters.size(); ++i)
        keys.push_back({"Key" + std::to_string(i + 1), std::string(1, letters[i]), KeyKind::Character});
    keys.push_back({"Keybutton1", "-", KeyKind::Character});
    keys.push_back({"Keybutton2", "'", KeyKind::Character});
    keys.push_back({"Key27", "Back", KeyKind::Back});
    return keys;
}

std::vector<KeyDef> makeCaptionKeys(const std::vector<std::string>& captions, KeyKind kind) {
    std::vector<KeyDef> keys;
    for (const auto& c : captions) keys.push_back({c, c, kind});
    return keys;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<KeyDef>& keyboardKeys() {
    static const std::vector<KeyDef> keys = makeKeyboardKeys();
    return keys;
}

const std::vector<KeyDef>& monthKeys() {
    static const std::vector<KeyDef> keys =
        makeCaptionKeys({"January", "February", "March", "April", "May", "June", "July", "August", "September",
                         "October", "November", "December"},
                        KeyKind::Month);
    return keys;
}

const std::vector<KeyDef>& dayKeys() {
    static const std::vector<KeyDef> keys = [] {
        std::vector<std::string> days;
        for (int d = 1; d <= 31; ++d) days.push_back(std::to_string(d));
        return makeCaptionKeys(days, KeyKind::Day);
    }();
    return keys;
}

const std::vector<KeyDef>& reasonKeys() {
    static const std::vector<KeyDef> keys = makeCaptionKeys({"Assessment", "Routine"}, KeyKind::Reason);
    return keys;
}

const std::vector<KeyDef>& numberKeys() {
    static const std::vector<KeyDef> keys = [] {
        std::vector<KeyDef> k = makeCaptionKeys({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
                                                KeyKind::Character);
        k.push_back({"Back", "Back", KeyKind::Back});
        return k;
    }();
    return keys;
}

// A digit is one character too but lies outside "A" to "Z", so it falls through to its member
// name, as months and reasons do.
std::string keyObjectName(const KeyDef& key) {
    if (key.kind == KeyKind::Back) return "key_Back";
    if (key.caption == "-") return "key_hyphen";
    if (key.caption == "'") return "key_apostrophe";
    if (key.caption.size() == 1 && key.caption[0] >= 'A' && key.caption[0] <= 'Z') return "key_" + key.caption;
    return key.name;
}

std::string typeCharacter(std::string_view value, std::string_view caption, std::size_t maxLength) {
    std::string t = trim(value);
    // With the limit at 30, a text of 29 still takes one more character and a text of 30 takes
    // none. Blanks at the ends do not count, as they are trimmed first.
    if (t.size() + caption.size() > maxLength) return t;
    return t + std::string(caption);
}

std::string typeBack(std::string_view value) {
    if (value.empty()) return {};
    // Trimmed before the cut, so that on a padded value Back removes a letter and not a blank:
    // "SMITH   " becomes "SMIT".
    std::string t = trim(value);
    if (!t.empty()) t.pop_back();
    return t;
}

// Expects the caption shown on the button. The table's own caption "Routine" does not begin with
// "No" and would give "Assessment".
std::string reasonOfCaption(std::string_view caption) {
    return startsWith(caption, "No") ? "Routine" : "Assessment";
}

std::vector<KeyPlace> keyboardLayout(int width, int height) {
    // Whole-number division: 701 x 241 pixels give keys of 70 by 80, and any remainder stays free
    // at the right and bottom.
    const int w = (width - 1) / 10;
    const int h = (height - 1) / 3;
    std::vector<KeyPlace> places;
    for (const KeyDef& k : keyboardKeys()) {
        KeyPlace p{k.name, 0, 0, w, h};
        if (k.name == "Keybutton1") {
            p.left = 0;
            p.top = 2 * h;
        } else if (k.name == "Keybutton2") {
            p.left = 8 * w;
            p.top = 2 * h;
        } else if (k.name == "Key27") {
            // Needs a branch of its own: by its number, Key27 would land in column 27 - 19 = 8, on
            // top of the apostrophe.
            p.left = 9 * w;
            p.top = 2 * h;
        } else {
            // Only names of the form "Key" and a number may get here, since stoi throws on
            // anything else.
            int i = std::stoi(k.name.substr(3));
            if (i <= 10) {
                p.left = (i - 1) * w;
                p.top = 0;
            } else if (i <= 19) {
                // The 33 pixels are fixed and do not grow with the keys. At w = 70, Key11 stands
                // at 33 and Key19 at 593.
                p.left = 33 + (i - 11) * w;
                p.top = h;
            } else {
                p.left = (i - 19) * w;
                p.top = 2 * h;
            }
        }
        places.push_back(p);
    }
    return places;
}

}  // namespace zor::checkin
