/*
 * Turns system time into a local date plus milliseconds since midnight, and carries the fake
 * clock's moves across days.
 */
#include "runtime/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace zor::runtime {

DateTime SystemClock::now() {
    using namespace std::chrono;
    auto tp = system_clock::now();
    auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    DateTime t;
    t.date = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // 13:05:09.250 gives 47109250.
    t.msec = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int32_t>(ms % 1000);
    return t;
}

void SystemClock::sleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void FakeClock::advanceMs(int64_t ms) {
    int64_t total = static_cast<int64_t>(t_.msec) + ms;
    int64_t days = total / 86400000;
    int64_t rest = total % 86400000;
    // Division truncates toward zero, so going back past midnight leaves a negative rest: 1000
    // less 3000 gives days 0 and rest -2000, which becomes 86398000 on the day before.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    t_.date = t_.date.plusDays(static_cast<int>(days));
    t_.msec = static_cast<int32_t>(rest);
}

Clock& systemClock() {
    static SystemClock c;
    return c;
}

}  // namespace zor::runtime
