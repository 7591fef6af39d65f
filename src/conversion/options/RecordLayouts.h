#pragma once

// A file of several record kinds: a file header, the detail records (one per input record), a
// trailer, and batches of detail records with their own header and trailer records. Each record
// has its own fields, from its own start; records of different kinds may differ in length.
//
// A field of a record other than the detail record takes no input: it is a constant, or a value
// derived from the detail records (a count, a sum, the first value) or from the run (the date, the
// input file's name). A detail field may be derived too: its number over the file (=seq).
// conversion/derived/DerivedValue.h reads and checks derived values; RecordTotals works them out.

#include "conversion/options/Choices.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

enum class RecordKind : std::uint8_t
{
    Detail,      // one per input record
    Header,      // once, before everything
    BatchHeader, // before each batch's detail records
    BatchTrailer,
    Trailer, // once, after everything
};

// The kind as a layout file's `record` column names it.
constexpr std::string_view RecordKindWord(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Detail:
        return "detail";
    case RecordKind::Header:
        return "header";
    case RecordKind::BatchHeader:
        return "batch-header";
    case RecordKind::BatchTrailer:
        return "batch-trailer";
    case RecordKind::Trailer:
        return "trailer";
    }
    return {};
}

constexpr bool IsBatchRecord(RecordKind kind)
{
    return kind == RecordKind::BatchHeader || kind == RecordKind::BatchTrailer;
}

// What a derived value is: the layout file's `value` after its '='.
enum class DerivedKind : std::uint8_t
{
    Count,    // =count: detail records in the scope
    Records,  // =records: every record in the scope (filler records not)
    Batches,  // =batches
    Blocks,   // =blocks: blocks of the file, filler records included
    Sum,      // =sum(NAME) or =sum(NAME if FIELD=V1|V2): of a number field of the detail records
    Hash,     // =hash(NAME,N): the sum of the first N digits NAME writes, its high digits dropped
    First,    // =first(NAME): NAME in the scope's first detail record
    Today,    // =today: the run's date
    Now,      // =now: the run's date and time
    File,     // =file: the input file's name, without its folder
    Batch,    // =batch: the batch's number, from 1
    Sequence, // =seq, in the detail record: its number over the file, from 1
};

// A field of the detail record that a derived value names, by the name the layout gives it.
struct FieldName
{
    std::string name;      // as the layout file writes it
    std::size_t field = 0; // its index among the detail record's fields, once resolved

    bool operator==(const FieldName&) const = default;
};

// A value worked out rather than read: in a batch record over its batch, in a file header or
// trailer over the whole file.
struct DerivedValue
{
    DerivedKind kind = DerivedKind::Count;
    FieldName of;                    // Sum, Hash, First: NAME
    std::optional<FieldName> when;   // Sum only where this field holds one of values
    std::vector<std::string> values; // as written, each read by the field `when` names
    std::uint32_t digits = 0;        // Hash: N

    bool operator==(const DerivedValue&) const = default;
};

// One record of the file: its fields, from its own start, and beside each field the value it
// derives (its LayoutField's value is then empty, and it takes no input).
struct RecordLayout
{
    RecordKind kind = RecordKind::Detail;
    std::string name; // tells records of one kind apart (header:file, header:sender); may be empty
    std::vector<LayoutField> fields;
    std::vector<std::optional<DerivedValue>> derived; // as many as fields

    bool operator==(const RecordLayout&) const = default;
};

// The records of a file: the detail record, and the others by kind in the order of RecordKind,
// records of one kind in the order the layout names them first.
struct RecordLayouts
{
    RecordLayout detail;
    std::vector<RecordLayout> others;

    bool operator==(const RecordLayouts&) const = default;
};

// The record as its layout file names it: "trailer", "header:file".
inline std::string RecordName(const RecordLayout& record)
{
    std::string name(RecordKindWord(record.kind));
    if (!record.name.empty())
        name += ":" + record.name;
    return name;
}

} // namespace padwright
