// The SMS credit check before a bulk send: how many messages the clinic's
// SMS account may still send, asked of the clinic program's browser form.
#pragma once

namespace zor {

struct Context;

// The remaining SMS credits, as the browser form `webbrowser` in its
// "SMSCredits" mode leaves them (Host::smscredits); -2 when it answers
// nothing or no clinic program is attached. A failed balance query and an
// empty account both stop a send.
double getSMSCredits(Context& cx);

// Whether a send of `n` messages goes on: true for n below 1 or enough
// credits. With too few credits and n above 1 it asks whether to send the
// few that remain (yesnobox, answered) or, with none left, tells so (OKbox)
// and answers false; for a single message it tells so and answers false.
bool checkRemainingSMSCredits(Context& cx, int n);

}  // namespace zor
