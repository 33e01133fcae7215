// Shorthands for writing the schema catalogue's table groups: one call per
// field in the platform's notation (C(n), N(w,d), L, D, T, M ...) and one
// per index tag. Used only by the src/schema/tables_<group>.cpp files.
//
// Key expressions. A tag on one column is that column. A key of several
// parts is written as one printf() that lays the parts out exactly as the
// platform's fixed-width key does: each text part but the last padded to its
// field width ('%-30s'), dates as their stored "YYYY-MM-DD" text (which
// sorts like the platform's eight digits, padded to 10 so that an empty date
// keeps the later parts in place), numbers right-aligned ('%12d'). printf
// also turns a NULL part into blanks, where `||` would make the whole key
// NULL. A seek on such a tag builds its key with the same widths.
#pragma once

#include <string>
#include <vector>

#include "runtime/catalogue.h"

namespace zor::schema {
using runtime::FieldDef;
using runtime::IndexDef;
using runtime::TableDef;
}  // namespace zor::schema

namespace zor::schema::fields {

inline FieldDef C(std::string name, int width) { return {std::move(name), 'C', width, 0}; }
inline FieldDef N(std::string name, int width, int decimals = 0) { return {std::move(name), 'N', width, decimals}; }
inline FieldDef L(std::string name) { return {std::move(name), 'L', 1, 0}; }
inline FieldDef D(std::string name) { return {std::move(name), 'D', 8, 0}; }
inline FieldDef T(std::string name) { return {std::move(name), 'T', 8, 0}; }
inline FieldDef M(std::string name) { return {std::move(name), 'M', 4, 0}; }

inline IndexDef tag(std::string name, std::string expression) {
    return {std::move(name), std::move(expression), false, false};
}
inline IndexDef tagDescending(std::string name, std::string expression) {
    return {std::move(name), std::move(expression), true, false};
}
// The tag on the record id `indexkey`, which the reindex builds on every
// table that has the field.
inline IndexDef indexkeyTag() { return tag("indexkey", "indexkey"); }

// The six stamp fields of the data layer: adddate D, addtime C(8),
// adduser C(10) (initials), moddate D, modtime C(8), moduser C(10).
inline void addStampFields(std::vector<FieldDef>& fields) {
    fields.push_back(D("adddate"));
    fields.push_back(C("addtime", 8));
    fields.push_back(C("adduser", 10));
    fields.push_back(D("moddate"));
    fields.push_back(C("modtime", 8));
    fields.push_back(C("moduser", 10));
}

// Appends fields named prefix+first .. prefix+last made by make(name).
template <typename Make>
void addNumbered(std::vector<FieldDef>& fields, const std::string& prefix, int first, int last, Make make) {
    for (int i = first; i <= last; ++i) fields.push_back(make(prefix + std::to_string(i)));
}

}  // namespace zor::schema::fields
