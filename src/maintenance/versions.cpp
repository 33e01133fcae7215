// getnumericversion, the program-file version and CheckUpdateFolder.
#include "maintenance/versions.h"

#include <optional>

#include "foundation/errorlog.h"
#include "foundation/msgbox.h"
#include "maintenance/datafolders.h"
#include "maintenance/update_signature.h"
#include "platform/file_version.h"
#include "runtime/text.h"

namespace zor {

namespace {

// The leading digits of `s` as a number (0 when none). Digits beyond what a
// version can hold are not read, so a long digit run cannot overflow.
long long leadingNumber(std::string_view s) {
    long long n = 0;
    int digits = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        // The stop at twelve digits keeps the result below 10^12, so the multiplication by 100000
        // in getnumericversion stays below 10^17, inside a long long. Further digits are dropped,
        // not rounded.
        if (++digits > 12) break;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

long long getnumericversion(std::string_view version) {
    if (trimView(version).empty()) return -1;
    const std::size_t dot1 = version.find('.');
    if (dot1 == std::string_view::npos) return 0;
    // The piece handed over still ends in its dot, which stops the digit reading.
    const long long major = leadingNumber(version.substr(0, dot1 + 1)) * 100000;
    const std::size_t dot2 = version.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return major;
    const long long minor = leadingNumber(version.substr(dot1 + 1, dot2 - dot1 - 1)) * 10000;
    // Filling on the right makes a short build count as its longer form: "4.0.69" becomes
    // "4.0.690000", the four characters read are "6900", and the result is 400000 + 0 + 6900 =
    // 406900, just below the 406903 of "4.0.6903".
    const std::string filled = std::string(version) + "0000";
    const long long build = leadingNumber(std::string_view(filled).substr(dot2 + 1, 4));
    return major + minor + build;
}

std::string programFileVersion(const std::string& path, const std::string& defaultVersion) {
    std::optional<std::string> v = readFileVersion(path);
    if (!v) return defaultVersion;
    std::string t = trim(*v);
    return t.empty() ? defaultVersion : t;
}

std::string outOfDateMessage(const std::string& name) {
    return "The " + name +
           " software version you are running on this PC is out of date. You will now be updated to the newer "
           "version.";
}

std::string needsUpdatingMessage(const std::string& name) {
    return "The " + name +
           " software version you are running on this PC needs to be updated. You will now be updated to the "
           "correct version.";
}

int CheckUpdateFolder(Context& cx, const std::string& location) {
    if (trimView(cx.g.gexename).empty()) return 0;
    const std::string copy = dataFolderPath(location, "update") + trim(cx.g.gexename);
    if (!regularFileAt(copy)) return 0;
    // The signature is checked before the copy's version is read, so an unsigned copy can neither
    // bring up a stop box nor set goupdate.
    if (!updateCopySigned(cx, copy)) {
        UpdateErrorLog(cx, "The program copy " + copy +
                               " is not signed with the installation's update key; it is not offered.");
        return 0;
    }
    const long long running = getnumericversion(cx.g.version);
    // A copy without a version tag counts 400000, so a running 4.0.69 (406900) takes the
    // needsUpdatingMessage branch.
    const long long waiting = getnumericversion(programFileVersion(copy, kUnversionedCopy));
    // Numbers are compared, not texts: "4.0.69" and "4.0.6900" are the same version here.
    if (running == waiting) return 1;
    stopbox(cx, running < waiting ? outOfDateMessage(cx.g.gsystemname) : needsUpdatingMessage(cx.g.gsystemname));
    // Set for an older waiting copy as well as a newer one.
    cx.g.goupdate = true;
    return -1;
}

}  // namespace zor
