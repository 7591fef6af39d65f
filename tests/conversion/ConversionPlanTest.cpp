/*
 * Checks Plan, which turns ConversionOptions into either a ConversionPlan or an OptionsProblem,
 * and Forgiving, which turns a plan into one that converts input the plan itself fails on. The
 * plans run through ConvertPlanned over in-memory sources and sinks with a recording observer.
 */
#include "conversion/options/ConversionPlan.h"

#include "MemoryStreams.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/options/ConversionOptions.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace padwright {
namespace {

using test::MemorySource;
using test::RecordingObserver;
using test::StringSink;

// The rules worked out from more than one option.
TEST(ConversionPlan, WorksOutTheRulesThatFollowFromSeveralOptions)
{
    // Default options give the classic layout, worked block by block, with the short final row,
    // widths in bytes and no output encoding.
    const ConversionPlan classic = std::get<ConversionPlan>(Plan({}));
    EXPECT_TRUE(classic.classic);
    EXPECT_TRUE(classic.perBlock);
    EXPECT_TRUE(classic.shortFinalRow);
    EXPECT_EQ(classic.unit, WidthUnit::Bytes);
    EXPECT_EQ(classic.encodeTo, nullptr);

    ConversionOptions latin;
    latin.outputEncoding = Encoding::Open("ISO-8859-1");
    const ConversionPlan codePage = std::get<ConversionPlan>(Plan(latin));
    EXPECT_EQ(codePage.readIn, latin.outputEncoding.get())
        << "read in the code page, on the quick way of bytes";
    EXPECT_TRUE(codePage.classic);
    EXPECT_EQ(codePage.unit, WidthUnit::Chars) << "a byte of it is a character of the UTF-8 text";

    // Given widths with no row ends leave both the classic layout and block-by-block work.
    ConversionOptions given;
    given.widths = {3, 4};
    given.rowEnd = RowEnd::None;
    const ConversionPlan widths = std::get<ConversionPlan>(Plan(given));
    EXPECT_FALSE(widths.classic);
    EXPECT_FALSE(widths.perBlock);
    EXPECT_FALSE(widths.finalBlankRow) << "each record's output depends on that record alone";
    EXPECT_FALSE(widths.shortFinalRow);

    // A width of 0 is refused: Plan returns an OptionsProblem instead of a plan.
    given.widths = {0};
    EXPECT_TRUE(std::holds_alternative<OptionsProblem>(Plan(given)));
}

// The preview's forgiving plan lays out, for every valid plan, a file that the plan itself fails
// on: its records still show.
TEST(ConversionPlan, TheForgivingPlanLaysOutWhatThePlanFails)
{
    struct Case
    {
        const char* name;
        bool fails;
        std::function<void(ConversionOptions&)> choose;
    };
    // fails marks the plans that must stop on the text below; the first three must convert it as
    // it is.
    const Case cases[] = {
        {"classic", false, [](ConversionOptions&) {}},
        {"whole file", false, [](ConversionOptions& options) { options.wholeFile = true; }},
        {"measured, standard CSV", false,
         [](ConversionOptions& options) {
             options.reading = Reading::Csv;
             options.widthUnit = WidthUnit::Display;
         }},
        {"given widths", true,
         [](ConversionOptions& options) {
             options.widths = {2, 5};
         }},
        {"a layout with a header", true,
         [](ConversionOptions& options) {
             options.reading = Reading::Csv;
             options.header = true;
             options.layout = {LayoutField{"name", 0, 4}, LayoutField{"town", 4, 6, Align::Right}};
         }},
        {"a code page without row ends", true,
         [](ConversionOptions& options) {
             options.outputEncoding = Encoding::Open("IBM037");
             options.rowEnd = RowEnd::None;
             options.widths = {4};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        c.choose(options);
        const auto planned = Plan(options);
        ASSERT_TRUE(std::holds_alternative<ConversionPlan>(planned));
        const ConversionPlan& plan = std::get<ConversionPlan>(planned);
        // Too long for the given widths and the layout, one field more than the layout places, and
        // a character IBM037 cannot hold.
        const std::string text = "name,town\nabcdefghijkl,\u0141\u00f3d\u017a and more,x\n";
        // Each run gets its own source, sink and observer, so the forgiving run starts from the
        // text's first byte and its output holds nothing of the first run.
        MemorySource input(text);
        StringSink output;
        RecordingObserver observer;
        EXPECT_EQ(ConvertPlanned(input, output, plan, observer).ok(), !c.fails);
        MemorySource again(text);
        StringSink forgiven;
        RecordingObserver quiet;
        // Forgiving must succeed in every case, failing plans included, and write something.
        const Status status = ConvertPlanned(again, forgiven, Forgiving(plan), quiet);
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_FALSE(forgiven.text.empty());
    }
}

} // namespace
} // namespace padwright
