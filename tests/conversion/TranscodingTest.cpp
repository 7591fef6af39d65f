/*
 * Tests how conversion writes its output in a chosen code page and reads its input from one. In
 * most tests the `convert` helper runs `ConvertStream` over an in-memory source and sink and
 * returns the status, the bytes written and the report. The checked behaviours are: widths counted
 * in the output encoding's bytes, unmappable characters failing the file or being replaced, header
 * names matched before any encoding, encodings a layout cannot use being refused by
 * `ValidateOptions`, and input decoded to UTF-8 before it is laid out.
 */
#include "conversion/csv/Transcoding.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace padwright {
namespace {

using test::RecordingObserver;
using test::sameBytes;

// Everything one conversion yields: its status, the sink's bytes as written, and the report that
// `ConvertStream` fills through its last argument.
struct Result
{
    Status status;
    std::string output;
    ConversionReport report;
};

Result convert(const std::string& text, const ConversionOptions& options, bool seekable = true)
{
    // The source hands out its text in reads of 7 bytes, so multi-byte characters can straddle a
    // read; with `seekable` false it stands for a pipe, which the error messages treat
    // differently.
    test::MemorySource source(text, seekable, {7});
    test::StringSink sink;
    RecordingObserver observer;
    Result result;
    result.status = ConvertStream(source, sink, options, observer, &result.report);
    result.output = std::move(sink.text);
    return result;
}

// Uses EXPECT rather than ASSERT, so an encoding the platform lacks fails the test but still
// returns null to the caller.
std::shared_ptr<const Encoding> open(const char* name)
{
    std::shared_ptr<const Encoding> encoding = Encoding::Open(name);
    EXPECT_TRUE(encoding) << name;
    return encoding;
}

// Every layout test reads real CSV and ends rows with LF, so the expected outputs below end in a
// single "\n".
ConversionOptions layout(std::vector<LayoutField> fields)
{
    ConversionOptions options;
    options.reading = Reading::Csv;
    options.layout = std::move(fields);
    options.rowEnd = RowEnd::Lf;
    return options;
}

// Widths in bytes count the output encoding's bytes; the rest is encoded as it is written.
TEST(Transcoding, OutputInAnotherEncoding)
{
    // The name field fills bytes 0 to 3 and the amount bytes 5 to 8; byte 4 belongs to no field
    // and comes out blank, as in "Zo\xEB  -005": a pad after the three name bytes, then the gap.
    const std::vector<LayoutField> nameAmount = {{"name", 0, 4, Align::Left, " ", Overflow::Error},
                                                 {"amount", 5, 4, Align::Right, "0", Overflow::Error}};
    ConversionOptions latin1 = layout(nameAmount);
    latin1.outputEncoding = open("iso-8859-1");
    ConversionOptions cp1252 = layout(nameAmount);
    cp1252.outputEncoding = open("CP1252");
    ConversionOptions replace = latin1;
    replace.unmappable = Unmappable::Replace;
    ConversionOptions classic = cp1252;
    classic.reading = Reading::Classic;
    ConversionOptions ebcdic = layout({{"a", 0, 3, Align::Left, " ", Overflow::Error}});
    ebcdic.outputEncoding = open("IBM037");
    ebcdic.rowEnd = RowEnd::None;
    // Given widths with "|" after each field; no row end is set here, so these rows end in "\r\n".
    // For "\xC3\xA9t\xC3\xA9" the three Latin-1 bytes plus one pad make the width of 4.
    ConversionOptions widths{"|"};
    widths.widths = {4, 2};
    widths.outputEncoding = open("latin1");
    struct Case
    {
        const char* name;
        ConversionOptions options;
        std::string in, want;
        std::uint64_t replaced = 0;
    };
    const Case cases[] = {
        {"a character a byte", latin1, "Zo\xC3\xAB,-5\n", "Zo\xEB  -005\n"},
        {"the euro sign in CP1252", cp1252,
         "\xE2\x82\xAC"
         "1,7\n",
         "\x80"
         "1   0007\n"},
        {"the classic reading: a byte-order mark and CR LF are no data", classic,
         "\xEF\xBB\xBF\xE2\x82\xAC"
         "1,7\r\n",
         "\x80"
         "1   0007\n"},
        {"the classic reading: only a byte-order mark", classic, "\xEF\xBB\xBF", ""},
        {"replaced", replace, "\xE2\x82\xAC,\xE6\x9D\xB1\n", "?    000?\n", 2},
        {"EBCDIC, no row ends", ebcdic, "A\nbc\n", "\xC1\x40\x40\x82\x83\x40"},
        {"given widths", widths, "\xC3\xA9t\xC3\xA9,x\n", "\xE9t\xE9 |x |\r\n"},
    };
    // Each case counts its replacements: only the "replaced" case expects 2, one '?' for each
    // character Latin-1 lacks, and the right-aligned amount pads that '?' with zeros to "000?".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = convert(c.in, c.options);
        ASSERT_TRUE(result.status.ok()) << result.status.message();
        EXPECT_TRUE(sameBytes(result.output, c.want));
        EXPECT_EQ(result.report.replaced, c.replaced);
    }
}

// A character the output encoding cannot hold fails the file, naming it and where it stands (from
// a pipe, which cannot be read again, only which it is).
TEST(Transcoding, UnmappableCharacterFailsTheFile)
{
    // Fields a at bytes 0 to 2 and b at bytes 3 to 5; with a header, each row's first two columns
    // are the ones written.
    ConversionOptions options = layout(
        {{"a", 0, 3, Align::Left, " ", Overflow::Error}, {"b", 3, 3, Align::Left, " ", Overflow::Error}});
    options.outputEncoding = open("ISO-8859-1");
    options.header = true;
    // Only the characters written count: a column the layout leaves out may hold any.
    const std::string text = "a,b,\xE2\x82\xAC\nab,c,\xE2\x82\xAC\n\"x\ny\",d\xE2\x82\xAC\n";
    // The expected messages use the name the encoding reports, which need not be spelled as it was
    // opened.
    const std::string name = options.outputEncoding->name();
    EXPECT_EQ(convert(text, options).status.message(), "'in.csv': the character U+20AC, which " + name +
                                                           " cannot hold, on line 4, column 2: nothing is "
                                                           "written for it");
    EXPECT_EQ(convert(text, options, false).status.message(),
              "'in.csv': the character U+20AC, which " + name +
                  " cannot hold, is in it: nothing is written for it");
    // The second constructor argument turns on the whole-file layout, which is given no fields
    // here; it fails the same way, at the first character it cannot encode.
    ConversionOptions wholeFile{"|", true};
    wholeFile.outputEncoding = options.outputEncoding;
    EXPECT_EQ(convert("a\n\xE6\x9D\xB1\n", wholeFile).status.message(),
              "'in.csv': the character U+6771, which " + name +
                  " cannot hold, on line 2, column 1: nothing is "
                  "written for it");
}

// The header row is not written: its names match the layout's as they are, whatever the code page
// can hold, and a character of it the code page cannot hold fails nothing.
TEST(Transcoding, HeaderNamesAreMatchedBeforeTheCodePage)
{
    struct Case
    {
        const char* encoding;
        std::string name;
        bool replace;
    };
    // All four cases run both with replacement on and with failure on. Replacement must count
    // nothing, because the header is never encoded.
    const Case cases[] = {
        {"ISO-8859-15", "\xE5\x90\x8D\xE5\x89\x8D", true}, // a name in kanji
        {"US-ASCII",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         true},
        {"IBM437", "\xE5\x90\x8D", true},
        {"ISO-8859-1", "\xE5\x90\x8D", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        ConversionOptions options = layout({{c.name, 0, 3}, {"id", 3, 2}});
        options.header = true;
        options.outputEncoding = open(c.encoding);
        options.unmappable = c.replace ? Unmappable::Replace : Unmappable::Fail;
        // The header puts "id" first, so the columns are found by name: "abc" fills the first
        // field and "7" is padded with a space to "7 ".
        const Result result = convert("id," + c.name + "\n7,abc\n", options);
        ASSERT_TRUE(result.status.ok()) << result.status.message();
        EXPECT_EQ(result.output, "abc7 \n");
        EXPECT_EQ(result.report.replaced, 0u);
    }
}

TEST(Transcoding, EncodingsTheLayoutCannotUse)
{
    ConversionOptions ebcdic{"|", true};
    ebcdic.outputEncoding = open("IBM037");
    // An EBCDIC output with the default row ends is refused, and the problem names the encoding
    // option; with no row ends at all, the same options pass.
    const std::optional<OptionsProblem> rows = ValidateOptions(ebcdic);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->option, OptionsProblem::Option::Encoding);
    ebcdic.rowEnd = RowEnd::None;
    EXPECT_FALSE(ValidateOptions(ebcdic));

    ConversionOptions wide{"|", true};
    wide.outputEncoding = Encoding::Open("UTF-16LE");
    if (!wide.outputEncoding)
        GTEST_SKIP() << "iconv has no UTF-16LE here";
    // UTF-16LE is refused while widths count bytes, and accepted once they count characters.
    EXPECT_TRUE(ValidateOptions(wide)) << "bytes of a multi-byte encoding";
    wide.widthUnit = WidthUnit::Chars;
    EXPECT_FALSE(ValidateOptions(wide));
}

// The input is decoded into UTF-8 first; a byte sequence its encoding does not allow fails the
// file, naming the line and the character's place in it.
TEST(Transcoding, InputInAnotherEncoding)
{
    ConversionOptions options = layout(
        {{"a", 0, 4, Align::Left, " ", Overflow::Error}, {"b", 4, 2, Align::Left, " ", Overflow::Error}});
    options.inputEncoding = open("ISO-8859-1");
    // Input decoded from Latin-1 and written as UTF-8: "Zo\xEB" becomes five bytes, which overflow
    // field a's 4-byte width.
    const Result latin1 = convert("Zo\xEB,1\n", options);
    ASSERT_TRUE(latin1.status.ok()) << latin1.status.message();
    EXPECT_TRUE(sameBytes(latin1.output, "Zo\xC3\xAB"
                                         "1 \n"))
        << "four bytes of UTF-8";

    // Reading and writing the same code page gives back one byte per character, so "Zo\xEB" takes
    // three bytes plus one pad.
    options.outputEncoding = options.inputEncoding;
    const Result both = convert("Zo\xEB,1\n\xE9t\xE9,2\n", options);
    ASSERT_TRUE(both.status.ok()) << both.status.message();
    EXPECT_TRUE(sameBytes(both.output, "Zo\xEB 1 \n\xE9t\xE9 2 \n"));

    ConversionOptions cp1252 = options;
    cp1252.inputEncoding = open("CP1252");
    cp1252.outputEncoding = nullptr;
    const std::string name = cp1252.inputEncoding->name();
    // The column here is the character's place in its line, not a field number: x, the comma and y
    // come first, so the byte CP1252 rejects is fourth.
    EXPECT_EQ(convert("ab,c\nx,y\x81z\n", cp1252).status.message(),
              "'in.csv': a byte sequence that " + name +
                  " does not allow on line 2, column 4: nothing is "
                  "written for it");
}

} // namespace
} // namespace padwright
