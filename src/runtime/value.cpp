/*
 * Converts runtime values from one kind to another and does decimal rounding on text. The readers
 * switch on the kind held and fall back to the empty value of the kind asked for. Rounding and
 * formatting share one path: shortestDecimal writes the double as plain digits, roundDecimalText
 * rounds those digits by hand, and the callers turn the result back into a number or put the sign
 * and padding on it.
 */
#include "runtime/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "runtime/text.h"

namespace zor::runtime {

// Both cases of a letter are accepted, and an unknown letter gives empty text rather than null.
Value Value::emptyOf(char t) {
    switch (t) {
        case 'C': case 'c': return Value(std::string());
        case 'N': case 'n': case 'F': case 'f': case 'I': case 'i': case 'Y': case 'y': case 'B': case 'b':
            return Value(0.0);
        case 'L': case 'l': return Value(false);
        case 'D': case 'd': return Value(Date{});
        case 'T': case 't': return Value(DateTime{});
        case 'M': case 'm': return Value::memo({});
        case 'G': case 'g': case 'W': case 'w': case 'Q': case 'q': return Value::binary({});
        default: return Value(std::string());
    }
}

std::string Value::text() const {
    switch (type()) {
        case ValueType::Null: return {};
        case ValueType::Text: return std::get<std::string>(v_);
        case ValueType::Memo: return std::get<Memo>(v_).text;
        case ValueType::Binary: return std::get<Binary>(v_).bytes;
        case ValueType::Number: return shortestDecimal(std::get<double>(v_));
        case ValueType::Logical: return std::get<bool>(v_) ? ".T." : ".F.";
        case ValueType::Date: return toBritish(std::get<Date>(v_));
        case ValueType::DateTime: return toBritish(std::get<DateTime>(v_));
    }
    return {};
}

double Value::number() const {
    switch (type()) {
        case ValueType::Number: return std::get<double>(v_);
        case ValueType::Logical: return std::get<bool>(v_) ? 1.0 : 0.0;
        case ValueType::Text:
        case ValueType::Memo: {
            std::string s = trim(text());
            if (s.empty()) return 0.0;
            // strtod stops at the first character that does not fit, so "12 pcs" reads as 12 and
            // text with no leading number reads as 0.
            return std::strtod(s.c_str(), nullptr);
        }
        default: return 0.0;
    }
}

bool Value::logical() const {
    switch (type()) {
        case ValueType::Logical: return std::get<bool>(v_);
        case ValueType::Number: return std::get<double>(v_) != 0.0;
        case ValueType::Text: {
            // Blanks and case do not matter, so " yes " is true. Text outside this list is false,
            // even a number such as "2", although the Number 2 is true.
            auto s = upper(trim(std::get<std::string>(v_)));
            return s == ".T." || s == "T" || s == "Y" || s == "YES" || s == "TRUE" || s == "1";
        }
        default: return false;
    }
}

Date Value::date() const {
    switch (type()) {
        case ValueType::Date: return std::get<Date>(v_);
        case ValueType::DateTime: return std::get<DateTime>(v_).date;
        case ValueType::Text: {
            const auto& s = std::get<std::string>(v_);
            // Only the first ten characters are tried as a storage date, so that a time written
            // after the date does not get in the way. The British form is tried second, on the
            // whole text.
            if (auto d = dateFromStorageText(s.substr(0, std::min<std::size_t>(10, s.size())))) return *d;
            if (auto d = parseBritishDate(s)) return *d;
            return {};
        }
        default: return {};
    }
}

DateTime Value::dateTime() const {
    switch (type()) {
        case ValueType::DateTime: return std::get<DateTime>(v_);
        case ValueType::Date: return DateTime{std::get<Date>(v_), 0};
        case ValueType::Text:
            if (auto t = dateTimeFromStorageText(std::get<std::string>(v_))) return *t;
            // Text that does not read as a full date-time may still hold a date; it then gets time
            // 0. If date() finds none either, the result has an empty date.
            return DateTime{date(), 0};
        default: return {};
    }
}

bool Value::isEmpty() const {
    switch (type()) {
        case ValueType::Null: return true;
        case ValueType::Text: return trimView(std::get<std::string>(v_)).empty();
        case ValueType::Memo: return trimView(std::get<Memo>(v_).text).empty();
        // Bytes are not trimmed: a binary value of blanks is not empty, while a text or memo of
        // blanks is.
        case ValueType::Binary: return std::get<Binary>(v_).bytes.empty();
        case ValueType::Number: return std::get<double>(v_) == 0.0;
        case ValueType::Logical: return !std::get<bool>(v_);
        case ValueType::Date: return std::get<Date>(v_).empty();
        case ValueType::DateTime: return std::get<DateTime>(v_).empty();
    }
    return true;
}

void PrintTo(const Value& v, std::ostream* os) {
    // The names must stay in the order of ValueType, which in turn must match the order of the
    // variant's alternatives, because type() is the variant's index.
    static const char* kinds[] = {"null", "text", "number", "logical", "date", "datetime", "memo", "binary"};
    *os << kinds[static_cast<int>(v.type())];
    if (v.isBinary())
        *os << "(" << v.text().size() << " bytes)";
    else if (!v.isNull())
        *os << "(\"" << v.text() << "\")";
}

std::string shortestDecimal(double x) {
    if (!std::isfinite(x)) return "0";
    // Catches negative zero as well, which to_chars would write as "-0".
    if (x == 0) return "0";
    // Fixed notation of a double is at most 309 integer digits, or "0." and
    // 323 zeros before the digits of the smallest subnormal.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    if (res.ec != std::errc()) return "0";
    // to_chars writes no terminating zero, so the end of the text comes from res.ptr.
    return std::string(buf, res.ptr);
}

namespace {

// Rounds a plain decimal text ("-12.3456") to `decimals` places, half away
// from zero, giving digits and the sign separately.
std::string roundDecimalText(const std::string& in, int decimals, bool& negative) {
    negative = !in.empty() && in[0] == '-';
    std::string s = negative ? in.substr(1) : in;
    auto dot = s.find('.');
    std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
    std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    if (decimals < 0) decimals = 0;
    bool roundUp = false;
    if (static_cast<int>(fp.size()) > decimals) {
        // The first dropped digit alone decides: "2.675" to 2 places keeps "67", sees '5' and
        // rounds up to "2.68".
        roundUp = fp[static_cast<std::size_t>(decimals)] >= '5';
        fp.resize(static_cast<std::size_t>(decimals));
    } else {
        fp.append(static_cast<std::size_t>(decimals) - fp.size(), '0');
    }
    std::string digits = ip + fp;
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        // Carries through trailing nines. "9.995" to 2 places has the digits "999", which become
        // "000" and then "1000" with the new leading 1.
        while (i >= 0) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    // The point is placed by counting decimals from the right, so a digit gained by the carry
    // falls to the integer part: "1000" with 2 decimals is "10.00".
    std::size_t intLen = digits.size() - static_cast<std::size_t>(decimals);
    std::string intPart = digits.substr(0, intLen);
    while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
    if (intPart.empty()) intPart = "0";
    std::string out = intPart;
    if (decimals > 0) out += "." + digits.substr(intLen);
    bool allZero = true;
    for (char c : out)
        if (c != '0' && c != '.') allZero = false;
    // A value rounded away to nothing loses its sign, so "-0.004" to 2 places gives "0.00".
    if (allZero) negative = false;
    return out;
}

}  // namespace

double roundDecimal(double x, int decimals) {
    bool neg = false;
    // The text comes back without its sign, which is why the sign is put on again after parsing.
    std::string r = roundDecimalText(shortestDecimal(x), decimals, neg);
    double v = std::strtod(r.c_str(), nullptr);
    return neg ? -v : v;
}

std::string formatNumber(double x, int decimals) {
    bool neg = false;
    std::string r = roundDecimalText(shortestDecimal(x), decimals, neg);
    return neg ? "-" + r : r;
}

std::string formatNumber(double x, int width, int decimals) {
    std::string s = formatNumber(x, decimals);
    if (width <= 0) return s;
    // The sign and the point count towards the width: -12.5 with one decimal needs 5 characters,
    // so a width of 4 gives "****". A width of 0 or less means no limit and no padding.
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return padl(s, static_cast<std::size_t>(width));
}

}  // namespace zor::runtime
