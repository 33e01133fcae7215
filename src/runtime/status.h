// The one answer shape of our own routines where the system gives a routine
// no return code of its own: `Status` (success, or a failure with a message
// for the user or the log, and an optional number), and `Result<T>` (a value,
// or a failure Status). Data calls keep their documented return codes and
// the runtime keeps raising `RuntimeError`; these are for the rest.
//
//   Status s = loadSomething(cx);
//   if (!s) return s;                 // pass the failure up
//   Result<Installation> r = loadInstallation(root);
//   if (!r) report(r.status().message());
//   use(r.value());
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zor {

class [[nodiscard]] Status {
public:
    Status() = default;  // success
    static Status success() { return Status(); }
    static Status failure(std::string message, int code = 0) { return Status(std::move(message), code, true); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Empty for success.
    const std::string& message() const { return message_; }
    // The failure's number where its maker gives one (a platform error
    // number, an errno); 0 otherwise.
    int code() const { return code_; }

private:
    Status(std::string message, int code, bool failed) : message_(std::move(message)), code_(code), failed_(failed) {}
    std::string message_;
    int code_ = 0;
    bool failed_ = false;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}                     // NOLINT: a value is a success
    Result(Status failure) : status_(std::move(failure)) {}          // NOLINT: must be a failure
    static Result failure(std::string message, int code = 0) { return Result(Status::failure(std::move(message), code)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Success when a value is held.
    const Status& status() const { return status_; }
    const std::string& message() const { return status_.message(); }
    // The value; only when ok().
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace zor
