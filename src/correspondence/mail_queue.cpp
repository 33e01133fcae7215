// The mail queue's workers and the handler of its sent event.
#include "correspondence/mail_queue.h"

#include <algorithm>

#include "foundation/dataaccess.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

// At least one worker is started even when the option is zero or negative, since otherwise queued
// mail would never leave.
MailQueue::MailQueue(Options options) : options_(std::move(options)) {
    threads_ = std::max(1, options_.maxthreads);
    for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
}

// Workers finish the message they are sending, then see the flag and return; messages still queued
// are dropped. The flag is set under the mutex so that a worker about to wait cannot miss the
// wake-up.
MailQueue::~MailQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : workers_) t.join();
}

void MailQueue::send(QueuedMail mail) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(mail), 0, std::chrono::steady_clock::now()});
    }
    ready_.notify_one();
}

// Counts messages waiting out a retry pause as well as those being sent, but not finished ones
// whose events are still to be collected.
int MailQueue::getqueuedcount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size()) + inFlight_;
}

int MailQueue::pendingEvents() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(inbox_.size());
}

std::vector<SentEvent> MailQueue::takeEvents() {
    std::lock_guard lock(mutex_);
    std::vector<SentEvent> out;
    out.swap(inbox_);
    return out;
}

// The mutex is held throughout except while sending and while calling `wake`, so a slow server
// holds up neither senders nor the other workers.
void MailQueue::work() {
    SmtpLink link;  // one connection per worker
    std::unique_lock lock(mutex_);
    while (true) {
        if (stopping_) return;
        // The first message whose pause is over.
        auto now = std::chrono::steady_clock::now();
        // Queue order decides among messages that are due, and one still pausing does not block
        // those behind it.
        auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Item& i) { return i.due <= now; });
        if (it == queue_.end()) {
            if (queue_.empty()) {
                ready_.wait(lock);
            } else {
                auto next = std::min_element(queue_.begin(), queue_.end(),
                                             [](const Item& a, const Item& b) { return a.due < b.due; });
                // Sleeps until the earliest retry is due, or sooner if a new message arrives;
                // either way the loop looks at the queue afresh.
                ready_.wait_until(lock, next->due);
            }
            continue;
        }
        Item item = std::move(*it);
        queue_.erase(it);
        // Raised before the lock is released, so the message never vanishes from getqueuedcount
        // between queue and outcome.
        ++inFlight_;
        lock.unlock();
        SmtpOutcome outcome = link.send(item.mail.server, item.mail.from, item.mail.recipients, item.mail.text);
        lock.lock();
        --inFlight_;
        if (outcome.kind == SmtpOutcome::kTransient) {
            ++item.tries;
            // The pause doubles with each try: one retryPause after the first failure, two after
            // the second, four after the third. The exponent stops at 20 to keep the shift in
            // range, and maxRetryPause caps the result.
            auto pause = options_.retryPause * (1LL << std::min(item.tries - 1, 20));
            if (pause > options_.maxRetryPause) pause = options_.maxRetryPause;
            item.due = std::chrono::steady_clock::now() + pause;
            queue_.push_back(std::move(item));
            ready_.notify_one();
            continue;
        }
        SentEvent ev;
        // Zero means sent; a failure carries the server's reply number, or -1 when there was none,
        // so it can't be taken for success.
        ev.lret = outcome.sent() ? 0 : (outcome.reply ? outcome.reply : -1);
        ev.errdescription = outcome.error;
        ev.nkey = item.mail.key;
        ev.tparam = item.mail.tag;
        ev.senderaddr = item.mail.from;
        for (std::size_t i = 0; i < item.mail.recipients.size(); ++i)
            ev.recipients += (i ? ";" : "") + item.mail.recipients[i];
        inbox_.push_back(std::move(ev));
        if (options_.wake) {
            // Unlocked so that the callback may itself call takeEvents or pendingEvents without
            // deadlock.
            lock.unlock();
            options_.wake();
            lock.lock();
        }
    }
}

// The handler works on a session of its own over the run's folders, with the run's settings as
// they stand now. The zip controls need the key from `inst`, so they come after it; `zip_` owns
// them and the context only points to them.
SentEventHandler::SentEventHandler(Context& run) : session_(run.db.clock()), cx_(session_) {
    session_.connect(run.db.dataFolder(), run.db.tempFolder());
    cx_.g = run.g;
    cx_.inst = run.inst;
    zip_ = std::make_unique<ZipControls>(cx_.inst.key);
    cx_.zip = zip_.get();
    // No user interface, no host: the handler shows nothing.
}

SentEventHandler::~SentEventHandler() { session_.disconnect(); }

void SentEventHandler::_IFastSenderEvents_OnSent(const SentEvent& event) {
    using runtime::Value;
    // The tag is one kind letter followed by the activity key: "A123" gives kind "A" and key
    // "123". Anything shorter has no key and is ignored.
    if (event.tparam.size() < 2) return;
    const std::string kind = event.tparam.substr(0, 1);
    const std::string key = event.tparam.substr(1);
    // The kind letter names mailshot columns: only a letter may.
    const bool letter = (kind[0] >= 'a' && kind[0] <= 'z') || (kind[0] >= 'A' && kind[0] <= 'Z');
    const bool sent = event.lret == 0;
    const runtime::Date today = cx_.db.clock().today();
    if (sent) {
        dosqlupdate(cx_, "activity",
                    {{"outcome", Value("Sent via fs SMTP")}, {"completed", Value(today)},
                     {"compinits", Value(cx_.g.uinitials)}},
                    "actindex", key);
    } else {
        // A failure writes a blank completion date, so the activity does not count as completed.
        dosqlupdate(cx_, "activity",
                    {{"outcome", Value("fs SMTP failed")}, {"completed", Value(runtime::Date())},
                     {"compinits", Value(cx_.g.uinitials)}},
                    "actindex", key);
    }
    if (letter && cx_.db.tableExists("mailshot"))
        dosqlupdate(cx_, "mailshot", {{"x" + lower(kind), Value(sent)}}, lower(kind) + "actindex", key, {}, true);
    if (!sent) return;
    runtime::Params params{{"key", Value(key)}};
    auto row = cx_.db.prepare("SELECT aptindex, clientno, category FROM activity WHERE actindex = :key", params);
    if (!row.step()) return;
    const std::string aptindex = trim(row.columnText(0));
    const std::string clientno = row.columnText(1);
    const std::string category = row.columnText(2);
    // Ends the read before the hook runs, so the statement is not left open during its work.
    row.reset();
    if (!aptindex.empty() && checkActivityCategoryCompleted)
        checkActivityCategoryCompleted(cx_, aptindex, category, clientno);
}

// During an open transaction nothing is taken, and the events stay in the inbox for a later call;
// the handler writes through its own session, not the run's. The answer counts events handed over,
// including those the handler ignores.
int deliverSentEvents(Context& run, MailQueue& queue, SentEventHandler& handler) {
    if (run.db.connected() && run.db.conn().inTransaction()) return 0;
    int n = 0;
    for (const auto& ev : queue.takeEvents()) {
        handler._IFastSenderEvents_OnSent(ev);
        ++n;
    }
    return n;
}

}  // namespace zor
