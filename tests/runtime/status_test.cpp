// Tests of the status and result answers of our own routines.
#include <gtest/gtest.h>

#include <string>

#include "runtime/status.h"

namespace zor {
namespace {

Status failsWhen(bool fail) { return fail ? Status::failure("disk full", 1105) : Status::success(); }
Result<std::string> nameOf(int id) {
    if (id == 0) return Result<std::string>::failure("no such id");
    return std::string("row ") + std::to_string(id);
}

TEST(Status, SuccessAndFailure) {
    Status ok = failsWhen(false);
    EXPECT_TRUE(ok.ok());
    EXPECT_TRUE(static_cast<bool>(ok));
    EXPECT_EQ(ok.message(), "");
    Status bad = failsWhen(true);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "disk full");
    EXPECT_EQ(bad.code(), 1105);
}

TEST(Status, ResultHoldsValueOrFailure) {
    auto r = nameOf(7);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), "row 7");
    EXPECT_TRUE(r.status().ok());
    auto f = nameOf(0);
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.message(), "no such id");
    // A failure with an empty message is still a failure.
    EXPECT_FALSE(Status::failure("").ok());
}

}  // namespace
}  // namespace zor
