// The check-in form's rules without widgets: its seven pages and what each
// touch, search and timer does to them, the client search with its
// confirmation, and the arrival row written on the closing page.
//
// Pages: 1 welcome, 2 surname, 3 first name, 4 birth month, 5 birth day,
// 6 the assessment question, 7 whom to see. One check-in runs
// 1 -> 2 -> (3 -> (4 -> (5))) -> 6 -> 7 -> 1; a search can skip the
// bracketed pages. Entering page 1 clears everything typed and chosen.
//
// The widgets forward touches and timer events here and show what the
// flow reports through CheckinView. Timers are the widgets': the flow says
// when to (re)start them ("setting" a timer starts its count afresh) and the
// widgets call idleTimerFired / page7TimerFired when they go off.
//
// The confirmation is modal: while it is open every touch but its Yes and
// No is ignored. When the idle timer fires while it is open, it closes, the
// check-in is abandoned (nothing written, no further page) and the welcome
// page shows.
//
// Errors of the data layer are raised as runtime errors (or ResetToTop when
// an armed trap asked for the top level); the caller hands them to the
// kiosk's error trap (FormHooks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "checkin/arrival.h"
#include "checkin/client_search.h"
#include "checkin/form_hooks.h"
#include "checkin/kiosk_settings.h"
#include "checkin/waiting_room.h"
#include "foundation/context.h"

namespace zor::checkin {

enum PageNumber : int {
    kWelcomePage = 1,
    kSurnamePage = 2,
    kFirstNamePage = 3,
    kMonthPage = 4,
    kDayPage = 5,
    kReasonPage = 6,
    kWhoToSeePage = 7,
};

inline constexpr int kInitialIdleMs = 60000;  // the idle timer's interval when the form opens
inline constexpr int kPage7Ms = 10000;        // the closing page's return to the welcome page

// The hidden text box a keyboard types into.
enum class TypedName { Surname, Firstname };

// Which touch ran the search now waiting for its confirmation.
enum class SearchCaller { SurnameNext, FirstNameNext, MonthKey, DayKey };

// What the widgets are told. Every method has an empty default.
class CheckinView {
public:
    virtual ~CheckinView() = default;
    virtual void pageShown(int /*page*/) {}
    // A typed name, a page's written line or a choice changed.
    virtual void textsChanged() {}
    // (Re)start the idle timer with this interval; 0 stops it.
    virtual void idleTimerSet(int /*intervalMs*/) {}
    // (Re)start the closing page's timer; 0 stops it.
    virtual void page7TimerSet(int /*intervalMs*/) {}
    virtual void confirmationOpened(const ClientMatch& /*client*/) {}
    virtual void confirmationClosed() {}
    virtual void whoToSeeBuilt(const WhoToSee& /*display*/) {}
    // Refresh the summary panel now (a new arrival was written).
    virtual void summaryRefreshWanted() {}
};

class CheckinFlow {
public:
    // `settings` and `cx` must outlive the flow. `formWidth` is the form's
    // width in pixels (the who-to-see layout uses it).
    CheckinFlow(Context& cx, const KioskSettings& settings, FormHooks hooks, CheckinView* view = nullptr,
                int formWidth = 1280);

    // Opening: tinterval from gtimeout, the idle timer at 60000 ms, page 1.
    void open();
    void setView(CheckinView* view) { view_ = view; }
    void setFormWidth(int width) { formWidth_ = width; }

    // --- Touches ---
    void touchWelcome();                                      // page 1: anywhere
    void typeKey(TypedName target, std::string_view caption);  // a character key
    void backKey(TypedName target);                           // the keyboard's Back key
    void next();     // "Next" of page 2 or 3
    void back();     // "Back" of pages 3, 4, 5 and 6
    void restart();  // "Restart" of pages 2 and 7
    void chooseMonth(std::string_view monthName);  // a month key on page 4
    void chooseDay(std::string_view day);          // a day key on page 5
    void chooseReason(std::string_view caption);   // a reason key on page 6 ("Yes"/"No")
    void answerConfirmation(bool yes);

    // --- Timers ---
    void idleTimerFired();
    void page7TimerFired();

    // --- State ---
    int page() const { return page_; }
    int tinterval() const { return tinterval_; }
    const std::string& surname() const { return surname_; }
    const std::string& firstname() const { return firstname_; }
    const std::string& clientno() const { return clientno_; }
    const std::string& fullname() const { return fullname_; }
    const std::string& birthdaymonth() const { return birthdaymonth_; }
    const std::string& birthdayday() const { return birthdayday_; }
    const std::string& reason() const { return reason_; }
    const std::string& discipline() const { return discipline_; }
    const std::string& practitner() const { return practitner_; }

    // The typed-name labels of pages 2 and 3 (the values trimmed).
    std::string surnameLabel() const;
    std::string firstnameLabel() const;
    // Page 3's "Surname: " line and page 5's upper line, as last written.
    const std::string& surnameLine() const { return surnameLine_; }
    const std::string& daySelectedLine() const { return daySelectedLine_; }

    bool confirmationOpen() const { return pending_.has_value(); }
    const ClientMatch* confirmationClient() const { return pending_ ? &pending_->client : nullptr; }

    int idleInterval() const { return idleInterval_; }  // 0 = stopped
    int idleSets() const { return idleSets_; }          // how often the idle timer was set
    int page7Interval() const { return page7Interval_; }

    const WhoToSee& whoToSee() const { return whoToSee_; }
    // The last arrival written (or attempted) by this form.
    const std::optional<Arrival>& lastArrival() const { return lastArrival_; }
    // True once a close was confirmed on page 2: the form takes no more touches.
    bool closing() const { return closing_; }

    const std::string& onDutyFile() const { return onDutyFile_; }

private:
    struct Pending {
        ClientMatch client;
        SearchCaller caller;
    };

    bool accepting() const { return !closing_ && !pending_; }
    void setIdle(int ms);
    void setPage7(int ms);
    void show(int page);
    void activateWelcome();
    void activateSurname();
    void activateFirstName();
    void activateMonth();
    void activateDay();
    void activateReason();
    void activateWhoToSee();
    void search(SearchCaller caller);
    void searchDone(SearchCaller caller, int result);
    void changed();

    Context& cx_;
    const KioskSettings& settings_;
    FormHooks hooks_;
    CheckinView* view_;
    int formWidth_;
    std::string onDutyFile_;

    int page_ = kWelcomePage;
    int tinterval_ = 60000;  // idle time, milliseconds
    int idleInterval_ = 0;
    int idleSets_ = 0;
    int page7Interval_ = 0;
    bool closing_ = false;

    std::string surname_, firstname_;
    std::string clientno_, fullname_, birthdaymonth_, birthdayday_, reason_, discipline_, practitner_;
    std::string surnameLine_, daySelectedLine_;
    std::optional<Pending> pending_;
    WhoToSee whoToSee_;
    std::optional<Arrival> lastArrival_;
};

}  // namespace zor::checkin
