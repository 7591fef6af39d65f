/*
 * Tests the conversion of fixed-width records back into CSV. The helpers build layout fields, read
 * one record through a prepared RecordLayout and ReadFields, or run ConvertToCsv from a
 * MemorySource into a StringSink. expectFromEverySource repeats each case with the input read
 * whole, a byte at a time, in seven-byte pieces and from a pipe, so a record cut across reads must
 * give the same rows. The later tests cover encodings, faults with their kind and place, very long
 * and zero-width records, a round trip through the forward layout, and whole files with their
 * names.
 */
#include "conversion/back/FixedRecords.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace padwright {
namespace {

using FixedRecords::ShortRecords;
using test::MemorySource;
using test::readFile;
using test::RecordingObserver;
using test::sameBytes;
using test::StringSink;
using test::TempDir;
using test::writeFile;

// Names each column "f" plus its start, so the header case expects "f0,f3" for fields at 0 and 3.
// With no further arguments the field is left-aligned with a single blank as its pad.
LayoutField field(std::uint64_t start, std::uint64_t length, Align align = Align::Left, std::string pad = " ")
{
    LayoutField result;
    result.column = "f" + std::to_string(start);
    result.start = start;
    result.length = length;
    result.align = align;
    result.pad = std::move(pad);
    return result;
}

constexpr Align kRight = Align::Right;

// Builds the RecordLayout once from the layout and unit, then reads one record. ReadFields must
// succeed for every record given here. The values are copied out as strings in the layout's order.
// When width is given, it receives fields.width, the record's extent in the unit.
std::vector<std::string> readFields(std::string_view record,
                                    const std::vector<LayoutField>& layout,
                                    WidthUnit unit,
                                    std::uint64_t* width = nullptr)
{
    const FixedRecords::RecordLayout prepared(layout, unit);
    FixedRecords::RecordFields fields;
    EXPECT_TRUE(FixedRecords::ReadFields(record, prepared, fields));
    if (width)
        *width = fields.width;
    return {fields.values.begin(), fields.values.end()};
}

// Zero fill keeps a sign in front and drops the zeros after it, but keeps one digit before a
// point. For example, the six 6-byte pieces "-00012", "+00005", "000000", "-00000", "0000.5" and
// "-00.25" read back as -12, +5, 0, -0, 0.5 and -0.25.
TEST(FixedRecords, ReadsEachFieldWithoutItsPads)
{
    using Fields = std::vector<std::string>;
    const std::vector<LayoutField> zeros = {field(0, 6, kRight, "0"),  field(6, 6, kRight, "0"),
                                            field(12, 6, kRight, "0"), field(18, 6, kRight, "0"),
                                            field(24, 6, kRight, "0"), field(30, 6, kRight, "0")};
    struct Case
    {
        const char* name;
        std::vector<LayoutField> layout;
        WidthUnit unit;
        std::string_view record;
        Fields want;
    };
    // Fields come back in the layout's order, not by their starts. In "fields by their starts",
    // field(5,2) comes first and gives "bb", while the '-' at 4 and "XYZ" past 7 belong to no
    // field. A field wholly past a short record's end reads empty, as field(8,2) does on "abcde".
    // In display units a wide character is two columns.
    const Case cases[] = {
        {"left-aligned loses trailing blanks, keeps leading ones",
         {field(0, 6)},
         WidthUnit::Bytes,
         "  ab  ",
         {"  ab"}},
        {"right-aligned loses leading blanks, keeps trailing ones",
         {field(0, 6, kRight)},
         WidthUnit::Bytes,
         "  ab  ",
         {"ab  "}},
        {"zero fill keeps a digit and the sign in front",
         zeros,
         WidthUnit::Bytes,
         "-00012+00005000000-000000000.5-00.25",
         {"-12", "+5", "0", "-0", "0.5", "-0.25"}},
        {"zero fill keeps the sign of a number that fills its field",
         {field(0, 5, kRight, "0"), field(5, 5, kRight, "0"), field(10, 3, kRight, "0")},
         WidthUnit::Bytes,
         "-1234-0.50+12",
         {"-1234", "-0.50", "+12"}},
        {"the same in characters",
         {field(0, 5, kRight, "0"), field(5, 5, kRight, "0")},
         WidthUnit::Chars,
         "-1234-0.50",
         {"-1234", "-0.50"}},
        {"zero fill of a field the record lacked, and a lone sign",
         {field(0, 4, kRight, "0"), field(4, 4, kRight, "0")},
         WidthUnit::Bytes,
         "    -000",
         {"", "-0"}},
        {"other pads: zeros on the left, stars, a two-byte pad",
         {field(0, 5, Align::Left, "0"), field(5, 5, Align::Left, "*"), field(10, 5, kRight, "\xC2\xB7"),
          field(18, 3, Align::Left, "*")},
         WidthUnit::Bytes,
         "12000a b**\xC2\xB7\xC2\xB7"
         "c      ",
         {"12", "a b", "c", ""}},
        {"fields by their starts, gaps and what lies beyond unread",
         {field(5, 2), field(0, 3)},
         WidthUnit::Bytes,
         "aa  -bbXYZ",
         {"bb", "aa"}},
        {"short record: what it has, then empty fields",
         {field(0, 3), field(3, 3), field(8, 2)},
         WidthUnit::Bytes,
         "abcde",
         {"abc", "de", ""}},
        {"a UTF-8 character over a cut in bytes belongs where it begins",
         {field(0, 2), field(2, 2), field(4, 1)},
         WidthUnit::Bytes,
         "a\xC3\xA9"
         "bc",
         {"a\xC3\xA9", "b", "c"}},
        {"an invalid byte is a character of its own",
         {field(0, 2), field(2, 2)},
         WidthUnit::Bytes,
         "a\xA9"
         "bc",
         {"a\xA9", "bc"}},
        {"characters count code points",
         {field(0, 2), field(2, 3)},
         WidthUnit::Chars,
         "\xC3\xA9"
         "a\xE6\x97\xA5"
         "bcd",
         {"\xC3\xA9"
          "a",
          "\xE6\x97\xA5"
          "bc"}},
        {"display: a wide character that begins inside a field belongs to it",
         {field(0, 3), field(3, 2)},
         WidthUnit::Display,
         "ab\xE6\x97\xA5"
         "cd",
         {"ab\xE6\x97\xA5", "c"}},
        {"display: a wide character over a field's start belongs before it",
         {field(0, 1), field(2, 2)},
         WidthUnit::Display,
         "a\xE6\x97\xA5"
         "bc",
         {"a", "b"}},
        {"display: a combining mark goes with its letter",
         {field(0, 1), field(1, 1)},
         WidthUnit::Display,
         "e\xCC\x81x\xE6\x97\xA5",
         {"e\xCC\x81", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFields(c.record, c.layout, c.unit), c.want);
    }
}

// Width is the record's extent in the unit, capped at the layout's end. The layout's last field is
// field(4,3), so it ends at 7. The record "ab  cdefgh" is 10 bytes but gives 7. Four wide
// characters are 8 display columns but give 7, while three give 6. In characters the same three
// are 3.
TEST(FixedRecords, WidthSaysHowShortARecordIs)
{
    const std::vector<LayoutField> layout = {field(0, 2), field(4, 3, kRight)};
    struct Case
    {
        std::string_view record;
        WidthUnit unit;
        std::uint64_t width;
    };
    const Case cases[] = {
        {"", WidthUnit::Bytes, 0},
        {"ab  c", WidthUnit::Bytes, 5},
        {"ab  cde", WidthUnit::Bytes, 7},
        {"ab  cdefgh", WidthUnit::Bytes, 7},
        {"\xE6\x97\xA5\xE6\x97\xA5", WidthUnit::Display, 4},
        {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", WidthUnit::Display, 6},
        {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", WidthUnit::Display, 7},
        {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", WidthUnit::Chars, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.record)));
        std::uint64_t width = 0;
        readFields(c.record, layout, c.unit, &width);
        EXPECT_EQ(width, c.width);
    }
}

// Pairs the status with whatever CSV reached the sink, which is kept even when the conversion
// fails.
struct Converted
{
    Status status;
    std::string csv;
};

// Names the source "in.txt", so every expected message quotes 'in.txt'. Only after a success must
// the observer have counted every input byte.
Converted convert(std::string_view input, const FixedRecords::Options& options, MemorySource&& source)
{
    source.fileName = "in.txt";
    StringSink sink;
    RecordingObserver observer;
    Status status = FixedRecords::ConvertToCsv(source, sink, options, observer);
    if (status.ok())
        EXPECT_EQ(observer.bytes, input.size());
    return {status, sink.text};
}

// Converts input read whole, a byte at a time, in pieces of seven bytes and from a pipe: each
// gives want, or fails with error (having handed on at most the rows of want, which the caller
// drops).
void expectFromEverySource(std::string_view input,
                           const FixedRecords::Options& options,
                           const std::string& want,
                           const std::string& error)
{
    // Each pair is a piece size and whether the source is seekable. A size of 0 adds no pieces,
    // which is the "read whole" case of the comment above. The last pair is the pipe.
    const std::pair<std::size_t, bool> sources[] = {{0, true}, {1, true}, {7, true}, {0, false}};
    for (const auto& [piece, seekable] : sources) {
        SCOPED_TRACE(seekable ? "pieces of " + std::to_string(piece) : "pipe");
        std::vector<std::size_t> pieces;
        if (piece > 0)
            pieces.push_back(piece);
        const Converted got = convert(input, options, MemorySource(input, seekable, pieces));
        // An empty error means the conversion must succeed. Otherwise the message must match
        // exactly and the CSV must be a prefix of want. That prefix holds the rows handed on
        // before the failing record.
        EXPECT_EQ(got.status.message(), error);
        EXPECT_EQ(got.status.ok(), error.empty());
        if (error.empty())
            EXPECT_EQ(got.csv, want);
        else
            EXPECT_TRUE(want.starts_with(got.csv)) << got.csv;
    }
}

TEST(FixedRecords, ConvertsRecordsToCsv)
{
    // Two left-aligned 3-byte fields make the default layout 6 bytes long, the length the
    // short-record messages quote.
    const std::vector<LayoutField> two = {field(0, 3), field(3, 3)};
    // Starts each case from default Options with the two-field layout and lets the lambda change
    // only what the case needs. `same` changes nothing.
    auto options = [&](auto&& change) {
        FixedRecords::Options result;
        result.layout = two;
        change(result);
        return result;
    };
    auto same = [](FixedRecords::Options&) {};
    struct Case
    {
        const char* name;
        FixedRecords::Options options;
        std::string input;
        std::string want;
        std::string error = {};
    };
    // Input records may end in CR LF or LF, and the default output row end is CR LF. Fields
    // holding the delimiter, a quote or a CR are quoted, with their quotes doubled. With
    // RowEnd::None the records are cut at the layout's 6 units, so "ab cdefg hij" becomes "ab cde"
    // and "fg hij". A short record fails and names its line unless ShortRecords::Pad is set.
    const Case cases[] = {
        {"CR LF and LF records, the last without a row end", options(same), "ab cde\r\nf  g  \nhi   j",
         "ab,cde\r\nf,g\r\nhi,  j\r\n"},
        {"rows ended by LF", options([](auto& o) { o.rowEnd = RowEnd::Lf; }), "ab cde\nf  g  \n",
         "ab,cde\nf,g\n"},
        {"quotes, commas and a CR inside fields are quoted", options(same), "a,b\"q\"\r\nx\ry   \n",
         "\"a,b\",\"\"\"q\"\"\"\r\n\"x\ry\",\r\n"},
        {"another delimiter", options([](auto& o) { o.delimiter = ';'; }), "a;b,c \n", "\"a;b\";,c\r\n"},
        {"the layout's names first", options([](auto& o) {
             // The header is written from the columns' names and quoted like any field, so "last,
             // first" gets quotes.
             o.header = true;
             o.layout[1].column = "last, first";
         }),
         "ab cde\n", "f0,\"last, first\"\r\nab,cde\r\n"},
        {"the names even with no record", options([](auto& o) { o.header = true; }), "", "f0,f3\r\n"},
        {"no record, no row", options(same), "", ""},
        {"a byte-order mark is no part of the first record", options(same),
         "\xEF\xBB\xBF"
         "ab cde\n",
         "ab,cde\r\n"},
        {"a record longer than the layout", options(same), "ab cde and more\nfg hij\n",
         "ab,cde\r\nfg,hij\r\n"},
        {"one empty field is written quoted, so that the row is no blank line",
         options([](auto& o) { o.layout = {field(0, 3)}; }), "   \nabc\n", "\"\"\r\nabc\r\n"},
        {"records without row ends", options([](auto& o) { o.rowEnd = RowEnd::None; }), "ab cdefg hij",
         "ab,cde\r\nfg,hij\r\n"},
        {"records without row ends in display columns", options([](auto& o) {
             // Display widths 2 and 3 make 5-column records. "日本x" splits as 日 | 本x, and the next
             // record "日y  " splits as 日 | y with its blanks dropped.
             o.rowEnd = RowEnd::None;
             o.widthUnit = WidthUnit::Display;
             o.layout = {field(0, 2), field(2, 3)};
         }),
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "x\xE6\x97\xA5y  ",
         "\xE6\x97\xA5,\xE6\x9C\xAC"
         "x\r\n\xE6\x97\xA5,y\r\n"},
        {"records in characters", options([](auto& o) { o.widthUnit = WidthUnit::Chars; }),
         "\xC3\xA9\xC3\xA9x\xE6\x97\xA5  \n", "\xC3\xA9\xC3\xA9x,\xE6\x97\xA5\r\n"},
        {"a short record fails, naming its line", options(same), "ab cde\nab\n", "ab,cde\r\n",
         "'in.txt': the record on line 2 is 2 bytes long, shorter than the layout's 6 bytes: "
         "nothing is written for it"},
        {"an empty line is a short record", options(same), "\n", "",
         "'in.txt': the record on line 1 is 0 bytes long, shorter than the layout's 6 bytes: "
         "nothing is written for it"},
        {"short records padded", options([](auto& o) { o.shortRecords = ShortRecords::Pad; }),
         "ab cde\nab c\n\nx", "ab,cde\r\nab,c\r\n,\r\nx,\r\n"},
        {"a final part of a record without row ends is short",
         options([](auto& o) { o.rowEnd = RowEnd::None; }), "ab cdeab", "ab,cde\r\n",
         "'in.txt': the record on line 2 is 2 bytes long, shorter than the layout's 6 bytes: "
         "nothing is written for it"},
        {"and padded", options([](auto& o) {
             // A trailing "ab" with no row end is a short record. Padding turns it into "ab" and
             // an empty field.
             o.rowEnd = RowEnd::None;
             o.shortRecords = ShortRecords::Pad;
         }),
         "ab cdeab", "ab,cde\r\nab,\r\n"},
        {"display columns: short by the width", options([](auto& o) { o.widthUnit = WidthUnit::Display; }),
         "\xE6\x97\xA5\xE6\x97\xA5x\n", "",
         "'in.txt': the record on line 1 is 5 display columns long, shorter than the layout's 6 display "
         "columns: nothing is written for it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFromEverySource(c.input, c.options, c.want, c.error);
    }
}

// With an encoding, cuts in bytes count the file's own bytes and each field is decoded alone; in
// characters each record is decoded first, and records without row ends as the file is read.
TEST(FixedRecords, ReadsTheFileInItsEncoding)
{
    // Opens the encodings by name. The assertion stops the test before any case dereferences one
    // that could not be opened.
    const std::shared_ptr<const Encoding> latin1 = Encoding::Open("ISO-8859-1");
    const std::shared_ptr<const Encoding> windows = Encoding::Open("CP1252");
    const std::shared_ptr<const Encoding> ebcdic = Encoding::Open("IBM037");
    ASSERT_TRUE(latin1 && windows && ebcdic);
    // Every case uses a 4-wide left field and a 3-wide right-aligned field with the given pad, in
    // the given unit and row end.
    auto options = [](const Encoding& encoding, WidthUnit unit, RowEnd rowEnd, std::string pad) {
        FixedRecords::Options result;
        result.layout = {field(0, 4), field(4, 3, kRight, std::move(pad))};
        result.encoding = &encoding;
        result.widthUnit = unit;
        result.rowEnd = rowEnd;
        return result;
    };
    struct Case
    {
        const char* name;
        FixedRecords::Options options;
        std::string input;
        std::string want;
        std::string error = {};
    };
    // In Latin-1 bytes, the three bytes EF BB BF are not a byte-order mark: they fill the first
    // field with "a" and decode as three characters. The pad "·" is given in UTF-8 yet matches the
    // file's B7 byte. With no row ends in characters, the fault counts bytes from the file's
    // start: "abcd__x" and "ab" are 9 bytes, so 0x81 is byte 10. The IBM037 case with CR LF fails
    // before anything is written.
    const Case cases[] = {
        {"bytes, a field at a time; no byte-order mark",
         options(*latin1, WidthUnit::Bytes, RowEnd::CrLf, "_"),
         "\xEF\xBB\xBF"
         "a__\xE9\r\ncaf\xE9__x\n",
         "\xC3\xAF\xC2\xBB\xC2\xBF"
         "a,\xC3\xA9\r\ncaf\xC3\xA9,x\r\n"},
        {"characters, records without row ends, a pad of the encoding",
         options(*latin1, WidthUnit::Chars, RowEnd::None, "\xC2\xB7"),
         "caf\xE9\xB7\xB7xna\xEFv\xB7"
         "ab",
         "caf\xC3\xA9,x\r\nna\xC3\xAFv,ab\r\n"},
        {"a byte the encoding does not allow, in bytes", options(*windows, WidthUnit::Bytes, RowEnd::Lf, "_"),
         "abcd__x\nab\x81"
         "d__x\n",
         "abcd,x\n",
         "'in.txt': a byte sequence that " + windows->name() +
             " does not allow on line 2, byte 3: nothing is written for it"},
        {"and in a file decoded as it is read", options(*windows, WidthUnit::Chars, RowEnd::None, "_"),
         "abcd__xab\x81"
         "d__x",
         "abcd,x\r\n",
         "'in.txt': a byte sequence that " + windows->name() +
             " does not allow at byte 10: nothing is written for it"},
        {"a code page without a line feed of its own", options(*ebcdic, WidthUnit::Bytes, RowEnd::None, " "),
         "\x81\x82\x83\x40\x40\x40\xC1", "abc,A\r\n"},
        {"needs records without row ends", options(*ebcdic, WidthUnit::Bytes, RowEnd::CrLf, " "), "", "",
         "'in.txt' is not converted: " + ebcdic->name() +
             " has no line feed of its own: its records need to be of the layout's length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFromEverySource(c.input, c.options, c.want, c.error);
    }
}

// The faults of a file's data say their kind and place, for front ends that word them themselves.
TEST(FixedRecords, DataFaultsSayTheirKindAndPlace)
{
    const std::shared_ptr<const Encoding> windows = Encoding::Open("CP1252");
    ASSERT_TRUE(windows);
    struct Case
    {
        const char* name;
        std::string input;
        const Encoding* encoding;
        RowEnd rowEnd;
        Fault::Kind kind;
        std::uint64_t line;
        std::size_t column;
    };
    // The column is the byte's place within its record, so the third byte of "ab\x81cde" is 3. A
    // file decoded as it is read has neither line nor column, so both are 0.
    const Case cases[] = {
        {"a short record", "ab cde\nab\n", nullptr, RowEnd::CrLf, Fault::Kind::ShortRecord, 2, 0},
        {"a byte the encoding does not allow, by its record's byte",
         "ab cde\nab\x81"
         "cde\n",
         windows.get(), RowEnd::CrLf, Fault::Kind::InvalidBytes, 2, 3},
        {"and in a file decoded as it is read, which has no line",
         "ab cdeab\x81"
         "cde",
         windows.get(), RowEnd::None, Fault::Kind::InvalidBytes, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedRecords::Options options;
        options.layout = {field(0, 3), field(3, 3)};
        options.encoding = c.encoding;
        options.rowEnd = c.rowEnd;
        // Cases without row ends read in characters, which the comment above says decodes the file
        // as it is read.
        if (c.rowEnd == RowEnd::None)
            options.widthUnit = WidthUnit::Chars;
        const Converted got = convert(c.input, options, MemorySource(c.input, true));
        ASSERT_NE(got.status.fault(), nullptr) << got.status.message();
        const Fault& fault = *got.status.fault();
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_EQ(fault.column, c.column);
        if (c.kind == Fault::Kind::InvalidBytes)
            EXPECT_EQ(fault.encoding, windows->name());
    }
    // A short record's fault also carries the needed and given widths, their unit, and a text
    // without the file name or line.
    FixedRecords::Options options;
    options.layout = {field(0, 3), field(3, 3)};
    const Converted got = convert("ab cde\nab\n", options, MemorySource("ab cde\nab\n", true));
    ASSERT_NE(got.status.fault(), nullptr);
    EXPECT_EQ(got.status.fault()->needed, 6u);
    EXPECT_EQ(got.status.fault()->given, 2u);
    EXPECT_EQ(got.status.fault()->unit, "bytes");
    EXPECT_EQ(got.status.fault()->what, "the record is 2 bytes long, shorter than the layout's 6 bytes");
}

// A record longer than a piece is kept only as far as the layout reads it, in every unit.
TEST(FixedRecords, ALineLongerThanAPieceKeepsWhatTheLayoutReads)
{
    // The 3.5 million-byte fillers make the first and third records longer than a piece. The
    // layout reads only their first 6 units.
    const std::string filler(3'500'000, 'x');
    const std::string input = "ab cde" + filler +
                              "\r\nfg hij\n\xE6\x97\xA5"
                              "cdef" +
                              filler;
    // The third record "日cdef…" is cut differently in each unit. In bytes, 日 is three bytes and
    // fills the first field, leaving "cde". In characters the fields are "日cd" and "efx". In
    // display columns 日 is two wide, so the first field takes "日c".
    const std::pair<WidthUnit, std::string> units[] = {
        {WidthUnit::Bytes, "\xE6\x97\xA5,cde"},
        {WidthUnit::Chars, "\xE6\x97\xA5"
                           "cd,efx"},
        {WidthUnit::Display, "\xE6\x97\xA5"
                             "c,def"},
    };
    for (const auto& [unit, last] : units) {
        FixedRecords::Options options;
        options.layout = {field(0, 3), field(3, 3)};
        options.widthUnit = unit;
        for (bool pipe : {false, true}) {
            const Converted got = convert(input, options, MemorySource(input, !pipe));
            ASSERT_TRUE(got.status.ok()) << got.status.message();
            EXPECT_EQ(got.csv, "ab,cde\r\nfg,hij\r\n" + last + "\r\n");
        }
    }
}

// Zero-width characters have no bound in display columns: so many that a record could not be held
// fail the file rather than take memory without end.
TEST(FixedRecords, ZeroWidthCharactersWithoutEndFailTheFile)
{
    // Each combining acute accent is two bytes with no display width, so over a million of them
    // stay within the layout's 2 columns.
    std::string marks;
    while (marks.size() < 2'200'000)
        marks += "\xCC\x81";
    FixedRecords::Options options;
    options.layout = {field(0, 2)};
    options.widthUnit = WidthUnit::Display;
    for (RowEnd rowEnd : {RowEnd::CrLf, RowEnd::None}) {
        options.rowEnd = rowEnd;
        const std::string input = "a" + marks + (rowEnd == RowEnd::None ? "b" : "b\n");
        const Converted got = convert(input, options, MemorySource(input, false));
        EXPECT_EQ(
            got.status.message(),
            "'in.txt': the record on line 1 holds more than 1048588 bytes within the layout's 2 display "
            "columns: nothing is written for it");
        ASSERT_NE(got.status.fault(), nullptr);
        EXPECT_EQ(got.status.fault()->kind, Fault::Kind::LongRecord);
        EXPECT_EQ(got.status.fault()->line, 1u);
    }
    // A thousand marks, 2000 bytes, are below the bound and come back unchanged as one LF-ended
    // row.
    const std::string fewer = "a" + marks.substr(0, 1000) + "b\n";
    options.rowEnd = RowEnd::Lf;
    EXPECT_EQ(convert(fewer, options, MemorySource(fewer, false)).csv, "a" + marks.substr(0, 1000) + "b\n");
}

// What the forward conversion writes by a layout, read back, is the CSV it was written from when
// the fields hold no pads at their ends: in each unit, either alignment, blanks, stars or zeros.
TEST(FixedRecords, ReadsBackWhatALayoutWrote)
{
    // The words include a quote, a comma, two-byte, wide and combining characters, and a lone '-'.
    // These check that pads are stripped without touching such content.
    const char* const words[] = {
        "a", "Bob", "x y", "\"q\"", "c,d", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "e\xCC\x81", "-"};
    const char* const numbers[] = {"0", "-0", "7", "-12", "+5", "1200", "-0.25", "3.5"};
    std::mt19937 random(21);
    for (WidthUnit unit : {WidthUnit::Bytes, WidthUnit::Chars, WidthUnit::Display}) {
        // A blank gap at bytes 14 and 15 lies between the first two fields. The third field is
        // right-aligned and zero-filled, and the fourth is padded with stars.
        std::vector<LayoutField> layout = {field(0, 14), field(16, 14, kRight), field(30, 9, kRight, "0"),
                                           field(39, 14, Align::Left, "*")};
        std::string csv;
        for (int row = 0; row < 200; ++row) {
            for (std::size_t column = 0; column < layout.size(); ++column) {
                std::string value;
                // Only numbers go into the zero-filled column, since reading back removes leading
                // zeros after a sign.
                if (column == 2) {
                    value = numbers[random() % std::size(numbers)];
                } else {
                    // Joins zero to two words, so a value may be empty or contain blanks inside
                    // but never at its ends.
                    for (std::size_t count = random() % 3; count > 0; --count)
                        value += words[random() % std::size(words)];
                }
                // Values with a comma or quote are quoted. Each quote is doubled, and `at += 2`
                // steps past the inserted pair so the same quote is not found again. This matches
                // the quoting the back conversion writes.
                const bool quoted = value.find_first_of(",\"") != std::string::npos;
                std::string field = value;
                for (std::size_t at = 0; (at = field.find('"', at)) != std::string::npos; at += 2)
                    field.insert(at, 1, '"');
                csv += (column ? "," : "") + (quoted ? "\"" + field + "\"" : field);
            }
            // CR LF matches the default row end of the back conversion, so sameBytes can compare
            // the whole text.
            csv += "\r\n";
        }
        ConversionOptions forward;
        // Reading::Csv makes the forward conversion write the CSV out by the same layout and unit
        // that is read back below.
        forward.reading = Reading::Csv;
        forward.widthUnit = unit;
        forward.layout = layout;
        MemorySource written(csv);
        StringSink fixed;
        RecordingObserver observer;
        ASSERT_TRUE(ConvertStream(written, fixed, forward, observer).ok());

        FixedRecords::Options back;
        back.layout = layout;
        back.widthUnit = unit;
        const Converted got = convert(fixed.text, back, MemorySource(fixed.text));
        ASSERT_TRUE(got.status.ok()) << got.status.message();
        EXPECT_TRUE(sameBytes(got.csv, csv));
    }
}

// Covers three file-level outcomes. A success writes the CSV file. A failing file leaves the
// earlier target as it was. A target that is a hard link to the input is refused with
// kReplacesInputText, and the input is left intact.
TEST(FixedRecords, ConvertsAFileIntoItsCsvFile)
{
    TempDir dir;
    FixedRecords::Options options;
    options.layout = {field(0, 3), field(3, 3)};
    RecordingObserver observer;
    writeFile(dir / "in.txt", "ab cde\n");
    ASSERT_TRUE(FixedRecords::ConvertFileToCsv(dir / "in.txt", dir / "in.csv", options, observer).ok());
    EXPECT_EQ(readFile(dir / "in.csv"), "ab,cde\r\n");

    writeFile(dir / "short.txt", "ab cde\nab\n");
    writeFile(dir / "short.csv", "earlier");
    EXPECT_FALSE(
        FixedRecords::ConvertFileToCsv(dir / "short.txt", dir / "short.csv", options, observer).ok());
    EXPECT_EQ(readFile(dir / "short.csv"), "earlier");

    std::filesystem::create_hard_link(dir / "in.txt", dir / "link.csv");
    const Status itself = FixedRecords::ConvertFileToCsv(dir / "in.txt", dir / "link.csv", options, observer);
    EXPECT_NE(itself.message().find(kReplacesInputText), std::string::npos) << itself.message();
    EXPECT_EQ(readFile(dir / "in.txt"), "ab cde\n");
}

// Like OutputFileName: ".txt" alone counts as a name without an extension and gains ".csv", while
// a name already ending in ".csv" is kept.
TEST(FixedRecords, CsvFileNameReplacesTheLastExtension)
{
    EXPECT_EQ(FixedRecords::CsvFileName("sales.2021.txt"), "sales.2021.csv");
    EXPECT_EQ(FixedRecords::CsvFileName("report"), "report.csv");
    EXPECT_EQ(FixedRecords::CsvFileName(".txt"), ".txt.csv");
    EXPECT_EQ(FixedRecords::CsvFileName("back.csv"), "back.csv");
}

} // namespace
} // namespace padwright
