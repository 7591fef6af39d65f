#pragma once

// How a file is read and laid out. The defaults are the classic layout (see conversion/ClassicLayout.h);
// every other choice is opt-in and goes through conversion/Records.h.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace padwright {

enum class Reading
{
    Classic, // rows at line feeds, fields at every delimiter, one blank after a delimiter dropped
    Csv,     // standard CSV: quoted fields, CR LF or LF record ends, a leading byte-order mark dropped
};

enum class WidthUnit
{
    Bytes,
    Chars,   // UTF-8 code points; each byte of an invalid sequence counts one
    Display, // terminal cells: wide and fullwidth 2, combining marks and zero-width characters 0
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
};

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
    };
    Option option;
    std::string message;
};

std::optional<OptionsProblem> ValidateOptions(const ConversionOptions& options);

} // namespace padwright
