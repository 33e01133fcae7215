// The check-in form `checkin`, the kiosk's only screen, and its
// confirmation form `confirmclient`.
//
// CheckinForm covers its window with a frame of seven pages without tabs
// (`pageframe1`, pages "Page1".."Page7"), the summary strip along the
// bottom ("SUMMARY", hidden when gshowsummary is off) and the logo in the
// top right corner ("logo1"). The page flow, the search and the arrival row
// are CheckinFlow's (checkin/checkin_flow.h): the widgets forward touches
// and timer ticks to it and show what it reports.
//
// Object names: on each page "btnNext", "btnBack", "btnRestart"; the
// keyboards "keyboard" (keys "key_A"...), the pickers "months" (keys
// "month_JAN"...), "daysofmonth" ("day_1"...), "reason" ("btnYes",
// "btnNo"); the typed-name labels "text1"; the hidden boxes "surname" and
// "firstname"; the timers "Timer1" (idle) and "Timer7" (closing page). The
// confirmation form "confirmclient" holds "Label1".."Label3" and
// "Container1" with "btnYes" and "btnNo".
//
// No exception leaves the form's event handlers: an error goes to the
// kiosk's hooks (FormHooks::onError); when the answer is a reset the form
// is finished (timers stopped, touches ignored), FormHooks::onReset runs,
// and the form must be deleted later.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "checkin/checkin_flow.h"
#include "checkin/form_hooks.h"
#include "checkin/kiosk_settings.h"
#include "foundation/context.h"

namespace zor::checkin::qt {

class KeyContainer;
class Keyboard;
class MonthsPicker;
class DaysPicker;
class ReasonPicker;
class SummaryPanel;
class HereToSeePanel;

// The confirmation form, shown over the whole check-in form while a single
// match waits for Yes or No.
class ConfirmClientForm : public QWidget {
    Q_OBJECT
public:
    ConfirmClientForm(const KioskSettings& settings, QWidget* parent);
    // Fills Label2 and Label3 from the match.
    void fill(const ClientMatch& client);
    QPushButton* yesKey() const;
    QPushButton* noKey() const;

signals:
    void answered(bool yes);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* label1_;
    QLabel* label2_;
    QLabel* label3_;
    KeyContainer* container_;
};

class CheckinForm : public QWidget, private CheckinView {
    Q_OBJECT
public:
    // Opens the form at its welcome page: the idle timer at 60 s, the
    // summary refreshed at once and every ten seconds. `cx` and `settings`
    // must outlive the form.
    CheckinForm(Context& cx, const KioskSettings& settings, FormHooks hooks, QWidget* parent = nullptr);
    ~CheckinForm() override;

    CheckinFlow& flow() { return *flow_; }
    const CheckinFlow& flow() const { return *flow_; }
    QStackedWidget* pageframe() const { return pageframe_; }
    QWidget* page(int number) const;  // 1..7
    ConfirmClientForm* confirmation() const { return confirm_; }
    SummaryPanel* summary() const { return summary_; }
    HereToSeePanel* whoToSeePanel() const { return heretosee_; }
    QTimer* idleTimer() const { return idleTimer_; }
    QTimer* page7Timer() const { return page7Timer_; }

    // The shutdown question's handling of the idle timer: stop answers the
    // interval it had (0 when it was not running); restart starts it afresh
    // (0 leaves it stopped).
    int stopIdleTimer();
    void restartIdleTimer(int intervalMs);

    // True once the form was reset after an error: it takes no more
    // touches or timer ticks.
    bool finished() const { return finished_; }

    // Runs one piece of event handling; an error in it goes to the hooks'
    // onError, whose answer lets the form go on (Resume) or finishes the
    // form and calls onReset (Reset, and Retry, since a handler cannot be
    // run again from where it started).
    void guarded(const char* procedure, const std::function<void()>& step);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // CheckinView
    void pageShown(int page) override;
    void textsChanged() override;
    void idleTimerSet(int intervalMs) override;
    void page7TimerSet(int intervalMs) override;
    void confirmationOpened(const ClientMatch& client) override;
    void confirmationClosed() override;
    void whoToSeeBuilt(const WhoToSee& display) override;
    void summaryRefreshWanted() override;

    void buildPages();
    void applyColours();
    void relayout();
    // Each typed name at its designed size, or smaller where it would not fit its label.
    void fitTypedNames();
    void finish();
    QPushButton* addButton(QWidget* page, const QString& name, const QString& caption);
    QLabel* addLabel(QWidget* page, const QString& name, const QString& text, int pointSize, bool bold = false);

    Context& cx_;
    const KioskSettings& settings_;
    FormHooks hooks_;
    std::unique_ptr<CheckinFlow> flow_;
    bool finished_ = false;
    bool handlingError_ = false;  // onError is running (its box may be open)

    QStackedWidget* pageframe_ = nullptr;
    QWidget* pages_[7] = {};
    QLineEdit* surnameBox_ = nullptr;
    QLineEdit* firstnameBox_ = nullptr;
    QLabel* hmonth_ = nullptr;
    QLabel* hday_ = nullptr;
    QLabel* hreason_ = nullptr;
    Keyboard* keyboard2_ = nullptr;
    Keyboard* keyboard3_ = nullptr;
    MonthsPicker* months_ = nullptr;
    DaysPicker* days_ = nullptr;
    ReasonPicker* reason_ = nullptr;
    QLabel* welcome_[3] = {};
    QLabel* instruction_[6] = {};  // pages 2..6 (index = page - 1); page 5's lower line
    QLabel* text1_[2] = {};        // pages 2 and 3
    QLabel* surnameLine_ = nullptr;
    QLabel* daySelected_ = nullptr;
    HereToSeePanel* heretosee_ = nullptr;
    SummaryPanel* summary_ = nullptr;
    QLabel* logo_ = nullptr;
    ConfirmClientForm* confirm_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    QTimer* page7Timer_ = nullptr;
};

}  // namespace zor::checkin::qt
