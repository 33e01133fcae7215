// Typed values of the runtime: text, number, date, date-time, logical and
// memo (text or binary), each with an empty value, and null only for an SQL
// result that has no value.
//
// Numbers are held as doubles but rounded and formatted in decimal: a
// number is first written in its shortest round-trip decimal form (so 2.675
// is "2.675", not 2.67499999...), and that decimal text is rounded half away
// from zero. Money and the four-decimal audit texts depend on this.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/date.h"

namespace zor::runtime {

enum class ValueType { Null, Text, Number, Logical, Date, DateTime, Memo, Binary };

struct Memo {
    std::string text;
    friend bool operator==(const Memo&, const Memo&) = default;
};
struct Binary {
    std::string bytes;
    friend bool operator==(const Binary&, const Binary&) = default;
};

class Value {
public:
    Value() = default;  // null
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(double n) : v_(n) {}
    Value(int n) : v_(static_cast<double>(n)) {}
    Value(long n) : v_(static_cast<double>(n)) {}
    Value(long long n) : v_(static_cast<double>(n)) {}
    Value(bool b) : v_(b) {}
    Value(Date d) : v_(d) {}
    Value(DateTime t) : v_(t) {}
    Value(Memo m) : v_(std::move(m)) {}
    Value(Binary b) : v_(std::move(b)) {}

    static Value memo(std::string s) { return Value(Memo{std::move(s)}); }
    static Value binary(std::string bytes) { return Value(Binary{std::move(bytes)}); }
    // The empty value of a field type letter (C N F I Y L D T M G W).
    static Value emptyOf(char typeLetter);

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool isNull() const { return type() == ValueType::Null; }
    bool isText() const { return type() == ValueType::Text; }
    bool isNumber() const { return type() == ValueType::Number; }
    bool isLogical() const { return type() == ValueType::Logical; }
    bool isDate() const { return type() == ValueType::Date; }
    bool isDateTime() const { return type() == ValueType::DateTime; }
    bool isMemo() const { return type() == ValueType::Memo; }
    bool isBinary() const { return type() == ValueType::Binary; }

    // Lenient readers: the value as that kind, converting where the
    // platform would (a number's text, a text's number, null as empty).
    std::string text() const;  // Text, Memo or Binary bytes as they are; others in their display form
    double number() const;     // Number; Logical as 0/1; Text parsed; else 0
    bool logical() const;      // Logical; Number not 0; else false
    Date date() const;         // Date, DateTime's date; Text in storage or British form; else empty
    DateTime dateTime() const;

    // True for the platform's EMPTY(): "", blanks, 0, false, empty dates, null.
    bool isEmpty() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, std::string, double, bool, Date, DateTime, Memo, Binary> v_;
};

// How a value prints in test failures and logs: its kind and display text.
void PrintTo(const Value& v, std::ostream* os);

// Decimal arithmetic on doubles, through their shortest decimal form.
double roundDecimal(double x, int decimals);               // half away from zero
std::string formatNumber(double x, int decimals);          // fixed decimals, no padding, "-" sign; "-0.00" never
std::string formatNumber(double x, int width, int decimals);  // right-aligned in width; "*" filled on overflow
std::string shortestDecimal(double x);                     // shortest round-trip text, no exponent

}  // namespace zor::runtime
