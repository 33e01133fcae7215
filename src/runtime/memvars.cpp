/*
 * Keeps variables and arrays in two separate maps, so one name can stand in both. Each lookup and
 * change goes through key(), which makes "M.Name", "m.name" and "name" one entry.
 */
#include "runtime/memvars.h"

#include "runtime/errors.h"
#include "runtime/text.h"

namespace zor::runtime {

std::string MemVars::key(std::string_view name) {
    std::string k = lower(trim(name));
    // Works after trimming and lower-casing, so " M.Name" is cut too. Only one prefix goes.
    if (startsWith(k, "m.")) k.erase(0, 2);
    return k;
}

void MemVars::set(std::string_view name, Value v) { vars_[key(name)] = std::move(v); }

bool MemVars::exists(std::string_view name) const { return vars_.count(key(name)) > 0; }

const Value& MemVars::get(std::string_view name) const {
    auto it = vars_.find(key(name));
    if (it == vars_.end()) raise(err::kVariableNotFound, "variable '" + key(name) + "'");
    // The reference returned below points into the map and ends when the variable is released or
    // cleared; find() hands out a copy instead.
    return it->second;
}

std::optional<Value> MemVars::find(std::string_view name) const {
    auto it = vars_.find(key(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

void MemVars::release(std::string_view name) { vars_.erase(key(name)); }

std::vector<std::string> MemVars::names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : vars_) out.push_back(k);
    return out;
}

void MemVars::setArray(std::string_view name, Array a) { arrays_[key(name)] = std::move(a); }
bool MemVars::arrayExists(std::string_view name) const { return arrays_.count(key(name)) > 0; }
MemVars::Array& MemVars::array(std::string_view name) { return arrays_[key(name)]; }
const MemVars::Array* MemVars::findArray(std::string_view name) const {
    auto it = arrays_.find(key(name));
    return it == arrays_.end() ? nullptr : &it->second;
}

}  // namespace zor::runtime
