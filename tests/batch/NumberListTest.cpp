/*
 * Checks NumberList::parse, which turns comma-separated text into whole numbers or refuses it and
 * names the refused item through its second argument. It also checks columnIndexes, which turns
 * one-based column numbers into zero-based indexes.
 */
#include "batch/NumberList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace padwright {
namespace {

using Numbers = std::vector<std::uint64_t>;

TEST(NumberList, ParsesWholeNumbersWithBlanksAroundEach)
{
    struct Case
    {
        const char* text;
        std::optional<Numbers> want;
        const char* bad; // the item named when the text is refused
    };
    // Nine digits are accepted and ten are refused, and a leading zero is allowed. An empty item,
    // as in "3,,4" or "3,", is refused with an empty name, while blanks alone give an empty list.
    const Case cases[] = {
        {"10,30,12", Numbers{10, 30, 12}, ""},
        {" 3 ,\t4\t", Numbers{3, 4}, ""},
        {"030", Numbers{30}, ""},
        {"999999999", Numbers{999'999'999}, ""},
        {"", Numbers{}, ""},
        {" \t ", Numbers{}, ""},
        {"3,,4", std::nullopt, ""},
        {"3, 0", std::nullopt, "0"},
        {"-3", std::nullopt, "-3"},
        {"1234567890", std::nullopt, "1234567890"},
        {"3,x ", std::nullopt, "x"},
        {"3 4", std::nullopt, "3 4"},
        {"3,", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The marker shows whether parse wrote to its second argument: on success it must be left
        // as it was.
        std::string bad = "(untouched)";
        EXPECT_EQ(NumberList::parse(c.text, &bad), c.want);
        EXPECT_EQ(bad, c.want ? "(untouched)" : c.bad);
    }
}

TEST(NumberList, ColumnNumbersFromOneAreIndexesFromZero)
{
    EXPECT_EQ(NumberList::columnIndexes({1, 3, 2}), (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_EQ(NumberList::columnIndexes({}), std::vector<std::size_t>{});
}

} // namespace
} // namespace padwright
