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

// What happens to a record with more fields than a layout places.
enum class ExtraFields
{
    Error,  // the file fails, naming the record's line
    Ignore, // the fields beyond are dropped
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
    // Characters written as the output encoding's replacement.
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
