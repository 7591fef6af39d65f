#pragma once

// How a file is read and laid out. The defaults are the classic layout (see
// conversion/classic/ClassicLayout.h); every other choice is opt-in and goes through
// conversion/layout/Records.h.

#include "conversion/options/Choices.h"
#include "conversion/options/ConversionPlan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace padwright {

class Encoding;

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
    // The file's first lines (line feeds, whatever the reading), before the header row or the data:
    // neither written nor measured.
    std::uint64_t skipLines = 0;
    // Lines that start with this character, at a record's start, are skipped wherever they stand.
    std::optional<char> comment;
    // Every record ends with one delimiter too many: the empty field after it is no field. A record
    // without it is read as it stands.
    bool trailingDelimiter = false;
    // A record layout: each output field placed at its start, no separator written. Without a
    // header, field i of the layout takes the record's field i; with one, the input column that
    // its column names. Empty: no layout.
    std::vector<LayoutField> layout;
    ExtraFields extraFields = ExtraFields::Error;
    // The output's and the input's character encodings (see conversion/text/Encoding.h); null: UTF-8.
    // With another output encoding, widths in bytes count its bytes.
    std::shared_ptr<const Encoding> outputEncoding;
    std::shared_ptr<const Encoding> inputEncoding;
    // What a character the output encoding cannot hold becomes; with Fail it fails the file.
    Unmappable unmappable = Unmappable::Fail;
    // ConvertFile reads the output back before it takes its name, and fails the file on any field
    // that did not arrive (see conversion/check/OutputCheck.h).
    bool verify = false;
    // Threads that lay one file's blocks out side by side, at most one per core; 0: one per core.
    // Changes the speed, never the output.
    unsigned threads = 0;
};

// The block workers for options.threads: one per core up to four, or as given up to that: a worker
// more would only take memory (its slot of blocks and their output).
unsigned WorkerCount(const ConversionOptions& options);

// Whether options are the classic layout's, which takes its own fast way.
bool IsClassicLayout(const ConversionOptions& options);

std::optional<OptionsProblem> ValidateOptions(const ConversionOptions& options);

// The plan for options (see ConversionPlan.h), or what is wrong with them.
std::variant<ConversionPlan, OptionsProblem> Plan(const ConversionOptions& options);

} // namespace padwright
