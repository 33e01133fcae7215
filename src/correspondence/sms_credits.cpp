// The SMS credit check before a bulk send.
#include "correspondence/sms_credits.h"

#include <cmath>
#include <string>

#include "foundation/context.h"
#include "foundation/host.h"
#include "foundation/msgbox.h"

namespace zor {

namespace {

// Compares the balance the host reports with the number of messages wanted and puts up a box only
// on a shortfall. The answer is a bare yes or no: after a yes to the partial-send question, the
// caller learns nothing here of how many messages the balance covers.
constexpr const char* kPurchaseHint = "To purchase more SMS credits, go to Help > Buy SMS Credits.";
constexpr const char* kTwoBreaks = "\r\r";

std::string whole(double n) { return std::to_string(std::llround(n)); }

}  // namespace

double getSMSCredits(Context& cx) {
    double xreturn = -2;
    if (cx.host) xreturn = cx.host->smscredits();
    return xreturn;
}

bool checkRemainingSMSCredits(Context& cx, int n) {
    // Returns before the balance is asked for, so an empty send costs no query.
    if (n < 1) return true;
    const double credits = getSMSCredits(cx);
    // With n = 10, a balance of 4 leads to the question and 0 or -2 to the plain refusal.
    if (credits >= n) return true;
    if (n > 1) {
        const std::string message = "You do not have sufficient SMS credits remaining to send out " +
                                    std::to_string(n) + " SMS messages.";
        if (credits > 0)
            return yesnobox(cx, message + kTwoBreaks +
                                    "Would you like to continue sending SMS messages anyway (only " +
                                    whole(credits) + " will be sent)?" + kTwoBreaks + kPurchaseHint);
        OKbox(cx, message + kTwoBreaks + kPurchaseHint);
        return false;
    }
    OKbox(cx, std::string("You do not have sufficient SMS credits remaining.") + kTwoBreaks + kPurchaseHint);
    return false;
}

}  // namespace zor
