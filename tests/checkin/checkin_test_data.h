// Shared fixture of the check-in tests: a temporary data set with a few
// clients, practitioners and an on-duty file, kiosk settings pointing at it,
// and a view that records what the check-in flow tells the widgets.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "checkin/checkin_flow.h"
#include "checkin/kiosk_settings.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor::checkin::testing {

using runtime::Date;
using runtime::Value;

// Records the flow's reports, one line per call, and the last of each.
class RecordingView : public CheckinView {
public:
    void pageShown(int page) override { events.push_back("page " + std::to_string(page)); }
    void idleTimerSet(int ms) override {
        idleMs = ms;
        events.push_back("idle " + std::to_string(ms));
    }
    void page7TimerSet(int ms) override {
        page7Ms = ms;
        events.push_back("page7 " + std::to_string(ms));
    }
    void confirmationOpened(const ClientMatch& c) override {
        ++confirmations;
        events.push_back("confirm " + c.clientno);
    }
    void confirmationClosed() override { events.push_back("confirm closed"); }
    void whoToSeeBuilt(const WhoToSee&) override { events.push_back("whotosee"); }
    void summaryRefreshWanted() override {
        ++summaryRefreshes;
        events.push_back("summary");
    }

    std::vector<std::string> events;
    int idleMs = -1, page7Ms = -1, confirmations = 0, summaryRefreshes = 0;
};

class CheckinDataTest : public zor::test::DataSetTest {
protected:
    CheckinDataTest() {
        settings = defaultKioskSettings(ds->root);
        settings.currentdatafolder = ds->root;
        settings.gtimeout = 60;
    }

    // A client row straight into the table (no audit row).
    void addClient(const std::string& clientno, const std::string& firstname, const std::string& surname,
                   Date dob = {}) {
        cx.db.execute(
            "INSERT INTO main.client (clientno, firstname, surname, fullname, dob) VALUES (:no, :f, :s, :full, :dob)",
            {{"no", Value(clientno)},
             {"f", Value(firstname)},
             {"s", Value(surname)},
             {"full", Value(fullNameOf(firstname, surname))},
             {"dob", Value(dob)}});
    }
    static std::string fullNameOf(const std::string& f, const std::string& s) { return "Mr " + f + " " + s; }

    void addUser(const std::string& name, const std::string& practitner, const std::string& discipline) {
        cx.db.execute("INSERT INTO main.uprofile (user_name, practitner, discipline) VALUES (:n, :p, :d)",
                      {{"n", Value(name)}, {"p", Value(practitner)}, {"d", Value(discipline)}});
    }

    // checkinusers.ini in the data root, lines ending CR LF.
    void writeOnDuty(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::ofstream out(ds->root + "checkinusers.ini", std::ios::binary);
        out << "[OnDuty]\r\n";
        for (const auto& [k, v] : entries) out << k << "=" << v << "\r\n";
    }

    int64_t count(const std::string& sql, const runtime::Params& p = {}) {
        auto v = cx.db.scalar(sql, p);
        return v ? static_cast<int64_t>(v->number()) : 0;
    }

    KioskSettings settings;
};

}  // namespace zor::checkin::testing
