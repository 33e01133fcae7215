// Error traps and the call stack.
//
// A trap is the handler armed for errors (the platform's ON ERROR). Code
// that may fail runs its statement through Session::guard(proc, line, step):
// when the step raises a RuntimeError and a trap is armed, the trap is told
// the error, the procedure and the line, and answers what happens next:
//   Retry  - run the failing step again;
//   Resume - go on after the failing step;
//   Reset  - unwind to the top-level program: ResetToTop is thrown, and the
//            program's main loop (or the Qt slot wrapper) catches it.
// With no trap armed the error propagates as an exception.
//
// TrapScope saves the trap in force, arms another and restores the saved one
// when it ends, as the library's local silent traps do.
//
// Where an error arose: a guarded step names its procedure and line, or
// passes the caller's std::source_location (Session::guard(step), and the
// data layer's entry points take one as their last, defaulted argument), so
// a report names the routine and line that made the failing call rather
// than line 0 of the data layer.
#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zor::runtime {

enum class TrapAction { Retry, Resume, Reset };

struct ErrorEvent {
    int number = 0;
    std::string message;
    std::string procedure;  // upper case, as error reports show it
    int line = 0;
};

using TrapHandler = std::function<TrapAction(const ErrorEvent&)>;

// Thrown by a Reset; the top level catches it and starts over.
class ResetToTop : public std::exception {
public:
    const char* what() const noexcept override { return "reset to top level"; }
};

struct Frame {
    std::string procedure;  // upper case
    int line = 0;           // the line of the statement running in this frame
};

class Traps {
public:
    void arm(TrapHandler h) { current_ = std::move(h); }
    void disarm() { current_ = nullptr; }
    bool armed() const { return static_cast<bool>(current_); }
    const TrapHandler& current() const { return current_; }
    std::string name;  // the armed trap's name for reports ("err_proc", "checkin_error"...)

private:
    TrapHandler current_;
};

// The procedure name a report gives the routine of a source location, upper
// case: the function's own name, after the classes it is a member of joined
// with "." ("CHECKINFLOW.ACTIVATE"); namespaces (lower case by our naming)
// are left out, a lambda counts as the function it is written in.
std::string routineName(const std::source_location& where);

class CallStack {
public:
    void push(std::string procedure);
    void pop();
    void setLine(int line);
    // Sets the line of the innermost frame of `procedure` (upper case);
    // answers false when no frame has that name.
    bool setLineOf(std::string_view procedure, int line);
    const std::vector<Frame>& frames() const { return frames_; }
    // The running procedure's name, "" at top level.
    std::string current() const;

private:
    std::vector<Frame> frames_;
};

}  // namespace zor::runtime
