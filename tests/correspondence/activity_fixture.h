// The activity engine's tests: a small clinic made in each test (clients,
// appointments, templates, third parties, practitioners), the recording
// host (whose setcurrentclient fills `cclient` from `client`), a recording
// double of the channels and readers of the stored activities. The
// fixture's clock stands at Friday 15/03/2024 09:30:00.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "correspondence/activity_processing.h"
#include "correspondence/client_values.h"
#include "foundation/dataaccess.h"
#include "foundation/dataenv.h"
#include "foundation/datetime.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor::test {

// The channels as a recording double: every call is noted with what the
// processing handed over; each answers its queued result, by default a
// completion with the outcome "Sent via SMTP".
class RecordingChannels : public ActivityChannels {
public:
    struct Call {
        std::string channel, actindex, type, aptindex, mcAptindex;
        int category = 0;
        bool xnoprompt = false;
        std::optional<int> timerInterval;
    };
    std::vector<Call> calls;
    std::deque<ChannelResult> results;
    // Run inside each call (a channel that builds the client context).
    std::function<void(Context&, ActivityRun&)> during;

    ChannelResult email(Context& cx, ActivityRun& run) override { return call("E-MAIL", cx, run); }
    ChannelResult sms(Context& cx, ActivityRun& run) override { return call("SMS", cx, run); }
    ChannelResult letter(Context& cx, ActivityRun& run) override { return call("LETTER", cx, run); }

    static ChannelResult sent(std::string outcome = "Sent via SMTP") {
        ChannelResult r;
        r.kind = ChannelResult::Kind::Completed;
        r.outcome = std::move(outcome);
        return r;
    }

private:
    ChannelResult call(const char* channel, Context& cx, ActivityRun& run) {
        calls.push_back({channel, run.actindex, run.type, run.aptindex, run.mc.xaptindex.value_or("<none>"),
                         run.category, run.xnoprompt, run.timerInterval});
        if (during) during(cx, run);
        if (results.empty()) return sent();
        ChannelResult r = results.front();
        results.pop_front();
        return r;
    }
};

class ActivityTest : public DataSetTest {
protected:
    static constexpr const char* kClient = "00001ABC123";
    static constexpr const char* kAppt = "ABC1232024031800000001";

    ActivityTest() {
        cx.host = &host;
        cx.g.uname = "Jane Doe";
        cx.g.uinitials = "JD";
        cx.g.gdaystart = "08:00";
        host.onSetcurrentclient = [this](const std::string& no) { loadCurrentClient(no); };
    }

    // The work copy `cactivity` emptied and closed, so that the next
    // processing loads its activity afresh (the copy keeps the last row it held).
    void forgetWorkCopy() {
        opencursor(cx, "cactivity");
        cx.db.area("cactivity")->zap();
        cx.db.close("cactivity");
    }

    // Fills `cclient` with the client's row, as the clinic program does.
    void loadCurrentClient(const std::string& clientno) {
        opencursor(cx, "cclient");
        dosqlselect(cx, "*", "client", "TABLE", "cclient", "clientno = :c", "", "", "",
                    {{"c", runtime::Value(clientno)}});
    }

    // The row with the extra fields, an extra one replacing a field of that name.
    static Row merged(Row row, const Row& extra) {
        for (const auto& [name, value] : extra) {
            auto it = std::find_if(row.begin(), row.end(), [&](const auto& f) { return f.first == name; });
            if (it != row.end()) it->second = value;
            else row.emplace_back(name, value);
        }
        return row;
    }

    // A client whose channel flags are the letters given per category
    // ("es" for e-mail and SMS), k = 1 to 4.
    void client(const std::string& clientno, const std::string& fullname, const std::vector<std::string>& flags = {},
                Row extra = {}) {
        Row row = {{"clientno", runtime::Value(clientno)}, {"fullname", runtime::Value(fullname)}};
        for (std::size_t k = 0; k < flags.size(); ++k)
            for (char c : flags[k]) row.emplace_back("xcontact" + std::to_string(k + 1) + c, runtime::Value(true));
        insertRow(cx.db, "client", merged(row, extra));
    }

    // An appointment at a date and time; datetimlog as the diary writes it.
    void appointment(const std::string& aptindex, runtime::Date date, const std::string& time, Row extra = {},
                     const std::string& clientno = kClient) {
        Row row = {{"aptindex", runtime::Value(aptindex)},
                   {"clientno", runtime::Value(clientno)},
                   {"clientname", runtime::Value("Mr John Smith")},
                   {"date", runtime::Value(date)},
                   {"time", runtime::Value(time)},
                   {"datetimlog", runtime::Value(static_cast<double>(DT2MINS(date, time)))},
                   {"diaryuser", runtime::Value("DR BROWN")}};
        insertRow(cx.db, "appointm", merged(row, extra));
    }

    void templ(const std::string& name, Row extra = {}) {
        Row row = {{"templname", runtime::Value(name)}, {"isactive", runtime::Value(true)}};
        row.insert(row.end(), extra.begin(), extra.end());
        insertRow(cx.db, "atemplate", row);
    }

    // An activity row put straight into the table.
    void activityRow(const std::string& actindex, Row extra) {
        Row row = {{"actindex", runtime::Value(actindex)}};
        row.insert(row.end(), extra.begin(), extra.end());
        insertRow(cx.db, "activity", row);
    }

    // A field of the stored activity (null when there is no such row).
    runtime::Value act(const std::string& actindex, const std::string& field) {
        auto v = cx.db.scalar("SELECT " + field + " FROM activity WHERE actindex = :k",
                              {{"k", runtime::Value(actindex)}});
        return v ? *v : runtime::Value();
    }
    int activityCount() { return static_cast<int>(cx.db.scalar("SELECT count(*) FROM activity")->number()); }
    // The keys of the stored activities, in stored order.
    std::vector<std::string> activityKeys() {
        std::vector<std::string> out;
        auto st = cx.db.prepare("SELECT actindex FROM activity ORDER BY rowid");
        while (st.step()) out.push_back(st.column(0, 'C').text());
        return out;
    }
    std::string lastKey() {
        auto keys = activityKeys();
        return keys.empty() ? std::string() : keys.back();
    }

    // The appointment phrase of the notes, built with the same fulldate.
    static std::string phrase(runtime::Date date, const std::string& weekday, const std::string& time,
                              const std::string& user = "DR BROWN") {
        return weekday + " " + fulldate(date) + " at " + time + " with " + user;
    }

    RecordingHost host;
    RecordingChannels channels;
};

}  // namespace zor::test
