// Record ids (uniqueid) and client numbers (getnextindex); see ids.h.
#include "foundation/ids.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "runtime/filelock.h"
#include "runtime/session.h"
#include "runtime/sqlite.h"
#include "runtime/text.h"

namespace zor {

using runtime::Value;

namespace {

constexpr int kMsPerDay = 86400000;
constexpr std::size_t kStampLength = 16;
constexpr const char* kIdLockFile = "zor-uniqueid.lock";
constexpr int kMaxClientNumber = 99999;
constexpr std::size_t kBatchClockReading = 1000;  // ids of a batch per clock reading

bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// The stamp's date and milliseconds; nullopt when it is not a valid stamp.
std::optional<runtime::DateTime> parseStamp(std::string_view s) {
    if (s.size() != kStampLength || !allDigits(s)) return std::nullopt;
    int y = std::stoi(std::string(s.substr(0, 4)));
    int m = std::stoi(std::string(s.substr(4, 2)));
    int d = std::stoi(std::string(s.substr(6, 2)));
    long ms = std::stol(std::string(s.substr(8, 8)));
    runtime::DateTime t;
    t.date = runtime::Date::fromYmd(y, m, d);
    if (t.date.empty() || ms >= kMsPerDay) return std::nullopt;
    t.msec = static_cast<int32_t>(ms);
    return t;
}

// Reads the last stamp held in the lock file (empty when none or unreadable).
std::string readStamp(int fd) {
    char buf[64];
    ssize_t n;
    do {
        n = ::pread(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    std::string s = trim(std::string_view(buf, static_cast<std::size_t>(n)));
    return parseStamp(s) ? s : std::string();
}

void writeStamp(int fd, const std::string& stamp) {
    std::string text = stamp + "\n";
    if (::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        (void)::ftruncate(fd, static_cast<off_t>(text.size()));
}

std::string fiveDigits(long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05ld", n);
    return buf;
}

// The number of a stored counter text: its leading digits after blanks, 0 when none.
long counterNumber(std::string_view stored) {
    std::string t = trim(stored);
    long n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 1000000) break;
    }
    return n;
}

}  // namespace

std::string idStamp(const runtime::DateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08d", t.msec);
    return runtime::dtos(t.date) + buf;
}

std::string nextIdStamp(std::string_view stamp) {
    auto t = parseStamp(stamp);
    if (!t) return {};
    if (++t->msec >= kMsPerDay) {
        t->msec = 0;
        t->date = t->date.plusDays(1);
    }
    return idStamp(*t);
}

std::string uniqueid(Context& cx) { return uniqueids(cx, 1).front(); }

std::vector<std::string> uniqueids(Context& cx, std::size_t n) {
    std::vector<std::string> ids;
    if (n == 0) return ids;
    ids.reserve(n);
    runtime::FileLock lock;
    if (!cx.g.currentdatafolder.empty())
        lock = runtime::FileLock::lock(cx.g.currentdatafolder + kIdLockFile, runtime::FileLock::Mode::Exclusive);

    std::string lastText = lock.held() ? readStamp(lock.fd()) : std::string();
    if (cx.g.lastidstamp > lastText) lastText = cx.g.lastidstamp;
    std::optional<runtime::DateTime> last = parseStamp(lastText);
    std::string datePart;
    runtime::Date dateOfPart;
    char digits[16];
    for (std::size_t i = 0; i < n; ++i) {
        // One clock reading gives both the date and the milliseconds, so an
        // id made across midnight cannot mix the old date with the new day's
        // time. Ids are made far faster than one a millisecond, so after the
        // first each one is the last plus a millisecond, ahead of the clock:
        // the clock is read again only every kBatchClockReading ids, which
        // gives the ids one reading per id would.
        runtime::DateTime t;
        bool fromClock = false;
        if (i % kBatchClockReading == 0) {
            t = cx.db.clock().now();
            fromClock = !last || t > *last;
        }
        if (!fromClock) {
            t = *last;
            if (++t.msec >= kMsPerDay) {
                t.msec = 0;
                t.date = t.date.plusDays(1);
            }
        }
        if (datePart.empty() || t.date != dateOfPart) {
            datePart = runtime::dtos(t.date);
            dateOfPart = t.date;
        }
        std::snprintf(digits, sizeof digits, "%08d", t.msec);
        std::string id;
        id.reserve(cx.inst.systemId.size() + kStampLength);
        id.append(cx.inst.systemId).append(datePart).append(digits);
        ids.push_back(std::move(id));
        last = t;
    }
    const std::string stamp = idStamp(*last);
    if (lock.held()) writeStamp(lock.fd(), stamp);
    cx.g.lastidstamp = stamp;
    return ids;
}

std::string getnextindex(Context& cx, std::string_view xwhich) {
    if (!istartsWith(trim(xwhich), "CLIENT")) return {};
    const std::string& sys = cx.inst.systemId;
    try {
        // BEGIN IMMEDIATE takes the database's write lock, so the read and
        // the advance of the counter are one step for every program sharing
        // the data set.
        runtime::Transaction tx(cx.db.conn(), true);

        std::optional<long> counter;
        {
            auto st = cx.db.prepare("SELECT nextclient FROM zorcfg");
            if (st.step()) counter = counterNumber(st.columnIsNull(0) ? std::string() : st.columnText(0));
        }
        // With no configuration row there is no counter to advance; the
        // number then starts at 1 and is still checked against the clients.
        long n = counter.value_or(1);
        if (n > kMaxClientNumber) return {};

        // A blank or zero counter (as a new configuration row holds) names no
        // number: it is treated as taken, so the number follows the highest
        // one of this installation's clients.
        bool taken = n < 1 || cx.db.scalar("SELECT 1 FROM client WHERE clientno = :clientno LIMIT 1",
                                           {{"clientno", Value(fiveDigits(n) + sys)}})
                                  .has_value();
        long next = n + 1;
        if (taken) {
            auto highest = cx.db.scalar(
                "SELECT MAX(CAST(substr(clientno, 1, 5) AS INTEGER)) FROM client WHERE systemid = :systemid",
                {{"systemid", Value(sys)}});
            long m = highest && highest->isNumber() ? static_cast<long>(highest->number()) : 0;
            n = m + 1;
            next = m + 2;
            if (n > kMaxClientNumber) return {};
        }
        if (counter) cx.db.execute("UPDATE zorcfg SET nextclient = :next", {{"next", Value(fiveDigits(next))}});
        tx.commit();
        return fiveDigits(n) + sys;
    } catch (const runtime::RuntimeError&) {
        return {};
    }
}

}  // namespace zor
