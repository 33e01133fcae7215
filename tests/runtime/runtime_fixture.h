// Shared fixtures of the runtime tests: a temporary folder removed at the
// end, a session connected to a fresh data set inside it, and a helper that
// runs a step and answers the platform error number it raised.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/clock.h"
#include "runtime/errors.h"
#include "runtime/session.h"

namespace zor::runtime::testing {

// A folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zor-rt-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl + "/";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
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
