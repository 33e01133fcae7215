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
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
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

class CallStack {
public:
    void push(std::string procedure);
    void pop();
    void setLine(int line);
    const std::vector<Frame>& frames() const { return frames_; }
    // The running procedure's name, "" at top level.
    std::string current() const;

private:
    std::vector<Frame> frames_;
};

}  // namespace zor::runtime
