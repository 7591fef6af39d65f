/*
 * Works out the derived fields of the header, trailer and batch records from the detail records it
 * is given. The constructor builds a plan for each of those records and collects their sum, hash
 * and first terms; addDetail updates each term's file total and, between startBatch and endBatch,
 * its batch total. texts then writes a record's fields from the current totals; a batch record
 * reads the last batch started, whether or not it has ended.
 */
#include "conversion/derived/RecordTotals.h"

#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <cassert>
#include <string_view>
#include <utility>

// Every sum, hash and first value that a record uses is a term, kept once however many records
// use it, with a total for the file and one for the open batch. Counts are not kept per record:
// the records of each kind follow from the detail records and the batches, since every header,
// trailer and batch record is written once in its scope.

namespace padwright {
namespace {

bool namesField(DerivedKind kind)
{
    return kind == DerivedKind::Sum || kind == DerivedKind::Hash || kind == DerivedKind::First;
}

// The digit a written number's character stands for, or -1: a zoned sign's letter is its digit.
int digitOf(char c, NumberSign sign)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (sign == NumberSign::Zoned || sign == NumberSign::ZonedLeading) {
        for (std::string_view zones : {std::string_view("{ABCDEFGHI"), std::string_view("}JKLMNOPQR")}) {
            if (const std::size_t at = zones.find(c); at != std::string_view::npos)
                return static_cast<int>(at);
        }
    }
    if (sign == NumberSign::ZonedAscii && c >= 'p' && c <= 'y')
        return c - 'p';
    return -1;
}

// The first count digits of a number as written.
std::string firstDigits(std::string_view written, NumberSign sign, std::uint32_t count)
{
    std::string digits;
    for (char c : written) {
        if (digits.size() == count)
            break;
        if (const int digit = digitOf(c, sign); digit >= 0)
            digits += static_cast<char>('0' + digit);
    }
    return digits;
}

} // namespace

RecordTotals::RecordTotals(const RecordLayouts& layouts, Run run)
    : m_run(std::move(run))
    , m_detailFields(layouts.detail.fields.size())
{
    // Batch-scoped layouts count towards m_batchRecords, all others towards m_headers; records()
    // multiplies the first by the batches.
    for (const RecordLayout& record : layouts.others) {
        (IsBatchRecord(record.kind) ? m_batchRecords : m_headers) += 1;
        RecordPlan plan{record.kind, RecordName(record), {}};
        for (std::size_t index = 0; index < record.fields.size(); ++index) {
            // record.derived is read with the field's index, one entry per field; a field naming
            // no detail field keeps term 0, which is never read for it.
            FieldPlan field{Typed::CanonicalReading(record.fields[index]), record.derived[index], 0};
            if (field.derived && namesField(field.derived->kind))
                field.term = termOf(*field.derived, layouts.detail.fields);
            plan.fields.push_back(std::move(field));
        }
        m_records.push_back(std::move(plan));
    }
    // The distinct detail field indexes that any term reads, sorted.
    for (const Term& term : m_terms) {
        m_used.push_back(term.value.of.field);
        if (term.value.when)
            m_used.push_back(term.value.when->field);
    }
    std::sort(m_used.begin(), m_used.end());
    m_used.erase(std::unique(m_used.begin(), m_used.end()), m_used.end());
    // Both scopes hold one total per term, so plan.term indexes all three vectors alike.
    m_file.terms.resize(m_terms.size());
    m_batch.terms.resize(m_terms.size());
}

// Equal values share a term. The condition's values are kept in canonical form, which addTerm
// compares against the detail values as given.
std::size_t RecordTotals::termOf(const DerivedValue& value, const std::vector<LayoutField>& detail)
{
    for (std::size_t index = 0; index < m_terms.size(); ++index) {
        if (m_terms[index].value == value)
            return index;
    }
    Term term{value, {}, Typed::CanonicalReading(detail[value.of.field])};
    if (value.when) {
        for (const std::string& each : value.values) {
            std::string canonical, fault;
            const bool read = Typed::Canonical(detail[value.when->field], each, true, canonical, fault);
            assert(read); // checked with the layout
            (void)read;
            term.matches.push_back(std::move(canonical));
        }
    }
    m_terms.push_back(std::move(term));
    return m_terms.size() - 1;
}

// values holds one text per detail field; firstInFile is true for the first detail only, as the
// count is raised before the terms.
void RecordTotals::addDetail(std::span<const std::string> values)
{
    assert(values.size() == m_detailFields);
    ++m_file.details;
    if (m_inBatch)
        ++m_batch.details;
    for (std::size_t index = 0; index < m_terms.size(); ++index)
        addTerm(index, values, m_file.details == 1);
}

void RecordTotals::addTerm(std::size_t index, std::span<const std::string> values, bool firstInFile)
{
    const Term& term = m_terms[index];
    const DerivedValue& value = term.value;
    // A conditional term ignores a detail whose condition field holds none of the matches,
    // compared as exact strings.
    if (value.when &&
        std::find(term.matches.begin(), term.matches.end(), values[value.when->field]) == term.matches.end())
        return;
    const std::string& given = values[value.of.field];
    std::vector<TermTotal*> totals = {&m_file.terms[index]};
    if (m_inBatch)
        totals.push_back(&m_batch.terms[index]);
    // A first value is taken from the first detail of the file and from the first detail of the
    // open batch; later details leave it as it is.
    if (value.kind == DerivedKind::First) {
        if (firstInFile)
            m_file.terms[index].first = given;
        if (m_inBatch && m_batch.details == 1)
            m_batch.terms[index].first = given;
        return;
    }
    std::string digits;
    bool negative = false;
    // A sum keeps the sign apart and drops '-' and '.': "-12.50" adds 1250 as negative, and
    // valueOf reads the total back at the term's scale.
    if (value.kind == DerivedKind::Sum) {
        negative = given.starts_with('-');
        for (char c : given) {
            if (c != '-' && c != '.')
                digits += c;
        }
    } else {
        // A hash writes the value as its field would be written, then takes the first value.digits
        // digits, a zoned sign letter counting as its digit; hash terms are never negative.
        std::string written, fault;
        const bool wrote = Typed::Write(term.of, given, true, written, fault);
        assert(wrote); // a canonical value of the field
        (void)wrote;
        digits = firstDigits(written, term.of.sign, value.digits);
    }
    for (TermTotal* total : totals)
        total->sum.add(digits, negative);
}

void RecordTotals::startBatch()
{
    // m_batches counts the batches started, which =batch writes as the current batch's number and
    // =batches as the file's total.
    ++m_batches;
    m_inBatch = true;
    m_batch = ScopeTotals{};
    m_batch.terms.resize(m_terms.size());
}

void RecordTotals::endBatch()
{
    m_inBatch = false;
}

std::uint64_t RecordTotals::records() const
{
    // For example 2 header and trailer records, 100 details and 3 batches with 2 batch records
    // each give 2 + 100 + 6 = 108.
    return m_headers + m_file.details + m_batches * m_batchRecords;
}

std::uint64_t RecordTotals::fillerRecords() const
{
    const std::uint64_t block = m_run.blockRecords;
    // Pads the last block: blocks of 10 after 108 records need (10 - 8) % 10 = 2 fillers, and 110
    // records need 0.
    return block == 0 ? 0 : (block - records() % block) % block;
}

bool RecordTotals::valueOf(const RecordPlan& record,
                           const FieldPlan& plan,
                           std::string& value,
                           std::string& fault) const
{
    const bool batch = IsBatchRecord(record.kind);
    const ScopeTotals& scope = batch ? m_batch : m_file;
    const DerivedValue& derived = *plan.derived;
    switch (derived.kind) {
    case DerivedKind::Count:
        value = std::to_string(scope.details);
        return true;
    case DerivedKind::Records:
        // In a batch record, =records counts that batch's own records and details, and =batches is
        // 1.
        value = std::to_string(batch ? m_batchRecords + scope.details : records());
        return true;
    case DerivedKind::Batches:
        value = std::to_string(batch ? 1 : m_batches);
        return true;
    case DerivedKind::Blocks:
        if (m_run.blockRecords == 0) {
            fault = "=blocks counts blocks, and the file is written without them";
            return false;
        }
        // Counts the blocks after padding: (108 + 2) / 10 = 11.
        value = std::to_string((records() + fillerRecords()) / m_run.blockRecords);
        return true;
    case DerivedKind::Sum:
        value = scope.terms[plan.term].sum.decimal(m_terms[plan.term].of.scale);
        return true;
    case DerivedKind::Hash: {
        // Only the rightmost digits the field holds: a hash drops its high digits by definition.
        const std::string sum = scope.terms[plan.term].sum.digits();
        const bool signPlace =
            plan.field.sign == NumberSign::Leading || plan.field.sign == NumberSign::Trailing;
        // A leading or trailing sign takes a place: a field of length 8 with a leading sign keeps
        // the last 7 digits.
        const std::size_t kept = static_cast<std::size_t>(plan.field.length) - (signPlace ? 1 : 0);
        value = sum.size() > kept ? sum.substr(sum.size() - kept) : sum;
        return true;
    }
    case DerivedKind::First:
        value = scope.terms[plan.term].first;
        return true;
    case DerivedKind::Today:
        // The first ten characters of the run's moment.
        value = m_run.moment.substr(0, 10);
        return true;
    case DerivedKind::Now:
        value = m_run.moment;
        return true;
    case DerivedKind::File:
        value = m_run.fileName;
        return true;
    case DerivedKind::Batch:
        value = std::to_string(m_batches);
        return true;
    // =seq belongs to detail records, so it falls through to the fault.
    case DerivedKind::Sequence:
        break;
    }
    fault = "=seq numbers the detail records alone";
    return false;
}

bool RecordTotals::texts(std::size_t record, std::vector<std::string>& texts, Fault& fault) const
{
    assert(record < m_records.size());
    const RecordPlan& plan = m_records[record];
    texts.resize(plan.fields.size());
    std::string value, why;
    for (std::size_t index = 0; index < plan.fields.size(); ++index) {
        const FieldPlan& field = plan.fields[index];
        value.clear();
        // A field with no derived value is written from an empty text; the first field that cannot
        // be written stops the record and fills fault with the record, the column and its length.
        if ((!field.derived || valueOf(plan, field, value, why)) &&
            Typed::Write(field.field, value, true, texts[index], why))
            continue;
        fault = Fault{Fault::Kind::BadValue};
        fault.record = plan.name;
        fault.layoutField = field.field.column;
        fault.given = field.field.length;
        fault.what =
            why + " (" +
            (field.field.column.empty() ? std::string("a field") : "field '" + field.field.column + "'") +
            " of the " + plan.name + " record)";
        return false;
    }
    return true;
}

// True when some derived field depends on the details or counts; =today, =now, =file and =batch do
// not.
bool RecordTotals::NeedsTotals(const RecordLayout& record)
{
    return std::any_of(record.derived.begin(), record.derived.end(), [](const auto& derived) {
        return derived && derived->kind != DerivedKind::Today && derived->kind != DerivedKind::Now &&
               derived->kind != DerivedKind::File && derived->kind != DerivedKind::Batch;
    });
}

// Writes a detail record's sequence number into its field; a failure names the detail record, as
// no plan is involved.
bool RecordTotals::WriteSequence(const LayoutField& field,
                                 std::uint64_t number,
                                 std::string& out,
                                 Fault& fault)
{
    std::string why;
    if (Typed::Write(field, std::to_string(number), true, out, why))
        return true;
    fault = Fault{Fault::Kind::BadValue};
    fault.layoutField = field.column;
    fault.given = field.length;
    fault.what = why + " (" +
                 (field.column.empty() ? std::string("a field") : "field '" + field.column + "'") +
                 " of the detail record)";
    return false;
}

} // namespace padwright
