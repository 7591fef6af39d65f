#pragma once

// The derived values of a file's header, trailer and batch records, worked out as the detail
// records go by. It does no I/O: the writer feeds it each detail record's values and the batches'
// starts and ends, and asks it for a record's field texts whenever it writes that record. The
// values a header needs are known only once its scope has ended (its batch, or the file): a writer
// that writes a header first leaves room for it and fills it in at the end, asking then.
//
// Scope: a batch record's values cover its batch (the one open, else the last one ended); a file
// header's or trailer's, the whole file so far.
// - =count: the detail records; =records: every record, filler records not. The file's counts
//   take all its header and trailer records in; a batch's its batch header and trailer records.
//   =batches: the batches started (in a batch record: 1); =blocks: the file's records and filler
//   records over the records in a block; =batch: the batch's number, from 1.
// - =sum: exact decimal sums of the canonical values, at the scale of the field summed; an empty
//   value adds nothing. A condition compares the canonical value of its field with its values,
//   each read as that field reads input.
// - =hash(NAME,N): each value written as NAME writes it, the first N of its digits (a zoned
//   sign's digit counts as that digit) taken as a number, and those numbers summed; the field
//   keeps the rightmost digits that it holds.
// - =first: the canonical value in the scope's first detail record; empty without one.
// Every value is written through its field's type (Typed::Write, from the canonical form), so a
// count or a sum that does not fit fails, and is never cut.

#include "conversion/core/Status.h"
#include "conversion/derived/ExactSum.h"
#include "conversion/options/RecordLayouts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace padwright {

class RecordTotals
{
public:
    // What the run gives the derived values that no record holds.
    struct Run
    {
        std::string moment;             // =today, =now: the run's date and time, YYYY-MM-DD HH:mm:ss
        std::string fileName;           // =file: the input file's name, without its folder
        std::uint64_t blockRecords = 0; // records to a block (--block); 0: the file has no blocks
    };

    // REQUIRES: layouts resolved and checked, as LayoutFile::ParseRecords gives them.
    RecordTotals(const RecordLayouts& layouts, Run run);

    // The detail fields whose values the totals read, ascending: the other values given to
    // addDetail are not read, and may be left empty.
    const std::vector<std::size_t>& usedFields() const { return m_used; }

    // One detail record, in the open batch if one is: values[i] is the canonical value of the
    // detail record's field i (Typed::Canonical).
    // REQUIRES: values.size() is the detail record's number of fields.
    void addDetail(std::span<const std::string> values);

    // A batch begins, or the open one ends.
    void startBatch();
    void endBatch();

    // The texts of layouts.others[record]'s fields by the totals so far: texts[i] for field i as
    // Typed::Write writes it (a number, a date or a constant whole, in characters; a text cased but
    // not yet fitted to its length). False with fault (Fault::Kind::BadValue naming the record,
    // the field, the value and the field's length) when a value does not fit its field.
    bool texts(std::size_t record, std::vector<std::string>& texts, Fault& fault) const;

    // The file's records so far, its header and trailer records included, filler records not.
    std::uint64_t records() const;
    // The filler records that make the file's records a whole number of blocks; 0 without blocks.
    std::uint64_t fillerRecords() const;

    // Whether record has a value that depends on the detail records that follow it: such a header
    // can only be written once its scope has ended.
    static bool NeedsTotals(const RecordLayout& record);

    // A detail field's =seq: the detail record's number over the file, written as field writes it.
    // False with fault when it does not fit.
    static bool WriteSequence(const LayoutField& field, std::uint64_t number, std::string& out, Fault& fault);

private:
    // A sum, hash or first value that some record uses, worked out once for all that use it.
    struct Term
    {
        DerivedValue value;
        std::vector<std::string> matches; // a condition's values, canonical
        LayoutField of;                   // the field named, as it writes canonical values
    };
    struct TermTotal
    {
        ExactSum sum;
        std::string first;
    };
    struct ScopeTotals
    {
        std::uint64_t details = 0;
        std::vector<TermTotal> terms;
    };
    struct FieldPlan
    {
        LayoutField field; // as it writes canonical values
        std::optional<DerivedValue> derived;
        std::size_t term = 0; // into m_terms, for a sum, a hash or a first value
    };
    struct RecordPlan
    {
        RecordKind kind = RecordKind::Header;
        std::string name; // RecordName's
        std::vector<FieldPlan> fields;
    };

    std::size_t termOf(const DerivedValue& value, const std::vector<LayoutField>& detail);
    void addTerm(std::size_t index, std::span<const std::string> values, bool first);
    bool
    valueOf(const RecordPlan& record, const FieldPlan& plan, std::string& value, std::string& fault) const;

    Run m_run;
    std::size_t m_detailFields = 0;
    std::vector<Term> m_terms;
    std::vector<RecordPlan> m_records;
    std::vector<std::size_t> m_used;
    std::uint64_t m_headers = 0;      // the file's header and trailer records
    std::uint64_t m_batchRecords = 0; // each batch's header and trailer records
    std::uint64_t m_batches = 0;
    bool m_inBatch = false;
    ScopeTotals m_file;
    ScopeTotals m_batch;
};

} // namespace padwright
