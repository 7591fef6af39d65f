#pragma once

// Measuring records: handlers for RecordReader::RecordParser (see conversion/csv/RecordReader.h) that
// take the widths of a text's columns in a width unit, and count its records. They are called for
// every run of text, so they stay inline here, in the parser's loop.

#include "conversion/csv/RecordReader.h"
#include "conversion/options/Choices.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace padwright::RecordMeasure {

// The width of a run of text in unit.
inline std::uint64_t widthOf(std::string_view run, WidthUnit unit)
{
    return unit == WidthUnit::Bytes ? run.size() : TextWidth::Measure(run, unit);
}

// The widths of a text's columns.
class Measurer
{
public:
    explicit Measurer(WidthUnit unit)
        : m_unit(unit)
    {
    }
    // Keeps the widths of at most maxColumns columns: see lineOverLimit(). parser: the one that
    // feeds this measurer.
    Measurer(WidthUnit unit, std::size_t maxColumns, const RecordReader::RecordParser& parser)
        : m_unit(unit)
        , m_maxColumns(maxColumns)
        , m_parser(&parser)
    {
    }
    void text(std::string_view run) { m_field += widthOf(run, m_unit); }
    void endField() { raise(); }
    void endRecord(bool lastField, bool)
    {
        if (lastField)
            raise();
        m_column = 0;
    }

    // The line of the first record with more than maxColumns fields, or 0.
    std::uint64_t lineOverLimit() const { return m_lineOverLimit; }

    std::vector<std::uint64_t> widths;

private:
    void raise()
    {
        if (m_column < widths.size())
            widths[m_column] = std::max(widths[m_column], m_field);
        else if (m_column < m_maxColumns)
            widths.push_back(m_field);
        else if (m_lineOverLimit == 0)
            m_lineOverLimit = m_parser->fieldLine();
        m_field = 0;
        ++m_column;
    }

    WidthUnit m_unit;
    std::size_t m_maxColumns = SIZE_MAX;
    const RecordReader::RecordParser* m_parser = nullptr;
    std::uint64_t m_lineOverLimit = 0;
    std::uint64_t m_field = 0;
    std::size_t m_column = 0;
};

// The widths of a text's columns, and its records.
struct RecordCount : Measurer
{
    using Measurer::Measurer;
    void endRecord(bool lastField, bool finalRow)
    {
        ++records;
        Measurer::endRecord(lastField, finalRow);
    }
    std::uint64_t records = 0;
};

} // namespace padwright::RecordMeasure
