// The kiosk's client look-up: the clients whose surname (and, once typed,
// first name, and once chosen, month and day of birth) match what the
// patient keyed in, and the texts the confirmation form shows for a match.
//
// Names match whole and blind to case: the stored name upper-cased must
// equal the typed text (upper-cased, padded or cut to 30 characters), so a
// typed beginning of a longer name does not match. Typed names reach the
// statement as bound values, never as SQL text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/context.h"
#include "runtime/date.h"

namespace zor::checkin {

struct SearchInputs {
    std::string surname;        // as typed (capitals, "-" and "'")
    std::string firstname;      // as typed; empty = not asked yet
    std::string birthdaymonth;  // "January".."December", or empty
    std::string birthdayday;    // "1".."31", or empty
};

// One row of the result cursor `ctemp`.
struct ClientMatch {
    std::string clientno;   // 11 characters
    std::string firstname;
    std::string surname;
    std::string fullname;
    runtime::Date dob;      // empty when not known
};

// The month number 1-12 of a month name (by its first three letters), 0
// when empty or not a month.
int birthMonthNumber(std::string_view monthName);
// The day number of "1".."31", 0 when empty or not a number.
int birthDayNumber(std::string_view day);

// Every client matching the inputs, selected afresh into the cursor
// `ctemp`, which is closed again; `client` is left closed, also when it was
// open before. The surname must not be empty. A failed select is raised.
std::vector<ClientMatch> findClients(Context& cx, const SearchInputs& in);

// The confirmation form's texts.
inline constexpr const char* kConfirmPrompt = "Please confirm if this is you!";
// First name and surname, each trimmed, with a blank between.
std::string confirmationName(const ClientMatch& c);
// "Birthday: 5 March"; empty for an unknown date of birth.
std::string confirmationBirthday(runtime::Date dob);

}  // namespace zor::checkin
