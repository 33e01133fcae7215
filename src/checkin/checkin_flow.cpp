// The check-in form's page flow, search and closing page.
#include "checkin/checkin_flow.h"

#include "checkin/keyboard.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/text.h"

namespace zor::checkin {

// Drives the check-in as a state machine over page_. Touches are dropped while a confirmation is
// pending or the form is closing; the others edit the typed values, activate a page or start a
// search. A search that finds exactly one client stops at pending_ and goes on only through
// answerConfirmation; any other outcome goes straight to searchDone, which picks the next page
// from the caller and the result. The reason key leads to activateWhoToSee, which writes the
// arrival, and the two timers bring the form back to the welcome page.
CheckinFlow::CheckinFlow(Context& cx, const KioskSettings& settings, FormHooks hooks, CheckinView* view,
                         int formWidth)
    : cx_(cx),
      settings_(settings),
      hooks_(std::move(hooks)),
      view_(view),
      formWidth_(formWidth),
      onDutyFile_(onDutyFilePath(settings.currentdatafolder)) {}

void CheckinFlow::open() {
    // gtimeout is in seconds: 30 gives 30000. The first interval is kInitialIdleMs all the same,
    // and tinterval_ takes over when a later page is activated.
    tinterval_ = settings_.gtimeout * 1000;
    setIdle(kInitialIdleMs);
    activateWelcome();
}

std::string CheckinFlow::surnameLabel() const { return trim(surname_); }
std::string CheckinFlow::firstnameLabel() const { return trim(firstname_); }

void CheckinFlow::setIdle(int ms) {
    idleInterval_ = ms > 0 ? ms : 0;
    // Counts stops as well as starts.
    ++idleSets_;
    if (view_) view_->idleTimerSet(idleInterval_);
}

void CheckinFlow::setPage7(int ms) {
    page7Interval_ = ms;
    if (view_) view_->page7TimerSet(ms);
}

void CheckinFlow::show(int page) {
    // Set before the view is told, so a view that asks page() from its callback gets the new page.
    page_ = page;
    if (view_) {
        view_->textsChanged();
        view_->pageShown(page);
    }
}

void CheckinFlow::changed() {
    if (view_) view_->textsChanged();
}

// --- Page activations ---

void CheckinFlow::activateWelcome() {
    discipline_.clear();
    practitner_.clear();
    reason_.clear();
    birthdayday_.clear();
    birthdaymonth_.clear();
    fullname_.clear();
    clientno_.clear();
    surname_.clear();
    firstname_.clear();
    // The closing page's timer would otherwise go on to "press Restart" on
    // whichever page the next patient has reached by then.
    if (page7Interval_ != 0) setPage7(0);
    show(kWelcomePage);
}

void CheckinFlow::activateSurname() {
    show(kSurnamePage);
    setIdle(tinterval_);
}

void CheckinFlow::activateFirstName() {
    setIdle(tinterval_);
    // A copy made on entry, not a live view of surname_, so it must be written before the page is
    // shown.
    surnameLine_ = "Surname: " + trim(surname_);
    show(kFirstNamePage);
}

void CheckinFlow::activateMonth() {
    setIdle(tinterval_);
    show(kMonthPage);
}

void CheckinFlow::activateDay() {
    std::string month = trim(birthdaymonth_);
    daySelectedLine_ = month.empty() ? "You selected nothing, now please" : "You selected " + month + ", now please";
    setIdle(tinterval_);
    show(kDayPage);
}

void CheckinFlow::activateReason() {
    setIdle(tinterval_);
    show(kReasonPage);
}

void CheckinFlow::activateWhoToSee() {
    // The display first: an error there leaves the arrival unwritten.
    whoToSee_ = heretosee(cx_, reason_, formWidth_, onDutyFile_);
    if (view_) view_->whoToSeeBuilt(whoToSee_);

    // Filled by position, and all seven members are strings: a changed order here or in
    // ArrivalInputs would still compile and put values in the wrong columns.
    ArrivalInputs in{clientno_, fullname_, surname_, firstname_, reason_, discipline_, practitner_};
    // A check-in that cannot be written is the kiosk's error, not the
    // patient's "take a seat": it goes to the error trap, which may try the
    // whole check-in again (nothing of the failed one was written).
    bool written = false;
    cx_.db.guard("CHECKIN.PAGEFRAME1.PAGE7.ACTIVATE", 0, [&] {
        // Assigned on each run of the guarded block, so after a retry lastArrival_ holds the
        // latest attempt, failed or not.
        lastArrival_ = writeArrival(cx_, in);
        const Arrival& a = *lastArrival_;
        if (a.insertResult >= 1) {
            written = true;
            return;
        }
        const auto& cause = cx_.db.lastError();
        // The data layer's own number is passed on when there is one, so the trap sees a full disk
        // as 56 and not as a general SQL error.
        int number = cause ? cause->number() : runtime::err::kSqlError;
        runtime::raise(number, "The arrival could not be added to appointm (dosqlinsert answered " +
                                   std::to_string(a.insertResult) + ")" +
                                   (cause ? ": " + cause->message() : std::string()));
    });
    // The guard can return without a row written. The form then stays on the reason page, and
    // neither the closing page nor its timer starts.
    if (!written) return;

    if (view_) view_->summaryRefreshWanted();
    show(kWhoToSeePage);
    setPage7(kPage7Ms);
}

// --- Touches ---

void CheckinFlow::touchWelcome() {
    if (!accepting() || page_ != kWelcomePage) return;
    changed();
    activateSurname();
}

void CheckinFlow::typeKey(TypedName target, std::string_view caption) {
    if (!accepting()) return;
    std::string& value = target == TypedName::Surname ? surname_ : firstname_;
    value = typeCharacter(value, caption);
    changed();
}

void CheckinFlow::backKey(TypedName target) {
    if (!accepting()) return;
    std::string& value = target == TypedName::Surname ? surname_ : firstname_;
    value = typeBack(value);
    changed();
}

void CheckinFlow::next() {
    if (!accepting()) return;
    if (page_ == kSurnamePage) {
        std::string shutdown = upper(trim(settings_.gshutdownsurname));
        // An empty setting must not count, or Next with no surname typed would match it. The
        // comparison ignores case and outer blanks; if the hook is absent or answers false, the
        // text is searched like any other surname.
        if (!shutdown.empty() && shutdown == upper(trim(surname_))) {
            if (hooks_.shutdowncheckin && hooks_.shutdowncheckin()) {
                closing_ = true;
                return;
            }
        }
        // The first name page comes up before the search, because searchDone moves on from here
        // only for a confirmed client; with no match or several, the patient is already where the
        // next detail is typed.
        activateFirstName();
        search(SearchCaller::SurnameNext);
    } else if (page_ == kFirstNamePage) {
        search(SearchCaller::FirstNameNext);
    }
}

void CheckinFlow::back() {
    if (!accepting()) return;
    // Pages 4, 5 and 6 all lead back to the first name page, not to the page numbered one lower.
    switch (page_) {
        case kFirstNamePage: activateSurname(); break;
        case kMonthPage:
            birthdaymonth_.clear();
            activateFirstName();
            break;
        case kDayPage:
            birthdayday_.clear();
            activateFirstName();
            break;
        case kReasonPage: activateFirstName(); break;
        default: break;
    }
}

void CheckinFlow::restart() {
    if (!accepting()) return;
    if (page_ == kWhoToSeePage) setPage7(0);
    if (page_ == kSurnamePage || page_ == kWhoToSeePage) activateWelcome();
}

void CheckinFlow::chooseMonth(std::string_view monthName) {
    if (!accepting() || page_ != kMonthPage) return;
    birthdaymonth_ = std::string(monthName);
    search(SearchCaller::MonthKey);
}

void CheckinFlow::chooseDay(std::string_view day) {
    if (!accepting() || page_ != kDayPage) return;
    birthdayday_ = std::string(day);
    search(SearchCaller::DayKey);
}

void CheckinFlow::chooseReason(std::string_view caption) {
    if (!accepting() || page_ != kReasonPage) return;
    reason_ = reasonOfCaption(caption);
    activateWhoToSee();
}

// --- The search ---

void CheckinFlow::search(SearchCaller caller) {
    // Every search starts from nothing known: an identity confirmed by an
    // earlier search of this check-in does not outlive a new one.
    clientno_.clear();
    fullname_.clear();
    if (blank(surname_)) {
        activateWelcome();
        searchDone(caller, 0);
        return;
    }
    SearchInputs in{surname_, firstname_, birthdaymonth_, birthdayday_};
    std::vector<ClientMatch> found = findClients(cx_, in);
    if (found.size() == 1) {
        // The caller is kept with the client, since the search ends here and searchDone needs it
        // once the question is answered. The idle timer is not set anew, so it can run out while
        // the box is open.
        pending_ = Pending{found.front(), caller};
        if (view_) view_->confirmationOpened(pending_->client);
        return;
    }
    setIdle(tinterval_);
    // Results for searchDone: 0 is nobody, 1 a confirmed client, 2 several matches.
    searchDone(caller, found.empty() ? 0 : 2);
}

void CheckinFlow::answerConfirmation(bool yes) {
    if (!pending_ || closing_) return;
    // Taken out and reset before searchDone runs, as touches stay refused for as long as pending_
    // holds a value.
    Pending p = std::move(*pending_);
    pending_.reset();
    if (view_) view_->confirmationClosed();
    setIdle(tinterval_);
    if (yes) {
        clientno_ = p.client.clientno;
        fullname_ = p.client.fullname;
    }
    // A No counts as nobody found: clientno_ stays empty from the start of the search, and the
    // patient goes on unidentified.
    searchDone(p.caller, yes ? 1 : 0);
}

void CheckinFlow::searchDone(SearchCaller caller, int result) {
    switch (caller) {
        case SearchCaller::SurnameNext:
            // 0 leaves page 3 (or the welcome page an empty surname went to).
            if (result == 1) activateReason();
            break;
        case SearchCaller::FirstNameNext:
            // Only several matches call for the birth month. Nobody found goes on to the reason
            // page like a confirmed client, and the arrival is then written with newclient true.
            if (result == 2) activateMonth();
            else activateReason();
            break;
        case SearchCaller::MonthKey:
            if (result == 2) activateDay();
            else activateReason();
            break;
        // The day is the last detail asked for, so even several matches go on, with no client set.
        case SearchCaller::DayKey: activateReason(); break;
    }
}

// --- Timers ---

void CheckinFlow::idleTimerFired() {
    if (closing_) return;
    if (pending_) {
        // The check-in is abandoned: the next person must not see, or
        // confirm, the last patient's identity.
        pending_.reset();
        if (view_) view_->confirmationClosed();
    }
    // Cleared here as well, because activateWelcome is skipped when the welcome page already
    // shows.
    birthdayday_.clear();
    birthdaymonth_.clear();
    changed();
    if (page_ != kWelcomePage) activateWelcome();
}

void CheckinFlow::page7TimerFired() {
    // Stopped before the checks, so page7Interval_ reads 0 even when the firing is otherwise
    // ignored.
    setPage7(0);
    if (closing_ || pending_) return;
    if (page_ == kWhoToSeePage) activateWelcome();
}

}  // namespace zor::checkin
