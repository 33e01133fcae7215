// The form launchers: each opens its form with its arguments in order.
#include "correspondence/form_launchers.h"

#include <gtest/gtest.h>

#include "foundation/context.h"
#include "runtime/session.h"
#include "support/recording_host.h"

namespace zor {
namespace {

using runtime::Date;
using runtime::Value;

// Both launchers are checked through one recorder, because each of them ends in the same host
// call, openform, with the form's name as its first argument.
TEST(FormLaunchers, OpenTheirFormsWithTheArgumentsInOrder) {
    runtime::Session session;
    Context cx(session);
    // cx.host is still unset, so the launcher has to return without using it. The recorder does
    // not exist yet and could not show this call.
    customformrecalculate(cx, "00001ABC123", "Mrs A Khan", "F1", "C1", "T1", 3, true, false, true);  // no host: nothing
    test::RecordingHost host;
    cx.host = &host;
    customformrecalculate(cx, "00001ABC123", "Mrs A Khan", "F1", "C1", "T1", 3, true, false, true);
    // Two different dates, so that swapping from and to would fail the comparison below.
    const Date from = Date::fromYmd(2024, 1, 1), to = Date::fromYmd(2024, 3, 15);
    consultationprint(cx, "00001ABC123", 2, "T1", "C1", from, to, "F1", 3, true, false, true, false);

    auto calls = host.callsOf("openform");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (FormArgs{Value("customform"), Value("00001ABC123"), Value("Mrs A Khan"), Value("F1"),
                                       Value("C1"), Value("T1"), Value(3), Value(true), Value(false), Value(true)}));
    // The four closing flags alternate true and false, so exchanging two neighbours is noticed.
    EXPECT_EQ(calls[1].args,
              (FormArgs{Value("consultationprint"), Value("00001ABC123"), Value(2), Value("T1"), Value("C1"),
                        Value(from), Value(to), Value("F1"), Value(3), Value(true), Value(false), Value(true),
                        Value(false)}));
}

}  // namespace
}  // namespace zor
