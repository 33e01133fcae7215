// The run's mail queue (`ofastsender`) and the handler of its sent event.
//
// MailQueue sends whole, already composed messages on up to `maxthreads`
// worker threads, each with its own SMTP connection. A message stays queued
// until the server accepted it: a connection failure, a time-out or a 4xx
// reply puts it back, to be tried again after a pause that doubles with
// each try (from `retryPause`, at most `maxRetryPause`); a 5xx reply, a
// refused login or a refused or untrusted TLS link ends it as failed. Each
// message ends in exactly one sent event.
//
// Workers touch neither the user interface nor the data: a finished
// message's event waits in the queue's inbox, and `wake` (called on the
// worker) tells the program to call `deliver` on the UI thread, which hands
// each event to the handler there. Messages still queued when the queue
// ends are not sent.
//
// SentEventHandler (`ehandler`) records each outcome on the message's
// activity in a data context of its own: a second Session over the same
// data set with a Context of its own and no user interface, so that the
// run's open tables, selected work area and settings stay as they were. It
// only runs while the run's own session has no transaction open (deliver
// keeps the events until then). The companion program of the original
// installation is never started: the handler records every outcome itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context.h"
#include "foundation/zipdetails.h"
#include "platform/smtp.h"
#include "runtime/session.h"

namespace zor {

// One composed message for the queue.
struct QueuedMail {
    SmtpServer server;
    std::string from;
    std::vector<std::string> recipients;
    std::string text;  // the whole MIME message
    double key = 0;    // the queue key (seconds since midnight when queued)
    std::string tag;   // the queue tag: kind letter + activity key
};

// The sent event's arguments.
struct SentEvent {
    long lret = 0;               // 0 sent, anything else failed
    std::string errdescription;  // why not (not recorded)
    double nkey = 0;
    std::string tparam;          // the queue tag
    std::string senderaddr;
    std::string recipients;      // joined by ";"
};

class MailQueue {
public:
    struct Options {
        int maxthreads = 1;  // below 1 counts as 1
        std::chrono::milliseconds retryPause{2000};
        std::chrono::milliseconds maxRetryPause{300000};
        std::function<void()> wake;  // called on a worker when an event waits in the inbox
    };

    explicit MailQueue(Options options);
    ~MailQueue();  // stops the workers; what is still queued is not sent
    MailQueue(const MailQueue&) = delete;
    MailQueue& operator=(const MailQueue&) = delete;

    int maxthreads() const { return threads_; }
    // Takes the message; answers at once.
    void send(QueuedMail mail);
    // Messages queued or being sent (not those whose event waits).
    int getqueuedcount() const;
    // Events waiting in the inbox.
    int pendingEvents() const;
    // Takes the waiting events, in the order the messages finished.
    std::vector<SentEvent> takeEvents();

private:
    struct Item {
        QueuedMail mail;
        int tries = 0;
        std::chrono::steady_clock::time_point due;
    };
    void work();

    Options options_;
    int threads_ = 1;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> queue_;
    int inFlight_ = 0;
    std::vector<SentEvent> inbox_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// `ehandler`: records the outcome of a queued message on its activity.
class SentEventHandler {
public:
    // Opens a session of its own on the run's data set (the run's data and
    // work folders) with a Context carrying the run's settings and user,
    // and zip controls of its own.
    explicit SentEventHandler(Context& run);
    ~SentEventHandler();
    SentEventHandler(const SentEventHandler&) = delete;
    SentEventHandler& operator=(const SentEventHandler&) = delete;

    // The activity engine's completion of an appointment's header activity
    // (appointment key, category, client number); unset, nothing is called.
    std::function<void(Context&, const std::string&, const std::string&, const std::string&)>
        checkActivityCategoryCompleted;

    // `_IFastSenderEvents_OnSent`: only lret and tparam are used.
    void _IFastSenderEvents_OnSent(const SentEvent& event);

    Context& context() { return cx_; }

private:
    runtime::Session session_;
    Context cx_;
    std::unique_ptr<ZipControls> zip_;  // the audit rows' zip controls, this context's own
};

// Hands the queue's waiting events to the handler, on the UI thread.
// Keeps them waiting while `run`'s session has a transaction open.
// Answers the events handled.
int deliverSentEvents(Context& run, MailQueue& queue, SentEventHandler& handler);

}  // namespace zor
