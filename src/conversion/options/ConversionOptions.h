#pragma once

// How a file is read and laid out. The defaults are the classic layout (see
// conversion/classic/ClassicLayout.h); every other choice is opt-in and goes through
// conversion/layout/Records.h.

#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace padwright {

class Encoding;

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

struct ConversionOptions
{
    ConversionOptions() = default;
    // The classic layout with this separator, per block or over the whole file.
    ConversionOptions(std::string separator, bool wholeFile = false)
        : separator(std::move(separator))
        , wholeFile(wholeFile)
    {
    }

    std::string separator = " ";
    // Lay the file out as one block (widths over the whole file), in two passes.
    bool wholeFile = false;
    Reading reading = Reading::Classic;
    char delimiter = ',';
    // Given column widths; empty: widths are measured (per block, or over the whole file).
    std::vector<std::uint64_t> widths;
    Overflow overflow = Overflow::Error;
    WidthUnit widthUnit = WidthUnit::Bytes;
    // Columns padded on the left, counted from 0.
    std::vector<std::size_t> rightAligned;
    RowEnd rowEnd = RowEnd::CrLf;
    // The first record holds the column names: it is neither written nor measured.
    bool header = false;
    // A record layout: each output field placed at its start, no separator written. Without a
    // header, field i of the layout takes the record's field i; with one, the input column that
    // its column names. Empty: no layout.
    std::vector<LayoutField> layout;
    ExtraFields extraFields = ExtraFields::Error;
    // The output's and the input's character encodings (see conversion/text/Encoding.h); null: UTF-8.
    // With another output encoding, widths in bytes count its bytes.
    std::shared_ptr<const Encoding> outputEncoding;
    std::shared_ptr<const Encoding> inputEncoding;
    // A character the output encoding cannot hold is written as its replacement (else it fails the
    // file).
    bool replaceUnmappable = false;
    // ConvertFile reads the output back before it takes its name, and fails the file on any field
    // that did not arrive (see conversion/check/OutputCheck.h).
    bool verify = false;
    // Threads that lay one file's blocks out side by side, at most one per core; 0: one per core.
    // Changes the speed, never the output.
    unsigned threads = 0;
};

// Whole-file widths keep a width for every column: a file with a record of more fields fails.
inline constexpr std::size_t kMaxWholeFileColumns = std::size_t{1} << 20;

// The block workers for options.threads: one per core up to four, or as given up to that: a worker
// more would only take memory (its slot of blocks and their output).
unsigned WorkerCount(const ConversionOptions& options);

// Whether options are the classic layout's, which takes its own fast way.
bool IsClassicLayout(const ConversionOptions& options);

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
    };
    Option option;
    std::string message;
};

std::optional<OptionsProblem> ValidateOptions(const ConversionOptions& options);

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

} // namespace padwright
