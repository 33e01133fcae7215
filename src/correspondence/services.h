// The practitioner and medical-history values of the merge engine.
#pragma once

#include <string>
#include <string_view>

namespace zor {

struct Context;

// The practitioner's title (uprofile.user_title), trimmed; "" when unknown.
std::string getpractitle(Context& cx, std::string_view practitioner);
// The practitioner's registration number (uprofile.registerno), trimmed.
std::string getpracregno(Context& cx, std::string_view practitioner);
// The client's answer to medical-history question n (its notes with
// `notes`), or a message text.
std::string getmedicalhistory(Context& cx, std::string_view clientno, int n, bool notes);

}  // namespace zor
