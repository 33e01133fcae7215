// The clock and the sleep of a run, replaceable in tests.
//
// `now()` is the local wall-clock time as a DateTime (milliseconds since the
// day's midnight); `sleepMs` waits (a fake clock only moves its time on).
#pragma once

#include <cstdint>

#include "runtime/date.h"

namespace zor::runtime {

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
    virtual void sleepMs(int ms) = 0;
    Date today() { return now().date; }
};

class SystemClock final : public Clock {
public:
    DateTime now() override;
    void sleepMs(int ms) override;
};

// A clock that stands still until moved; sleeping moves it on.
class FakeClock final : public Clock {
public:
    explicit FakeClock(DateTime start) : t_(start) {}
    DateTime now() override { return t_; }
    void sleepMs(int ms) override { advanceMs(ms); slept_ += ms; }
    void set(DateTime t) { t_ = t; }
    void advanceMs(int64_t ms);
    int64_t totalSleptMs() const { return slept_; }

private:
    DateTime t_;
    int64_t slept_ = 0;
};

// The process-wide system clock.
Clock& systemClock();

}  // namespace zor::runtime
