// Memory variables: a run's store of named typed values, the `m.` copies of
// configuration rows and records. Names compare ignoring case; "m.name" and
// "name" are the same variable.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace zor::runtime {

class MemVars {
public:
    void set(std::string_view name, Value v);
    bool exists(std::string_view name) const;
    // The variable's value; raises error 12 when it does not exist.
    const Value& get(std::string_view name) const;
    std::optional<Value> find(std::string_view name) const;
    void release(std::string_view name);
    void clear() { vars_.clear(); }
    std::vector<std::string> names() const;  // lower case, without "m."

    // Named arrays (a caller's array that a select fills): rows of columns.
    using Array = std::vector<std::vector<Value>>;
    void setArray(std::string_view name, Array a);
    bool arrayExists(std::string_view name) const;
    Array& array(std::string_view name);  // creates an empty one when missing
    const Array* findArray(std::string_view name) const;

    static std::string key(std::string_view name);  // lower case, "m." cut

private:
    std::map<std::string, Value> vars_;
    std::map<std::string, Array> arrays_;
};

}  // namespace zor::runtime
