// Defaults of the kiosk's settings and the reading of zorcheckin.ini.
#include "checkin/kiosk_settings.h"

#include <cctype>
#include <climits>
#include <optional>

#include "runtime/files.h"
#include "runtime/text.h"

namespace zor::checkin {

namespace {

// Where the value of `key` starts and how long it is in `upperText`;
// npos when the key does not occur. The value ends at CR, LF or the end.
struct Found {
    // A key that occurs with nothing behind it has a valid position and length 0; npos alone means
    // that the key is absent.
    std::size_t pos = std::string::npos;
    std::size_t len = 0;
};

Found findValue(const std::string& upperText, std::string_view key) {
    Found f;
    // The match is not tied to the start of a line. A new key whose name ends in an existing key's
    // name would therefore also be found by the shorter key's search.
    std::size_t k = upperText.find(key);
    if (k == std::string::npos) return f;
    f.pos = k + key.size();
    std::size_t end = upperText.find_first_of("\r\n", f.pos);
    if (end == std::string::npos) end = upperText.size();
    f.len = end - f.pos;
    return f;
}

}  // namespace

int leadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Digits stop being added once n reaches INT_MAX, so the long long cannot overflow however
        // long the text is. "99999999999" grows to 9999999999, stops there and is then cut to
        // 2147483647.
        if (n < INT_MAX) n = n * 10 + (text[i] - '0');
        ++i;
    }
    if (n > INT_MAX) n = INT_MAX;
    return static_cast<int>(negative ? -n : n);
}

Rgb parseColour(const std::string& text, Rgb fallback) {
    std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 3) return fallback;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        std::string p = trim(parts[static_cast<std::size_t>(i)]);
        if (p.empty()) return fallback;
        // A sign or an inner blank rejects the whole colour, not just its component: "-5,0,0"
        // gives the fallback, while "300, 64,128" passes and becomes 255, 64, 128.
        for (char c : p)
            if (!std::isdigit(static_cast<unsigned char>(c))) return fallback;
        int n = leadingNumber(p);
        v[i] = n < 0 ? 0 : (n > 255 ? 255 : n);
    }
    return Rgb{v[0], v[1], v[2]};
}

KioskSettings defaultKioskSettings(const std::string& startFolder) {
    KioskSettings s;
    s.homedir = runtime::withoutSlash(startFolder);
    s.currentdatafolder = runtime::withSlash(s.homedir);
    return s;
}

void applyKioskSettingsText(KioskSettings& s, const std::string& text) {
    // Upper-casing is byte for byte, so positions in both texts agree.
    const std::string up = upper(text);
    // Answers the upper-cased value, or nothing when the key is absent or its value blank, so that
    // the caller's assignment is skipped and the default stays. `original` receives the same
    // stretch with its case kept.
    auto value = [&](std::string_view key, std::string* original = nullptr) -> std::optional<std::string> {
        Found f = findValue(up, key);
        if (f.pos == std::string::npos) return std::nullopt;
        std::string v = up.substr(f.pos, f.len);
        if (blank(v)) return std::nullopt;
        if (original) *original = text.substr(f.pos, f.len);
        return v;
    };

    std::string original;
    if (value("DATABASE=", &original)) {
        // With homedir "/kiosk", the value "Data\Zor" is kept as written in databaseSetting, while
        // the data root becomes "/kiosk/Data/Zor". The closing slash is added at the end of the
        // function.
        std::string path = trim(original);
        s.databaseSetting = path;
        for (char& c : path)
            if (c == '\\') c = '/';
        // A relative data root is relative to the start folder, which is
        // the working folder the kiosk was started in.
        if (!path.empty() && path.front() != '/') path = runtime::withSlash(s.homedir) + path;
        s.currentdatafolder = path;
    }
    if (auto v = value("TIMEOUT=")) {
        int n = leadingNumber(*v);
        // Negative values become 0, which switches the timeout off; so does a text that does not
        // begin with a number.
        s.gtimeout = n < 0 ? 0 : n;
    }
    if (auto v = value("SHUTDOWNSURNAME=")) s.gshutdownsurname = *v;
    if (auto v = value("MAINBACKGROUNDCOLOUR=")) s.gbackground = *v;
    if (auto v = value("MAINFOREGROUNDCOLOUR=")) s.gforeground = *v;
    if (auto v = value("BUTTONBACKGROUNDCOLOUR=")) s.gbuttonbackground = *v;
    if (auto v = value("BUTTONFOREGROUNDCOLOUR=")) s.gbuttonforeground = *v;
    if (auto v = value("KEYWIDTH=")) {
        int n = leadingNumber(*v);
        // Zero, negative and non-numeric widths fall back to 75, which repeats the member's
        // default in KioskSettings; change both together. The height below works the same way with
        // 65.
        s.gkeywidth = n > 0 ? n : 75;
    }
    if (auto v = value("KEYHEIGHT=")) {
        int n = leadingNumber(*v);
        s.gkeyheight = n > 0 ? n : 65;
    }
    // front() needs a non-empty string, which holds because value() answers nothing for a blank
    // one.
    if (auto v = value("SHOWSUMMARY=")) s.gshowsummary = v->front() == 'Y';
    if (auto v = value("DEMO=")) s.currentdatabase = v->front() == 'Y' ? "demodata/" : "livedata/";

    // Runs whether or not DATABASE= was given, because datasetFolder() joins the folder names
    // without adding a separator.
    s.currentdatafolder = runtime::withSlash(s.currentdatafolder);
}

KioskSettings readKioskSettings(const std::string& startFolder) {
    KioskSettings s = defaultKioskSettings(startFolder);
    if (auto text = runtime::readWholeFile(runtime::withSlash(s.homedir) + "zorcheckin.ini"))
        applyKioskSettingsText(s, *text);
    return s;
}

}  // namespace zor::checkin
