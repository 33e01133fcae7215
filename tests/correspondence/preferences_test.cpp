// Contact-preference defaults: the clinic's default switches, then the
// first preferred channel the client can be reached by, on the caller's
// copy of the client row, and the changed flag.
#include "correspondence/preferences.h"

#include "activity_fixture.h"

namespace zor {
namespace {

using runtime::Value;

// Each test writes the clinic's settings per category into the session's variables, builds a
// client copy in memory, runs updateclientpreferences on it and reads the copy's flags back as
// letters. The copy and the changed flag are the whole result under test. The settings stay in cx
// between calls, so config rewrites all four categories each time and no case inherits the one
// before.
class PreferencesTest : public test::ActivityTest {
protected:
    // The configuration's copies: defaults and preferences per category.
    void config(const std::vector<std::string>& defaults, const std::vector<std::string>& preferences) {
        for (int k = 1; k <= 4; ++k) {
            // Categories count from 1 and the vectors from 0. A category past the end of its list
            // gets an empty text, so config({"0100"}, {"E"}) blanks categories 2 to 4.
            cx.db.vars.set("gxcontact" + std::to_string(k), Value(k <= int(defaults.size()) ? defaults[k - 1] : ""));
            cx.db.vars.set("gpcontact" + std::to_string(k),
                           Value(k <= int(preferences.size()) ? preferences[k - 1] : ""));
        }
    }
    // The flags of a category as letters ("le" for letter and e-mail).
    static std::string flags(const runtime::MemVars& c, int k) {
        // Letters come out in the order l, e, s, t, so an expected value is written "le" and not
        // "el". A missing variable reads the same as one that is off.
        std::string out;
        for (char ch : std::string("lest"))
            if (auto v = c.find("xcontact" + std::to_string(k) + ch); v && v->logical()) out += ch;
        return out;
    }
    static runtime::MemVars clientCopy(std::vector<std::pair<std::string, Value>> fields) {
        // All sixteen flags are set off first and the given fields go in last, so a case names
        // only what differs.
        runtime::MemVars c;
        for (const char* k : {"1", "2", "3", "4"})
            for (char ch : std::string("lest")) c.set(std::string("xcontact") + k + ch, Value(false));
        for (auto& [n, v] : fields) c.set(n, v);
        return c;
    }
};

TEST_F(PreferencesTest, DefaultsThenTheFirstReachablePreference) {
    struct Case {
        const char* name;
        std::vector<std::string> defaults, preferences;
        std::vector<std::pair<std::string, Value>> client;
        std::vector<std::string> expected;  // flags of categories 1 to 4
        bool updated;
    };
    // In the first case 1000 switches the letter on, then E is reachable through the e-mail
    // address, which gives "le". Defaults also switch off: in the last case the text 1 turns l on
    // and clears the t the client had.
    const Case cases[] = {
        {"defaults 1000, ESLT, an e-mail address", {"1000"}, {"ESLT"}, {{"email", Value("a@b.test")}},
         {"le", "", "", ""}, true},
        {"no e-mail but a mobile and an address: SMS, not letter", {"0000"}, {"ESLT"},
         {{"telmobile", Value("07700 900000")}, {"address1", Value("1 High St")}}, {"s", "", "", ""}, true},
        {"no contact details: the defaults alone, nothing changed", {"0000", "0100"}, {"ESLT", "LT"},
         {{"xcontact2e", Value(true)}}, {"", "e", "", ""}, false},
        {"no contact details: a default switched on", {"0010"}, {"ESLT"}, {}, {"s", "", "", ""}, true},
        {"excluded from mail shots", {"1000", "1000", "1000", "1111"}, {"L", "L", "L", "L"},
         {{"mmexclude", Value(true)}, {"town", Value("Leeds")}, {"xcontact4e", Value(true)}},
         {"l", "l", "l", ""}, true},
        {"an empty preference changes nothing", {"0000", "0000"}, {"", "T"}, {{"telwork", Value("0113 496 0000")}},
         {"", "t", "", ""}, true},
        {"unknown letters are passed over", {"0000"}, {"XQT"}, {{"telhome", Value("0113 496 0001")}},
         {"t", "", "", ""}, true},
        {"a short default text leaves the rest off", {"1"}, {}, {{"xcontact1t", Value(true)}}, {"l", "", "", ""},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config(c.defaults, c.preferences);
        runtime::MemVars copy = clientCopy(c.client);
        bool xupdated = false;
        updateclientpreferences(cx, copy, xupdated);
        // The index needs four entries in expected, so a case must spell out its empty categories
        // too.
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(flags(copy, k), c.expected[k - 1]) << "category " << k;
        EXPECT_EQ(xupdated, c.updated);
    }
}

TEST_F(PreferencesTest, AFlagAlreadyOnStillCountsAsUpdatedInTheSecondPass) {
    // 0100 agrees with the e already on, so the defaults change nothing. E then finds the e-mail
    // address, and that pass reports an update without a change.
    config({"0100"}, {"E"});
    runtime::MemVars copy = clientCopy({{"xcontact1e", Value(true)}, {"email", Value("a@b.test")}});
    bool xupdated = false;
    updateclientpreferences(cx, copy, xupdated);
    EXPECT_EQ(flags(copy, 1), "e");
    EXPECT_TRUE(xupdated);

    // Never cleared here.
    config({}, {});
    runtime::MemVars none = clientCopy({});
    // Starts as true with nothing to change, so one flag can be passed through several calls.
    xupdated = true;
    updateclientpreferences(cx, none, xupdated);
    EXPECT_TRUE(xupdated);
}

}  // namespace
}  // namespace zor
