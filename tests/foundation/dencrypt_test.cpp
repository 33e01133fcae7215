// The stored-password decipher against passwords enciphered by the rule of
// the setup forms (each byte plus the key's byte, modulo 256).
#include "foundation/dencrypt.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/context.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/session.h"
#include "support/dataset_fixture.h"

namespace zor {
namespace {

// Key letter 1 is 'F' (code 70), so stored code 10 there deciphers to 196.
const std::string kKey = "FABCDEFGHIJKLMNOPQRSTUVWXYZABCDE";

using test::encipher;

TEST(Dencrypt, Cases) {
    std::string sixtyFour;
    for (int i = 0; i < 64; ++i) sixtyFour += char('a' + i % 26);
    struct Case {
        const char* name;
        std::string stored;
        std::string want;
    } cases[] = {
        {"empty", "", ""},
        {"all blanks", "      ", ""},
        {"ordinary password", encipher("Secret99", kKey), "Secret99"},
        {"below the key's code wraps past zero", std::string(1, char(10)), std::string(1, char(196))},
        {"position 33 uses the first key letter again", encipher(std::string(33, 'x'), kKey), std::string(33, 'x')},
        {"64 characters use the key twice", encipher(sixtyFour, kKey), sixtyFour},
        {"trailing blanks of a padded field", encipher("pw", kKey) + "    ", "pw"},
        {"every byte value", encipher(std::string("\x00\x01\x7F\x80\xFE\xFF", 6), kKey),
         std::string("\x00\x01\x7F\x80\xFE\xFF", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(DENCRYPT(c.stored, kKey), c.want) << c.name;

    // Position 33 on its own: 'F' + 1 stored there gives code 1.
    std::string at33(33, char('A' + 1));
    at33[0] = char('F' + 1);
    at33[32] = char('F' + 1);
    EXPECT_EQ(DENCRYPT(at33, kKey)[32], char(1));
}

TEST(Dencrypt, ABlankThatEnciphersTheLastCharacterIsLost) {
    // Key letter 3 is 'B' (66): the password byte 222 enciphers to 288 % 256 = 32, a blank.
    const std::string plain = std::string("ab") + char(222);
    const std::string stored = encipher(plain, kKey);
    ASSERT_EQ(stored.back(), ' ');
    EXPECT_EQ(DENCRYPT(stored, kKey), "ab");
}

TEST(Dencrypt, UsesTheInstallationKeyAndNeedsOne) {
    runtime::FakeClock clock(runtime::DateTime{runtime::Date::fromYmd(2024, 3, 1), 0});
    runtime::Session session(clock);
    Context cx(session);
    cx.inst.key = kKey;
    EXPECT_EQ(DENCRYPT(cx, encipher("mailpass", kKey)), "mailpass");
    EXPECT_NE(DENCRYPT(encipher("mailpass", kKey), "ZYXWVUTSRQPONMLKJIHGFEDCBAZYXWVU"), "mailpass");
    cx.inst.key.clear();
    EXPECT_THROW(DENCRYPT(cx, "abc"), std::invalid_argument);
}

}  // namespace
}  // namespace zor
