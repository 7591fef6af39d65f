#include "conversion/text/Transliteration.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace padwright {
namespace {

using test::readFile;
using test::RecordingObserver;
using test::sameBytes;
using test::TempDir;
using test::writeFile;

std::shared_ptr<const Encoding> open(const char* name)
{
    std::shared_ptr<const Encoding> encoding = Encoding::Open(name);
    EXPECT_TRUE(encoding) << name;
    return encoding;
}

ConversionOptions transliterated(ConversionOptions options, const char* encoding)
{
    options.outputEncoding = open(encoding);
    options.unmappable = Unmappable::Transliterate;
    return options;
}

TEST(Transliteration, TurnsWhatTheEncodingCannotHoldIntoTheClosestItCan)
{
    struct Case
    {
        const char* name;
        const char* encoding;
        std::string in, want; // UTF-8
        std::uint64_t changed;
    };
    const Case cases[] = {
        {"held: kept", "ISO-8859-1", "Caf\u00e9 Stra\u00dfe \u00c6r\u00f8",
         "Caf\u00e9 Stra\u00dfe \u00c6r\u00f8", 0},
        {"accents dropped", "US-ASCII", "Caf\u00e9 \u0141\u00f3d\u017a", "Cafe Lodz", 4},
        {"letters that do not decompose", "US-ASCII", "Stra\u00dfe \u00c6r\u00f8 \u00de\u00f0 \u0153\u0131",
         "Strasse AEro THd oei", 7},
        {"only what the page lacks", "ISO-8859-1", "\u0141\u00f3d\u017a", "L\u00f3dz", 2},
        {"as many accents as the page holds", "ISO-8859-1", "\u1ec7", "\u00ea", 1},
        {"curly quotes, dashes, ellipsis, no-break space, euro", "ISO-8859-1",
         "\u201chi\u201d \u2018x\u2019 \u2013\u2014\u2026\u00a0\u20ac", "\"hi\" 'x' --...\u00a0EUR", 8},
        {"a page that has them keeps them", "CP1252", "\u201chi\u201d \u2013\u20ac",
         "\u201chi\u201d \u2013\u20ac", 0},
        {"compatibility forms", "US-ASCII", "\ufb01\u00bd \uff21\u00a0\u2122", "fi1/2 A TM", 5},
        {"nothing close: one replacement each", "ISO-8859-1", "\u6771\u4eac \ud55c", "?? ?", 3},
        {"a combining mark alone is dropped", "ISO-8859-1", "e\u0301\u200b!", "e!", 2},
        {"a byte that begins no character", "US-ASCII",
         "a\xff"
         "b",
         "a?b", 1},
        {"EBCDIC holds the accented letters", "IBM037", "\u00e9\u0141\u201c", "\u00e9L\"", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transliteration transliteration(open(c.encoding));
        std::string out;
        EXPECT_EQ(transliteration.transliterate(c.in, out), c.changed);
        EXPECT_EQ(out, c.want);
    }
}

// The separator and the pads are written where widths are fixed: a character for a character.
TEST(Transliteration, OwnTextsKeepTheirWidth)
{
    const Transliteration ascii(open("US-ASCII"));
    std::string out;
    std::uint64_t changed = 0;
    ascii.encodeOneForOne("\u2013|\u2026|\u00df|x", out, changed);
    EXPECT_EQ(out, "-|?|?|x") << "an ellipsis or a sharp s would take three or two";
    EXPECT_EQ(changed, 3u);

    const Transliteration ebcdic(open("IBM037"));
    out.clear();
    ebcdic.encodeOneForOne("\u0141\u6771", out, changed);
    EXPECT_TRUE(sameBytes(out, "\xD3\x6F")) << "L and EBCDIC's own question mark";
}

struct Converted
{
    Status status;
    std::string output;
    ConversionReport report;
};

// Read 7 bytes at a time unless reads are whole: a run of text never splits a character all the same.
Converted
convert(const std::string& text, const ConversionOptions& options, bool seekable = true, bool whole = false)
{
    test::MemorySource source(text, seekable,
                              whole ? std::vector<std::size_t>{} : std::vector<std::size_t>{7});
    test::StringSink sink;
    RecordingObserver observer;
    Converted converted;
    converted.status = ConvertStream(source, sink, options, observer, &converted.report);
    converted.output = std::move(sink.text);
    return converted;
}

// The fields are transliterated as they are read, after their quotes and delimiters are found and
// before they are measured, in every layout; the header's names are matched as they are.
TEST(Transliteration, FieldsAreMeasuredAfterIt)
{
    ConversionOptions csv{"|", true};
    csv.reading = Reading::Csv;
    csv.rowEnd = RowEnd::Lf;
    ConversionOptions given = csv;
    given.wholeFile = false;
    given.widths = {7, 3};
    ConversionOptions byName = csv;
    byName.wholeFile = false;
    byName.header = true;
    byName.layout = {{"Gr\u00f6\u00dfe", 0, 7}, {"Nr", 7, 2, Align::Right, "0"}};
    ConversionOptions ebcdic = given;
    ebcdic.rowEnd = RowEnd::None;
    struct Case
    {
        const char* name;
        ConversionOptions options;
        const char* encoding;
        std::string in, want;
        std::uint64_t changed;
    };
    const Case cases[] = {
        {"classic, per block", ConversionOptions("|"), "US-ASCII", "Stra\u00dfe,\u201cx\u201d\nab,c\n",
         "Strasse|\"x\"|\r\nab     |c  |\r\n       |  |\r\n", 3},
        {"quotes inside quotes stay text", csv, "ISO-8859-1", "\"a \u201cb\u201d\",\u00a0\n",
         "a \"b\"|\xA0|\n", 2},
        {"held characters as in a page without transliteration", csv, "ISO-8859-1", "\u00e9,\u00df\n",
         "\xE9|\xDF|\n", 0},
        {"given widths", given, "US-ASCII", "Stra\u00dfe,\u00bd\n", "Strasse|1/2|\n", 2},
        {"a layout by the header's names", byName, "US-ASCII", "Nr,Gr\u00f6\u00dfe\n7,Gr\u00fcn\n",
         "Grun   07\n", 1},
        {"EBCDIC: L, blanks, |, ?", ebcdic, "IBM037", "\u0141,\u6771\n",
         "\xD3\x40\x40\x40\x40\x40\x40\x4F\x6F\x40\x40\x4F", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted converted = convert(c.in, transliterated(c.options, c.encoding));
        ASSERT_TRUE(converted.status.ok()) << converted.status.message();
        EXPECT_TRUE(sameBytes(converted.output, c.want));
        EXPECT_EQ(converted.report.replaced, c.changed);
    }
}

// A transliteration longer than its character can make a field too long for a given width: it
// fails the file, or is cut.
TEST(Transliteration, AFieldItLengthensCanBeTooLong)
{
    ConversionOptions options = transliterated(ConversionOptions("|"), "ISO-8859-1");
    options.widths = {5};
    const std::string text = "\u0152uvre\n";
    const Converted failed = convert(text, options);
    EXPECT_EQ(failed.status.message(),
              "'in.csv': a field 6 characters wide, wider than its given width of 5 characters "
              "on line 1, column 1: nothing is written for it");
    options.overflow = Overflow::Truncate;
    const Converted cut = convert(text, options);
    ASSERT_TRUE(cut.status.ok()) << cut.status.message();
    EXPECT_EQ(cut.output, "OEuvr|\r\n");
}

// The check reads each output back through its encoding and compares it with the fields as
// transliterated, in every layout it can check.
TEST(Transliteration, TheCheckAfterWritingPasses)
{
    TempDir dir;
    writeFile(dir / "in.csv", "name,city\n\"Jos\u00e9 \u201cJo\u201d\",\u0141\u00f3d\u017a\n\u6771,\u00e6\n");
    ConversionOptions wholeFile{"|", true};
    wholeFile.reading = Reading::Csv;
    wholeFile.header = true;
    ConversionOptions given = wholeFile;
    given.wholeFile = false;
    given.widths = {11, 4};
    ConversionOptions layout = given;
    layout.widths.clear();
    layout.layout = {{"city", 0, 6}, {"name", 6, 12}};
    // The classic reading's final row, one pad short, is compared whole: its separators too, which
    // are written a character for a character.
    const ConversionOptions classic{"\u2013", true};
    const struct
    {
        const char* name;
        ConversionOptions options;
        std::string want;
        std::uint64_t changed = 8;
    } cases[] = {
        {"whole file", wholeFile, "Jose \"Jo\"|Lodz|\r\n?        |ae  |\r\n"},
        {"given widths", given, "Jose \"Jo\"  |Lodz|\r\n?          |ae  |\r\n"},
        {"layout", layout, "Lodz  Jose \"Jo\"   \r\nae    ?           \r\n"},
        {"classic", classic,
         "name       -city-\r\n\"Jose \"Jo\"\"-Lodz-\r\n?          -ae  -\r\n           -   -\r\n", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options = transliterated(c.options, "US-ASCII");
        options.verify = true;
        RecordingObserver observer;
        ConversionReport report;
        const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer,
                                          BlockFiles::SpecialFiles::Refuse, &report);
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(readFile(dir / "in.txt"), c.want);
        EXPECT_EQ(report.replaced, c.changed);
    }
}

// Each block's characters count once, whichever thread lays it out: a worker, or the calling
// thread for a block whose output a worker cannot hold; and the output is the same with any number.
TEST(Transliteration, EachCharacterCountsOnceWhateverLaysItOut)
{
    std::string text;
    std::uint64_t accented = 0;
    for (int part = 0; part < 6; ++part) {
        // A field so long in every other block of 64 KiB that a worker cannot hold its padded rows:
        // the caller lays that block out again.
        if (part % 2 == 1)
            text += std::string(600, 'x') + "\u00e9\n";
        for (int row = 0; row < 4500; ++row)
            text += "caf\u00e9," + std::to_string(row) + ",\u00df\n";
        accented += part % 2 + 9000;
    }
    for (const bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "a file" : "a pipe");
        std::string first;
        for (const unsigned threads : {1u, 2u, 4u}) {
            ConversionOptions options = transliterated(ConversionOptions("|"), "US-ASCII");
            options.threads = threads;
            const Converted converted = convert(text, options, seekable, true);
            ASSERT_TRUE(converted.status.ok()) << converted.status.message();
            EXPECT_EQ(converted.report.replaced, accented);
            if (first.empty())
                first = converted.output;
            EXPECT_TRUE(converted.output == first) << threads << " threads";
        }
    }
}

} // namespace
} // namespace padwright
