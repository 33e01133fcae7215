// List texts, named arrays, the activity-type pick list and HTML colours
// (see lists.h).
#include "foundation/lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/loaders.h"
#include "foundation/msgbox.h"
#include "foundation/ui.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

namespace {

using runtime::Value;

// The platform's ascending sort of array elements: numbers by value, other
// values by their text, byte by byte.
bool elementLess(const Value& a, const Value& b) {
    // Numbers 9 and 10 sort as 9, 10, but as texts "10" comes before "9". A number beside a text
    // is compared by its text.
    if (a.isNumber() && b.isNumber()) return a.number() < b.number();
    return a.text() < b.text();
}

// Rows are ordered by their first cell alone, and a row without cells goes before the others, so
// front() is never called on an empty row. Rows with equal first cells keep their order.
void sortArray(runtime::MemVars::Array& a) {
    std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) {
        if (x.empty() || y.empty()) return x.size() < y.size();
        return elementLess(x.front(), y.front());
    });
}

}  // namespace

void str2array(Context& cx, std::string_view xstring, std::string_view xarray) {
    std::string text(xstring);
    // The loop stores a piece only when it meets a semicolon, so the last piece needs one too.
    // "b;a" becomes "b;a; " and gives b and a; the blank left after the final semicolon is not
    // stored.
    if (!endsWith(rtrim(text), ";")) text += "; ";
    runtime::MemVars::Array a;
    std::size_t from = 0;
    for (std::size_t semi; (semi = text.find(';', from)) != std::string::npos; from = semi + 1)
        a.push_back({Value(trim(std::string_view(text).substr(from, semi - from)))});
    if (a.empty()) a.push_back({Value(std::string())});
    sortArray(a);
    cx.db.vars.setArray(xarray, std::move(a));
}

std::string array2str(Context& cx, std::string_view xarray) {
    // This is a reference to the stored array, so the sort changes what later readers of the array
    // see.
    runtime::MemVars::Array& a = cx.db.vars.array(xarray);
    sortArray(a);
    std::string out;
    for (const auto& row : a)
        for (const Value& v : row) out += rtrim(v.text()) + "; ";
    return out;
}

std::string typepopup(Context& cx) {
    runtime::ProcFrame frame(cx.db, "TYPEPOPUP");
    std::vector<std::string> types;
    int n = selectOrMinusOne(cx, "DISTINCT type", "atemplate", "CURSOR", "atemptemp",
                           "isactive <> 0 AND trim(type) <> ''", "type");
    if (runtime::WorkArea* wa = cx.db.area("atemptemp")) {
        // The texts are copied out here because the cursor is closed before the menu opens. A
        // failed select counts as no types.
        if (n > 0)
            for (wa->goTop(); !wa->eof(); wa->skip()) types.push_back(wa->get("type").text());
        cx.db.close("atemptemp");
    }

    if (types.empty()) {
        popupMenu(cx, {ui::MenuItem::bar(kNoTemplateTypes, 0)});
        return {};
    }
    int picked = popupMenu(cx, ui::plainMenu(types));
    // The answer is a zero-based index into types, and one outside the list means nothing was
    // picked.
    if (picked < 0 || picked >= static_cast<int>(types.size())) return {};
    // Doubling the quotes keeps the condition valid: DOCTOR'S gives type = 'DOCTOR''S'.
    return "type = " + runtime::quoteLiteral(types[static_cast<std::size_t>(picked)]);
}

std::string hexcolor(double colorval) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here.
    if (!(colorval > 0) || !std::isfinite(colorval)) return "#000000";
    double whole = std::floor(colorval);
    // 16744448 gives blue 255 and rest 32768, then green 128 and red 0. Red is written first, so
    // the result is "#0080FF".
    double blue = std::floor(whole / 65536);
    double rest = whole - blue * 65536;
    double green = std::floor(rest / 256);
    double red = rest - green * 256;
    // The last two hexadecimal digits of a part are those of the part
    // modulo 256, which also keeps a huge blue part within range.
    auto two = [](double part) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(std::fmod(part, 256.0)));
        return std::string(buf);
    };
    return "#" + two(red) + two(green) + two(blue);
}

}  // namespace zor
