#pragma once

// Layout files: a record layout as a CSV file, the form csvkit's `in2csv -f fixed -s FILE` reads.
//
// The file is RFC 4180 CSV (comma, quotes, CR LF or LF), UTF-8, a leading byte-order mark allowed.
// Its header row names at least the columns `column`, `start` and `length`, in any order, and may
// name `align` (left, the default, or right), `pad` (one character, a blank by default) and
// `overflow` (error, the default, or cut); other columns are ignored, and so are rows without any
// byte. Each further row is one output field, in output order. Starts count from 0, unless the
// first row's start is 1: then every start counts from 1. Starts and lengths are whole numbers in
// the width unit; fields may leave gaps but never overlap, a length is at least 1, and no field
// ends past kLongestRecord.
//
// Typed fields (conversion/typed/TypedValue.h) take the further columns `type` (text, number, date,
// constant), `scale`, `point`, `sign`, `decimal`, `round`, `empty`, `format`, `input`, `value` and
// `case`; an empty cell is the default, and a number's empty align and pad cells make it
// right-aligned and zero-filled. Write writes these columns only for a layout with a typed field.
//
// Records of several kinds (conversion/options/RecordLayouts.h) take the further column `record`:
// `detail` (an empty cell too), `header`, `trailer`, `batch-header` or `batch-trailer`, in any
// letter case, each optionally followed by `:NAME` that tells records of one kind apart
// (`header:file`). A record's rows need not be next to each other; each record's starts count
// from its own first row's (from 1 when that start is 1), and its fields may not overlap. A field
// of a record other than the detail record takes no input: it is a constant, or a derived value,
// a `value` starting with '=' (conversion/derived/DerivedValue.h) on a number, date or text. The
// detail record's fields may derive =seq. Only ParseRecords reads them: Parse refuses a layout
// with records other than the detail record, and leaves a value starting with '=' to its type,
// which refuses it.

#include "conversion/options/Choices.h"
#include "conversion/options/RecordLayouts.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace padwright::LayoutFile {

// Why a layout file cannot be used, and where: its line and column, from 1 (column 0 when the
// problem is the file's as a whole, such as a missing column in its header row).
struct Problem
{
    std::uint64_t line = 0;
    std::size_t column = 0;
    std::string message;
};

// The most bytes a layout file holds: a larger file is no layout file, and is not read.
inline constexpr std::size_t kMostBytes = std::size_t{16} << 20;

// Reads a layout file's bytes. unit: the width unit the layout will be used with (a pad must be one
// unit wide in it). Starts in the result count from 0.
std::variant<std::vector<LayoutField>, Problem> Parse(std::string_view text, WidthUnit unit);

// The layout as a layout file: UTF-8 without a byte-order mark, LF row ends, the header row
// `column,start,length,align,pad,overflow`, starts from 0, fields quoted where RFC 4180 needs it
// (and a pad that is a blank, so that it survives tools that trim cells). A field of length 0 (a
// column empty throughout, measured) takes no place in the records and is left out.
std::string Write(const std::vector<LayoutField>& fields);

// Reads a layout file of one or more records: the detail record's fields, and the other records
// by kind (header, batch header, batch trailer, trailer), of one kind in the order the file first
// names them; starts in each record count from its own 0. Without a `record` column, its detail
// record's fields are those Parse gives, but for values that derive =seq. Derived values come
// resolved against the detail record's fields. A problem names the line and column: also an
// unknown record kind, a detail record named twice, no detail field, a field of another record
// that is neither a constant nor derived, and a derived value that names no field of the detail
// record, sums or hashes no number, or stands where it cannot (=seq outside the detail record) or
// in a field whose type cannot hold it (=count in a date, =today in a number).
std::variant<RecordLayouts, Problem> ParseRecords(std::string_view text, WidthUnit unit);

// The layouts as a layout file that ParseRecords reads back the same: as Write writes the detail
// fields when there is no other record and no derived value; else with the typed columns, and
// a `record` column first where there are other records: the header and batch header records,
// the detail record, then the batch trailer and trailer records.
std::string WriteRecords(const RecordLayouts& layouts);

} // namespace padwright::LayoutFile
