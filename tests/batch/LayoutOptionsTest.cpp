/*
 * Tests LayoutOptions. Check turns a LayoutChoice into the list of fields that hold bad values,
 * and Store writes a choice to settings. Restore reads a choice back and tells each unusable
 * stored value as a note, not as a failure. ToConversionOptions hands a choice to the engine, and
 * Summary names in words each way it departs from the classic layout. A default LayoutChoice is
 * the classic layout throughout. The tests use in-memory settings and a temporary folder for
 * layout files.
 */
#include "batch/LayoutOptions.h"

#include "TempDir.h"
#include "fakes/MemorySettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace padwright {
namespace {

using Field = LayoutProblem::Field;
using Widths = LayoutChoice::Widths;

// Builds a choice from the delimiter, the widths mode, the typed widths and the right-aligned
// columns, leaving every other field at its default.
LayoutChoice with(std::string delimiter, Widths widths, std::string given, std::string right)
{
    LayoutChoice choice;
    choice.delimiter = std::move(delimiter);
    choice.widths = widths;
    choice.givenWidths = std::move(given);
    choice.rightAligned = std::move(right);
    return choice;
}

TEST(LayoutOptions, CheckNamesTheFieldOfEachBadValue)
{
    test::TempDir dir;
    test::writeFile(dir / "layout.csv", "column,start,length\nname,0,10\n");
    test::writeFile(dir / "overlap.csv", "column,start,length\na,0,10\nb,5,3\n");
    // Copies a choice and applies one change, so each case differs from a base in the field it
    // tests.
    const auto changed = [](LayoutChoice choice, auto&& change) {
        change(choice);
        return choice;
    };
    struct Case
    {
        const char* name;
        LayoutChoice choice;
        std::vector<Field> fields;
    };
    const Case cases[] = {
        {"classic", {}, {}},
        {"other delimiter", with("#", Widths::PerBlock, "", ""), {}},
        {"blanks around numbers", with(",", Widths::Given, " 3 , 4", "1, 2 "), {}},
        {"given text kept but not used", with(",", Widths::WholeFile, "x", ""), {}},
        {"no delimiter", with("", Widths::PerBlock, "", ""), {Field::Delimiter}},
        {"no delimiter needed when found",
         changed(with("", Widths::WholeFile, "", ""), [](auto& c) { c.detect = true; }),
         {}},
        {"two bytes", with("\u00a7", Widths::PerBlock, "", ""), {Field::Delimiter}},
        {"quote", with("\"", Widths::PerBlock, "", ""), {Field::Delimiter}},
        {"no widths given", with(",", Widths::Given, " ", ""), {Field::GivenWidths}},
        {"zero width", with(",", Widths::Given, "3,0", ""), {Field::GivenWidths}},
        {"empty item", with(",", Widths::Given, "3,,4", ""), {Field::GivenWidths}},
        {"too large", with(",", Widths::Given, "1234567890", ""), {Field::GivenWidths}},
        {"column zero", with(",", Widths::PerBlock, "", "0"), {Field::RightAligned}},
        {"column beyond given widths", with(",", Widths::Given, "3,4", "3"), {Field::RightAligned}},
        {"any column without given widths", with(",", Widths::PerBlock, "", "30"), {}},
        {"every bad value at once",
         with("", Widths::Given, "3,x", "y"),
         {Field::Delimiter, Field::GivenWidths, Field::RightAligned}},
        {"no layout file chosen", with(",", Widths::LayoutFile, "", ""), {Field::LayoutFile}},
        {"a layout file",
         changed(with(",", Widths::LayoutFile, "", "x"),
                 [&](auto& c) { c.layoutFile = (dir / "layout.csv").string(); }),
         {}},
        {"a missing layout file",
         changed(with(",", Widths::LayoutFile, "", ""),
                 [&](auto& c) { c.layoutFile = (dir / "gone.csv").string(); }),
         {Field::LayoutFile}},
        {"overlapping fields",
         changed(with(",", Widths::LayoutFile, "", ""),
                 [&](auto& c) { c.layoutFile = (dir / "overlap.csv").string(); }),
         {Field::LayoutFile}},
        {"unknown encoding",
         changed(LayoutChoice{}, [](auto& c) { c.encoding = "NO-SUCH-PAGE"; }),
         {Field::Encoding}},
        {"no row ends per block",
         changed(LayoutChoice{}, [](auto& c) { c.rowEnd = RowEnd::None; }),
         {Field::RowEnd}},
        {"no row ends, whole file",
         changed(with(",", Widths::WholeFile, "", ""), [](auto& c) { c.rowEnd = RowEnd::None; }),
         {}},
        {"a check of the classic layout",
         changed(LayoutChoice{}, [](auto& c) { c.verify = true; }),
         {Field::Verify}},
        {"a check of whole-file widths",
         changed(with(",", Widths::WholeFile, "", ""), [](auto& c) { c.verify = true; }),
         {}},
        {"a comment mark of two bytes",
         changed(LayoutChoice{}, [](auto& c) { c.comment = "//"; }),
         {Field::Comment}},
        {"a comment mark that is the delimiter",
         changed(LayoutChoice{}, [](auto& c) { c.comment = ","; }),
         {Field::Comment}},
        {"lines skipped, comments, a trailing delimiter",
         changed(LayoutChoice{},
                 [](auto& c) {
                     // Each of these values is allowed alone and all are allowed together, so
                     // Check must report nothing.
                     c.skipLines = 2;
                     c.comment = "#";
                     c.trailingDelimiter = true;
                 }),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Field> fields;
        // Fields are compared in order, so the order in which Check reports them is tested as
        // well. Every problem must also carry a message.
        for (const LayoutProblem& problem : LayoutOptions::Check(c.choice)) {
            fields.push_back(problem.field);
            EXPECT_FALSE(problem.message.empty());
        }
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(LayoutOptions, AnUnusableStoredValueIsToldOnceAndTheClassicChoiceUsed)
{
    test::MemorySettings settings;
    settings.values = {{"LayoutRowEnd", "LFCR"},          {"LayoutReading", "CSV"},
                       {"LayoutGivenWidths", "10,30,12"}, {"LayoutWidthUnit", "Columns"},
                       {"LayoutDelimiter", "Detect"},     {"LayoutVerify", "maybe"}};
    std::vector<Failure> failures;
    struct Sink final : FailureSink
    {
        std::vector<Failure>& failures;
        explicit Sink(std::vector<Failure>& f)
            : failures(f)
        {
        }
        void report(const Failure& failure) override { failures.push_back(failure); }
    } sink(failures);
    Trap trap("in test ", sink);
    std::vector<std::string> notes;
    // The trap's sink must stay empty: unusable values come back as notes.
    const LayoutChoice choice = LayoutOptions::Restore(settings, trap, 160, notes);
    EXPECT_TRUE(failures.empty());
    // Only LFCR and maybe are told. The other stored values are used as read: CSV, Detect, the
    // typed widths, and Columns as WidthUnit::Display.
    EXPECT_EQ(notes,
              (std::vector<std::string>{
                  "The setting LayoutRowEnd holds 'LFCR', which cannot be used (it must be CRLF, LF or "
                  "None), so the classic choice, CRLF, is used.",
                  "The setting LayoutVerify holds 'maybe', which cannot be used (it must be False or "
                  "True), so the classic choice, False, is used."}));
    EXPECT_TRUE(choice.csv);
    EXPECT_TRUE(choice.detect);
    EXPECT_EQ(choice.givenWidths, "10,30,12");
    EXPECT_EQ(choice.widthUnit, WidthUnit::Display);
    // The unusable row end falls back to its classic choice, CRLF.
    EXPECT_EQ(choice.rowEnd, RowEnd::CrLf);

    // Values that are each fine but not together: the classic layout, and why.
    settings.values = {{"LayoutRowEnd", "None"}};
    notes.clear();
    // "None" alone is a valid row end, but it conflicts with the classic per-block widths, just as
    // Check's "no row ends per block" case does. The whole classic choice is returned, with one
    // note naming the conflict.
    EXPECT_EQ(LayoutOptions::Restore(settings, trap, 160, notes), LayoutChoice{});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("The stored layout options cannot be used together (Rows without row ends", 0),
              0u);
    EXPECT_TRUE(notes[0].ends_with("), so the classic layout is used.")) << notes[0];
}

// The lines skipped, the comment mark and the trailing delimiter are kept as the other choices
// are, reach the engine's options, and a stored value that cannot be used is told.
TEST(LayoutOptions, SkippedLinesAreStoredAndRestored)
{
    LayoutChoice choice;
    choice.csv = true;
    choice.skipLines = 3;
    choice.comment = "#";
    choice.trailingDelimiter = true;
    test::MemorySettings settings;
    LayoutOptions::Store(settings, choice);
    EXPECT_EQ(settings.values["LayoutSkipLines"], "3");
    EXPECT_EQ(settings.values["LayoutComment"], "#");
    EXPECT_EQ(settings.values["LayoutTrailingDelimiter"], "True");
    struct Sink final : FailureSink
    {
        // Any step reported during Restore fails the test.
        void report(const Failure&) override { ADD_FAILURE() << "a step failed"; }
    } sink;
    Trap trap("in test ", sink);
    std::vector<std::string> notes;
    // A stored choice comes back equal to the one stored, with no notes.
    EXPECT_EQ(LayoutOptions::Restore(settings, trap, 160, notes), choice);
    EXPECT_TRUE(notes.empty());
    const ConversionOptions options = LayoutOptions::ToConversionOptions(choice);
    EXPECT_EQ(options.skipLines, 3u);
    // The one-byte comment mark reaches the engine as a single char.
    EXPECT_EQ(options.comment, std::optional<char>('#'));
    EXPECT_TRUE(options.trailingDelimiter);
    EXPECT_TRUE(LayoutOptions::BeyondClassic(choice));
    EXPECT_EQ(LayoutOptions::Summary(choice),
              "CSV \u00b7 skip 3 lines \u00b7 comments # \u00b7 trailing delimiter");

    // -1 is below the allowed range and "//" is two bytes. Each falls back to its classic choice
    // with its own note, so the result equals the default choice.
    settings.values = {{"LayoutSkipLines", "-1"}, {"LayoutComment", "//"}};
    EXPECT_EQ(LayoutOptions::Restore(settings, trap, 160, notes), LayoutChoice{});
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "The setting LayoutSkipLines holds '-1', which cannot be used (it must be a whole "
                         "number from 0 to 999999999), so the classic choice, 0, is used.",
                         "The setting LayoutComment holds '//', which cannot be used (it must be one "
                         "character of one byte, or nothing), so the classic choice, none, is used."}));
}

TEST(LayoutOptions, NothingChosenIsTheClassicLayout)
{
    EXPECT_TRUE(IsClassicLayout(LayoutOptions::ToConversionOptions(LayoutChoice{})));
    EXPECT_EQ(LayoutOptions::Summary(LayoutChoice{}), "");
    // Cutting applies to given widths alone: without them it changes nothing.
    LayoutChoice cut;
    cut.cutTooLong = true;
    // cutTooLong alone still maps to the classic layout and has no summary. Check finds nothing
    // wrong with it.
    EXPECT_TRUE(IsClassicLayout(LayoutOptions::ToConversionOptions(cut)));
    EXPECT_EQ(LayoutOptions::Summary(cut), "");
    EXPECT_TRUE(LayoutOptions::Check(cut).empty());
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
    // Summary shows given widths as numbers, so "10, 030" reads "10,30". A space delimiter is
    // named "space". Under per-block widths a "," delimiter is not mentioned, and only the
    // right-aligned columns appear.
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
