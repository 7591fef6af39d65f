#pragma once

// The choices a conversion is made of, shared by the user's options and the plan the stages take
// (conversion/options/ConversionPlan.h).

#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

enum class Reading
{
    Classic, // rows at line feeds, fields at every delimiter, one blank after a delimiter dropped
    Csv,     // standard CSV: quoted fields, CR LF or LF record ends, a leading byte-order mark dropped
};

enum class Overflow
{
    Error,    // a field wider than its given width, or a surplus field, fails the file
    Truncate, // such a field is cut to its width (whole characters), surplus fields are dropped
};

enum class RowEnd
{
    CrLf,
    Lf,
    None, // fixed-length records with nothing between them
};

// The bytes that end each row.
constexpr std::string_view RowEndText(RowEnd rowEnd)
{
    return rowEnd == RowEnd::CrLf ? "\r\n" : rowEnd == RowEnd::Lf ? "\n" : "";
}

enum class Align
{
    Left,
    Right,
};

// What a character that the output's encoding cannot hold becomes.
enum class Unmappable
{
    Fail,          // the file fails, naming the character and where it stands
    Replace,       // the encoding's replacement, such as '?'
    Transliterate, // its closest characters that the encoding holds (see Transliteration)
};

// What happens to a record with more fields than a layout places.
enum class ExtraFields
{
    Error,  // the file fails, naming the record's line
    Ignore, // the fields beyond are dropped
};

// What a layout field holds (conversion/typed/TypedValue.h says how each is written and read).
enum class FieldType : std::uint8_t
{
    Text,     // the input's text as it is (or in upper or lower case)
    Number,   // an exact decimal number, its point implied or written, its sign by NumberSign
    Date,     // a date or a time, written by a pattern
    Constant, // a text of the layout's own: it takes no input column
};

// Where a number's sign goes.
enum class NumberSign : std::uint8_t
{
    Minus,        // '-' in front of a negative number, nothing for a positive one
    Leading,      // '+' or '-' always first
    Trailing,     // '+' or '-' always last
    Zoned,        // the last digit carries it: {ABCDEFGHI for +0..+9, }JKLMNOPQR for -0..-9
    ZonedAscii,   // a negative number's last digit is 0x70..0x79; a positive one's as it is
    ZonedLeading, // the first digit carries it, as Zoned's last
    None,         // unsigned: a negative number fails
};

// What a number with more decimals than its scale becomes.
enum class Rounding : std::uint8_t
{
    Error, // it fails, unless the digits dropped are zeros
    HalfUp,
    HalfEven,
};

// What an empty value (or a field the record lacks) is written as, by a number or a date.
enum class EmptyValue : std::uint8_t
{
    Default, // a number's zero, a date's blanks
    Zero,
    Blank,
    Error,
};

enum class LetterCase : std::uint8_t
{
    AsIs,
    Upper,
    Lower,
};

// One output field of a record layout: where it lies in the record and how it is filled.
struct LayoutField
{
    std::string column;       // the input column it takes, by its header name; else only a label
    std::uint64_t start = 0;  // from the record's start, in the width unit
    std::uint64_t length = 1; // in the width unit
    Align align = Align::Left;
    std::string pad = " "; // one character, one unit wide; "0" keeps a sign in front when right-aligned
    Overflow overflow = Overflow::Error; // Truncate: a longer field is cut to its length

    // Typed fields (conversion/typed/TypedValue.h); a text as it is by default.
    FieldType type = FieldType::Text;
    LetterCase letterCase = LetterCase::AsIs; // a text's
    NumberSign sign = NumberSign::Minus;      // the rest, to format, a number's
    Rounding round = Rounding::Error;
    EmptyValue empty = EmptyValue::Default; // a number's or a date's
    std::uint32_t scale = 0;                // digits after the decimal point
    char point = 0;                         // the point written ('.' or ','); 0: implied
    char decimal = '.';                     // the input's decimal mark ('.' or ',')
    std::string format;                     // a date's written pattern (YYYYMMDD)
    std::string input;                      // a date's accepted patterns, '|' between; empty: the default
    std::string value;                      // a constant's text; empty: a filler of pads

    bool operator==(const LayoutField&) const = default;
};

// The longest record a layout may describe, in its unit: nine digits, as the largest given width.
// So a field's start and length, and their sum, are far from any overflow, and a record held whole
// stays within what a machine can hold.
inline constexpr std::uint64_t kLongestRecord = 999'999'999;

// The length of a record by layout: where the field that ends last ends.
inline std::uint64_t LayoutLength(const std::vector<LayoutField>& layout)
{
    std::uint64_t length = 0;
    for (const LayoutField& field : layout)
        length = std::max(length, field.start + field.length);
    return length;
}

// Whole-file widths keep a width for every column: a file with a record of more fields fails.
inline constexpr std::size_t kMaxWholeFileColumns = std::size_t{1} << 20;

// An options value that cannot be used: which choice is wrong and why, in plain words.
struct OptionsProblem
{
    enum class Option
    {
        Delimiter,
        Widths,
        Overflow,
        RightAligned,
        Layout,
        RowEnd,
        Encoding,
        Comment,
    };
    Option option;
    std::string message;
};

// What a conversion found out, for those who ask (ConvertStream's report).
struct ConversionReport
{
    // The header's cells, with options.header (an empty file has none).
    std::vector<std::string> names;
    // The column widths the file was laid out with: given, or measured over the whole file.
    // Empty for widths measured per block.
    std::vector<std::uint64_t> widths;
    // With the classic layout's widths per block: the first line of the first block whose widths
    // differ from those of the block before it; 0 when every block had the same.
    std::uint64_t widthsChangeLine = 0;
    // Characters the output's encoding cannot hold, written as its replacement or as their
    // transliteration.
    std::uint64_t replaced = 0;
};

// A layout's own faults, with its starts and lengths in unit: fields that overlap, a length of 0, a
// record longer than kLongestRecord, a pad that is not one character one padUnit wide.
std::optional<OptionsProblem>
LayoutFieldsProblem(const std::vector<LayoutField>& layout, WidthUnit unit, WidthUnit padUnit);

// A delimiter that cannot part fields: one that ends records, or the quote.
std::optional<OptionsProblem> DelimiterProblem(char delimiter);

// A comment mark that cannot start a line of its own: one that is not ASCII, ends records, is the
// quote or the delimiter.
std::optional<OptionsProblem> CommentProblem(char comment, char delimiter);

} // namespace padwright
