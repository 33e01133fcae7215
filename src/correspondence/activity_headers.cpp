// Header completion and reminder moves (see activity_headers.h).
#include "correspondence/activity_headers.h"

#include <cstdlib>

#include "correspondence/activity_records.h"
#include "foundation/context.h"
#include "foundation/dataaccess.h"
#include "foundation/msgbox.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

// The channel flags' letters and the channel types they stand for, in order.
struct Channel {
    char letter;
    const char* type;
};
// The order matters beyond this table: the flag columns are selected from `client` in this order,
// and flag column i is read back as channel i. A new channel needs a matching xcontact column for
// each category with a header.
constexpr Channel kChannels[] = {
    {'l', activity::kLetter}, {'e', activity::kEmail}, {'s', activity::kSms}, {'t', activity::kTelephone}};

}  // namespace

bool CheckActivityCategoryCompleted(Context& cx, std::string_view xaptindex, int xcategory,
                                    std::string_view xclientno) {
    runtime::ProcFrame frame(cx.db, "CHECKACTIVITYCATEGORYCOMPLETED");
    const std::string header = headerType(xcategory);
    const std::string key = rtrim(xaptindex);
    // Categories outside 1 to 3 have no header type, so they end here before any read.
    if (header.empty() || blank(key)) return false;

    // Only a header that is still open is fetched, which is why a second call after a successful
    // one finds nothing to close. If several are open, the one with the lowest rowid is used and
    // the others stay open.
    auto headers = selectRows(cx, "actindex, clientno", "activity",
                              "aptindex = :zor_apt AND " + headerCondition("zor_header") + " AND completed = ''",
                              "rowid", {{"zor_apt", Value(key)}, {"zor_header", Value(header)}});
    if (!headers || headers->empty()) return false;
    std::string clientno = rtrim(xclientno);
    // The caller's client number wins; the header row's own is used only when the argument is
    // blank.
    if (blank(clientno)) clientno = rtrim(headers->front()[1].text());

    auto activities = selectRows(cx, "type, completed", "activity", "aptindex = :zor_apt AND category = :zor_cat",
                                 "rowid", {{"zor_apt", Value(key)}, {"zor_cat", Value(xcategory)}});
    if (!activities || activities->empty()) return false;

    const std::string k = std::to_string(xcategory);
    // For category 2 the list becomes "xcontact2l, xcontact2e, xcontact2s, xcontact2t".
    std::string flagList;
    for (const Channel& c : kChannels)
        flagList += std::string(flagList.empty() ? "" : ", ") + "xcontact" + k + c.letter;
    if (blank(clientno)) return false;
    auto flags =
        selectRows(cx, flagList, "client", "clientno = :zor_client", "rowid", {{"zor_client", Value(clientno)}});
    if (!flags || flags->empty()) return false;

    // A channel the client does not want is skipped, so a client with none of the four flags set
    // passes the loop and the header closes.
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        if (!flags->front()[i].logical()) continue;
        const std::vector<Value>* first = nullptr;
        // The search stops at the first row of the channel's type. If the first e-mail is open and
        // a second one is completed, the header stays open.
        for (const auto& a : *activities)
            if (startsWith(a[0].text(), kChannels[i].type)) {
                first = &a;
                break;
            }
        if (!first || (*first)[1].date().empty()) return false;
    }

    runtime::Date today = cx.db.clock().today();
    if (dosqlupdate(cx, "activity",
                    {{"outcome", Value(activity::kCompleted)},
                     {"completed", Value(today)},
                     {"compinits", Value(cx.g.uinitials)}},
                    "actindex", rtrim(headers->front()[0].text())) <= 0)
        return false;
    // This runs only after the header update changed a row, and its own result does not alter the
    // answer, because the header is already closed.
    if (xcategory == activity::kBookingConfirmation)
        (void)dosqlupdate(cx, "appointm", {{"tobeconf", Value(false)}}, "aptindex", key);
    return true;
}

void movereminder(Context& cx, std::string_view xaptindex, runtime::Date xolddate, runtime::Date xnewdate) {
    runtime::ProcFrame frame(cx.db, "MOVEREMINDER");
    const std::string key = rtrim(xaptindex);
    if (blank(key) || xolddate.empty() || xnewdate.empty()) return;
    auto rows = selectRows(cx, "actindex, duedate", "activity",
                           "aptindex = :zor_apt AND " + headerCondition("zor_header"), "rowid",
                           {{"zor_apt", Value(key)},
                            {"zor_header", Value(headerType(activity::kAppointmentReminder))}});
    // With two or more headers it is unclear which one belongs to the move, so none is touched.
    if (!rows || rows->size() != 1) return;
    // The difference is signed: an appointment moved from the 10th to the 13th gives 3 and a
    // reminder due on the 8th becomes due on the 11th; the opposite move gives -3.
    const int days = xnewdate.day - xolddate.day;
    runtime::Date due = rows->front()[1].date().plusDays(days);
    // The box below appears only when exactly one row was changed, so the user is not told of a
    // move that was not stored.
    if (dosqlupdate(cx, "activity", {{"duedate", Value(due)}}, "actindex", rtrim(rows->front()[0].text())) != 1)
        return;
    const std::string n = std::to_string(std::abs(days));
    OKbox(cx, days < 0 ? "The reminder for this appointment has been moved back by " + n + " days."
                       : "The reminder for this appointment has been moved forward by " + n + " days.");
}

}  // namespace zor
