#include "conversion/OutputCheck.h"

#include "TempDir.h"
#include "conversion/Encoding.h"
#include "conversion/FileConversion.h"
#include "conversion/LayoutFields.h"
#include "conversion/RecordingObserver.h"

#include <gtest/gtest.h>

#include <string>

namespace padwright {
namespace {

using test::readFile;
using test::RecordingObserver;
using test::TempDir;
using test::writeFile;

using test::field;

Status convertChecked(const TempDir& dir, const std::string& text, ConversionOptions options)
{
    writeFile(dir / "in.csv", text);
    options.verify = true;
    RecordingObserver observer;
    return ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
}

// The check passes on every kind of layout the writers make: pads, zero fill and signs, cuts in
// every unit, gaps, columns by name and left out, missing fields, widths given or measured, code
// pages, records without row ends.
TEST(OutputCheck, PassesWhereEveryFieldArrived)
{
    ConversionOptions layout;
    layout.reading = Reading::Csv;
    layout.layout = {field("id", 0, 4, Align::Right, "0"),
                     field("name", 5, 6, Align::Left, "*", Overflow::Truncate),
                     field("amount", 12, 7, Align::Right, " ")};
    ConversionOptions byName = layout;
    byName.header = true;
    byName.layout = {field("amount", 0, 6, Align::Right, "0"), field("ID", 7, 3)};
    ConversionOptions chars = layout;
    chars.widthUnit = WidthUnit::Chars;
    ConversionOptions display = layout;
    display.widthUnit = WidthUnit::Display;
    ConversionOptions none = layout;
    none.rowEnd = RowEnd::None;
    ConversionOptions latin1 = layout;
    latin1.outputEncoding = Encoding::Open("ISO-8859-1");
    latin1.replaceUnmappable = true;
    ConversionOptions widths{"|"};
    widths.widths = {3, 5, 4};
    widths.rightAligned = {2};
    widths.overflow = Overflow::Truncate;
    ConversionOptions measured{" ", true};
    measured.rightAligned = {1};
    ConversionOptions classic{"", true};
    const std::string text = "id,name,amount\n-7,\"Ann\nLee\",12\n+12,\xC3\xA9t\xC3\xA9 \xE6\x9D\xB1,-3.5\n"
                             "0,,\n5\n\"\",Bobby Tables,0\n";
    struct Case
    {
        const char* name;
        ConversionOptions options;
    };
    const Case cases[] = {
        {"a layout", layout}, {"by name", byName},      {"characters", chars},
        {"display", display}, {"no row ends", none},    {"ISO-8859-1, replaced", latin1},
        {"widths", widths},   {"whole file", measured}, {"classic, whole file", classic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Status status = convertChecked(dir, text, c.options);
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_FALSE(readFile(dir / "in.txt").empty());
    }
}

// A writer that puts a field one place on is caught, and nothing is committed: an earlier output
// stays as it was.
TEST(OutputCheck, CatchesAFieldThatMoved)
{
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.layout = {field("a", 0, 4), field("b", 5, 3, Align::Right, "0")};
    TempDir dir;
    writeFile(dir / "in.txt", "earlier");
    OutputCheck::ShiftFirstFieldForTests(true);
    const Status status = convertChecked(dir, "ab,1\ncd,22\n", options);
    OutputCheck::ShiftFirstFieldForTests(false);
    EXPECT_EQ(status.message(), "'" + (dir / "in.csv").string() +
                                    "' failed its check at line 1, column 1: wrote 'ab', read back ' ab'");
    EXPECT_EQ(readFile(dir / "in.txt"), "earlier");
    EXPECT_TRUE(convertChecked(dir, "ab,1\ncd,22\n", options).ok()) << "and passes without the fault";
}

TEST(OutputCheck, WhatItCannotCheck)
{
    ConversionOptions perBlock{"|"};
    EXPECT_TRUE(OutputCheck::Unchecked(perBlock));
    ConversionOptions displayNone;
    displayNone.layout = {field("a", 0, 2)};
    displayNone.widthUnit = WidthUnit::Display;
    displayNone.rowEnd = RowEnd::None;
    EXPECT_TRUE(OutputCheck::Unchecked(displayNone));
    displayNone.widthUnit = WidthUnit::Bytes;
    EXPECT_FALSE(OutputCheck::Unchecked(displayNone));
}

} // namespace
} // namespace padwright
