// The mail queue against loopback SMTP peers: a queued send answers at
// once, a message stays counted until the server accepted it, each message
// ends in one sent event, and the handler records the outcome on the
// activity in its own data context, on the UI thread, outside the run's
// transactions.
#include "correspondence/mail_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "correspondence/mail_send.h"
#include "foundation/ids.h"
#include "foundation/mexit.h"
#include "runtime/text.h"
#include "runtime/session.h"
#include "runtime/workarea.h"
#include "support/dataset_fixture.h"
#include "support/mail_peers.h"

namespace zor {
namespace {

using runtime::Value;

// Sends mail through the queue to a peer on this machine and follows the outcome back to the
// activity row. settings() writes the ini file and has to come before the queue is made;
// activity() inserts the row, queue() hands over a message tied to its key, and settle() waits for
// the background work. The outcome reaches the row when deliver() runs on the test's own thread.
// The fixture owns the routes, and cx.mail points at them.
class MailQueueTest : public test::DataSetTest {
protected:
    MailQueueTest() {
        cx.g.ginifile = ds->root + "zor.ini";
        cx.g.uinitials = "MJ";
        MailRouteOptions o;
        // A short pause keeps the test with repeated refusals quick.
        o.retryPause = std::chrono::milliseconds(50);
        routes = std::make_unique<MailRoutes>(o);
        cx.mail = routes.get();
    }
    ~MailQueueTest() override {
        // Cleared before the routes are destroyed, so cx does not keep a pointer to a dead object.
        cx.mail = nullptr;
        routes.reset();
    }

    // The stream is a temporary, so the file is complete on disk when the statement ends. `extra`
    // comes last and thus lands in the [EMailSettings] section.
    void settings(int port, const std::string& extra = "") {
        std::ofstream(cx.g.ginifile, std::ios::binary)
            << "[EMailSettings]\r\nSMTPSERVER=127.0.0.1\r\nSMTPPORT=" << port
            << "\r\nFROMNAME=Riverside Clinic\r\nFROMEMAIL=clinic@riverside.example\r\n"
            << extra;
    }

    // The outcome starts as "Fastsent", the value a row keeps until its event is handled. The key
    // is answered for queue(), row() and auditRows().
    std::string activity(const std::string& aptindex = "APT0000000000000000001") {
        const std::string key = uniqueid(cx);
        EXPECT_EQ(dosqlinsert(cx, "activity",
                              {{"type", Value("E-MAIL")},
                               {"aptindex", Value(aptindex)},
                               {"category", Value(3.0)},
                               {"clientno", Value("00001ABC123")},
                               {"outcome", Value("Fastsent")}},
                              "actindex", key),
                  1);
        return key;
    }

    // A true answer means the message was taken into the queue, not that it was delivered. The "e"
    // before the key comes back in the event's tparam.
    bool queue(const std::string& key, const std::string& to = "a@x.example") {
        SmtpOptions o;
        o.queue = true;
        o.actindex = "e" + key;
        return sendsmtpemail(cx, "Mary Jones", to, "Your visit", "Body", o);
    }

    // Waits until the queue is empty and its events wait; answers whether it came to that.
    bool settle(int events, double seconds = 15) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (std::chrono::steady_clock::now() < deadline) {
            // Both conditions count, as the callers go on to handle the events and not just the
            // empty queue. A queue must exist already, made by createfastsender or by a queued
            // send.
            if (routes->ofastsender()->getqueuedcount() == 0 && routes->ofastsender()->pendingEvents() >= events)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Answers outcome, completed and compinits in that order, or an empty vector when no row has
    // the key.
    std::vector<std::string> row(const std::string& key) {
        auto st = cx.db.prepare("SELECT outcome, completed, compinits FROM activity WHERE actindex = :k",
                                {{"k", Value(key)}});
        if (!st.step()) return {};
        return {trim(st.columnText(0)), st.columnText(1), trim(st.columnText(2))};
    }

    // Counts updates alone, so the insert made by activity() does not disturb the number.
    int auditRows(const std::string& key) {
        return static_cast<int>(cx.db.scalar("SELECT COUNT(*) FROM audit WHERE action = 'UPDATE' AND indexkey = :k",
                                             {{"k", Value(key)}})
                                    ->number());
    }

    std::unique_ptr<MailRoutes> routes;
};

TEST_F(MailQueueTest, QueuedSendAnswersAtOnceAndTheEventCompletesTheActivity) {
    // The late greeting holds the message back for three seconds, so the send can answer within 50
    // ms only by not waiting for the server, and the message is still counted right afterwards.
    test::SmtpPeer peer({.greetingDelaySeconds = 3});
    settings(peer.port());
    const std::string key = activity();
    std::vector<std::string> completions;
    // Made before the first send, so that the handler exists and the callback is set when the
    // event arrives.
    routes->createfastsender(cx);
    routes->ehandler()->checkActivityCategoryCompleted = [&](Context& hcx, const std::string& apt,
                                                             const std::string& category, const std::string& client) {
        // The handler works in a data context of its own, not in the one that queued the message.
        EXPECT_NE(&hcx, &cx);
        completions.push_back(apt + "|" + trim(category) + "|" + client);
    };

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(queue(key));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(50));
    EXPECT_EQ(routes->getqueuedcount(), 1);
    EXPECT_EQ(ui.waits, 0);
    EXPECT_EQ(row(key)[0], "Fastsent");

    ASSERT_TRUE(settle(1));
    EXPECT_EQ(row(key)[0], "Fastsent");  // nothing is recorded off the UI thread
    EXPECT_EQ(routes->deliver(cx), 1);
    auto r = row(key);
    EXPECT_EQ(r[0], "Sent via fs SMTP");
    EXPECT_EQ(r[2], "MJ");
    EXPECT_FALSE(r[1].empty());
    // Outcome, completion date and initials are written by one update, which leaves one audit row.
    EXPECT_EQ(auditRows(key), 1);
    EXPECT_EQ(completions, std::vector<std::string>{"APT0000000000000000001|3|00001ABC123"});
    EXPECT_EQ(peer.messages().size(), 1u);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MailQueueTest, TransientRefusalKeepsTheMessageQueuedUntilAccepted) {
    // Code 451 is a temporary SMTP refusal. Two of them with a 50 ms pause after each give the 5
    // ms polling below time to see the message still counted.
    test::SmtpPeer peer({.failCode = 451, .failTimes = 2});
    settings(peer.port());
    const std::string key = activity();
    ASSERT_TRUE(queue(key));
    // Counted while the server keeps refusing for now.
    int countedWhileRefused = 0;
    // Ends as soon as the peer has the message, or after 400 rounds of 5 ms, about two seconds, if
    // it does not arrive.
    for (int i = 0; i < 400 && peer.messages().empty(); ++i) {
        if (routes->getqueuedcount() == 1) ++countedWhileRefused;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(countedWhileRefused, 0);
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(peer.messages().size(), 1u);
    EXPECT_EQ(routes->deliver(cx), 1);
    EXPECT_EQ(row(key)[0], "Sent via fs SMTP");
}

TEST_F(MailQueueTest, PermanentRefusalGivesTheFailedEvent) {
    test::SmtpPeer peer({.failCode = 550, .failTimes = -1});
    settings(peer.port());
    const std::string key = activity();
    // Sets a completion date beforehand, so the empty value checked at the end shows that the
    // failed event cleared it.
    ASSERT_EQ(dosqlupdate(cx, "activity", {{"completed", Value(clock.today())}}, "actindex", key), 1);
    ASSERT_TRUE(queue(key));
    ASSERT_TRUE(settle(1));
    // Takes the events by hand instead of through deliver(), so that lret and tparam can be
    // checked before the handler gets them.
    auto events = routes->ofastsender()->takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].lret, 0);
    EXPECT_EQ(events[0].tparam, "e" + key);
    routes->ehandler()->_IFastSenderEvents_OnSent(events[0]);
    auto r = row(key);
    EXPECT_EQ(r[0], "fs SMTP failed");
    EXPECT_EQ(r[1], "");
    EXPECT_EQ(r[2], "MJ");
}

TEST_F(MailQueueTest, EventsWaitOutTheRunsTransactionAndLeaveItsWorkAreasAlone) {
    test::SmtpPeer peer;
    settings(peer.port());
    const std::string key = activity();
    cx.db.use("client", "myclients");
    const int selected = cx.db.selected();
    ASSERT_TRUE(queue(key));
    ASSERT_TRUE(settle(1));
    cx.db.conn().exec("BEGIN");
    // While the connection is inside a transaction, deliver() handles nothing and leaves the event
    // waiting; the same call after COMMIT handles it.
    EXPECT_EQ(routes->deliver(cx), 0);
    cx.db.conn().exec("COMMIT");
    EXPECT_EQ(row(key)[0], "Fastsent");
    EXPECT_EQ(routes->deliver(cx), 1);
    EXPECT_EQ(row(key)[0], "Sent via fs SMTP");
    EXPECT_EQ(cx.db.selected(), selected);
    EXPECT_TRUE(cx.db.used("myclients"));
    EXPECT_FALSE(cx.db.used("activity"));
}

// A missing, zero or negative MAXTHREADS gives one thread.
TEST_F(MailQueueTest, ThreadsCountAndOneQueuePerRun) {
    struct Case {
        const char* name;
        const char* ini;
        int threads;
    } cases[] = {{"missing", "", 1}, {"zero", "MAXTHREADS=0\r\n", 1}, {"four", "MAXTHREADS=4\r\n", 4},
                 {"negative", "MAXTHREADS=-3\r\n", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh routes for each case, because a queue once made is kept and would not take up the
        // next thread count.
        MailRoutes r;
        settings(25, c.ini);
        // Without a queue there is no count at all, which differs from the 0 of an empty queue
        // further down.
        EXPECT_EQ(r.getqueuedcount(), std::nullopt);
        r.createfastsender(cx);
        MailQueue* first = r.ofastsender();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->maxthreads(), c.threads);
        r.createfastsender(cx);
        EXPECT_EQ(r.ofastsender(), first);
        EXPECT_EQ(r.getqueuedcount(), 0);
    }
}

TEST_F(MailQueueTest, ExitAsksWhileMessagesAreQueued) {
    test::SmtpPeer peer({.greetingDelaySeconds = 3});
    settings(peer.port());
    ASSERT_TRUE(queue(activity()));
    // The answer is put in place first because mexit asks its question within the call.
    ui.answers.push_back(ui::kNo);
    mexit(cx);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, std::string(kUnsentMailQuestion) + "\r\r" + kUnsentMailConfirm);
}

}  // namespace
}  // namespace zor
