// The waiting room's on-duty lists, waiting list and who-to-see display.
#include "checkin/waiting_room.h"

#include <algorithm>
#include <cmath>

#include "checkin/checkin_data.h"
#include "foundation/dataaccess.h"
#include "platform/profile.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor::checkin {

using runtime::Value;
using runtime::WorkArea;

std::string onDutyFilePath(std::string_view dataRoot) {
    return runtime::withSlash(std::string(dataRoot)) + kOnDutyFileName;
}

namespace {

// The on-duty rule on a file read already: the OnDuty value of the user
// name in capitals begins with "1".
bool onDutyIn(const ProfileFile* file, std::string_view userName) {
    // A null file puts nobody on duty. Otherwise the trimmed, upper-cased name is the key, " ann "
    // being looked up as "ANN", and the first character of the value decides, so "10" counts as on
    // duty too.
    if (!file) return false;
    std::optional<std::string> value = file->find("OnDuty", upper(trim(userName)));
    return value && !value->empty() && (*value)[0] == '1';
}

}  // namespace

// Loads the file for this one question; onDutyPractitioners loads it once and asks onDutyIn for
// each row instead.
bool isOnDuty(const std::string& file, std::string_view userName) {
    return onDutyIn(loadProfile(file).get(), userName);
}

// Compares beginnings, so "Physio" and "physiotherapist" are the same discipline. The text is not
// trimmed here: one that starts with a blank falls through to Other.
Discipline disciplineOf(std::string_view discipline) {
    std::string d = upper(discipline);
    if (startsWith(d, "PHYSIO")) return Discipline::Physio;
    if (startsWith(d, "OSTEO")) return Discipline::Osteo;
    if (startsWith(d, "CHIRO")) return Discipline::Chiro;
    if (startsWith(d, "SPORTS")) return Discipline::Sports;
    return Discipline::Other;
}

std::vector<OnDutyPractitioner> onDutyPractitioners(Context& cx, const std::string& onDutyFile) {
    std::vector<OnDutyPractitioner> out;
    // The on-duty file once for every practitioner of this reading.
    std::shared_ptr<const ProfileFile> onDuty = loadProfile(onDutyFile);
    selectOrRaise(cx, "user_name, practitner, discipline", "uprofile", "CURSOR", "conduty", "", "user_name");
    // The rows are read from the cursor conduty from here on, so the table itself can be closed
    // already.
    closeIfUsed(cx, "uprofile");
    if (WorkArea* wa = cx.db.area("conduty")) {
        for (wa->goTop(); !wa->eof(); wa->skip()) {
            std::string practitner = wa->get("practitner").text();
            std::string userName = trim(wa->get("user_name").text());
            if (!startsWith(practitner, "YES") || !onDutyIn(onDuty.get(), userName)) continue;
            out.push_back({userName, disciplineOf(wa->get("discipline").text())});
        }
    }
    closeIfUsed(cx, "conduty");
    return out;
}

std::string SummaryData::waitingListText() const {
    std::string t;
    for (const auto& name : waiting) t += name + "\r";
    return t;
}

SummaryData dosummary(Context& cx, const std::string& onDutyFile) {
    SummaryData s;
    for (const auto& p : onDutyPractitioners(cx, onDutyFile)) {
        // Other has the value 4, one past the last of the four boxes; this test keeps the index
        // below in range.
        if (p.discipline == Discipline::Other) continue;
        std::string& box = s.onduty[static_cast<std::size_t>(p.discipline)];
        if (!box.empty()) box += ", ";
        box += p.userName;
    }
    // Selects by the session clock's date, passed as the parameter `today`. The names are then
    // read from the cursor cwaiting, which is why appointm can be closed before the loop.
    selectOrRaise(cx, "clientname", "appointm", "CURSOR", "cwaiting",
                  "arrived = 1 AND beingseen = 0 AND complete = 0 AND dna = 0 AND date = :today", "time",
                  {{"today", Value(cx.db.clock().today())}});
    closeIfUsed(cx, "appointm");
    closeIfUsed(cx, "uprofile");
    if (WorkArea* wa = cx.db.area("cwaiting"))
        for (wa->goTop(); !wa->eof(); wa->skip()) s.waiting.push_back(trim(wa->get("clientname").text()));
    closeIfUsed(cx, "cwaiting");
    return s;
}

namespace {

// Sports and Other get an empty caption; heretosee leaves both out before the buttons are laid
// out.
std::string disciplineCaption(Discipline d) {
    switch (d) {
        case Discipline::Physio: return "(Physiotherapist)";
        case Discipline::Osteo: return "(Osteopath)";
        case Discipline::Chiro: return "(Chiropractor)";
        default: return {};
    }
}

// The name up to its first space, "ANN SMITH" giving "ANN"; a name without a space is returned
// whole.
std::string firstWord(std::string_view s) {
    std::string t = trim(s);
    auto blank = t.find(' ');
    return blank == std::string::npos ? t : t.substr(0, blank);
}

}  // namespace

double whoToSeeButtonWidth(int panelWidth, int buttonsInRow) {
    if (buttonsInRow < 1) return 0;
    const double between = kWhoToSeeSpacing + kWhoToSeeOrWidth + kWhoToSeeSpacing;
    // Each "or" with its spacing takes 80 pixels: three buttons on 944 get (944 - 160) / 3 =
    // 261.33 each. On 100 pixels the formula gives -20, and the lower limit makes that 1.
    return std::max(1.0, (panelWidth - between * (buttonsInRow - 1)) / buttonsInRow);
}

int maxButtonsInRow(int panelWidth) {
    // (P - 80 (m - 1)) / m >= 150  <=>  m <= (P + 80) / 230
    const int between = kWhoToSeeSpacing + kWhoToSeeOrWidth + kWhoToSeeSpacing;
    // For 944 pixels this is 1024 / 230 = 4: four buttons are 176 wide, while five would be 124.8,
    // below the minimum of 150.
    return (panelWidth + between) / (kWhoToSeeMinButtonWidth + between);
}

WhoToSee whoToSeeRoutine() {
    WhoToSee v;
    v.lines = {{"physioany", "Thank you", 0},
               {"physioany1", "Please take a seat and see the", 160},
               {"physioany2", "next available therapist", 250}};
    return v;
}

WhoToSee whoToSeeAssessment(const std::vector<OnDutyPractitioner>& offered, int panelWidth) {
    WhoToSee v;
    v.panelWidth = panelWidth;
    const int n = static_cast<int>(offered.size());
    if (n == 0) {
        v.lines = {{"physioany", "Sorry, there are no therapists available for assessment.", 0},
                   {"physioany1", "Please check with one of the team on duty", 200}};
        return v;
    }
    // One row of n buttons as laid out for n; when those would be narrower
    // than the minimum, as few rows as hold them at the minimum width, the
    // buttons shared out evenly (earlier rows taking one more). Each row is
    // laid out as a row of its own: its buttons share the panel's width by
    // the same formula, with an "or" only between two buttons of the row.
    const int perRowAtMost = std::max(1, maxButtonsInRow(panelWidth));
    // Rounds up: ten buttons at no more than four a row need (10 + 3) / 4 = 3 rows.
    const int rows = n <= perRowAtMost ? 1 : (n + perRowAtMost - 1) / perRowAtMost;
    int k = 0;
    for (int row = 0; row < rows; ++row) {
        // Ten buttons over three rows give 3 each with 1 left over, so the rows hold 4, 3 and 3.
        // Rounding the row count up ensures that no row exceeds perRowAtMost.
        const int inRow = n / rows + (row < n % rows ? 1 : 0);
        const double w = whoToSeeButtonWidth(panelWidth, inRow);
        double left = 0;
        for (int col = 0; col < inRow; ++col) {
            // Counts from 1 and runs on across the rows, so with rows of 4, 3 and 3 the second row
            // starts at "physio5", and there is no "physioor4" because button 4 ends its row.
            ++k;
            const OnDutyPractitioner& p = offered[static_cast<std::size_t>(k - 1)];
            v.buttons.push_back({"physio" + std::to_string(k),
                                 firstWord(p.userName) + "\r" + disciplineCaption(p.discipline), left, w,
                                 140 + row * 100});
            if (col + 1 < inRow) {
                const double orLeft = left + w + kWhoToSeeSpacing;
                // The label is 40 high and starts 20 below the button's top, which centres it on
                // the 80-pixel button.
                v.ors.push_back({"physioor" + std::to_string(k), orLeft, 160 + row * 100});
                left = orLeft + kWhoToSeeOrWidth + kWhoToSeeSpacing;
            }
        }
    }
    // The closing line stays 60 pixels below the last row: one row ends at 220 and the line stands
    // at 280; three rows end at 420 and it stands at 480.
    v.lines = {{"physioany", "You should see", 0}, {"physioany1", "Please take a seat", 280 + (rows - 1) * 100}};
    return v;
}

// Tops are taken as they stand and heights are scaled, since fitWhoToSeeToHeight rewrites the tops
// but leaves the heights to `scale`. One row at full size reaches 280 + 66 = 346.
int whoToSeeBottom(const WhoToSee& v) {
    auto h = [&v](int designed) { return static_cast<int>(std::floor(designed * v.scale)); };
    int bottom = 0;
    for (const auto& l : v.lines) bottom = std::max(bottom, l.top + h(kWhoToSeeLineHeight));
    for (const auto& b : v.buttons) bottom = std::max(bottom, b.top + h(kWhoToSeeButtonHeight));
    for (const auto& o : v.ors) bottom = std::max(bottom, o.top + h(kWhoToSeeOrHeight));
    return bottom;
}

WhoToSee fitWhoToSeeToHeight(WhoToSee v, int panelHeight) {
    const int bottom = whoToSeeBottom(v);
    if (panelHeight <= 0 || bottom <= panelHeight) return v;
    // Rounding down keeps every control's bottom within the panel.
    const double f = v.scale * panelHeight / bottom;
    // The tops already stand at v.scale, so they shrink by the ratio of the new scale to the old,
    // not by the new scale itself.
    auto down = [f, &v](int top) { return static_cast<int>(std::floor(top * f / v.scale)); };
    for (auto& l : v.lines) l.top = down(l.top);
    for (auto& b : v.buttons) b.top = down(b.top);
    for (auto& o : v.ors) o.top = down(o.top);
    // Must come after the tops: `down` holds v by reference and divides by its scale, so an
    // earlier change would leave every top where it was.
    v.scale = f;
    return v;
}

WhoToSee heretosee(Context& cx, std::string_view reason, int formWidth, const std::string& onDutyFile) {
    // The comparison is exact, capitals included; any other reason gets the routine display and
    // leaves the tables and the on-duty file unread.
    if (reason != "Assessment") {
        // The panel keeps the place the form gave it: 40 pixels in, the
        // form's width less 80.
        WhoToSee v = whoToSeeRoutine();
        v.panelWidth = formWidth - 80;
        return v;
    }
    std::vector<OnDutyPractitioner> offered;
    for (const auto& p : onDutyPractitioners(cx, onDutyFile))
        if (p.discipline == Discipline::Physio || p.discipline == Discipline::Osteo ||
            p.discipline == Discipline::Chiro)
            offered.push_back(p);
    WhoToSee v = whoToSeeAssessment(offered, formWidth - 80);
    v.panelLeft = 40;
    return v;
}

}  // namespace zor::checkin
