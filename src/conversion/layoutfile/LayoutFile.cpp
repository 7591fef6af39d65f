#include "conversion/layoutfile/LayoutFile.h"

#include "conversion/derived/DerivedValue.h"
#include "conversion/layoutfile/LayoutRows.h"
#include "conversion/text/Encoding.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <array>
#include <optional>

// Parse and ParseRecords share one reading. Every row goes to its record by its `record` cell, and
// each record counts its starts by its own first row. Once every row is read, each record's fields
// are checked for overlaps, then each field of a record other than the detail record and each
// derived value is checked and resolved in the file's row order, so that the problem told is the
// first one in the file: only then, as the detail record's rows may follow the rows that name its
// fields.

namespace padwright::LayoutFile {
namespace {

// A record as it is read: its layout, each field's line, and how its starts count.
struct RecordReading
{
    RecordLayout layout;
    std::vector<std::uint64_t> lines;
    FieldReading reading;
};

// Where a row's field went: its record (0 the detail record) and its place there.
struct Placed
{
    std::size_t record = 0;
    std::size_t field = 0;
};

struct Reading
{
    std::vector<RecordReading> records; // the detail record first
    std::vector<Placed> placed;         // in the file's row order
    std::uint64_t headerLine = 0;
};

// A `record` cell: its kind and name, or why it is none.
std::variant<RecordLayout, std::string> readRecordCell(std::string_view cell)
{
    const std::string_view text = trimBlanks(cell);
    const std::size_t colon = text.find(':');
    const std::string word = lowerAscii(trimBlanks(text.substr(0, colon)));
    RecordLayout record;
    if (colon != std::string_view::npos) {
        record.name = std::string(trimBlanks(text.substr(colon + 1)));
        if (record.name.empty())
            return "the record '" + std::string(text) + "' has no name after ':'";
    }
    if (word.empty() && colon == std::string_view::npos)
        return record; // the detail record
    for (RecordKind kind : {RecordKind::Detail, RecordKind::Header, RecordKind::Trailer,
                            RecordKind::BatchHeader, RecordKind::BatchTrailer}) {
        if (word == RecordKindWord(kind)) {
            record.kind = kind;
            return record;
        }
    }
    return "the record '" + std::string(text) +
           "' is not one of detail, header, trailer, batch-header or batch-trailer (each may be "
           "followed by ':NAME')";
}

// The record a row's field belongs to, in reading.records: found, or added after the others.
std::variant<std::size_t, Problem>
recordOf(const Row& row, const HeaderColumns& columns, WidthUnit unit, bool records, Reading& reading)
{
    const std::optional<std::size_t>& column = columns[kRecord];
    if (!column)
        return std::size_t{0};
    auto cell = readRecordCell(*column < row.cells.size() ? row.cells[*column] : std::string_view{});
    if (auto* refusal = std::get_if<std::string>(&cell))
        return Problem{row.line, *column + 1, std::move(*refusal)};
    const RecordLayout& key = std::get<RecordLayout>(cell);
    if (key.kind != RecordKind::Detail && !records)
        return Problem{row.line, *column + 1,
                       "the layout's " + RecordName(key) +
                           " record cannot be used here: only the detail record's fields are read"};
    if (key.kind == RecordKind::Detail) {
        RecordLayout& detail = reading.records.front().layout;
        if (!detail.fields.empty() && detail.name != key.name)
            return Problem{row.line, *column + 1,
                           "a layout has one detail record, and it is '" + RecordName(detail) + "', not '" +
                               RecordName(key) + "'"};
        detail.name = key.name;
        return std::size_t{0};
    }
    for (std::size_t index = 1; index < reading.records.size(); ++index) {
        const RecordLayout& each = reading.records[index].layout;
        if (each.kind == key.kind && each.name == key.name)
            return index;
    }
    reading.records.push_back(RecordReading{key, {}, FieldReading{columns, unit, records}});
    return reading.records.size() - 1;
}

// A field of a record other than the detail record, and a derived value, which comes out
// resolved: problems told at the value's cell.
std::optional<Problem> checkField(Reading& reading, const Placed& placed, std::size_t valueColumn)
{
    RecordReading& record = reading.records[placed.record];
    const RecordLayout& detail = reading.records.front().layout;
    const LayoutField& field = record.layout.fields[placed.field];
    std::optional<DerivedValue>& derived = record.layout.derived[placed.field];
    const std::uint64_t line = record.lines[placed.field];
    if (derived) {
        if (auto problem =
                Derived::Resolve(*derived, field, record.layout.kind, detail.fields, detail.derived))
            return Problem{line, valueColumn, std::move(*problem)};
    } else if (record.layout.kind != RecordKind::Detail && field.type != FieldType::Constant) {
        return Problem{line, valueColumn,
                       (field.column.empty() ? std::string("a field") : "the field '" + field.column + "'") +
                           " of the " + RecordName(record.layout) +
                           " record takes no input: make it a constant, or give it a value worked out "
                           "from the detail records, starting with '=' (such as =count or =sum(NAME))"};
    }
    return std::nullopt;
}

// Every check once all rows are read; derived values come out resolved.
std::optional<Problem> checkRecords(Reading& reading, const HeaderColumns& columns)
{
    const bool kinds = reading.records.size() > 1;
    if (reading.placed.empty())
        return Problem{reading.headerLine, 0, "the layout has no fields"};
    if (reading.records.front().layout.fields.empty())
        return Problem{reading.headerLine, *columns[kRecord] + 1,
                       "the layout has no detail fields: its records have nothing to write for each "
                       "input record"};
    for (const RecordReading& record : reading.records) {
        if (auto problem = findOverlap(record.layout.fields, record.lines, *columns[kStart] + 1)) {
            if (kinds)
                problem->message += " in the " + RecordName(record.layout) + " record";
            return problem;
        }
    }
    const std::size_t valueColumn = columns[kValue] ? *columns[kValue] + 1 : 0;
    for (const Placed& placed : reading.placed) {
        if (auto problem = checkField(reading, placed, valueColumn))
            return problem;
    }
    return std::nullopt;
}

// The layouts of the file's rows. records: whether records other than the detail record and
// derived values are read (ParseRecords), or refused (Parse).
std::variant<RecordLayouts, Problem> readRecords(std::string_view text, WidthUnit unit, bool records)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    auto split = splitRows(text);
    if (auto* problem = std::get_if<Problem>(&split))
        return std::move(*problem);
    const std::vector<Row>& rows = std::get<std::vector<Row>>(split);
    if (rows.empty())
        return Problem{1, 0, "the file is empty (it needs a header row naming column, start and length)"};
    auto header = readHeader(rows.front());
    if (auto* problem = std::get_if<Problem>(&header))
        return std::move(*problem);
    const HeaderColumns& columns = std::get<HeaderColumns>(header);

    Reading reading;
    reading.headerLine = rows.front().line;
    reading.records.push_back(RecordReading{{}, {}, FieldReading{columns, unit, records}});
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        auto index = recordOf(*row, columns, unit, records, reading);
        if (auto* problem = std::get_if<Problem>(&index))
            return std::move(*problem);
        RecordReading& record = reading.records[std::get<std::size_t>(index)];
        auto field = readField(*row, record.reading);
        if (auto* problem = std::get_if<Problem>(&field))
            return std::move(*problem);
        reading.placed.push_back({std::get<std::size_t>(index), record.layout.fields.size()});
        record.layout.fields.push_back(std::move(std::get<FieldRow>(field).field));
        record.layout.derived.push_back(std::move(std::get<FieldRow>(field).derived));
        record.lines.push_back(row->line);
    }
    if (auto problem = checkRecords(reading, columns))
        return std::move(*problem);

    RecordLayouts layouts;
    layouts.detail = std::move(reading.records.front().layout);
    for (auto record = reading.records.begin() + 1; record != reading.records.end(); ++record)
        layouts.others.push_back(std::move(record->layout));
    std::stable_sort(layouts.others.begin(), layouts.others.end(),
                     [](const RecordLayout& a, const RecordLayout& b) { return a.kind < b.kind; });
    return layouts;
}

// The header row of the words before end.
std::string headerRow(std::string_view first, Named end)
{
    std::string out(first);
    for (std::size_t word = 0; word < end; ++word) {
        if (word > 0)
            out += ',';
        out += kHeaderWords[word];
    }
    return out + '\n';
}

// A field's row, without its end. typed: with the typed columns.
void appendRow(std::string& out, const LayoutField& field, bool typed)
{
    appendCell(out, field.column);
    out += ',' + std::to_string(field.start) + ',' + std::to_string(field.length) + ',';
    out += field.align == Align::Right ? "right," : "left,";
    appendCell(out, field.pad);
    out += field.overflow == Overflow::Truncate ? ",cut" : ",error";
    if (typed)
        appendTyped(out, field);
}

} // namespace

std::variant<std::vector<LayoutField>, Problem> Parse(std::string_view text, WidthUnit unit)
{
    auto read = readRecords(text, unit, false);
    if (auto* problem = std::get_if<Problem>(&read))
        return std::move(*problem);
    std::vector<LayoutField> fields = std::move(std::get<RecordLayouts>(read).detail.fields);
    fields.shrink_to_fit(); // a layout may hold a million fields
    return fields;
}

std::variant<RecordLayouts, Problem> ParseRecords(std::string_view text, WidthUnit unit)
{
    return readRecords(text, unit, true);
}

// The one layout this cannot write faithfully: a first field that starts at 1 reads back as
// counting from 1, every start one less. Parse never gives such a layout.
std::string Write(const std::vector<LayoutField>& fields)
{
    // The typed fields' columns only where a field is typed: other layouts are written as before.
    const bool typed = std::any_of(fields.begin(), fields.end(), Typed::IsTyped);
    // A field of length 0 (a column empty throughout, measured) takes no place in the records,
    // and a layout file cannot hold it: it is left out.
    std::string out = headerRow("", typed ? kRecord : kType);
    for (const LayoutField& field : fields) {
        if (field.length == 0)
            continue;
        appendRow(out, field, typed);
        out += '\n';
    }
    return out;
}

std::string WriteRecords(const RecordLayouts& layouts)
{
    const RecordLayout& detail = layouts.detail;
    const bool derived = std::any_of(detail.derived.begin(), detail.derived.end(),
                                     [](const auto& value) { return value.has_value(); });
    const bool kinds = !layouts.others.empty() || !detail.name.empty();
    if (!kinds && !derived)
        return Write(detail.fields);
    std::string out = headerRow(kinds ? "record," : "", kRecord);
    auto appendRecord = [&](const RecordLayout& record) {
        for (std::size_t index = 0; index < record.fields.size(); ++index) {
            LayoutField field = record.fields[index];
            if (field.length == 0)
                continue;
            if (kinds) {
                appendCell(out, RecordName(record));
                out += ',';
            }
            if (record.derived[index])
                field.value = Derived::Text(*record.derived[index]);
            appendRow(out, field, true);
            out += '\n';
        }
    };
    for (const RecordLayout& record : layouts.others) {
        if (record.kind <= RecordKind::BatchHeader)
            appendRecord(record);
    }
    appendRecord(detail);
    for (const RecordLayout& record : layouts.others) {
        if (record.kind > RecordKind::BatchHeader)
            appendRecord(record);
    }
    return out;
}

} // namespace padwright::LayoutFile
