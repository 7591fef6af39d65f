/*
 * Checks how setting texts are read as truth values and how truth values are written back.
 */
#include "base/Settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace padwright {
namespace {

TEST(TruthValue, ReadsTrueFalseAndNumbers)
{
    struct Case
    {
        const char* text;
        bool want;
    };
    // Case is ignored, surrounding blanks are allowed, and any number other than zero is true,
    // including signed, fractional and exponent forms.
    const Case cases[] = {
        {"True", true}, {"False", false}, {"true", true}, {"FALSE", false}, {"1", true},  {"0", false},
        {"-1", true},   {"2.5", true},    {"0.0", false}, {" 1 ", true},    {"+3", true}, {"1e3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TruthValue(c.text), c.want);
    }
    EXPECT_EQ(TruthText(true), "True");
    EXPECT_EQ(TruthText(false), "False");
}

TEST(TruthValue, RefusesOtherTexts)
{
    // Empty and blank texts, other words, trailing characters, nan, inf, a doubled sign and
    // hexadecimal all throw std::invalid_argument.
    for (const char* text : {"", " ", "maybe", "yes", "1x", "Truex", "nan", "inf", "--1", "0x1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TruthValue(text), std::invalid_argument);
    }
}

} // namespace
} // namespace padwright
