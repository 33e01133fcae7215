// The stored-name and display-name rules of client names.
#include "records/names.h"

#include "runtime/text.h"

namespace zor {

namespace {

// The part up to and including the first `mark` and the part after it, each
// in proper case; the whole in proper case when there is no mark.
std::string properAround(std::string_view s, char mark) {
    std::size_t at = s.find(mark);
    if (at == std::string_view::npos) return proper(s);
    return proper(s.substr(0, at + 1)) + proper(s.substr(at + 1));
}

// Characters of a UTF-8 text (bytes that begin a character).
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string storedName(std::string_view name) { return proper(name); }

std::string storedSurname(std::string_view surname) {
    std::string s = proper(surname);
    if (s.find('\'') != std::string::npos) s = properAround(s, '\'');
    if (s.find('-') != std::string::npos) s = properAround(s, '-');
    if (istartsWith(s, "MC")) s = "Mc" + trim(proper(std::string_view(s).substr(2)));
    return s;
}

std::string storedFullname(std::string_view title, std::string_view firstname, std::string_view surname) {
    return trim(trim(title) + " " + trim(firstname) + " " + trim(surname));
}

std::string propersurname(std::string_view surname) {
    std::string s = proper(surname);
    if (surname.find('\'') != std::string_view::npos) s = properAround(surname, '\'');
    if (surname.find('-') != std::string_view::npos) s = properAround(surname, '-');
    if (istartsWith(surname, "MC")) s = " Mc" + trim(proper(surname.substr(2)));
    return s;
}

std::string getsalutation(std::string_view title, std::string_view firstname, std::string_view surname) {
    std::string first = trim(firstname);
    if (characters(first) < 3 || first.find('.') != std::string::npos)
        return proper(trim(title)) + " " + trim(propersurname(surname));
    // The first word of the name; leading blanks are passed over, so that a
    // name stored with them does not greet the client by nothing.
    if (first.find(' ') != std::string::npos) return proper(first.substr(0, first.find(' ')));
    return proper(firstname);
}

}  // namespace zor
