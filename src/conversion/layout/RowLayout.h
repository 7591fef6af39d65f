#pragma once

// Part of the record writers (see conversion/layout/RecordWriter.h): rows in columns of widths, and
// the classic blank row after a line longer than a block.
#include "conversion/core/CopyBytes.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordMeasure.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/FieldHold.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/TextWidth.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::RecordWriter {

// Writes rows: each field padded to its column's width (on the left in right-aligned columns),
// followed by the separator; missing cells blank; each row ended by the row end. A field that does
// not fit its width stops the writing: status() then says why, and the output is incomplete.
class RowLayout
{
public:
    // name: the input's, for messages. REQUIRES: plan.rightAligned is sorted, each column once
    // (looked up field by field, in the order of the fields).
    RowLayout(const CellPlan& plan, const std::string& name, OutputBuffer& out);

    // widths: the column widths (given, or measured over a text that holds this one), or null
    // for each field its own width. given: widths come from the plan, with their overflow rule.
    // parser: the one that feeds this layout, for the lines of failures.
    void
    begin(const std::vector<std::uint64_t>* widths, bool given, const RecordReader::RecordParser& parser);

    void text(std::string_view run)
    {
        if (!m_widths) {
            m_out.text().append(run);
            m_out.maybeFlush();
            return;
        }
        if (m_over) {
            m_field += RecordMeasure::widthOf(run, m_plan.widthUnit);
            return;
        }
        if (m_dropping || !m_status.ok())
            return;
        if (m_column >= m_columns) {
            surplus();
            return;
        }
        const std::uint64_t width = (*m_widths)[m_column];
        if (m_truncate) {
            const TextWidth::Fit fit = TextWidth::Prefix(run, m_plan.widthUnit, width - m_field);
            m_field += fit.width;
            m_dropping = !fit.whole;
            emit(run.substr(0, fit.bytes));
            return;
        }
        m_field += RecordMeasure::widthOf(run, m_plan.widthUnit);
        if (m_field > width) {
            // A given width names the width the whole field needs: it is measured to its end.
            m_over = m_given;
            if (!m_given)
                fail({});
            return;
        }
        emit(run);
    }

    void endField()
    {
        endCell(false);
        startField(m_column + 1);
    }

    void endRecord(bool lastField, bool finalRow)
    {
        if (lastField) {
            endCell(finalRow);
            ++m_column;
        }
        for (std::size_t column = m_column; column < m_columns; ++column) {
            m_out.appendBlanks(pad(column, 0, finalRow));
            m_out.text().append(m_plan.separator);
        }
        m_out.text().append(m_rowEnd);
        m_out.maybeFlush();
        startField(0);
    }

    const Status& status() const { return m_status; }

private:
    void startField(std::size_t column)
    {
        m_column = column;
        m_field = 0;
        m_dropping = false;
        m_over = false;
        if (column == 0)
            m_nextRight = 0;
        while (m_nextRight < m_right.size() && m_right[m_nextRight] < column)
            ++m_nextRight;
        m_rightAligned = m_widths && m_nextRight < m_right.size() && m_right[m_nextRight] == column;
    }

    void emit(std::string_view run)
    {
        if (m_rightAligned) {
            if (Status status = m_hold.append(run); !status.ok() && m_status.ok())
                m_status = status;
            return;
        }
        m_out.text().append(run);
        m_out.maybeFlush();
    }

    // The blanks that fill a cell of width field in column; the classic reading's final row may end
    // one pad blank short (see CellPlan::shortFinalRow).
    std::uint64_t pad(std::size_t column, std::uint64_t field, bool finalRow) const
    {
        const std::uint64_t width = (*m_widths)[column];
        std::uint64_t count = width > field ? width - field : 0;
        if (finalRow && m_plan.shortFinalRow && column + 1 == m_columns && count > 0)
            --count;
        return count;
    }

    void endCell(bool finalRow)
    {
        if (!m_widths) {
            m_out.text().append(m_plan.separator);
            return;
        }
        if (!m_status.ok())
            return;
        if (m_column >= m_columns) {
            surplus();
            return;
        }
        if (m_over) {
            tooWide((*m_widths)[m_column]);
            return;
        }
        m_out.appendBlanks(pad(m_column, m_field, finalRow));
        if (m_rightAligned) {
            if (Status status = m_hold.writeTo(m_out); !status.ok())
                m_status = status;
        }
        m_out.text().append(m_plan.separator);
        m_out.maybeFlush();
    }

    // The current field, m_field wide, is wider than its given width.
    void tooWide(std::uint64_t width);
    // A field beyond the last width.
    void surplus();
    // what: bad input; empty: the text no longer fits widths measured from it, so it changed.
    void fail(Fault fault); // a fault without words: the file changed meanwhile

    const CellPlan& m_plan;
    const std::string& m_name;
    OutputBuffer& m_out;
    FieldHold m_hold;
    std::string_view m_rowEnd;
    const std::vector<std::size_t>& m_right; // right-aligned columns, in order
    std::size_t m_nextRight = 0;             // the first of them not before the current field
    const std::vector<std::uint64_t>* m_widths = nullptr;
    std::size_t m_columns = 0;
    bool m_given = false;
    bool m_truncate = false;
    const RecordReader::RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    std::uint64_t m_field = 0; // width of the current field so far (what is kept of it)
    bool m_dropping = false;   // the rest of the current field is cut off
    bool m_over = false;       // the current field is wider than its given width: only measured
    bool m_rightAligned = false;
    Status m_status;
};

// The classic blank row that follows a line when the file ends in that line's line feed, for a
// line longer than a block: each field gives as many blanks as it is wide, then the separator; the
// last cell is one blank short when it has any.
class BlankRow
{
public:
    BlankRow(const CellPlan& plan, OutputBuffer& out)
        : m_plan(plan)
        , m_out(out)
    {
    }
    void text(std::string_view run);
    void endField();
    void endRecord(bool lastField, bool finalRow);

private:
    const CellPlan& m_plan;
    OutputBuffer& m_out;
    std::uint64_t m_field = 0;
};

} // namespace padwright::RecordWriter
