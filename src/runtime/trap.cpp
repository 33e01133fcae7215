/*
 * Keeps the stack of running procedures that error reports read, and turns a compiler's function
 * signature into the name such a report shows. Names go onto the stack in upper case and
 * routineName answers in upper case too, so its result can be handed to setLineOf as it is. Line
 * changes go to the innermost frame, or to the innermost frame of a given name.
 */
#include "runtime/trap.h"

#include "runtime/text.h"

#include <vector>

namespace zor::runtime {

void CallStack::push(std::string procedure) { frames_.push_back(Frame{upper(procedure), 0}); }

void CallStack::pop() {
    // An unmatched pop on an empty stack does nothing.
    if (!frames_.empty()) frames_.pop_back();
}

void CallStack::setLine(int line) {
    if (!frames_.empty()) frames_.back().line = line;
}

// The comparison is exact, so a name in lower case finds no frame. The search runs from the newest
// frame back, so in a recursion the latest call gets the line.
bool CallStack::setLineOf(std::string_view procedure, int line) {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->procedure == procedure) {
            it->line = line;
            return true;
        }
    }
    return false;
}

std::string routineName(const std::source_location& where) {
    std::string_view sig = where.function_name();
    // The qualified name ends at the parameter list's '(' outside template
    // arguments; "operator()" keeps its brackets.
    std::size_t end = std::string_view::npos;
    int depth = 0;
    for (std::size_t i = 0; i < sig.size(); ++i) {
        char c = sig[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (c == '(' && depth == 0) {
            // The index steps over both brackets, so the next '(' is taken as the start of the
            // parameter list.
            if (sig.substr(0, i).ends_with("operator") && sig.substr(i, 2) == "()") {
                i += 1;
                continue;
            }
            end = i;
            break;
        }
    }
    std::string_view qualified = sig.substr(0, end);
    // Drop the return type: the name is the last blank-separated word outside template arguments.
    depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < qualified.size(); ++i) {
        char c = qualified[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (c == ' ' && depth == 0) start = i + 1;
    }
    qualified = qualified.substr(start);
    // The components, without template arguments; namespaces left out.
    std::vector<std::string> parts;
    std::string part;
    depth = 0;
    // Empty parts are dropped, which is what lets p.front() be called below without a check.
    auto flush = [&] {
        if (!part.empty()) parts.push_back(part);
        part.clear();
    };
    for (std::size_t i = 0; i < qualified.size(); ++i) {
        char c = qualified[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (depth > 0) continue;
        else if (c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
            flush();
            ++i;
        } else {
            part += c;
        }
    }
    flush();
    if (parts.empty()) return {};
    std::string name;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& p = parts[i];
        // A capital letter marks a class: "void zor::runtime::CheckinFlow::activate(int)" gives
        // the parts zor, runtime, CheckinFlow and activate, and ends as "CHECKINFLOW.ACTIVATE".
        // The last part is added whatever its case.
        bool hasCapital = false;
        for (char c : p) hasCapital = hasCapital || (c >= 'A' && c <= 'Z');
        if (hasCapital && p.front() != '{' && p.front() != '(') name += p + ".";
    }
    return upper(name + parts.back());
}

std::string CallStack::current() const { return frames_.empty() ? std::string() : frames_.back().procedure; }

}  // namespace zor::runtime
