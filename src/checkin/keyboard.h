// The on-screen keyboard's rules, without widgets: what each key of the
// QWERTY keyboard, the month, day and reason pickers and the digit pad is
// called and shows, what a character or Back key does to the typed text,
// and where the keyboard's keys stand for a given container size.
//
// The widgets (checkin/qt/keyboard_widgets.h) create one button per entry of
// these tables, name it after the entry and place it with keyboardLayout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zor::checkin {

// What touching a key does; the first that applies of the key's flags.
enum class KeyKind {
    Character,     // appends its caption to the typed text
    Back,          // drops the typed text's last character
    Enter,         // does nothing
    Month,         // chooses the birth month named by its caption
    Day,           // chooses the birth day given by its caption
    Discipline,    // chooses a discipline named by its caption
    Practitioner,  // a who-to-see practitioner button: does nothing
    Reason,        // answers the assessment question
};

struct KeyDef {
    std::string name;     // member name: "Key1", "Keybutton1", "January"...
    std::string caption;  // what the key shows (and types, for a character key)
    KeyKind kind = KeyKind::Character;
};

// The hidden name boxes hold 30 characters; the keys stop adding there.
inline constexpr std::size_t kTypedNameWidth = 30;

// The keyboard's 29 keys in member order: Key1-Key10 "Q".."P", Key11-Key19
// "A".."L", Key20-Key26 "Z".."M", Keybutton1 "-", Keybutton2 "'", Key27
// "Back" (a Back key).
const std::vector<KeyDef>& keyboardKeys();
// The twelve month keys "January".."December" (named after their caption).
const std::vector<KeyDef>& monthKeys();
// The 31 day keys "1".."31".
const std::vector<KeyDef>& dayKeys();
// The two reason keys "Assessment" and "Routine"; the check-in form shows
// them captioned "Yes" and "No".
const std::vector<KeyDef>& reasonKeys();
// The digit pad: "1".."9", "0" and a Back key (no form uses it).
const std::vector<KeyDef>& numberKeys();

// The widget name of a key: "key_" followed by its letter for the letter
// keys ("key_Q"), "key_hyphen", "key_apostrophe", "key_Back"; other keys
// keep their member name.
std::string keyObjectName(const KeyDef& key);

// A character key on `value`: the value trimmed, followed by `caption`.
// When that would pass `maxLength` characters the trimmed value is answered
// unchanged.
std::string typeCharacter(std::string_view value, std::string_view caption,
                          std::size_t maxLength = kTypedNameWidth);
// The Back key: an empty value stays empty; otherwise the value trimmed,
// less its last character.
std::string typeBack(std::string_view value);

// The reason a reason key records: "Routine" when its caption begins with
// "No", otherwise "Assessment".
std::string reasonOfCaption(std::string_view caption);

// Where one key stands inside its container, in pixels.
struct KeyPlace {
    std::string name;
    int left = 0, top = 0, width = 0, height = 0;
};

// The keyboard's keys laid out in a container `width` x `height` pixels:
// keys w = (width - 1) / 10 by h = (height - 1) / 3; Q to P from the left
// at the top, A to L from 33 pixels in at h, and at 2h the hyphen at 0, Z
// to M in columns 1 to 7, the apostrophe at 8w and Back at 9w. In
// keyboardKeys() order.
std::vector<KeyPlace> keyboardLayout(int width, int height);

}  // namespace zor::checkin
