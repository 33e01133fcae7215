// What the waiting room is shown: which practitioners are on duty (the
// clinic's user profiles marked on duty in `checkinusers.ini`), the summary
// panel's four on-duty lists and today's waiting list, and the who-to-see
// panel's buttons for a patient who needs an assessment, with their layout.
//
// The on-duty file `checkinusers.ini` lies in the data root. Section
// `OnDuty`, one key per practitioner's user name (any case, blanks around it
// ignored); a value beginning with the digit 1 means on duty, anything else,
// a missing key or a missing file means not on duty. Nothing here writes it.
//
// Practitioners are the `uprofile` rows whose `practitner` begins with "YES"
// in capitals, in `user_name` order; their discipline is told by the
// upper-cased beginning of `discipline`: "PHYSIO", "OSTEO", "CHIRO",
// "SPORTS". No routine here changes a table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/context.h"

namespace zor::checkin {

inline constexpr const char* kOnDutyFileName = "checkinusers.ini";

// `checkinusers.ini` in the data root `dataRoot` (the kiosk's currentdatafolder).
std::string onDutyFilePath(std::string_view dataRoot);

// True when `file`'s OnDuty entry for `userName` (looked up in capitals)
// begins with "1".
bool isOnDuty(const std::string& file, std::string_view userName);

enum class Discipline { Physio = 0, Osteo = 1, Chiro = 2, Sports = 3, Other = 4 };
// The discipline a `discipline` field's text names (by its upper-cased beginning).
Discipline disciplineOf(std::string_view discipline);

struct OnDutyPractitioner {
    std::string userName;  // trimmed
    Discipline discipline = Discipline::Other;
};

// The practitioners on duty, in user-name order, of every discipline.
// Reads `uprofile` through the data layer and leaves it closed (also when
// it was open before). A failed read is raised.
std::vector<OnDutyPractitioner> onDutyPractitioners(Context& cx, const std::string& onDutyFile);

// The summary panel's contents.
struct SummaryData {
    // onduty[0..3]: physiotherapists, osteopaths, chiropractors, sports
    // therapists: user names joined by ", ".
    std::array<std::string, 4> onduty;
    std::vector<std::string> waiting;  // trimmed client names, earliest time first
    // The waiting list box's text: each name followed by a carriage return.
    std::string waitingListText() const;
};

// The summary panel's refresh: the on-duty lists and today's (the session
// clock's date) arrived entries of `appointm` that are not being seen,
// complete or marked did-not-attend, in order of their time text. Leaves
// `appointm` and `uprofile` closed. A failed read is raised.
SummaryData dosummary(Context& cx, const std::string& onDutyFile);

// --- The who-to-see panel ---

inline constexpr int kWhoToSeeMinButtonWidth = 150;  // narrower buttons wrap onto further rows

struct WhoToSeeText {
    std::string name;   // "physioany", "physioany1", "physioany2"
    std::string text;
    int top = 0;        // pixels from the panel's top; lines span the panel's width
};

struct WhoToSeeButton {
    std::string name;     // "physio1", "physio2"...
    std::string caption;  // first word of the user name, "\r", "(Physiotherapist)"...
    double left = 0, width = 0;  // pixels from the panel's left; widgets round both edges
    int top = 0;                 // height 80
};

struct WhoToSeeOr {
    std::string name;  // "physioor1"...: between button k and k + 1 of one row
    double left = 0;  // width 40
    int top = 0;
};

struct WhoToSee {
    int panelLeft = 40;   // pixels from the form's left edge
    int panelWidth = 0;   // the form's width less 80
    // The heights of lines, buttons and "or" labels (and their letters) are
    // their designed heights times this; below 1 only on a panel too low
    // for the designed display (fitWhoToSeeToHeight).
    double scale = 1.0;
    std::vector<WhoToSeeText> lines;
    std::vector<WhoToSeeButton> buttons;
    std::vector<WhoToSeeOr> ors;
};

inline constexpr int kWhoToSeeButtonHeight = 80;
inline constexpr int kWhoToSeeOrWidth = 40;
inline constexpr int kWhoToSeeOrHeight = 40;
inline constexpr int kWhoToSeeSpacing = 20;  // between a button and an "or" label
inline constexpr int kWhoToSeeLineHeight = 66;

// The width of each of `buttonsInRow` buttons sharing a row of a panel
// `panelWidth` wide with an "or" between each two:
// (panelWidth - 80 (buttonsInRow - 1)) / buttonsInRow (at least 1).
double whoToSeeButtonWidth(int panelWidth, int buttonsInRow);

// The most buttons one row holds with each at least kWhoToSeeMinButtonWidth
// wide; 0 when even one button would be narrower.
int maxButtonsInRow(int panelWidth);

// The who-to-see panel's `Refresh` for a form `formWidth` pixels wide and
// the form's `reason`: for "Assessment" the on-duty physiotherapists,
// osteopaths and chiropractors side by side (or the apology when there are
// none); for anything else the three thank-you lines, reading no table.
WhoToSee heretosee(Context& cx, std::string_view reason, int formWidth, const std::string& onDutyFile);

// The assessment display for given practitioners (physio, osteo or chiro
// only) on a panel `panelWidth` wide: one row of buttons, each
// whoToSeeButtonWidth(panelWidth, n) wide, while that is at least 150
// pixels. With more practitioners, as few rows as hold them at 150 pixels
// (one row 100 pixels below the other, one button a row on a panel too
// narrow for even one), the buttons shared out evenly over the rows in
// their order, earlier rows taking one more; each row laid out on its own
// as one row of its buttons, with an "or" only between two buttons of the
// same row ("physioor" k follows button k, so the last button of a row has
// none); the closing line moved down by the added rows.
WhoToSee whoToSeeAssessment(const std::vector<OnDutyPractitioner>& offered, int panelWidth);
// The routine display.
WhoToSee whoToSeeRoutine();

// The pixels from the panel's top to the bottom of the lowest control of `v`.
int whoToSeeBottom(const WhoToSee& v);

// `v` fitted to a panel `panelHeight` pixels high: unchanged when it fits
// (or `panelHeight` is not positive); otherwise every top and the `scale`
// of every height shrink alike, so that the whole display stands within
// the panel, above whatever lies below it, in its designed order.
WhoToSee fitWhoToSeeToHeight(WhoToSee v, int panelHeight);

}  // namespace zor::checkin
