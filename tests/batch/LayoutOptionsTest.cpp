#include "batch/LayoutOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace padwright {
namespace {

using Field = LayoutProblem::Field;
using Widths = LayoutChoice::Widths;

LayoutChoice with(std::string delimiter, Widths widths, std::string given, std::string right)
{
    LayoutChoice choice;
    choice.delimiter = std::move(delimiter);
    choice.widths = widths;
    choice.givenWidths = std::move(given);
    choice.rightAligned = std::move(right);
    return choice;
}

TEST(LayoutOptions, CheckNamesTheFieldOfABadValue)
{
    struct Case
    {
        const char* name;
        LayoutChoice choice;
        std::optional<Field> field;
    };
    const Case cases[] = {
        {"classic", {}, std::nullopt},
        {"other delimiter", with("#", Widths::PerBlock, "", ""), std::nullopt},
        {"blanks around numbers", with(",", Widths::Given, " 3 , 4", "1, 2 "), std::nullopt},
        {"given text kept but not used", with(",", Widths::WholeFile, "x", ""), std::nullopt},
        {"no delimiter", with("", Widths::PerBlock, "", ""), Field::Delimiter},
        {"two bytes", with("\u00a7", Widths::PerBlock, "", ""), Field::Delimiter},
        {"quote", with("\"", Widths::PerBlock, "", ""), Field::Delimiter},
        {"no widths given", with(",", Widths::Given, " ", ""), Field::GivenWidths},
        {"zero width", with(",", Widths::Given, "3,0", ""), Field::GivenWidths},
        {"empty item", with(",", Widths::Given, "3,,4", ""), Field::GivenWidths},
        {"negative", with(",", Widths::Given, "-3", ""), Field::GivenWidths},
        {"too large", with(",", Widths::Given, "1234567890", ""), Field::GivenWidths},
        {"column zero", with(",", Widths::PerBlock, "", "0"), Field::RightAligned},
        {"column not a number", with(",", Widths::PerBlock, "", "third"), Field::RightAligned},
        {"column beyond given widths", with(",", Widths::Given, "3,4", "3"), Field::RightAligned},
        {"any column without given widths", with(",", Widths::PerBlock, "", "30"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LayoutProblem> problem = LayoutOptions::Check(c.choice);
        EXPECT_EQ(problem ? std::optional<Field>(problem->field) : std::nullopt, c.field);
        if (problem) {
            EXPECT_FALSE(problem->message.empty());
        }
    }
}

TEST(LayoutOptions, NothingChosenIsTheClassicLayout)
{
    EXPECT_TRUE(IsClassicLayout(LayoutOptions::ToConversionOptions(LayoutChoice{})));
    EXPECT_EQ(LayoutOptions::Summary(LayoutChoice{}), "");
    // Cutting applies to given widths alone: without them it changes nothing.
    LayoutChoice cut;
    cut.cutTooLong = true;
    EXPECT_TRUE(IsClassicLayout(LayoutOptions::ToConversionOptions(cut)));
    EXPECT_EQ(LayoutOptions::Summary(cut), "");
    EXPECT_EQ(LayoutOptions::Check(cut), std::nullopt);
}

TEST(LayoutOptions, SummaryNamesEachChangeInWords)
{
    struct Case
    {
        LayoutChoice choice;
        const char* want;
    };
    LayoutChoice csvSemicolonWhole = with(";", Widths::WholeFile, "", "");
    csvSemicolonWhole.csv = true;
    const Case cases[] = {
        {csvSemicolonWhole, "CSV \u00b7 ; \u00b7 whole file"},
        {with(" ", Widths::Given, "10, 030", ""), "space \u00b7 widths 10,30"},
        {with(",", Widths::PerBlock, "", "4,2"), "right 4,2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutOptions::Summary(c.choice), c.want);
}

} // namespace
} // namespace padwright
