// Report field getters: one value each for the clinic program's report and
// letter layouts, by client number or user name. Each opens its table a
// second time under an alias of its own, seeks the row on the table's tag
// (client numbers, user names and the compound key of practitioner and
// insurer exactly, each part padded to its field's width), reads the value,
// closes that alias and selects the caller's work area again. An empty key
// finds no row. With no row the answer is the field's blank value ("" for
// text, the empty date for getdob).
#pragma once

#include <string>
#include <string_view>

#include "runtime/date.h"
#include "runtime/value.h"

namespace zor {

struct Context;

std::string getcname(Context& cx, std::string_view clientno);  // fullname, trimmed
// One line: address1 trimmed and ", "; then address2, address3, town and
// county, each trimmed and followed by ", " when not empty, by one blank
// when empty; then the postcode trimmed; when `client` has a field
// `country`, ", " and the trimmed country (also when it is empty).
std::string getaddress(Context& cx, std::string_view clientno);
runtime::Date getdob(Context& cx, std::string_view clientno);
// field1, field2, field3, ref and policyno as stored: padded to the field's width.
std::string getfield1(Context& cx, std::string_view clientno);
std::string getfield2(Context& cx, std::string_view clientno);
std::string getfield3(Context& cx, std::string_view clientno);
std::string getref(Context& cx, std::string_view clientno);
std::string getpol(Context& cx, std::string_view clientno);
// The field of that name (any case) as stored, when `client` has it; else
// "" (text). The name is looked up among the table's fields, never put
// into a statement.
runtime::Value getfield(Context& cx, std::string_view clientno, std::string_view fieldname);
// The client's GP: contactname of the client's gpid, trimmed.
std::string getgpn(Context& cx, std::string_view clientno);
// The provider code of the practitioner with the client's insurer (insid):
// the `provcode` row of practitioner and insurer, its provcode trimmed; ""
// when the client has no insurer or there is no such row.
std::string getprovcode(Context& cx, std::string_view practitioner, std::string_view clientno);
std::string getprtitle(Context& cx, std::string_view username);  // uprofile.user_title, trimmed
std::string getprreg(Context& cx, std::string_view username);    // uprofile.registerno, trimmed

}  // namespace zor
