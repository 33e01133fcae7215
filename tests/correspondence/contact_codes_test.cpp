// Contact-type merge codes: the type that takes a code, the choice of
// contacts, joining, the suffixes and the line-break rule.
#include "correspondence/contact_codes.h"

#include <gtest/gtest.h>

#include "correspondence/customform_answers.h"
#include "correspondence/letter.h"
#include "merge_fixture.h"

namespace zor {
namespace {

using runtime::Value;
using test::kAcme;
using test::kAnn;
using test::kBob;
using test::kCid;
using test::kHill;
using test::kRoe;

class ContactCodesTest : public test::MergeTest {};

TEST_F(ContactCodesTest, SuffixesOfOneContact) {
    struct Case {
        const char* marker;
        const char* text;
    };
    // Bob has one GP link, to Dr Hill (link text "", number 0).
    const Case cases[] = {
        {"<<GP-NAME>>", "Dr Jane Hill"},
        {"<<GP-CONTACTNAME>>", "Dr Jane Hill"},
        {"<<GP-ADDRESS>>", "Hill Surgery\r\n1 High St\r\nAB1 2CD\r\n"},
        {"<<GP-COMPANYNAME>>", "Hill Surgery"},
        {"<<GP-TEL>>", "0113"},
        {"<<GP-NAMEADDRESS>>", "Dr Jane Hill\r\nHill Surgery\r\n1 High St\r\nAB1 2CD\r\n"},
        {"<<GP-SALUTATION>>", "Dr Jane Hill"},
        {"<<GP-TITLE>>", ""},
        {"<<GP-DEPARTMENT>>", ""},
        {"<<GP-NUMBER>>", "0.00"},
        {"<<U:GP-NAME>>", "DR JANE HILL"},
        {"<<INS-NAME>>", "{INS-NAME - Contact ID Not Found}"},
        {"<<ins-name>>", ""},  // optional
        {"<<INS-NOSUCH>>", "{INS-NOSUCH - Contact ID Not Found}"},
    };
    for (const Case& c : cases) EXPECT_EQ(merge(c.marker, kBob), c.text) << c.marker;
    // The link values of Ann's first GP link.
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    m.amergeclientcontact = runtime::MemVars::Array{{Value("1"), Value(kHill), Value(true)}};
    EXPECT_EQ(merge(m, "<<GP-TEXT>>"), "first GP");
    EXPECT_EQ(merge(m, "<<GP-NUMBER>>"), "12.50");
}

TEST_F(ContactCodesTest, TwoLinksUnattendedAreJoined) {
    EXPECT_EQ(merge("<<GP-NAME>>", kAnn), "Dr Jane Hill" "Additional General Practitioner\r\n" "Dr Bob Roe");
    // The heading is the company heading when the type has no contact heading.
    link(kAnn, kHill, "2");
    EXPECT_EQ(merge("<<INS-COMPANYNAME>>", kAnn), "Acme Insurance" "Additional Insurance Co.\r\n" "Hill Surgery");
    EXPECT_EQ(host.count("selectcontact"), 0);
}

TEST_F(ContactCodesTest, AttendedTheFormChooses) {
    host.answers["selectcontact"] = {Value(kRoe)};
    EXPECT_EQ(merge("<<GP-NAME>>", kAnn, false), "Dr Bob Roe");
    ASSERT_EQ(host.count("selectcontact"), 1);
    const FormArgs args = host.callsOf("selectcontact")[0].args;
    EXPECT_EQ(args[0].text(), "1");
    EXPECT_EQ(args[1].text(), std::string(kHill) + "," + kRoe);
    EXPECT_EQ(args[2].text(), kAnn);
    EXPECT_EQ(args[3].text(), "Mrs Ann Smith");
    // Several chosen: joined as unattended.
    host.answers["selectcontact"] = {Value(std::string(kRoe) + "," + kHill)};
    EXPECT_EQ(merge("<<GP-NAME>>", kAnn, false), "Dr Bob Roe" "Additional General Practitioner\r\n" "Dr Jane Hill");
    // One link: no form. No link: the form opens; cancelled, the missing text.
    EXPECT_EQ(merge("<<GP-NAME>>", kBob, false), "Dr Jane Hill");
    EXPECT_EQ(host.count("selectcontact"), 2);
    EXPECT_EQ(merge("<<GP-NAME>>", kCid, false), "{GP-NAME - Contact ID Not Found}");
    EXPECT_EQ(host.count("selectcontact"), 3);
}

TEST_F(ContactCodesTest, ACallersChosenLinkIsTakenWithoutAsking) {
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    m.amergeclientcontact = runtime::MemVars::Array{
        {Value("1"), Value(kHill), Value(false)}, {Value("1"), Value(kRoe), Value(true)},
        {Value("2"), Value(kAcme), Value(false)}};
    EXPECT_EQ(merge(m, "<<GP-NAME>>", false), "Dr Bob Roe");
    EXPECT_EQ(host.count("selectcontact"), 0);
}

TEST_F(ContactCodesTest, WithoutAClientTheAddressedContact) {
    MergeContext m;
    m.contactid = kRoe;
    EXPECT_EQ(merge(m, "<<GP-NAME>>"), "Dr Bob Roe");
    EXPECT_EQ(merge(m, "<<INS-TITLE>>"), "Partner");
    MergeContext none;
    EXPECT_EQ(merge(none, "<<GP-NAME>>"), "{GP-NAME - Contact ID Not Found}");
    EXPECT_EQ(none.contactid, std::optional<std::string>(""));
}

TEST_F(ContactCodesTest, AnEarlierMergeIdTakesTheCodesItBegins) {
    // Type "G" comes first; "<<GP-NAME>>" is its code with the suffix "P-NAME>>".
    contactType(0, "G", "3", "Group", "Group", "");
    loadaclientcontact(cx);
    EXPECT_EQ(merge("<<GP-NAME>>", kBob), "{GP-NAME - Contact ID Not Found}");
    // With a contact of that type the unknown suffix goes on to fields, never to type GP.
    link(kBob, kAcme, "3");
    MergeContext m;
    m.vars.set("clientno", Value(kBob));
    std::string text = merge(m, "<<GP-NAME>>");
    EXPECT_NE(text, "Dr Jane Hill");
    MergeContext again;
    again.vars.set("clientno", Value(kBob));
    again.vars.set("surname", Value("Roberts"));
    setmergecode(again, "<<GP-NAME>>");
    EXPECT_EQ(text, customformlookup(cx, again, true));
}

TEST_F(ContactCodesTest, AFieldBeginningWithAMergeId) {
    // "<<GPID>>" is taken by type GP: a field for a client with a GP, the
    // missing text for one without.
    EXPECT_EQ(merge("<<GPID>>", kAnn), "G-77");
    EXPECT_EQ(merge("<<GPID>>", kCid), "{GPID - Contact ID Not Found}");
}

TEST_F(ContactCodesTest, AnEmptyMergeIdTakesEveryCode) {
    contactType(3, "", "9", "Other", "Other", "");
    loadaclientcontact(cx);
    EXPECT_EQ(merge("<<TOWN>>", kAnn), "{TOWN - Contact ID Not Found}");
    EXPECT_EQ(merge("<<SURNAME>>", kAnn), "Smith");  // the fixed codes come first
    link(kAnn, kRoe, "9");
    EXPECT_EQ(merge("<<-NAME>>", kAnn), "Dr Bob Roe");
    EXPECT_EQ(merge("<<TOWN>>", kAnn), "Leeds");
}

TEST_F(ContactCodesTest, NoContactTypesSetUp) {
    cx.db.execute("DELETE FROM main.contactlist");
    loadaclientcontact(cx);  // leaves the list's blank row
    EXPECT_EQ(merge("<<TOWN>>", kAnn), "Leeds");
    EXPECT_EQ(merge("<<GP-NAME>>", kAnn), merge("<<GP-NAME>>", kCid));
}

TEST_F(ContactCodesTest, EmptyClientNumberHasNoLinks) {
    link("", kHill, "1");
    auto links = clientcontactlinks(cx, "");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0][1].text(), "");
    EXPECT_EQ(clientcontactlinks(cx, "   ").size(), 1u);
    // A prefix of a client number is no client number.
    EXPECT_EQ(clientcontactlinks(cx, "00001").size(), 1u);
    EXPECT_EQ(clientcontactlinks(cx, kAnn).size(), 3u);
    // A present empty client number: the addressed contact, no links.
    MergeContext m;
    m.vars.set("clientno", Value(""));
    EXPECT_EQ(merge(m, "<<GP-NAME>>"), "{GP-NAME - Contact ID Not Found}");
}

TEST_F(ContactCodesTest, EmptyTitleLineIsRemovedOnlyWithItsLineEnd) {
    struct Case {
        const char* clientno;
        const char* text;
        const char* merged;
    };
    const Case cases[] = {
        {kBob, "Dear\r\n<<GP-TITLE>>\r\nNext", "Dear\r\nNext"},
        {kBob, "Dear\r\n<<GP-DEPARTMENT>>\r\nNext", "Dear\r\nNext"},
        // Text after the code on its line stays whole.
        {kBob, "<<GP-TITLE>> Smith", " Smith"},
        {kBob, "<<GP-TITLE>>\rX", "\rX"},
        {kBob, "<<GP-TITLE>>", ""},
        // A second contact's title keeps the line.
        {kAnn, "<<GP-TITLE>>\r\nNext", "Additional General Practitioner\r\nPartner\r\nNext"},
        // Other codes never take the line end.
        {kBob, "<<GP-WEB>>\r\nNext", "\r\nNext"},
    };
    for (const Case& c : cases) {
        MergeContext m;
        m.vars.set("clientno", Value(c.clientno));
        EXPECT_EQ(CompileLetter(cx, m, c.text, true, false), c.merged) << c.text;
    }
}

TEST_F(ContactCodesTest, AContactsDetailNeverReplacesTheClientsField) {
    cx.db.execute("UPDATE main.client SET email = 'ann@example.org', accntnote = 'pays monthly' WHERE clientno = :c",
                  {{"c", Value(kAnn)}});
    cx.db.execute("UPDATE main.contacts SET email = 'gp@example.org', accntnote = 'GP note' WHERE contactid = :id",
                  {{"id", Value(kRoe)}});
    MergeContext m;
    m.vars.set("clientno", Value(kAnn));
    m.amergeclientcontact = runtime::MemVars::Array{{Value("1"), Value(kRoe), Value(true)}};
    EXPECT_EQ(CompileLetter(cx, m, "<<GP-EMAIL>> <<EMAIL>> <<GP-ACCNTNOTE>> <<ACCNTNOTE>> <<GP-WEB>>|<<WEB>>", true,
                            false),
              "gp@example.org ann@example.org GP note pays monthly |{WEB Not Found}");
}

TEST_F(ContactCodesTest, AnAddressBlockReadsTheContactOnce) {
    MergeContext m;
    m.vars.set("clientno", Value(kBob));
    m.acontact = runtime::MemVars::Array{};
    EXPECT_EQ(merge(m, "<<GP-NAME>>"), "Dr Jane Hill");
    // A change now is not seen by the rest of the block: it comes from the cache.
    cx.db.execute("UPDATE main.contacts SET company = 'Moved' WHERE contactid = :id", {{"id", Value(kHill)}});
    EXPECT_EQ(merge(m, "<<GP-COMPANYNAME>>"), "Hill Surgery");
    EXPECT_EQ(merge(m, "<<GP-ADDRESS>>"), "Hill Surgery\r\n1 High St\r\nAB1 2CD\r\n");
    // The next merge has a cache of its own.
    MergeContext next;
    next.vars.set("clientno", Value(kBob));
    next.acontact = runtime::MemVars::Array{};
    EXPECT_EQ(merge(next, "<<GP-COMPANYNAME>>"), "Moved");
}

}  // namespace
}  // namespace zor
