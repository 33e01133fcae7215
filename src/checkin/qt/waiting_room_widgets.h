// The waiting-room panels of the check-in form: the summary strip along
// the bottom (`SummaryPanel`: therapists on duty by discipline and today's
// waiting list, refreshed every ten seconds) and the closing page's
// who-to-see panel (`HereToSeePanel`). Both only show what the plain
// routines of checkin/waiting_room.h work out.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "checkin/waiting_room.h"
#include "foundation/context.h"

namespace zor::checkin::qt {

// Runs a piece of event handling so that no error leaves it (the check-in
// form's guard); `procedure` names it in error reports.
using StepRunner = std::function<void(const char* procedure, const std::function<void()>& step)>;

class SummaryPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 250;     // pixels
    static constexpr int kRefreshMs = 10000;

    SummaryPanel(Context& cx, std::string onDutyFile, StepRunner run, QWidget* parent = nullptr);
    // Init: one refresh now, then every ten seconds.
    void start();
    // The refresh: rebuilds the on-duty lists and the waiting list.
    void dosummary();
    QTimer* timer() { return timer_; }
    const SummaryData& data() const { return data_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Context& cx_;
    std::string onDutyFile_;
    StepRunner run_;
    QTimer* timer_;
    QLabel* header1_;
    QLabel* header2_;
    std::array<QLabel*, 4> honduty_{};
    std::array<QPlainTextEdit*, 4> onduty_{};
    QPlainTextEdit* waitinglist_;
    SummaryData data_;
};

// The who-to-see panel: text lines "physioany".."physioany2", practitioner
// buttons "physio1".. (inert) and "or" labels "physioor1"...
class HereToSeePanel : public QWidget {
    Q_OBJECT
public:
    explicit HereToSeePanel(QWidget* parent = nullptr);
    // Removes every control and builds `display`: the panel moved to its
    // left and width, text lines font 36 and 66 pixels high across the
    // panel, buttons font 20 and 80 pixels high, "or" labels 40 wide. A
    // line or caption that would not fit at its size gets the largest
    // smaller size at which it does (all buttons alike), never a cut text.
    // A display taller than the panel is shrunk to the panel's height
    // (fitWhoToSeeToHeight), letters with it.
    void display(const WhoToSee& display);
};

}  // namespace zor::checkin::qt
