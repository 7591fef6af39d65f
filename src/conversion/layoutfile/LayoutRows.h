#pragma once

// The rows and cells of a layout file, for LayoutFile.cpp: the file split into rows, the header
// row's named columns, a row read into a field, overlaps found, and the cells written back.

#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/text/AsciiWords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace padwright::LayoutFile {

// One row of the file: the line it starts on and its cells, unquoted.
struct Row
{
    std::uint64_t line = 0;
    std::vector<std::string> cells;
};

// The file's rows, without those that hold no byte at all; a problem where it is not valid UTF-8
// or a quote is never closed.
std::variant<std::vector<Row>, Problem> splitRows(std::string_view text);

// Where the header row names each column the reading uses: an index into a row's cells.
enum Named : std::size_t
{
    kColumn,
    kStart,
    kLength,
    kAlign,
    kPad,
    kOverflow,
    kType, // the typed fields' columns, from here on
    kScale,
    kPoint,
    kSign,
    kDecimal,
    kRound,
    kEmpty,
    kFormat,
    kInput,
    kValue,
    kCase,
    kRecord, // the record a row's field belongs to
    kNamedCount,
};

// The header words, as the file names them (any letter case) and as Write writes them.
inline constexpr std::array<std::string_view, kNamedCount> kHeaderWords = {
    "column", "start",   "length", "align", "pad",    "overflow", "type",  "scale", "point",
    "sign",   "decimal", "round",  "empty", "format", "input",    "value", "case",  "record"};

using HeaderColumns = std::array<std::optional<std::size_t>, kNamedCount>;

// The named columns of the header row; a problem when one is named twice or a needed one is not.
std::variant<HeaderColumns, Problem> readHeader(const Row& header);

// What readField keeps across the rows of one record.
struct FieldReading
{
    const HeaderColumns& columns;
    WidthUnit unit;
    bool derivedValues = false; // a value starting with '=' is derived, not left to its type to refuse
    bool first = true;
    bool fromOne = false; // the record's first row's start is 1: its starts count from 1
};

// A row read: its field, and the value it derives (the field's value then empty).
struct FieldRow
{
    LayoutField field;
    std::optional<DerivedValue> derived;
};

std::variant<FieldRow, Problem> readField(const Row& row, FieldReading& reading);

// The first overlap of two fields, named at the later one's line and startColumn.
std::optional<Problem> findOverlap(const std::vector<LayoutField>& fields,
                                   const std::vector<std::uint64_t>& lines,
                                   std::size_t startColumn);

// A cell, quoted where RFC 4180 needs it and where it has a blank at either end.
void appendCell(std::string& out, std::string_view cell);

// The typed columns' cells of field, each after a comma; a text's are empty.
void appendTyped(std::string& out, const LayoutField& field);

using AsciiWords::lowerAscii;
using AsciiWords::trimBlanks;

} // namespace padwright::LayoutFile
