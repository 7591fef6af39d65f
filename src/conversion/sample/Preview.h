#pragma once

// What a file will look like before it is converted: its first records exactly as the conversion
// writes them with the options at hand, each field's place in them, the fields that are too long
// for their width or cut to it, and what the whole file comes to. Only the start of the file is
// read, so that the window can show it while the user changes the options.

#include "conversion/core/Status.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/sample/Detection.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::Preview {

inline constexpr std::size_t kSampleSize = 65536;
inline constexpr std::size_t kRecords = 50;

// The start of a file: at most kSampleSize bytes, and the file's size.
struct Sample
{
    std::string name; // in messages
    std::string text;
    bool complete = false; // text is the whole file
    std::uint64_t fileSize = 0;
};

// Reads the start of the file at path. Only regular files are opened, so nothing blocks on a pipe
// or a device.
Status ReadSample(const std::filesystem::path& path, Sample& sample);

// A piece of one written record, as text to show (UTF-8, whatever the output's encoding).
struct Cell
{
    std::string text;
    bool field = false;   // else what lies between fields: the separator, or a layout's gap
    bool tooLong = false; // the value does not fit its width, and the file fails on it
    bool cut = false;     // the value does not fit its width and is cut to it
};

struct Record
{
    std::vector<Cell> cells;
};

struct View
{
    // The first records as written: written holds their bytes (row ends included), records the
    // same cut into cells.
    std::string written;
    std::vector<Record> records;
    // Why the file is not converted with these options, in the engine's words; empty when it is.
    std::string problem;
    // The reading that was found, in plain words, when the options ask to find it.
    std::string detected;
    std::optional<Detection::Dialect> dialect;

    std::uint64_t rows = 0;            // records written from the sample
    std::uint64_t fileRows = 0;        // in the whole file: rows, or the estimate from the sample
    bool estimated = false;            // fileRows is an estimate
    bool perBlock = false;             // widths are measured again for every 64 KiB block
    std::vector<std::uint64_t> widths; // the columns' widths, as far as the sample shows them
    std::uint64_t recordLength = 0;    // in the width unit, without the row end
    WidthUnit unit = WidthUnit::Bytes;

    // "About 12,400 rows · widths so far 4, 12, 7 · records of 26 bytes and a row end"
    std::string summary;
};

// The view of sample converted by plan. dialect: the reading found in the sample (see Detection),
// when the options ask to find it, as the run finds it for each file; the view tells it in words.
View Make(const Sample& sample,
          const ConversionPlan& plan,
          const std::optional<Detection::Dialect>& dialect = std::nullopt);

// The view of a sample whose options cannot be used, why in the engine's words: no records, only
// the reason. unit and rowEnd: as the options give them.
View Refused(const Sample& sample,
             const std::string& why,
             WidthUnit unit,
             RowEnd rowEnd,
             const std::optional<Detection::Dialect>& dialect = std::nullopt);

// "semicolon, quoted fields, a header row".
std::string DialectText(const Detection::Dialect& dialect);

// The text of the field that starts on line (from 1) as field number column (from 1) of its
// record, read by reading; nullopt when input has none there. Reads up to that record.
std::optional<std::string>
FieldAt(BlockFiles::ByteSource& input, const ReadingPlan& reading, std::uint64_t line, std::size_t column);

// The layout a conversion by plan gives the whole file at path, as --save-layout writes it (see
// LayoutFile::Write): widths not given are measured over the whole file. Fails as the conversion
// would.
Status MeasureLayout(const std::filesystem::path& path, const ConversionPlan& plan, std::string& layoutText);

} // namespace padwright::Preview
