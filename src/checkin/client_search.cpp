// The kiosk's client look-up and the confirmation texts.
#include "checkin/client_search.h"

#include <cctype>

#include "checkin/checkin_data.h"
#include "foundation/dataaccess.h"
#include "foundation/datetime.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor::checkin {

using runtime::Value;

namespace {

// The typed text as the statement compares it: upper case, padded or cut to
// the field's 30 characters; stored names carry no trailing blanks, so the
// padding is dropped again on both sides.
std::string comparable(std::string_view typed) {
    // The right trim comes last because the cut can itself leave a blank at the end: a text with a
    // blank as its 30th character is compared by at most 29.
    return rtrim(padr(upper(typed), 30));
}

const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};

}  // namespace

int birthMonthNumber(std::string_view monthName) {
    std::string mm = cmth2mth(monthName);
    // An answer such as "03" gives 3. One of another length, or without a leading digit, gives 0,
    // which findClients takes as no month chosen.
    if (mm.size() != 2 || !std::isdigit(static_cast<unsigned char>(mm[0]))) return 0;
    return std::stoi(mm);
}

int birthDayNumber(std::string_view day) {
    std::string t = trim(day);
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return 0;
    int n = 0;
    for (char c : t) {
        // Reads leading digits only, so "31st" gives 31. The bound stops long input before it can
        // overflow: n never passes 10009.
        if (!std::isdigit(static_cast<unsigned char>(c)) || n > 1000) break;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::vector<ClientMatch> findClients(Context& cx, const SearchInputs& in) {
    // Typed text travels as parameters and the where text is built from fixed pieces, so a quote
    // in a name such as O'Brien cannot break the statement.
    runtime::Params params{{"xsurname", Value(comparable(in.surname))}};
    std::string where = "rtrim(upper(surname)) = :xsurname";
    if (!blank(in.firstname)) {
        where += " AND rtrim(upper(firstname)) = :xfirstname";
        params.emplace_back("xfirstname", Value(comparable(in.firstname)));
    }
    // Each detail given narrows the search and an absent one adds no condition. The cast turns the
    // "03" that strftime gives into 3, to compare with the number; a client without a dob matches
    // no month or day.
    if (int month = birthMonthNumber(in.birthdaymonth); month != 0) {
        where += " AND CAST(strftime('%m', dob) AS INTEGER) = :xmonth";
        params.emplace_back("xmonth", Value(month));
    }
    if (int day = birthDayNumber(in.birthdayday); day != 0) {
        where += " AND CAST(strftime('%d', dob) AS INTEGER) = :xday";
        params.emplace_back("xday", Value(day));
    }

    std::vector<ClientMatch> out;
    selectOrRaise(cx, "clientno, firstname, surname, fullname, dob", "client", "CURSOR", "ctemp", where, "", params);
    closeIfUsed(cx, "client");
    // Without a cursor the list stays empty, which the caller sees as nobody found.
    if (runtime::WorkArea* wa = cx.db.area("ctemp")) {
        for (wa->goTop(); !wa->eof(); wa->skip())
            out.push_back({wa->get("clientno").text(), wa->get("firstname").text(), wa->get("surname").text(),
                           wa->get("fullname").text(), wa->get("dob").date()});
    }
    // Closed only after the rows are copied into `out`, so the matches do not depend on the work
    // area.
    closeIfUsed(cx, "ctemp");
    return out;
}

std::string confirmationName(const ClientMatch& c) {
    return trim(c.firstname) + " " + trim(c.surname);
}

std::string confirmationBirthday(runtime::Date dob) {
    // Must come before the month look-up, which needs a month of 1 to 12: the 7th of month 3 reads
    // index 2 and gives "Birthday: 7 March".
    if (dob.empty()) return {};
    return "Birthday: " + std::to_string(dob.dayOfMonth()) + " " + kMonthNames[dob.month() - 1];
}

}  // namespace zor::checkin
