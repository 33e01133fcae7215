// The stored-name rules (what the import writes into `client`) and the
// display rules of letters (propersurname, getsalutation).
#include "records/names.h"

#include <gtest/gtest.h>

namespace zor {
namespace {

struct NameCase {
    const char* in;
    const char* stored;   // storedSurname
    const char* display;  // propersurname
};

// The hyphen rule works on the apostrophe rule's result and, since proper
// case capitalises only after blanks, takes the capital after the
// apostrophe away again: the stored form keeps that.
const NameCase kSurnames[] = {
    {"smith", "Smith", "Smith"},
    {"SMITH", "Smith", "Smith"},
    {"o'brien", "O'Brien", "O'Brien"},
    {"smith-jones", "Smith-Jones", "Smith-Jones"},
    {"o'brien-smith", "O'brien-Smith", "O'brien-Smith"},
    {"O'BRIEN-SMITH", "O'brien-Smith", "O'brien-Smith"},
    {"MCDONALD", "McDonald", " McDonald"},
    {"mcdonald", "McDonald", " McDonald"},
    {"mcdonald-smith", "McDonald-smith", " McDonald-smith"},
    {"Mc Donald", "McDonald", " McDonald"},
    {"mc", "Mc", " Mc"},
    {"van der berg", "Van Der Berg", "Van Der Berg"},
    {"smith   ", "Smith   ", "Smith   "},
    {"", "", ""},
};

TEST(StoredNames, SurnameRules) {
    for (const auto& c : kSurnames) {
        EXPECT_EQ(storedSurname(c.in), c.stored) << "stored form of '" << c.in << "'";
        EXPECT_EQ(propersurname(c.in), c.display) << "display form of '" << c.in << "'";
    }
}

TEST(StoredNames, TitlesAndFirstNamesInProperCase) {
    EXPECT_EQ(storedName("MR"), "Mr");
    EXPECT_EQ(storedName("mary ann"), "Mary Ann");
    EXPECT_EQ(storedName("jean-paul"), "Jean-paul");
}

TEST(StoredNames, FullnameFromTrimmedParts) {
    struct Case {
        const char *title, *first, *sur, *full;
    } cases[] = {
        {"Mr", "John", "Smith", "Mr John Smith"},
        {"Mr", "", "Smith", "Mr  Smith"},  // an empty first name leaves two blanks
        {"", "John", "Smith", "John Smith"},
        {"Mr ", " John ", "Smith  ", "Mr John Smith"},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedFullname(c.title, c.first, c.sur), c.full)
            << "'" << c.title << "' '" << c.first << "' '" << c.sur << "'";
}

TEST(Salutation, TitleAndSurnameForInitialsOrShortNames) {
    struct Case {
        const char *title, *first, *sur, *greeting;
    } cases[] = {
        {"mr", "J.", "SMITH", "Mr Smith"},
        {"mr", "", "smith", "Mr Smith"},
        {"", "Jo", "smith", " Smith"},  // an empty title still leaves the blank
        {"dr", "j.r.", "MCDONALD", "Dr McDonald"},
        {"MRS", "Ann.Marie", "o'brien", "Mrs O'Brien"},
        {"Mrs", "MARY ANN", "x", "Mary"},
        {"Mrs", "  mary ann", "x", "Mary"},  // not the empty text before the leading blanks
        {"Mrs", "mary   ", "x", "Mary   "},  // trailing blanks kept
        {"Ms", "Zo\xC3\xAB", "Smith", "Zo\xC3\xAB"},  // three characters, four bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(getsalutation(c.title, c.first, c.sur), c.greeting)
            << "'" << c.title << "' '" << c.first << "' '" << c.sur << "'";
}

}  // namespace
}  // namespace zor
