/*
 * Out-of-line parts of RowLayout and the BlankRow handlers. begin must run before any text: it
 * sets the widths, the truncation rule and the parser used for failure lines, then starts at
 * column 0. RowLayout keeps only the first failure in m_status.
 */
#include "conversion/layout/RowLayout.h"

#include <algorithm>
#include <cassert>
#include <functional>

namespace padwright::RecordWriter {

RowLayout::RowLayout(const CellPlan& plan, const std::string& name, OutputBuffer& out)
    : m_plan(plan)
    , m_name(name)
    , m_out(out)
    , m_hold(name)
    , m_rowEnd(RowEndText(plan.rowEnd))
    , m_right(plan.rightAligned)
{
    // Strictly increasing order is what lets startField walk m_nextRight forward only.
    assert(std::adjacent_find(m_right.begin(), m_right.end(), std::greater_equal<>()) == m_right.end());
}

void RowLayout::begin(const std::vector<std::uint64_t>* widths,
                      bool given,
                      const RecordReader::RecordParser& parser)
{
    m_widths = widths;
    m_columns = widths ? widths->size() : 0;
    m_given = given;
    // Only given widths can truncate; measured widths never cut a field.
    m_truncate = given && m_plan.overflow == Overflow::Truncate;
    m_parser = &parser;
    startField(0);
}

void RowLayout::tooWide(std::uint64_t width)
{
    fail(RecordReader::tooWide(m_field, width, TextWidth::UnitName(m_plan.widthUnit)));
}

void RowLayout::surplus()
{
    if (m_truncate)
        m_dropping = true;
    else
        fail(m_given ? RecordReader::moreThanWidths(m_columns) : Fault{});
}

void RowLayout::fail(Fault fault)
{
    // Only the first failure is kept.
    if (!m_status.ok())
        return;
    if (fault.what.empty()) {
        m_status = ChangedWhileConverting(m_name);
        return;
    }
    m_status = RecordReader::badInput(m_name, std::move(fault), m_parser->fieldLine(), m_column + 1);
}

void BlankRow::text(std::string_view run)
{
    m_field += RecordMeasure::widthOf(run, m_plan.widthUnit);
}

void BlankRow::endField()
{
    m_out.appendBlanks(m_field);
    m_out.text().append(m_plan.separator);
    m_field = 0;
}

void BlankRow::endRecord(bool lastField, bool)
{
    if (lastField) {
        // A last field 3 wide gives 2 blanks; an empty one gives none.
        m_out.appendBlanks(m_field > 0 ? m_field - 1 : 0);
        m_out.text().append(m_plan.separator);
    }
    m_out.text().append(RowEndText(m_plan.rowEnd));
    m_out.maybeFlush();
}

} // namespace padwright::RecordWriter
