#pragma once

// The way back: fixed-width records read by a record layout and written as CSV.
//
// Each record is cut into the layout's fields at their starts and lengths, in the width unit, and
// each field loses its pads: a left-aligned field its trailing pad characters, a right-aligned one
// its leading ones. A right-aligned field filled with zeros keeps at least one digit, a zero where
// no digit would follow, and a sign in front of the zeros stays in front (-00012 gives -12, 00000
// gives 0, -0000 gives -0, 000.5 gives 0.5). A field of
// blanks alone, whose pad is not a blank, is empty: the writer leaves a field that a record lacks
// blank whatever its pad. Gaps between fields, and whatever a record holds beyond the layout's
// length, are not read.
//
// A cut never splits a character. A character that begins inside a field and runs past its end
// (a wide character in display columns, or a UTF-8 sequence in bytes) belongs to that field, which
// then holds more than its length; one that begins before a field's start and runs into it belongs
// to what comes before, and the field starts after it. Zero-width characters belong to the
// character before them. A byte that is no part of a valid UTF-8 sequence is a character of its own.
// With an input encoding, the cuts in bytes count the file's own bytes exactly, and each field is
// decoded alone; in characters and display columns each record is decoded first.

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/Choices.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

class Encoding; // conversion/text/Encoding.h

namespace FixedRecords {

// What a record shorter than the layout's length does.
enum class ShortRecords
{
    Error, // the file fails, naming the record's line
    Pad,   // it is read as far as it goes: the fields it lacks are empty, the one it ends in holds
           // what it has
};

struct Options
{
    // Starts from 0, in widthUnit.
    std::vector<LayoutField> layout;
    WidthUnit widthUnit = WidthUnit::Bytes;
    // CrLf or Lf: records end at line feeds, a carriage return right before one no part of them
    // (the last record may lack its line feed), and the CSV's rows end in this row end. None:
    // records are the layout's length with nothing between them, and the CSV's rows end in CR LF.
    RowEnd rowEnd = RowEnd::CrLf;
    // The CSV's delimiter: a field that holds it, a quote, a CR or a LF is quoted, quotes doubled.
    // A row of one empty field is written "", so that it is no blank line.
    char delimiter = ',';
    // The CSV's first row holds the layout's column names.
    bool header = false;
    ShortRecords shortRecords = ShortRecords::Error;
    // The fixed file's character encoding; null: UTF-8 (a leading byte-order mark is dropped).
    // The CSV is UTF-8.
    const Encoding* encoding = nullptr;
};

// A record layout made ready for reading records.
class RecordLayout
{
public:
    // REQUIRES: layout is valid (LayoutFieldsProblem finds nothing) and outlives this. encoding: the records'
    // encoding; null: UTF-8.
    RecordLayout(const std::vector<LayoutField>& layout, WidthUnit unit, const Encoding* encoding = nullptr);

    const std::vector<LayoutField>& fields() const { return m_layout; }
    WidthUnit unit() const { return m_unit; }
    const Encoding* encoding() const { return m_encoding; }
    // The record's length in the unit: the end of the field that ends last.
    std::uint64_t length() const { return m_length; }

    // How the fields are read, by layout field, for ReadFields.
    struct Cut
    {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        bool right = false;
        bool zeroFill = false;  // right-aligned with the pad 0: a sign stays in front
        bool blankLeft = false; // left-aligned with the pad ' ', as most are
        char padByte = ' ';     // the pad when it is one byte
        std::string_view pad;   // the pad, in UTF-8
        bool whole = false;     // a number, a date or a constant: read whole, pads and all
    };
    const std::vector<Cut>& cuts() const { return m_cuts; }
    // The fields in the order of their starts.
    const std::vector<std::uint32_t>& byStart() const { return m_byStart; }
    // Whether a field is read whole (Cut::whole), for ReadTypedFields, and whether one is a
    // constant, which has no place in the CSV.
    bool typed() const { return m_typed; }
    bool constants() const { return m_constants; }

private:
    const std::vector<LayoutField>& m_layout;
    WidthUnit m_unit;
    const Encoding* m_encoding;
    std::uint64_t m_length = 0;
    std::vector<Cut> m_cuts;
    std::vector<std::uint32_t> m_byStart;
    bool m_typed = false;
    bool m_constants = false;
};

// One record's fields, as ReadFields gives them. Reused from record to record, so that reading
// them allocates nothing once it has held the largest record.
struct RecordFields
{
    // By layout field: its value, pads removed, in UTF-8. Views into the record, or into the
    // texts below; valid until the next reading into this object, and while the record lives.
    std::vector<std::string_view> values;
    // The record's width in the unit, up to the layout's length: less for a short record, whose
    // fields beyond its end are empty, and whose field that it ends in holds what it has.
    std::uint64_t width = 0;
    // With an input encoding: the record's first byte (from 0) that begins a sequence the encoding
    // does not allow, or a character it leaves cut short at the record's end.
    std::size_t invalidAt = 0;

    // The values that are no part of the record: a zero-filled number with its sign, decoded text.
    std::vector<std::string> texts;
    std::string decoded; // the record decoded whole (characters and display columns)
};

// Reads one record (its bytes without its row end) by layout into fields. Pure: the same record
// and layout give the same fields, whatever was read before. Returns false when the record holds
// bytes that the layout's encoding does not allow (fields.invalidAt says where); the values are
// then not set.
bool ReadFields(std::string_view record, const RecordLayout& layout, RecordFields& fields);

// After ReadFields: each field read whole (a number, a date or a constant) replaced by its value
// as its type reads it (conversion/typed/TypedValue.h), canonical; an empty one, which a short
// record lacks, stays empty. False at a field that its type cannot read: field (from 0) and
// fault say which and why.
bool ReadTypedFields(const RecordLayout& layout,
                     RecordFields& fields,
                     std::size_t& field,
                     std::string& fault);

// The output's file name for an input's file name (no folder): its last extension replaced by
// ".csv", or ".csv" added when it has none. A dot at the start of the name is no extension.
std::string CsvFileName(std::string_view fileName);

// Converts the records of input into CSV in sink, as options say, in pieces: memory stays
// bounded whatever the input (a record longer than the layout is held only as far as the layout
// reads it), though a layout of a great length is held a record at a time. Fails on a layout that
// ValidateOptions refuses, a short record (unless options.shortRecords is Pad) and bytes that the
// encoding does not allow, naming the input and the line; the sink then holds an incomplete CSV.
Status ConvertToCsv(BlockFiles::ByteSource& input,
                    ByteSink& sink,
                    const Options& options,
                    ConversionObserver& observer);

// Converts the file input into the CSV file output, which appears only when the whole file has
// converted; on a failure any earlier output file stays as it was. An output that is the input
// itself is refused. special: whether a pipe named as input is read.
Status ConvertFileToCsv(const std::filesystem::path& input,
                        const std::filesystem::path& output,
                        const Options& options,
                        ConversionObserver& observer,
                        BlockFiles::SpecialFiles special = BlockFiles::SpecialFiles::Refuse);

} // namespace FixedRecords
} // namespace padwright
