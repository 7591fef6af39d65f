#include "conversion/check/OutputCheck.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/LayoutFields.h"
#include "conversion/RecordingObserver.h"
#include "conversion/check/RecordComparison.h"
#include "conversion/check/StreamedCheck.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace padwright {
namespace {

using test::readFile;
using test::RecordingObserver;
using test::TempDir;
using test::writeFile;

using test::field;
using test::MemorySource;
using test::StringSink;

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
    latin1.unmappable = Unmappable::Replace;
    // Records without row ends in every unit the way back reads them by: characters or display
    // columns of UTF-8, and of single-byte code pages, whose characters are bytes.
    ConversionOptions charsNone = chars;
    charsNone.rowEnd = RowEnd::None;
    ConversionOptions displayNone = display;
    displayNone.rowEnd = RowEnd::None;
    ConversionOptions latin1CharsNone = latin1;
    latin1CharsNone.widthUnit = WidthUnit::Chars;
    latin1CharsNone.rowEnd = RowEnd::None;
    ConversionOptions ebcdicNone = latin1CharsNone;
    ebcdicNone.outputEncoding = Encoding::Open("IBM037");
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
        {"a layout", layout},
        {"by name", byName},
        {"characters", chars},
        {"display", display},
        {"no row ends", none},
        {"ISO-8859-1, replaced", latin1},
        {"widths", widths},
        {"whole file", measured},
        {"classic, whole file", classic},
        {"characters, no row ends", charsNone},
        {"display, no row ends", displayNone},
        {"ISO-8859-1 characters, no row ends", latin1CharsNone},
        {"IBM037 characters, no row ends", ebcdicNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Status status = convertChecked(dir, text, c.options);
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_FALSE(readFile(dir / "in.txt").empty());
    }
}

// The classic reading measured over the whole file writes the file's final row one pad short
// (its blank final row, when the file ends in a line feed, too), and a column empty throughout
// takes no place: the check reads such records as they are, with any separator, row ends or none.
TEST(OutputCheck, PassesTheClassicFinalRowAndEmptyColumns)
{
    const char* const texts[] = {"a,bb,c\nddd,e,ff\n", "a,bb,c\nddd,e,f", "a,,b\nccc,,d\n", "x\n\n,y\n"};
    const char* const separators[] = {",", " ", "", ", "};
    for (const char* text : texts) {
        for (const char* separator : separators) {
            for (const RowEnd rowEnd : {RowEnd::CrLf, RowEnd::None}) {
                for (const bool right : {false, true}) {
                    SCOPED_TRACE(std::string(text) + " '" + separator + "'" +
                                 (rowEnd == RowEnd::None ? " none" : "") + (right ? " right" : ""));
                    ConversionOptions options{separator, true};
                    options.rowEnd = rowEnd;
                    if (right)
                        options.rightAligned = {2};
                    TempDir dir;
                    const Status status = convertChecked(dir, text, options);
                    EXPECT_TRUE(status.ok()) << status.message();
                }
            }
        }
    }
}

// A file of many blocks, checked on several workers: any output byte that differs from what the
// layout writes fails the check at its line, and so do a record too many or too few.
TEST(OutputCheck, FindsAnyDifferenceInAFileOfManyBlocks)
{
    std::string text;
    for (int line = 1; line <= 30000; ++line)
        text += std::to_string(line) + ",name " + std::to_string(line % 97) + ",\"q,uoted\"\n";
    ConversionOptions csv;
    csv.reading = Reading::Csv;
    csv.threads = 2;
    csv.layout = {field("n", 0, 6, Align::Right, "0"), field("name", 7, 8), field("q", 16, 8)};
    ConversionOptions classic{"|", true};
    classic.threads = 2;
    classic.rightAligned = {0};
    for (const ConversionOptions& options : {csv, classic}) {
        SCOPED_TRACE(options.reading == Reading::Csv ? "csv" : "classic");
        MemorySource input(text);
        StringSink output;
        RecordingObserver observer;
        ConversionReport report;
        ASSERT_TRUE(ConvertStream(input, output, options, observer, &report).ok());
        const std::size_t record = output.text.find('\n') + 1;
        auto check = [&](const std::string& written) {
            MemorySource again(text);
            return OutputCheck::Check(
                again,
                [&](std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
                    got = offset < written.size()
                              ? std::min<std::size_t>(size, written.size() - static_cast<std::size_t>(offset))
                              : 0;
                    std::memcpy(buffer, written.data() + offset, got);
                    return Status{};
                },
                std::get<ConversionPlan>(Plan(options)), report);
        };
        EXPECT_TRUE(check(output.text).ok()) << check(output.text).message();
        struct Change
        {
            const char* name;
            std::function<void(std::string&)> make;
            const char* says;
        };
        const Change changes[] = {
            {"a field's byte", [&](std::string& out) { out[record * 25000 + 9] = 'X'; },
             "at line 25001, column 2"},
            {"a pad", [&](std::string& out) { out[record * 29999 + 1] = '#'; }, "at line 30000, column 1"},
            {"a row end", [&](std::string& out) { out[record * 12345 - 1] = ' '; }, "failed its check"},
            {"a record more", [&](std::string& out) { out += out.substr(0, record); }, "more records"},
            {"a record less", [&](std::string& out) { out.resize(out.size() - record); },
             "no record was read back"},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            std::string written = output.text;
            change.make(written);
            const Status status = check(written);
            EXPECT_NE(status.message().find(change.says), std::string::npos) << status.message();
        }
    }
}

// Records longer than the full check holds in a piece are checked in pieces: the streamed way
// passes every kind of long record the writers make (long pads, a right-aligned field longer than a
// piece, zero fill and signs, the classic final row one pad short, quoted fields, a code page, no
// row ends, a column in two fields), and passes no output in which the full check finds a
// difference.
TEST(OutputCheck, StreamsLongRecords)
{
    const std::size_t longer = 300000;   // than the full check holds in a piece
    const std::size_t spilled = 1200000; // than a right-aligned field's text held in memory
    ConversionOptions layout;
    layout.reading = Reading::Csv;
    layout.layout = {field("a", 0, longer), field("n", longer + 1, 8, Align::Right, "0")};
    ConversionOptions right{"|", true};
    right.rightAligned = {0};
    ConversionOptions classic{", ", true};
    ConversionOptions latin1 = layout;
    latin1.outputEncoding = Encoding::Open("ISO-8859-1");
    latin1.layout[0].overflow = Overflow::Truncate;
    ConversionOptions none = layout;
    none.rowEnd = RowEnd::None;
    ConversionOptions twice = layout;
    twice.header = true;
    twice.layout = {field("a", 0, longer), field("a", longer, 5, Align::Right, " ", Overflow::Truncate),
                    field("b", longer + 5, 2)};
    struct Case
    {
        const char* name;
        ConversionOptions options;
        std::string text;
    };
    const Case cases[] = {
        {"long pads", layout, "x,-5\nyy,12\n"},
        {"right-aligned, longer than a piece", right, std::string(spilled, 'v') + ",a\n-1,b\n"},
        {"classic final row, one pad short", classic, "a," + std::string(longer, 'w') + "\nb,c"},
        {"quoted", layout, "\"q,\n" + std::string(longer - 10, 'q') + "\",+7\n"},
        {"ISO-8859-1, cut", latin1, "\xC3\xA9" + std::string(longer, 'e') + ",1\n"},
        {"no row ends", none, "x,1\n,2\n"},
        {"a column in two fields", twice, "a,b\nlong,1\n12345678,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource input(c.text);
        StringSink output;
        RecordingObserver observer;
        ConversionReport report;
        ASSERT_TRUE(ConvertStream(input, output, c.options, observer, &report).ok());
        const ConversionPlan plan = std::get<ConversionPlan>(Plan(c.options));
        const std::vector<LayoutField> used = OutputCheck::UsedLayout(plan, report.widths, report.names);
        ASSERT_TRUE(OutputCheck::LongRecords(plan, used));
        RecordWriter::FieldMap map; // the layout used, whose fields take the columns in order or by name
        ASSERT_TRUE(RecordWriter::MapFields(used, plan.header ? &report.names : nullptr, "in", map).ok());
        auto check = [&](const std::string& written, bool streamed) {
            MemorySource again(c.text);
            const OutputCheck::ReadBack readBack = [&](std::uint64_t offset, char* buffer, std::size_t size,
                                                       std::size_t& got) {
                got = offset < written.size()
                          ? std::min<std::size_t>(size, written.size() - static_cast<std::size_t>(offset))
                          : 0;
                std::memcpy(buffer, written.data() + offset, got);
                return Status{};
            };
            if (!streamed)
                return OutputCheck::CompareRecords(again, readBack, plan, used, map).ok();
            bool passed = false;
            EXPECT_TRUE(OutputCheck::CheckStreamed(again, readBack, plan, used, map, passed).ok());
            return passed;
        };
        EXPECT_TRUE(check(output.text, true));
        int differences = 0;
        for (std::size_t step = 0; step <= 16; ++step) {
            for (const std::size_t place :
                 {output.text.size() * step / 16, step, output.text.size() - 1 - step}) {
                std::string written = output.text;
                written[place] = written[place] == '#' ? '%' : '#';
                if (!check(written, false)) {
                    ++differences;
                    EXPECT_FALSE(check(written, true)) << "a byte changed at " << place;
                }
            }
        }
        EXPECT_GT(differences, 0);
        EXPECT_FALSE(check(output.text + " ", true)) << "a byte more";
        EXPECT_FALSE(check(output.text.substr(0, output.text.size() - 1), true)) << "a byte less";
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
    RecordWriter::ShiftFirstFieldForTests(true);
    const Status status = convertChecked(dir, "ab,1\ncd,22\n", options);
    RecordWriter::ShiftFirstFieldForTests(false);
    EXPECT_EQ(status.message(), "'" + (dir / "in.csv").string() +
                                    "' failed its check at line 1, column 1: wrote 'ab', read back ' ab'");
    EXPECT_EQ(readFile(dir / "in.txt"), "earlier");
    EXPECT_TRUE(convertChecked(dir, "ab,1\ncd,22\n", options).ok()) << "and passes without the fault";
}

// A conversion that fails on a late record ends the check that ran beside it: the failure is the
// conversion's, and an earlier output stays.
TEST(OutputCheck, EndsWithAConversionThatFails)
{
    std::string text;
    for (int line = 1; line <= 20000; ++line)
        text += std::to_string(line) + (line == 19000 ? ",much too long\n" : ",ok\n");
    ConversionOptions options;
    options.threads = 2;
    options.layout = {field("n", 0, 5), field("word", 5, 4)};
    TempDir dir;
    writeFile(dir / "in.txt", "earlier");
    const Status status = convertChecked(dir, text, options);
    EXPECT_NE(status.message().find("on line 19000, column 2"), std::string::npos) << status.message();
    EXPECT_EQ(readFile(dir / "in.txt"), "earlier");

    // Failing at once after a blank row: the check finds no bytes where the failing record's
    // would be, and must not look for its row end there.
    options.layout = {field("n", 0, 1)};
    EXPECT_NE(convertChecked(dir, "\nbc", options).message().find("on line 2, column 1"), std::string::npos);
}

// A failed check carries its place and both texts as data, beside the message that words them:
// control characters quoted as escapes, a missing record at its line, one too many at none.
TEST(OutputCheck, FaultSaysWhereAndWhat)
{
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.layout = {field("a", 0, 4), field("b", 5, 3, Align::Right, "0")};
    const std::string text = "ab,1\ncd,22\n";
    MemorySource input(text);
    StringSink output;
    RecordingObserver observer;
    ConversionReport report;
    ASSERT_TRUE(ConvertStream(input, output, options, observer, &report).ok());
    const std::size_t record = output.text.find('\n') + 1;
    struct Case
    {
        const char* name;
        std::function<void(std::string&)> make;
        std::uint64_t line;
        std::size_t column;
        std::string what, written, readBack;
    };
    const Case cases[] = {
        {"a control character", [&](std::string& out) { out[record + 1] = '\x01'; }, 2, 1,
         "wrote 'cd', read back 'c\\x01'", "'cd'", "'c\\x01'"},
        {"a zero of the fill", [&](std::string& out) { out[5] = ' '; }, 1, 2, "wrote '1', read back ' 01'",
         "'1'", "' 01'"},
        {"a record less", [&](std::string& out) { out.resize(record); }, 2, 0,
         "no record was read back for it", "", ""},
        {"a record more", [&](std::string& out) { out += out.substr(0, record); }, 0, 0,
         "more records were read back than it holds", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string written = output.text;
        c.make(written);
        MemorySource again(text);
        const Status status = OutputCheck::Check(
            again,
            [&](std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
                got = offset < written.size()
                          ? std::min<std::size_t>(size, written.size() - static_cast<std::size_t>(offset))
                          : 0;
                std::memcpy(buffer, written.data() + offset, got);
                return Status{};
            },
            std::get<ConversionPlan>(Plan(options)), report);
        ASSERT_TRUE(status.fault());
        const Fault& fault = *status.fault();
        EXPECT_EQ(fault.kind, Fault::Kind::CheckFailed);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_EQ(fault.column, c.column);
        EXPECT_EQ(fault.what, c.what);
        EXPECT_EQ(fault.written, c.written);
        EXPECT_EQ(fault.readBack, c.readBack);
        std::string where = c.line == 0 ? "" : " at line " + std::to_string(c.line);
        if (c.column > 0)
            where += ", column " + std::to_string(c.column);
        EXPECT_EQ(status.message(), "'" + again.name() + "' failed its check" + where + ": " + c.what);
    }
}

TEST(OutputCheck, WhatItCannotCheck)
{
    ConversionOptions perBlock{"|"};
    EXPECT_TRUE(Unchecked(perBlock));
    ConversionOptions displayNone;
    displayNone.layout = {field("a", 0, 2)};
    displayNone.widthUnit = WidthUnit::Display;
    displayNone.rowEnd = RowEnd::None;
    EXPECT_FALSE(Unchecked(displayNone)) << "read by display columns";
    displayNone.outputEncoding = Encoding::Open("UTF-16LE");
    if (displayNone.outputEncoding) // where the system's iconv knows it
        EXPECT_TRUE(Unchecked(displayNone)) << "a code page of more than one byte a character";
}

} // namespace
} // namespace padwright
