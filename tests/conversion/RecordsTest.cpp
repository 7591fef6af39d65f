/*
 * Checks how delimited text becomes fixed-width rows through ConvertStream, ConvertFile and
 * ValidateOptions. The tests cover the CSV and classic readings, width units, given widths with
 * their overflow, right alignment, widths per block or for the whole file, record layouts, header
 * rows, threads and the failures that bad input gives. convert runs one conversion from an
 * in-memory source into a string sink, read whole or in reads of one fixed size, seekable or not.
 * layout runs it several ways and demands the same output each time. Expected rows show each field
 * padded to its column's width, the separator after every field and the row end; messages name the
 * source 'in.csv'.
 */
#include "conversion/layout/Records.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/LayoutFields.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/text/TextWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <string>

namespace padwright {
namespace {

using test::readFile;
using test::RecordingObserver;
using test::sameBytes;
using test::TempDir;
using test::writeFile;

// The status of one conversion and whatever the sink received.
struct Result
{
    Status status;
    std::string output;
};

Result convert(const std::string& text,
               const ConversionOptions& options,
               bool seekable = true,
               std::size_t readSize = std::size_t(-1))
{
    // A read size of size_t(-1) gives MemorySource no read sizes. A source that is not seekable is
    // what the tests' messages call a pipe.
    test::MemorySource source(text, seekable,
                              readSize == std::size_t(-1) ? std::vector<std::size_t>{}
                                                          : std::vector<std::size_t>{readSize});
    test::StringSink sink;
    RecordingObserver observer;
    Status status = ConvertStream(source, sink, options, observer);
    // Bad input must show in the returned status, never as an observer report, so even a failing
    // conversion expects no failures here.
    EXPECT_TRUE(observer.failures.empty());
    return {std::move(status), std::move(sink.text)};
}

// The output, the same whatever the reads' sizes and whether the source can be read twice.
std::string layout(const std::string& text, const ConversionOptions& options)
{
    const Result whole = convert(text, options);
    EXPECT_TRUE(whole.status.ok()) << whole.status.message();
    // Reads of 1, 2 and 7 bytes cut records, quoted fields and multi-byte characters at every
    // place. The runs that are not seekable check that the output does not depend on reading the
    // source twice.
    for (std::size_t readSize : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
        for (bool seekable : {true, false}) {
            const Result pieces = convert(text, options, seekable, readSize);
            EXPECT_TRUE(pieces.status.ok()) << pieces.status.message();
            EXPECT_EQ(pieces.output, whole.output)
                << "reads of " << readSize << (seekable ? "" : " from a pipe");
        }
    }
    return whole.output;
}

// The separator "|" makes field ends visible in the expected rows, which end in CR LF unless
// rowEnd says otherwise.
ConversionOptions csv(std::string separator = "|")
{
    ConversionOptions options;
    options.separator = std::move(separator);
    options.reading = Reading::Csv;
    return options;
}

TEST(Records, ReadsStandardCsv)
{
    struct Case
    {
        const char* name;
        std::string in, want;
    };
    // Widths are measured per block, so each column is padded to its widest field. In "delimiter
    // inside quotes", d gets two blanks to match the 3 bytes of a,b, and in "empty lines are blank
    // rows" every empty field takes a width of 1.
    const Case cases[] = {
        {"quoted fields lose their quotes", "\"a\",b\n", "a|b|\r\n"},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", "say \"hi\"|x|\r\n"},
        {"delimiter inside quotes", "\"a,b\",c\nd,e\n", "a,b|c|\r\nd  |e|\r\n"},
        {"CR and LF inside quotes are blanks", "\"a\r\nb\",c\n", "a  b|c|\r\n"},
        {"text after a closing quote", "\"ab\"c\"d,e\n", "abc\"d|e|\r\n"},
        {"a quote inside an unquoted field", "a\"b,\"\"\n", "a\"b||\r\n"},
        {"byte-order mark dropped", "\xEF\xBB\xBF\"a\",b\n", "a|b|\r\n"},
        {"byte-order mark only at the start", "x\n\xEF\xBB\xBFy\n", "x   |\r\n\xEF\xBB\xBFy|\r\n"},
        {"half a byte-order mark is text", "\xEF\xBBx\n", "\xEF\xBBx|\r\n"},
        {"CR LF ends records", "a,b\r\ncc,d\r\n", "a |b|\r\ncc|d|\r\n"},
        {"lone CR is a blank", "a\rb,c\rd\n", "a b|c d|\r\n"},
        {"CR at the very end", "a,b\r", "a|b |\r\n"},
        {"empty lines are blank rows", "a,b\n\r\n\nc,d\n", "a|b|\r\n | |\r\n | |\r\nc|d|\r\n"},
        {"no final line end", "a,b\ncc", "a |b|\r\ncc| |\r\n"},
        {"blank after the delimiter is text", "a, b\n", "a| b|\r\n"},
        {"empty file", "", ""},
        {"quoted empty field", "\"\",x\n", "|x|\r\n"},
        {"quoted field then CR LF", "\"a\"\r\nbb\r\n", "a |\r\nbb|\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout(c.in, csv()), c.want);
    }
}

TEST(Records, DelimiterAppliesToBothReadings)
{
    ConversionOptions options = csv();
    options.delimiter = ';';
    // With ; as the delimiter, the comma is plain text and the quoted b;c loses its quotes.
    EXPECT_EQ(layout("a;\"b;c\",d\n", options), "a|b;c,d|\r\n") << "a comma is text here";
    options.delimiter = '\t';
    EXPECT_EQ(layout("a\tb c\n", options), "a|b c|\r\n");
    options.reading = Reading::Classic; // the blank after the delimiter dropped, CR kept, blank row
    options.delimiter = ';';
    // The classic reading keeps the quote as text, so the third field is 3 bytes: the quote, c and
    // CR. The blank row after the final line feed is one blank short in its last field.
    EXPECT_EQ(layout("a; b;\"c\r\n", options), "a|b|\"c\r|\r\n | |  |\r\n");
}

TEST(Records, UnterminatedQuoteFailsTheFileNamingItsLine)
{
    for (const std::string& text :
         {std::string("a\n\"b\nc,d\n"), "x,y\n" + std::string(100'000, 'z') + ",\"b\nc"}) {
        for (bool wholeFile : {false, true}) {
            ConversionOptions options = csv();
            // Per-block and whole-file widths must both report the line on which the quoted field
            // starts.
            options.wholeFile = wholeFile;
            const Result result = convert(text, options);
            EXPECT_FALSE(result.status.ok());
            EXPECT_NE(result.status.message().find(
                          "'in.csv': unterminated quoted field starting on line 2, column "),
                      std::string::npos)
                << result.status.message();
        }
    }
}

// Records of the same width, so that any cut between records gives the same rows; the 64 KiB
// point falls inside a quoted field holding a line feed (the last line feed before it).
TEST(Records, BlocksAreCutOnlyBetweenRecords)
{
    std::string text;
    std::string want;
    while (text.size() < 3 * BlockFiles::kBlockSize) {
        // Records of 9 bytes each make the text a little over three blocks long; in every row the
        // quoted line feed becomes a blank.
        text += "\"a\nb\",cc\n";
        want += "a b|cc|\r\n";
    }
    // Proves that the block size falls inside a quoted field, so a cut at the last line feed
    // before it would split a record.
    ASSERT_EQ(text.substr(BlockFiles::kBlockSize - 7, 7), "\"a\nb\",c");
    for (bool seekable : {true, false}) {
        // Reads of 4096 bytes put the block boundary inside a read.
        const Result result = convert(text, csv(), seekable, 4096);
        EXPECT_TRUE(result.status.ok());
        EXPECT_TRUE(sameBytes(result.output, want));
    }
}

TEST(Records, RecordLongerThanABlockIsABlockOfItsOwn)
{
    std::string field;
    // The quoted field repeats ab, a comma, a doubled quote and a line feed until it spans three
    // blocks of raw text.
    while (field.size() < 3 * BlockFiles::kBlockSize)
        field += "ab,\"\"\n";
    // shown is the field as written out: each line feed becomes a blank and each doubled quote
    // becomes one quote.
    std::string shown = field;
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    for (std::size_t at = 0; (at = shown.find("\"\"", at)) != std::string::npos; ++at)
        shown.erase(at, 1);
    const std::string text = "x,\"" + field + "\"\nlonger,y\n";
    for (bool seekable : {true, false}) {
        const Result result = convert(text, csv(), seekable, 5000);
        EXPECT_TRUE(result.status.ok()) << result.status.message();
        // The long record's widths do not carry into the next block: x is not padded to the 6
        // bytes of "longer", and "longer" is not padded to the long field.
        EXPECT_TRUE(sameBytes(result.output, "x|" + shown + "|\r\nlonger|y|\r\n"));
    }
}

// Away from its defaults, the classic reading takes the other way: it must lay out as ClassicLayout does.
TEST(Records, ClassicReadingMatchesTheClassicLayout)
{
    // Random text of letters, blanks, commas, semicolons, line ends, CRs and quotes; the fixed
    // seed makes every run the same.
    std::mt19937 random(7);
    const std::string alphabet = "ab ,;,,\n\r\n  x\"";
    for (std::size_t size : {0u, 1u, 40u, 3000u, 70'000u, 200'000u}) {
        for (bool longLine : {false, true}) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i)
                text += alphabet[random() % alphabet.size()];
            if (longLine)
                text += std::string(100'000, 'w') + ", v\n";
            // Commas and semicolons are swapped in the input and swapped back in the expected
            // output. A ; delimiter then takes the general way, while the expected bytes come from
            // the classic layout with its default delimiter.
            std::string swapped = text;
            for (char& c : swapped)
                c = c == ',' ? ';' : c == ';' ? ',' : c;
            for (bool wholeFile : {false, true}) {
                if (longLine && wholeFile)
                    continue; // every row as wide as the long line: slow, and nothing new
                SCOPED_TRACE(std::to_string(size) + (longLine ? " with a long line" : "") +
                             (wholeFile ? ", whole file" : ""));
                // The two values set the separator and the whole-file choice.
                ConversionOptions classic{"|", wholeFile};
                std::string want = convert(text, classic).output;
                for (char& c : want)
                    c = c == ',' ? ';' : c == ';' ? ',' : c;
                ConversionOptions other = classic;
                other.delimiter = ';';
                EXPECT_TRUE(sameBytes(convert(swapped, other).output, want));
                // The same text again, read as a pipe in reads of 3000 bytes.
                EXPECT_TRUE(sameBytes(convert(swapped, other, false, 3000).output, want));
            }
        }
    }
}

TEST(Records, WidthUnits)
{
    struct Case
    {
        const char* name;
        std::string in;
        std::string bytes, chars, display;
    };
    // Each row pads to the other row's width in the chosen unit. In bytes a multi-byte character
    // widens its column, in characters it counts once, and in display columns it counts by its
    // width on screen.
    const Case cases[] = {
        {"accented", "caf\xC3\xA9,x\ncafe,y\n", "caf\xC3\xA9|x|\r\ncafe |y|\r\n",
         "caf\xC3\xA9|x|\r\ncafe|y|\r\n", "caf\xC3\xA9|x|\r\ncafe|y|\r\n"},
        {"CJK", "\xE6\x9D\xB1\xE4\xBA\xAC,x\nabcd,y\n", "\xE6\x9D\xB1\xE4\xBA\xAC|x|\r\nabcd  |y|\r\n",
         "\xE6\x9D\xB1\xE4\xBA\xAC  |x|\r\nabcd|y|\r\n", "\xE6\x9D\xB1\xE4\xBA\xAC|x|\r\nabcd|y|\r\n"},
        {"combining", "e\xCC\x81,x\nab,y\n", "e\xCC\x81|x|\r\nab |y|\r\n", "e\xCC\x81|x|\r\nab|y|\r\n",
         "e\xCC\x81 |x|\r\nab|y|\r\n"},
        {"invalid bytes count one each", "\xFF\xC3,x\nabc,y\n", "\xFF\xC3 |x|\r\nabc|y|\r\n",
         "\xFF\xC3 |x|\r\nabc|y|\r\n", "\xFF\xC3 |x|\r\nabc|y|\r\n"},
        // A first character whose first byte is the byte-order mark's, but that is no mark.
        {"halfwidth katakana first", "\xEF\xBD\xB1,x\nab,y\n", "\xEF\xBD\xB1|x|\r\nab |y|\r\n",
         "\xEF\xBD\xB1 |x|\r\nab|y|\r\n", "\xEF\xBD\xB1 |x|\r\nab|y|\r\n"},
        {"fullwidth A first", "\xEF\xBC\xA1,x\nabc,y\n", "\xEF\xBC\xA1|x|\r\nabc|y|\r\n",
         "\xEF\xBC\xA1  |x|\r\nabc|y|\r\n", "\xEF\xBC\xA1 |x|\r\nabc|y|\r\n"},
        {"the mark's first two bytes first", "\xEF\xBB\x80,x\nab,y\n", "\xEF\xBB\x80|x|\r\nab |y|\r\n",
         "\xEF\xBB\x80 |x|\r\nab|y|\r\n", "\xEF\xBB\x80 |x|\r\nab|y|\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options = csv();
        EXPECT_EQ(layout(c.in, options), c.bytes);
        options.widthUnit = WidthUnit::Chars;
        EXPECT_EQ(layout(c.in, options), c.chars);
        options.widthUnit = WidthUnit::Display;
        EXPECT_EQ(layout(c.in, options), c.display);
    }
    // Measure is called directly, outside any conversion.
    EXPECT_EQ(TextWidth::Measure("\xE2\x80\x8B\t\xEF\xBC\xA1", WidthUnit::Display), 3u)
        << "zero-width space 0, tab 1, fullwidth A 2";
}

TEST(Records, GivenWidths)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint64_t> widths;
        Overflow overflow;
        WidthUnit unit;
        // An empty want marks a case that must fail with exactly the message in error.
        std::string in, want; // want empty: fails with error
        std::string error = "";
    };
    const Case cases[] = {
        {"padded to the list, missing cells blank",
         {3, 2, 2},
         Overflow::Error,
         WidthUnit::Bytes,
         "a,b\nabc,bb,c\n",
         "a  |b |  |\r\nabc|bb|c |\r\n"},
        {"too wide fails",
         {3, 2},
         Overflow::Error,
         WidthUnit::Bytes,
         "a,b\nabcdefg,b\n",
         "",
         "'in.csv': a field 7 bytes wide, wider than its given width of 3 bytes on line 2, column 1: nothing "
         "is written for it"},
        {"too many fields fails",
         {3, 2},
         Overflow::Error,
         WidthUnit::Bytes,
         "a,b\n\"x\ny\",b,\n",
         "",
         "'in.csv': more fields than the 2 given widths on line 3, column 3: nothing is written for it"},
        {"truncated and surplus dropped",
         {3, 2},
         Overflow::Truncate,
         WidthUnit::Bytes,
         "abcdef,b,c,d\n",
         "abc|b |\r\n"},
        {"truncation in bytes keeps whole characters, padded",
         {4, 1},
         Overflow::Truncate,
         WidthUnit::Bytes,
         "\xE6\x9D\xB1\xE4\xBA\xAC,x\nab,y\n\xd8\xa7\xd9\x84,z\n",
         "\xE6\x9D\xB1 |x|\r\nab  |y|\r\n\xd8\xa7\xd9\x84|z|\r\n"},
        {"truncation in bytes: an Arabic name cut between letters",
         {3},
         Overflow::Truncate,
         WidthUnit::Bytes,
         "ab\n\xd8\xa7\xd9\x84\n",
         "ab |\r\n\xd8\xa7 |\r\n"},
        {"truncation in bytes: bytes of no valid character cut one by one",
         {2},
         Overflow::Truncate,
         WidthUnit::Bytes,
         "\xFF\xFE\xFD\na\xE6\x9Dx\n",
         "\xFF\xFE|\r\na\xE6|\r\n"},
        {"a first character like a byte-order mark fits 2 characters",
         {2, 1},
         Overflow::Error,
         WidthUnit::Chars,
         "\xEF\xBD\xB1,x\nab,y\n",
         "\xEF\xBD\xB1 |x|\r\nab|y|\r\n"},
        {"a first character like a byte-order mark truncated to 1 character",
         {1, 1},
         Overflow::Truncate,
         WidthUnit::Chars,
         "\xEF\xBD\xB1,x\nab,y\n",
         "\xEF\xBD\xB1|x|\r\na|y|\r\n"},
        {"a first character like a byte-order mark truncated to 2 bytes",
         {2, 1},
         Overflow::Truncate,
         WidthUnit::Bytes,
         "\xEF\xBD\xB1,x\nab,y\n",
         "  |x|\r\nab|y|\r\n"},
        {"truncation in characters keeps whole ones",
         {2},
         Overflow::Truncate,
         WidthUnit::Chars,
         "e\xCC\x81"
         "e\n",
         "e\xCC\x81|\r\n"},
        {"truncation in display cells",
         {3},
         Overflow::Truncate,
         WidthUnit::Display,
         "\xE6\x9D\xB1\xE4\xBA\xAC\nae\xCC\x81\xCC\x81xy\n",
         "\xE6\x9D\xB1 |\r\nae\xCC\x81\xCC\x81x|\r\n"},
        {"too wide in display cells",
         {3},
         Overflow::Error,
         WidthUnit::Display,
         "ab\n\xE6\x9D\xB1\xE4\xBA\xAC\n",
         "",
         "'in.csv': a field 4 display columns wide, wider than its given width of 3 display columns on line "
         "2, column 1: nothing is written for it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options = csv();
        options.widths = c.widths;
        options.overflow = c.overflow;
        options.widthUnit = c.unit;
        if (!c.want.empty()) {
            EXPECT_EQ(layout(c.in, options), c.want);
            continue;
        }
        // Failing cases are read 1 byte at a time, seekable or not, so the line and field in the
        // message must come out right whatever the cuts; their output is not compared.
        for (bool seekable : {true, false}) {
            const Result result = convert(c.in, options, seekable, 1);
            EXPECT_FALSE(result.status.ok());
            EXPECT_EQ(result.status.message(), c.error);
        }
    }
}

TEST(Records, RightAlignmentAndRowEnds)
{
    ConversionOptions options = csv();
    options.rightAligned = {1, 3};
    options.rowEnd = RowEnd::Lf;
    // Column 3 exists only in the first record, so the second record gets a blank field there.
    EXPECT_EQ(layout("a,1.5,b,2\nccc,10.25,d\n", options), "a  |  1.5|b|2|\nccc|10.25|d| |\n");
    options.widths = {2, 6};
    options.rightAligned = {1};
    options.overflow = Overflow::Truncate;
    // Truncation keeps the leftmost 6 bytes, even in a right-aligned field: 12345678 becomes
    // 123456.
    EXPECT_EQ(layout("x,3\ny,12345678\n", options), "x |     3|\ny |123456|\n");

    // Classic reading: the final row still ends one pad blank short, on the left when right-aligned.
    ConversionOptions classic;
    classic.separator = "|";
    classic.rightAligned = {0};
    EXPECT_EQ(layout("a\nbbb\n", classic), "  a|\r\nbbb|\r\n  |\r\n");
}

// Given widths make every row as long as the others, the classic reading's final row too: only
// measured widths leave it one pad blank short.
TEST(Records, GivenWidthsKeepTheFinalRowFull)
{
    ConversionOptions classic;
    classic.separator = "|";
    classic.widths = {3};
    EXPECT_EQ(layout("ab\ncd", classic), "ab |\r\ncd |\r\n");
    EXPECT_EQ(layout("a\n", classic), "a  |\r\n") << "no blank row after a final line feed";
    EXPECT_EQ(layout("a\n\n", classic), "a  |\r\n   |\r\n") << "an empty line is a row";
    classic.rightAligned = {0};
    EXPECT_EQ(layout("ab\ncd", classic), " ab|\r\n cd|\r\n");
    classic.rightAligned = {};
    classic.overflow = Overflow::Truncate;
    EXPECT_EQ(layout("ab\ncd,e", classic), "ab |\r\ncd |\r\n");
}

// Whole-file widths keep a width for every column, so a record of more fields than the limit fails
// the file, naming its line; per-block widths keep none for a record that long, so it converts.
TEST(Records, WholeFileWidthsHaveAFieldLimit)
{
    // The most fields a record may have when widths are kept for the whole file.
    constexpr std::size_t kLimit = 1'048'576;
    // kLimit - 1 commas make a second line of exactly kLimit fields; one more comma makes kLimit +
    // 1.
    const std::string atLimit = "x\n" + std::string(kLimit - 1, ',') + "\n";
    const std::string overLimit = "x\n" + std::string(kLimit, ',') + "\n";
    for (Reading reading : {Reading::Classic, Reading::Csv}) {
        SCOPED_TRACE(reading == Reading::Csv ? "csv" : "classic");
        ConversionOptions options{"|", true};
        options.reading = reading;
        for (bool seekable : {true, false}) {
            // Field 1048577 is the first one past the limit, on the second line.
            const Result over = convert(overLimit, options, seekable);
            EXPECT_EQ(over.status.message(), "'in.csv': more than 1048576 fields on line 2, column 1048577: "
                                             "nothing is written for it");
        }
        const Result at = convert(atLimit, options);
        EXPECT_TRUE(at.status.ok()) << at.status.message();
        const std::size_t rows = reading == Reading::Csv ? 2 : 3; // the classic blank row
        // Each row is one byte for x or a blank, kLimit separators and CR LF: kLimit + 3 bytes.
        EXPECT_EQ(at.output.size(), rows * (kLimit + 3)) << "every row full";
        options.wholeFile = false;
        // Per-block widths keep no widths for a record that long, so the same text converts.
        EXPECT_TRUE(convert(overLimit, options).status.ok());
    }
    // The classic reading the general way (LF row ends) names the line too, after blocks whose
    // lines it measured without counting them.
    ConversionOptions lf{"|", true};
    lf.rowEnd = RowEnd::Lf;
    std::string text;
    // 20,000 lines of 4 bytes, 80,000 bytes in all, fill more than a block before the long line,
    // so its number, 20001, must include the earlier blocks' lines.
    for (int i = 0; i < 20'000; ++i)
        text += "a,b\n";
    EXPECT_EQ(convert(text + std::string(kLimit, ',') + "\n", lf).status.message(),
              "'in.csv': more than 1048576 fields on line 20001, column 1048577: nothing is written for it");
}

// A right-aligned column beyond every record's fields costs nothing.
TEST(Records, RightAlignedColumnFarBeyondTheFields)
{
    ConversionOptions options = csv();
    // Column max - 1 lies beyond every record. Column 1 is right-aligned, so 1 gets a blank in
    // front to match 22.
    options.rightAligned = {std::numeric_limits<std::size_t>::max() - 1, 1};
    EXPECT_EQ(layout("a,1\nbb,22\n", options), "a | 1|\r\nbb|22|\r\n");
    options.widths = {2, 3};
    // Naming column 1 twice in rightAligned is accepted, and the column is aligned once.
    options.rightAligned = {1, 1};
    EXPECT_EQ(layout("a,1\n", options), "a |  1|\r\n");
}

// A right-aligned field of several MiB is held in a temporary file, not in memory.
TEST(Records, HugeRightAlignedField)
{
    ConversionOptions options = csv();
    options.wholeFile = true;
    options.rightAligned = {0};
    // 3 MiB and 5 bytes, a field of several MiB.
    const std::string huge(3 * (std::size_t{1} << 20) + 5, 'h');
    const Result result = convert("x\n" + huge + "\n", options);
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    // The whole-file width pushes the first row's x right by huge.size() - 1 blanks.
    EXPECT_TRUE(sameBytes(result.output, std::string(huge.size() - 1, ' ') + "x|\r\n" + huge + "|\r\n"));
}

TEST(Records, WholeFileWidthsInCsv)
{
    ConversionOptions options = csv();
    options.wholeFile = true;
    std::string text;
    for (int i = 0; i < 30'000; ++i)
        text += i == 29'999 ? "\"wide, quoted\",z\n" : "a,b\n";
    const std::string output = layout(text, options);
    // The first two rows are 17 bytes each: a padded to 12, the width of the text wide, quoted
    // without its quotes.
    EXPECT_EQ(output.substr(0, 34), "a           |b|\r\na           |b|\r\n");
    EXPECT_EQ(output.substr(output.size() - 17), "wide, quoted|z|\r\n");

    // A final record longer than a block, with no line end: its last field counts too.
    std::string longRecord;
    for (int i = 0; i < 30'000; ++i)
        longRecord += "ab,";
    ConversionOptions perBlock = csv();
    // 90,000 bytes with no line end: one record longer than a block, so whole-file and per-block
    // widths must agree.
    EXPECT_TRUE(sameBytes(layout(longRecord, options), layout(longRecord, perBlock)));
}

// The blocks of one file laid out on 1, 2 or 8 threads give the same bytes, the same observer
// calls and, on bad input, the same message naming the file's own line.
TEST(Records, AnyNumberOfThreadsGivesTheSameOutput)
{
    std::mt19937 random(31);
    // Pieces include a quoted comma and line feed, doubled quotes, CR LF, a lone CR, multi-byte
    // characters, a blank and a tab.
    const std::string pieces[] = {"ab", "\"q,\nq\"", "\"\"\"\"", "\r\n",         "\n",   ",",
                                  ";",  " ",         "\xc3\xa9", "\xe4\xb8\xad", "x\ry", "\t"};
    // The text starts with a byte-order mark and a quoted header field.
    std::string text = "\xef\xbb\xbf\"h\",h2\n";
    while (text.size() < 200'000) {
        text += pieces[random() % std::size(pieces)];
        if (random() % 9 == 0)
            text += "\n";
    }
    text += "\n";
    std::string padded; // one wide field makes a block's output more than a thread holds
    for (int i = 0; i < 200'000; ++i)
        padded += i % 20'000 == 7 ? std::string(100, 'w') + ",v\n" : "a,b\n";
    // Two copies of text, then a field that opens a quote, then enough lines to make the text
    // three times as long, so the failure lies well inside the file.
    std::string unterminated = text + text + "x,\"open\n"; // and no quote after it
    while (unterminated.size() < 3 * text.size())
        unterminated += "ab,cd\n";

    ConversionOptions display = csv();
    display.widthUnit = WidthUnit::Display;
    ConversionOptions right = csv(" ");
    right.rightAligned = {0, 2};
    right.rowEnd = RowEnd::Lf;
    ConversionOptions semicolon{"|"};
    semicolon.delimiter = ';';
    struct Case
    {
        const char* name;
        const std::string& text;
        ConversionOptions options;
    };
    const Case cases[] = {
        {"csv", text, csv()},
        {"display columns", text, display},
        {"right-aligned, LF", text, right},
        {"classic reading, ;", text, semicolon},
        {"much padding", padded, csv()},
        {"unterminated quote", unterminated, csv()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result first;
        RecordingObserver firstCalls;
        for (unsigned threads : {1u, 2u, 8u}) {
            ConversionOptions options = c.options;
            options.threads = threads;
            test::MemorySource source(c.text);
            test::StringSink sink;
            RecordingObserver observer;
            const Status status = ConvertStream(source, sink, options, observer);
            // The run on one thread gives the status, output and observer calls that the others
            // must match.
            if (threads == 1) {
                first = {status, sink.text};
                firstCalls = observer;
                continue;
            }
            EXPECT_EQ(status.ok(), first.status.ok()) << threads << " threads";
            EXPECT_EQ(status.message(), first.status.message()) << threads << " threads";
            if (status.ok()) { // else the output is dropped, however far it got
                EXPECT_TRUE(sameBytes(sink.text, first.output)) << threads << " threads";
            }
            // The pumps and bytes reported must not depend on the number of threads; the
            // percentages are not compared.
            EXPECT_EQ(observer.pumps, firstCalls.pumps) << threads << " threads";
            EXPECT_EQ(observer.bytes, firstCalls.bytes) << threads << " threads";
        }
        if (&c.text == &unterminated) {
            // Every line feed counts, quoted ones too, so the open quote's line is twice text's
            // line feeds plus one; the quote opens the second field of that line.
            const auto line = std::count(text.begin(), text.end(), '\n') * 2 + 1;
            EXPECT_NE(first.status.message().find("starting on line " + std::to_string(line) + ", column 2"),
                      std::string::npos)
                << first.status.message();
        } else {
            EXPECT_TRUE(first.status.ok()) << first.status.message();
        }
    }
}

using test::field;

// Expected rows under a layout show fields at their starts with no separator, each row ending in
// LF.
ConversionOptions withLayout(std::vector<LayoutField> fields, Reading reading = Reading::Csv)
{
    ConversionOptions options;
    options.reading = reading;
    options.layout = std::move(fields);
    options.rowEnd = RowEnd::Lf;
    return options;
}

TEST(Records, LayoutPlacesEachField)
{
    // As used here, field takes a column, a start and a length, then optionally an alignment, a
    // pad and an overflow. amount is right-aligned and zero-filled in 6 bytes from byte 10.
    const std::vector<LayoutField> idNameAmount = {field("id", 0, 3), field("name", 4, 5),
                                                   field("amount", 10, 6, Align::Right, "0")};
    // The layout's column AMOUNT, with its trailing blank, matches the header's amount; the
    // header's name column is not used.
    ConversionOptions byName = withLayout({field("AMOUNT ", 0, 4, Align::Right), field("id", 5, 2)});
    byName.header = true;
    ConversionOptions ignore = withLayout(idNameAmount);
    ignore.extraFields = ExtraFields::Ignore;
    ConversionOptions none = withLayout(idNameAmount);
    none.rowEnd = RowEnd::None;
    ConversionOptions twice =
        withLayout({field("b", 0, 2), field("a", 2, 2), field("b", 4, 3, Align::Right)});
    twice.header = true;
    // The unnamed field takes no input column and is placed as blanks, though its pad is 0.
    ConversionOptions filler = withLayout({field("id", 0, 1), field("", 1, 3, Align::Right, "0")});
    filler.header = true;
    ConversionOptions fillerInChars = filler;
    fillerInChars.widthUnit = WidthUnit::Chars;
    ConversionOptions classic = withLayout({field("x", 0, 2), field("y", 2, 3)}, Reading::Classic);
    classic.header = true;
    struct Case
    {
        const char* name;
        ConversionOptions options;
        std::string in, want;
    };
    // -12 is written as -00012 and +7 as +00007: the sign goes in front of the zeros.
    const Case cases[] = {
        {"gaps are blanks, zero fill keeps the sign in front", withLayout(idNameAmount),
         "1,Ann,-12\n22,\"Bo, B\",+7\n333,Cy,5\n", "1   Ann   -00012\n22  Bo, B +00007\n333 Cy    000005\n"},
        {"a record with fewer fields gets blank fields; an empty field its pad", withLayout(idNameAmount),
         "1\n2,,\n\n", "1               \n2         000000\n                \n"},
        {"fields in any order, placed by their starts", withLayout({field("b", 4, 2), field("a", 0, 3)}),
         "x,y\n", "y   x \n"},
        {"by the header's names: order, choice, letter case and blanks ignored", byName,
         "id,name,amount\n7,Ann,12\n8,Bob,345\n", "  12 7 \n 345 8 \n"},
        {"a column named twice is placed twice", twice, "a,b\n1,2\n", "2 1   2\n"},
        {"a field without a name takes no column, even an unnamed one: it is blank", filler, "id,\n7,x\n",
         "7   \n"},
        {"the same in characters", fillerInChars, "id,\n7,x\n", "7   \n"},
        {"extra fields ignored", ignore, "1,a,2,extra,more\n", "1   a     000002\n"},
        {"no row ends", none, "1,a,2\n3,b,4\n", "1   a     0000023   b     000004"},
        {"the classic reading: CR LF ends a row; no blank row after the final line feed", classic,
         "x,y\r\nab,c\r\n", "abc  \n"},
        {"the classic reading: a byte-order mark is no data, a lone CR is", classic,
         "\xEF\xBB\xBFx,y\nab,c\rd\n", "abc\rd\n"},
        {"the classic reading without a header: the mark is no column's",
         withLayout({field("a", 0, 3), field("b", 3, 3)}, Reading::Classic),
         "\xEF\xBB\xBF"
         "ab,12\r\n",
         "ab 12 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBytes(layout(c.in, c.options), c.want));
    }
}

TEST(Records, LayoutFailsOnFieldsItCannotPlace)
{
    // The layout names total, which the header lacks, so the file is refused before any record.
    ConversionOptions missing = withLayout({field("id", 0, 2), field("total", 2, 4)});
    missing.header = true;
    // Both fields are cut to their lengths rather than failing.
    const std::vector<LayoutField> cut = {field("a", 0, 3, Align::Left, " ", Overflow::Truncate),
                                          field("b", 3, 2, Align::Right, " ", Overflow::Truncate)};
    ConversionOptions chars = withLayout(cut);
    chars.widthUnit = WidthUnit::Chars;
    ConversionOptions display = withLayout(cut);
    display.widthUnit = WidthUnit::Display;
    ConversionOptions displayError = withLayout({field("a", 0, 3)});
    displayError.widthUnit = WidthUnit::Display;
    struct Case
    {
        const char* name;
        ConversionOptions options;
        std::string in, want, error;
    };
    const Case cases[] = {
        {"a field longer than its length names the width it needs",
         withLayout({field("a", 0, 3), field("b", 3, 2)}), "abc,de\nabcdefgh,d\n", "",
         "'in.csv': a field 8 bytes long, longer than the length of 3 bytes that the layout gives 'a' on "
         "line 2, "
         "column 1: nothing is written for it"},
        {"in display columns", displayError, "\xE6\x9D\xB1\xE4\xBA\xAC\n", "",
         "'in.csv': a field 4 display columns long, longer than the length of 3 display columns that the "
         "layout "
         "gives 'a' on line 1, column 1: nothing is written for it"},
        {"more fields than the layout", withLayout({field("a", 0, 3)}), "a\n\"b\nc\",d\n", "",
         "'in.csv': a record with more fields than the layout's 1 fields on line 3, column 2: nothing is "
         "written "
         "for it"},
        {"a name the header lacks", missing, "id,amount\n1,2\n", "",
         "'in.csv' is not converted: its header row has no column 'total', which the layout names"},
        {"cut in bytes never splits a character", withLayout(cut), "ab\xC3\xA9,xyz\n", "ab xy\n", ""},
        {"cut in characters", chars, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9,\xE6\x9D\xB1\n",
         "\xC3\xA9\xC3\xA9\xC3\xA9 \xE6\x9D\xB1\n", ""},
        {"cut in display columns, a wide character padded", display, "a\xE6\x9D\xB1\xE4\xBA\xAC,b\n",
         "a\xE6\x9D\xB1 b\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = convert(c.in, c.options);
        EXPECT_EQ(result.status.message(), c.error);
        // An empty error marks a case that must succeed, and only then is the output compared.
        if (c.error.empty()) {
            EXPECT_TRUE(sameBytes(result.output, c.want));
        }
    }
}

// Fields far longer than what a held field keeps in memory, through a record layout: fields that
// go straight out, fields held until the fields before them are written or until their width is
// known, several at once, cut or too long. The output and the failure are the same whatever the
// reads' sizes, from a file or a pipe, and each record starts afresh.
TEST(Records, LongFieldsThroughALayout)
{
    const std::size_t size = (std::size_t{1} << 20) + 5; // a record image's most, and a hold's in memory
    const std::string x(size, 'x'), y(size, 'y');
    const auto blanks = [](std::size_t count) { return std::string(count, ' '); };
    std::string accents; // each character two bytes, so that reads cut characters
    for (std::size_t i = 0; i < size; ++i)
        accents += "\xC3\xA9";
    const auto cut = [](std::string column, std::uint64_t start, std::uint64_t length) {
        return field(std::move(column), start, length, Align::Left, " ", Overflow::Truncate);
    };
    // a is placed twice: straight out in the first size bytes, and right-aligned in size + 1 bytes
    // after that, which must hold the field.
    ConversionOptions twice = withLayout({field("a", 0, size), field("a", size, size + 1, Align::Right)});
    twice.header = true;
    ConversionOptions filler = withLayout({field("", 0, 2, Align::Left, "-"), field("a", 2, size)});
    filler.header = true;
    // b's pad is a two-byte character with widths in characters. a is cut to size - 1 characters.
    ConversionOptions chars = withLayout({cut("a", 2, size - 1), field("b", 0, 2, Align::Left, "\xC3\xA9")});
    chars.widthUnit = WidthUnit::Chars;
    const std::string tooLong =
        "'in.csv': a field " + std::to_string(size) + " bytes long, longer than the length of " +
        std::to_string(size - 1) +
        " bytes that the layout gives 'a' on line 2, column 1: nothing is written for it";
    struct Case
    {
        const char* name;
        ConversionOptions options;
        std::string in, want, error;
    };
    const Case cases[] = {
        {"in order: straight out", withLayout({field("a", 0, size + 2), field("b", size + 3, 3)}),
         x + ",bb\nc,d\n", x + blanks(3) + "bb \nc" + blanks(size + 2) + "d  \n", ""},
        {"out of order: held until the fields before it are written",
         withLayout({field("a", 3, size), field("b", 0, 2)}), x + ",bb\nc,d\n",
         "bb " + x + "\nd  c" + blanks(size - 1) + "\n", ""},
        {"two held at once", withLayout({field("a", size + 4, size), field("b", 3, size), field("c", 0, 2)}),
         x + "," + y + ",cc\n1,2,3\n",
         "cc " + y + " " + x + "\n3  2" + blanks(size - 1) + " 1" + blanks(size - 1) + "\n", ""},
        {"right-aligned with zeros: held, the sign in front",
         withLayout({field("a", 0, size + 3, Align::Right, "0"), field("b", size + 3, 1)}),
         "-" + x.substr(1) + ",b\n+1,c\n",
         "-000" + x.substr(1) + "b\n+" + std::string(size + 1, '0') + "1c\n", ""},
        {"a column twice: straight out and right-aligned", twice, "a\n" + x + "\n", x + " " + x + "\n", ""},
        {"a filler first: blank, whatever its pad", filler, "a\n" + x + "\n", "  " + x + "\n", ""},
        {"cut in order", withLayout({cut("a", 0, size - 5), field("b", size - 5, 2)}), x + "z,bb\n",
         x.substr(0, size - 5) + "bb\n", ""},
        {"cut out of order", withLayout({cut("a", 2, size - 5), field("b", 0, 2)}), x + ",bb\n",
         "bb" + x.substr(0, size - 5) + "\n", ""},
        {"cut in characters, held, a pad of two bytes", chars, accents + ",b\n",
         "b\xC3\xA9" + accents.substr(0, accents.size() - 2) + "\n", ""},
        {"too long in order", withLayout({field("a", 0, size - 1), field("b", size, 2)}),
         "1,2\n" + x + ",b\n", "", tooLong},
        {"too long out of order", withLayout({field("a", 3, size - 1), field("b", 0, 2)}),
         "1,2\n" + x + ",b\n", "", tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reads include 65539 bytes, just past 64 KiB.
        for (std::size_t readSize : {std::size_t(-1), std::size_t{1}, std::size_t{7}, std::size_t{65539}}) {
            for (bool seekable : {true, false}) {
                SCOPED_TRACE("reads of " + std::to_string(readSize) + (seekable ? "" : " from a pipe"));
                const Result result = convert(c.in, c.options, seekable, readSize);
                EXPECT_EQ(result.status.message(), c.error);
                if (c.error.empty()) {
                    EXPECT_TRUE(sameBytes(result.output, c.want));
                }
            }
        }
    }
}

TEST(Records, HeaderRowIsNeitherWrittenNorMeasured)
{
    // With whole-file widths, the header's longer names do not widen the columns.
    ConversionOptions options = csv();
    options.header = true;
    options.wholeFile = true;
    // The classic reading per block keeps each row's CR as text, and a blank row follows the final
    // line feed.
    ConversionOptions classic{"|"};
    classic.header = true;
    ConversionOptions right = csv();
    right.header = true;
    right.rightAligned = {0};
    right.widths = {3, 2};
    struct Case
    {
        const char* name;
        ConversionOptions options;
        std::string in, want;
    };
    const Case cases[] = {
        {"csv, whole file", options, "\xEF\xBB\xBF\"version\",b\n1,22\n333,4\n", "1  |22|\r\n333|4 |\r\n"},
        {"classic reading, per block", classic, "version,b\r\n1,22\r\n", "1|22\r|\r\n |  |\r\n"},
        {"given widths, right-aligned", right, "version,b\n1,22\n", "  1|22|\r\n"},
        {"a header alone", options, "a,b\n", ""},
        {"a header with a quoted line break", options, "\"a\nb\",c\nx,y\n", "x|y|\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBytes(layout(c.in, c.options), c.want));
    }
    // The header's names come back, and lines after it keep their numbers.
    ConversionReport report;
    test::MemorySource source("\"id\",\"na\nme\"\n1,\"open\n");
    test::StringSink sink;
    RecordingObserver observer;
    const Status status = ConvertStream(source, sink, options, observer, &report);
    // The quoted line feed in the header name comes back as a blank.
    EXPECT_EQ(report.names, (std::vector<std::string>{"id", "na me"}));
    EXPECT_EQ(status.message(),
              "'in.csv': unterminated quoted field starting on line 3, column 2: nothing is written for it");
}

// With a layout or given widths each record's output depends on that record alone: pieces of a
// file cut at record ends, converted one by one, join into the whole file's output.
TEST(Records, PiecesCutAtRecordEndsJoinIntoTheWhole)
{
    std::mt19937 random(5);
    std::string text;
    std::vector<std::size_t> recordEnds;
    // Records of three fields, the middle one sometimes a quoted field holding a comma and a line
    // feed; recordEnds keeps each record's end offset.
    while (text.size() < 400'000) {
        text += std::to_string(random() % 100000) + "," + (random() % 7 == 0 ? "\"a,\nb\"" : "word") + "," +
                std::to_string(static_cast<int>(random() % 2000) - 1000) + "\n";
        recordEnds.push_back(text.size());
    }
    ConversionOptions layoutOptions = withLayout(
        {field("n", 0, 6, Align::Right, "0"), field("w", 7, 5), field("v", 12, 6, Align::Right, "0")});
    // No separator; the widths are 6, 5 and 6.
    ConversionOptions widths = csv("");
    widths.widths = {6, 5, 6};
    for (const ConversionOptions& options : {layoutOptions, widths}) {
        const std::string whole = layout(text, options);
        std::string joined;
        std::size_t at = 0;
        // Each piece ends at a record end chosen 1 to 3000 records after the last, and the
        // remaining text is the final piece.
        for (std::size_t i = 0; i < recordEnds.size(); i += 1 + random() % 3000) {
            joined += layout(text.substr(at, recordEnds[i] - at), options);
            at = recordEnds[i];
        }
        joined += layout(text.substr(at), options);
        EXPECT_TRUE(sameBytes(joined, whole));
    }
}

// Records in bytes take a quick way (each whole block of the classic reading read at once into
// record images); on ASCII text they must give what the general way gives in characters, with any
// number of threads, from a file or a pipe, and fail alike.
TEST(Records, QuickWayInBytesMatchesTheGeneralWay)
{
    std::mt19937 random(11);
    // Only ASCII pieces, so bytes and characters count alike.
    const std::string pieces[] = {"ab", "c", "", " lead", "1234567890123456789", "-42", "+7", "x\r"};
    std::string text;
    while (text.size() < 300'000) {
        const int fields = static_cast<int>(random() % 6);
        for (int i = 0; i < fields; ++i)
            text += (i > 0 ? (random() % 3 == 0 ? ", " : ",") : "") + pieces[random() % std::size(pieces)];
        text += "\n";
    }
    text += "tail,no,line,feed";
    ConversionOptions layout = withLayout({field("a", 0, 20, Align::Left, " ", Overflow::Truncate),
                                           field("b", 21, 6, Align::Right, "0", Overflow::Truncate),
                                           field("c", 28, 3, Align::Left, "*", Overflow::Truncate),
                                           field("d", 31, 19, Align::Right, " ")},
                                          Reading::Classic);
    layout.extraFields = ExtraFields::Ignore;
    ConversionOptions reordered = layout;
    // Swapping the starts of a and d changes the order of the fields within the record image.
    std::swap(reordered.layout[0].start, reordered.layout[3].start);
    ConversionOptions blank = layout;
    // With a blank delimiter, a piece such as " lead" splits into two fields.
    blank.delimiter = ' ';
    blank.layout[3].overflow = Overflow::Truncate;
    ConversionOptions widths{"|"};
    widths.widths = {19, 20, 3, 19, 19};
    widths.rightAligned = {1};
    widths.overflow = Overflow::Truncate;
    ConversionOptions whole{""};
    whole.wholeFile = true;
    whole.rightAligned = {2};
    ConversionOptions tooLong = layout;
    // tooLong makes c fail on a value longer than 3 rather than cutting it.
    tooLong.layout[2].overflow = Overflow::Error;
    for (const ConversionOptions* each : {&layout, &reordered, &blank, &widths, &whole, &tooLong}) {
        const ConversionOptions& options = *each;
        ConversionOptions chars = options;
        chars.widthUnit = WidthUnit::Chars;
        const Result general = convert(text, chars);
        // Of these options, only tooLong fails the general way.
        EXPECT_EQ(general.status.ok(), each != &tooLong) << general.status.message();
        for (unsigned threads : {1u, 2u}) {
            for (bool seekable : {true, false}) {
                ConversionOptions bytes = options;
                bytes.threads = threads;
                const Result quick = convert(text, bytes, seekable);
                EXPECT_EQ(quick.status.message(),
                          std::regex_replace(general.status.message(), std::regex("characters"), "bytes"));
                if (general.status.ok()) {
                    EXPECT_TRUE(sameBytes(quick.output, general.output)) << threads << " threads";
                }
            }
        }
    }
}

TEST(Records, BadInputLeavesTheEarlierOutput)
{
    TempDir dir;
    // The input ends inside a quoted field.
    writeFile(dir / "in.csv", "a,\"b\n");
    writeFile(dir / "in.txt", "earlier");
    RecordingObserver observer;
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", csv(), observer);
    EXPECT_FALSE(status.ok());
    // The failed conversion leaves the earlier output file unchanged.
    EXPECT_EQ(readFile(dir / "in.txt"), "earlier");
}

TEST(ValidateOptions, NamesTheWrongChoice)
{
    using Option = OptionsProblem::Option;
    struct Case
    {
        const char* name;
        void (*change)(ConversionOptions&);
        std::optional<Option> want;
    };
    // A tab delimiter is allowed, while CR, LF and the quote are refused. Given widths conflict
    // with whole-file widths and with a layout, truncation needs given widths, and a right-aligned
    // column must lie within the widths.
    const Case cases[] = {
        {"defaults", [](ConversionOptions&) {}, std::nullopt},
        {"tab delimiter", [](ConversionOptions& o) { o.delimiter = '\t'; }, std::nullopt},
        {"CR delimiter", [](ConversionOptions& o) { o.delimiter = '\r'; }, Option::Delimiter},
        {"LF delimiter", [](ConversionOptions& o) { o.delimiter = '\n'; }, Option::Delimiter},
        {"quote delimiter", [](ConversionOptions& o) { o.delimiter = '"'; }, Option::Delimiter},
        {"widths and whole file",
         [](ConversionOptions& o) {
             o.widths = {3};
             o.wholeFile = true;
         },
         Option::Widths},
        {"zero width",
         [](ConversionOptions& o) {
             o.widths = {3, 0};
         },
         Option::Widths},
        {"truncation without widths", [](ConversionOptions& o) { o.overflow = Overflow::Truncate; },
         Option::Overflow},
        {"right-aligned column beyond the widths",
         [](ConversionOptions& o) {
             o.widths = {3, 4};
             o.rightAligned = {2};
         },
         Option::RightAligned},
        {"a layout",
         [](ConversionOptions& o) {
             o.layout = {field("a", 0, 2), field("b", 3, 1, Align::Right, "0")};
         },
         std::nullopt},
        {"a layout and widths",
         [](ConversionOptions& o) {
             o.layout = {field("a", 0, 2)};
             o.widths = {2};
         },
         Option::Layout},
        {"overlapping layout fields",
         [](ConversionOptions& o) {
             o.layout = {field("a", 2, 2), field("b", 0, 3)};
         },
         Option::Layout},
        {"a layout field of length 0", [](ConversionOptions& o) { o.layout = {field("a", 0, 0)}; },
         Option::Layout},
        {"the longest record", [](ConversionOptions& o) { o.layout = {field("a", 999'999'998, 1)}; },
         std::nullopt},
        {"a record longer than that",
         [](ConversionOptions& o) {
             // A field at 999,999,998 of length 1 ends at 999,999,999 and passes; one at
             // 999,999,999 ends a byte later and is refused.
             o.layout = {field("a", 0, 1), field("b", 999'999'999, 1)};
         },
         Option::Layout},
        // Start and length each far beyond, their sum wrapping round to a small number.
        {"a length that wraps the end round",
         [](ConversionOptions& o) {
             o.layout = {field("a", 8, std::uint64_t{1} << 63), field("b", 0, 8)};
         },
         Option::Layout},
        {"a length of 2^62", [](ConversionOptions& o) { o.layout = {field("a", 0, std::uint64_t{1} << 62)}; },
         Option::Layout},
        {"a pad wider than a byte",
         [](ConversionOptions& o) { o.layout = {field("a", 0, 2, Align::Left, "\xC3\xA9")}; },
         Option::Layout},
        {"two pad characters", [](ConversionOptions& o) { o.layout = {field("a", 0, 2, Align::Left, "ab")}; },
         Option::Layout},
        {"no row ends, widths per block", [](ConversionOptions& o) { o.rowEnd = RowEnd::None; },
         Option::RowEnd},
        {"no row ends, whole file",
         [](ConversionOptions& o) {
             // Without row ends, the widths must be the whole file's; a layout is also accepted,
             // as the layout test "no row ends" shows.
             o.rowEnd = RowEnd::None;
             o.wholeFile = true;
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        c.change(options);
        // Only the option the problem names is compared with the expected one.
        const std::optional<OptionsProblem> problem = ValidateOptions(options);
        EXPECT_EQ(problem ? std::optional<Option>(problem->option) : std::nullopt, c.want);
        if (problem) {
            // ConvertStream must refuse the same options, with the problem's message after
            // 'in.csv' is not converted.
            const Result result = convert("a\n", options);
            EXPECT_EQ(result.status.message(), "'in.csv' is not converted: " + problem->message);
        }
    }
}

} // namespace
} // namespace padwright
