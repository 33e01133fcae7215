// A small clinic for the merge tests: two clients, three third parties, two
// contact types (GP and insurer) and the links between them, a recording
// host and a fresh merge context per code.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "correspondence/merge_engine.h"
#include "foundation/context.h"
#include "foundation/datetime.h"
#include "foundation/loaders.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"
#include "support/recording_host.h"
#include "support/table_rows.h"

namespace zor::test {

inline constexpr const char* kAnn = "00001ABC123";  // two GPs, one insurer
inline constexpr const char* kBob = "00002ABC123";  // one GP without a title
inline constexpr const char* kCid = "00003ABC123";  // no links
// Hill is linked to both Ann and Bob, and is the contact with an address and a telephone number.
inline constexpr const char* kHill = "ABC1232024031500000001";
inline constexpr const char* kRoe = "ABC1232024031500000002";
inline constexpr const char* kAcme = "ABC1232024031500000003";

// Every test starts from these same rows, as the constructor inserts them anew. Tests in other
// files rely on the exact values, so a changed field here can alter expected texts there.
class MergeTest : public DataSetTest {
protected:
    MergeTest() {
        cx.host = &host;
        // The trailing blank is deliberate test data: the current user code must give "Dr Who"
        // without it.
        cx.g.uname = "Dr Who ";
        using runtime::Date;
        using runtime::Value;
        // The day and month are both small, so a swapped order would show: 4 May 1980 must merge
        // as 04/05/1980.
        insertRow(cx.db, "client",
                  {{"clientno", Value(kAnn)}, {"title", Value("Mrs")}, {"firstname", Value("Ann")},
                   {"surname", Value("Smith")}, {"fullname", Value("Mrs Ann Smith")}, {"sex", Value("Female")},
                   {"dob", Value(Date::fromYmd(1980, 5, 4))}, {"town", Value("Leeds")}, {"mmexclude", Value(true)},
                   {"balance", Value(12.5)}, {"practitner", Value("SMITH")}, {"gpid", Value("G-77")}});
        // Bob has no first name and no date of birth.
        insertRow(cx.db, "client",
                  {{"clientno", Value(kBob)}, {"surname", Value("Roberts")}, {"title", Value("Mr")},
                   {"sex", Value("Male")}, {"fullname", Value("Mr Bob Roberts")}});
        insertRow(cx.db, "client", {{"clientno", Value(kCid)}, {"surname", Value("Cole")}});
        contactType(1, "GP", "1", "GP", "General Practitioner", "Surgery");
        contactType(2, "INS", "2", "Insurer", "", "Insurance Co.");
        insertRow(cx.db, "contacts",
                  {{"contactid", Value(kHill)}, {"contact", Value("Dr Jane Hill")}, {"company", Value("Hill Surgery")},
                   {"address1", Value("1 High St")}, {"postcode", Value("AB1 2CD")}, {"tel", Value(" 0113 ")}});
        insertRow(cx.db, "contacts",
                  {{"contactid", Value(kRoe)}, {"contact", Value("Dr Bob Roe")}, {"title", Value("Partner")},
                   {"company", Value("Roe Practice")}});
        insertRow(cx.db, "contacts", {{"contactid", Value(kAcme)}, {"company", Value("Acme Insurance")}});
        // Ann's first GP link is the one with a text and a number; the other links keep the
        // defaults.
        link(kAnn, kHill, "1", "first GP", 12.5);
        link(kAnn, kRoe, "1");
        link(kAnn, kAcme, "2");
        link(kBob, kHill, "1");
        // Called last, once the contact types and links are in their tables.
        loadaclientcontact(cx);
    }

    // The id fills contlistid, the value by which link() names a type; the type text itself is
    // only a label.
    void contactType(int order, const char* mergeid, const char* id, const char* type, const char* contname,
                     const char* compname) {
        using runtime::Value;
        insertRow(cx.db, "contactlist",
                  {{"corder", Value(order)}, {"mergeid", Value(mergeid)}, {"contlistid", Value(id)},
                   {"type", Value(type)}, {"contname", Value(contname)}, {"compname", Value(compname)}});
    }
    // The type is a contact type's id, so "1" makes the contact a GP and "2" an insurer.
    void link(const char* clientno, const char* contactid, const char* type, const char* text = "",
              double number = 0) {
        using runtime::Value;
        // Shared by all fixtures of one process, so keys run on: the first takes L1 to L4, the
        // next starts at L5. Tests should not count on a particular key.
        static int n = 0;
        insertRow(cx.db, "clientcontact",
                  {{"indexkey", Value("L" + std::to_string(++n))}, {"clientno", Value(clientno)},
                   {"contactid", Value(contactid)}, {"contlistid", Value(type)}, {"text", Value(text)},
                   {"number", Value(number)}});
    }

    // One code merged in a fresh context about `clientno` ("" for a
    // present empty number, nullptr for none), unattended unless asked.
    std::string merge(std::string_view marker, const char* clientno = kAnn, bool skipprompt = true) {
        MergeContext m;
        // An absent number and an empty one differ: without the variable the surname code gives
        // "{SURNAME- Client No Not Found}", with an empty one it gives "".
        if (clientno) m.vars.set("clientno", runtime::Value(clientno));
        return merge(m, marker, skipprompt);
    }
    // Sets the code first, since processing reads it from the context. The context stays with the
    // caller, so a client copy loaded by one code is still there for the next.
    std::string merge(MergeContext& m, std::string_view marker, bool skipprompt = true) {
        setmergecode(m, marker);
        return processmergefield(cx, m, skipprompt);
    }

    // The context points at this object, and tests queue answers in it before a merge and read its
    // calls afterwards.
    RecordingHost host;
};

}  // namespace zor::test
