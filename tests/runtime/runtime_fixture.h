// Shared fixtures of the runtime tests: a temporary folder removed at the
// end (the shared one of tests/support), a session connected to a fresh data set inside it, and a helper that
// runs a step and answers the platform error number it raised.
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/session.h"
#include "support/temp_folder.h"

namespace zor::runtime::testing {

// A fresh temporary folder (support/temp_folder.h), removed with everything
// in it; path() is its path as text with a trailing '/'.
class TempFolder {
public:
    TempFolder() : dir_("zor-rt"), path_(dir_.withSlash()) {}
    const std::string& path() const { return path_; }

private:
    zor::test::TempFolder dir_;
    std::string path_;
};

// The error number a step raised; 0 when it raised nothing.
inline int errorNumberOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

inline DateTime at(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
    return DateTime{Date::fromYmd(y, m, d), ((hh * 60 + mi) * 60 + ss) * 1000};
}

// A session on an empty data set of its own (no catalogued tables), with a
// fake clock.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() : clock(at(2024, 3, 15, 9, 30)), s(clock) {
        s.connect(tmp.path() + "live/data", tmp.path() + "temp", true);
    }

    TempFolder tmp;
    FakeClock clock;
    Session s;
};

}  // namespace zor::runtime::testing
