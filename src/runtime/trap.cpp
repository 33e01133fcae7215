#include "runtime/trap.h"

#include "runtime/text.h"

namespace zor::runtime {

void CallStack::push(std::string procedure) { frames_.push_back(Frame{upper(procedure), 0}); }

void CallStack::pop() {
    if (!frames_.empty()) frames_.pop_back();
}

void CallStack::setLine(int line) {
    if (!frames_.empty()) frames_.back().line = line;
}

std::string CallStack::current() const { return frames_.empty() ? std::string() : frames_.back().procedure; }

}  // namespace zor::runtime
