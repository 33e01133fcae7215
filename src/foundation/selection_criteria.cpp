// The text form of a selection's criteria (see selection_criteria.h).
#include "foundation/selection_criteria.h"

#include <cstdlib>
#include <vector>

#include "foundation/context.h"
#include "runtime/date.h"
#include "runtime/session.h"
#include "runtime/text.h"
#include "runtime/value.h"

namespace zor {

namespace {

using runtime::Value;

// Turns the selection array into lines of text and back. Writing goes row by row through field and
// valueField, which mark numbers and dates with an opening bracket or brace; reading splits each
// line at its bars and lets readValue pick the type from that mark. The two directions must keep
// the same column order and marks, or stored selections will no longer read back.
constexpr std::size_t kColumns = 7;

// A value's text as stored: "|", CR and LF become blanks, then the blanks at
// both ends go.
std::string field(std::string_view s) {
    std::string out(s);
    // Replaced before trimming, so a line break at either end of the value disappears as well.
    for (char& c : out)
        if (c == '|' || c == '\r' || c == '\n') c = ' ';
    std::size_t b = out.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    std::size_t e = out.find_last_not_of(' ');
    return out.substr(b, e - b + 1);
}

// The platform's STR(n, 10, 4): right-aligned in ten characters with four
// decimals, giving up decimals (the point last) while it does not fit; ten
// asterisks when even the whole number does not.
std::string number10(double n) {
    // For example, 123456.5 with four decimals takes 11 characters, so it is stored with three, as
    // "123456.500".
    for (int d = 4; d >= 0; --d) {
        std::string s = runtime::formatNumber(n, d);
        if (s.size() <= 10) return padl(s, 10);
    }
    return std::string(10, '*');
}

std::string valueField(const Value& v) {
    if (v.isNumber()) return "[" + number10(v.number()) + "]";
    // A date-time keeps only its date here.
    if (v.isDate() || v.isDateTime()) return "{" + runtime::toBritish(v.date()) + "}";
    return field(v.text());
}

Value readValue(std::string_view s) {
    if (startsWith(s, "{")) {
        // The closing brace falls outside the ten characters. A text that does not parse gives an
        // empty date.
        std::string ten(s.substr(1, 10));
        auto d = runtime::parseBritishDate(ten);
        return Value(d ? *d : runtime::Date{});
    }
    if (startsWith(s, "[")) {
        // The padding blanks are trimmed before the conversion; a text without a leading number
        // reads as 0.
        std::string ten = trim(s.substr(1, 10));
        return Value(std::strtod(ten.c_str(), nullptr));
    }
    return Value(s);
}

runtime::MemVars::Array placeholder() {
    std::vector<Value> row(kColumns, Value(std::string()));
    row[0] = Value(kNoFurtherCriteria);
    row[1] = Value("*");
    return {row};
}

}  // namespace

std::string aselecrit2str(Context& cx) {
    const runtime::MemVars::Array* a = cx.db.vars.findArray("aselecrit");
    if (!a) return {};
    std::string out;
    for (const auto& row : *a) {
        // A row shorter than seven columns reads as if the rest were empty texts.
        auto col = [&](std::size_t i) { return i < row.size() ? row[i] : Value(std::string()); };
        if (col(0).isEmpty()) continue;
        for (std::size_t i = 0; i < 5; ++i) out += field(col(i).text()) + "|";
        out += valueField(col(5)) + "|";
        out += valueField(col(6)) + "|";
        out += "\r\n";
    }
    return out;
}

void str2aselecrit(Context& cx, std::string_view xstr) {
    runtime::MemVars::Array a = placeholder();
    std::size_t from = 0;
    while (from < xstr.size()) {
        std::size_t end = xstr.find_first_of("\r\n", from);
        if (end == std::string_view::npos) end = xstr.size();
        std::string_view line = xstr.substr(from, end - from);
        from = end;
        // CR LF is passed as one line end. At least one character is consumed at each line end, so
        // the loop always advances.
        if (from < xstr.size() && xstr[from] == '\r') ++from;
        if (from < xstr.size() && xstr[from] == '\n') ++from;

        std::vector<std::size_t> bars;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == '|') bars.push_back(i);
        if (bars.size() < 6) continue;

        // The new row is added before the reference below is taken, since growing the array may
        // move its rows.
        if (!startsWith(a[0][1].text(), "*")) a.emplace_back(kColumns, Value(std::string()));
        auto& row = a.back();
        auto between = [&](std::size_t first, std::size_t last) {
            // Excludes both bars: in "a|b|c" the bars stand at 1 and 3, which gives "b".
            return line.substr(first + 1, last - first - 1);
        };
        row[0] = Value(line.substr(0, bars[0]));
        for (std::size_t i = 1; i < 5; ++i) row[i] = Value(between(bars[i - 1], bars[i]));
        row[5] = readValue(between(bars[4], bars[5]));
        // Column 6 must be filled first, as it is the fallback for column 7.
        row[6] = bars.size() >= 7 ? readValue(between(bars[5], bars[6])) : row[5];
    }
    // Set even when no line was usable, so the array then holds just the placeholder.
    cx.db.vars.setArray("aselecrit", std::move(a));
}

}  // namespace zor
