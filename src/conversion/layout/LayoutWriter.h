#pragma once

// Part of the record writers (see conversion/layout/RecordWriter.h): the fields of a record layout,
// mapped to the input's columns and placed at their starts.
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordMeasure.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/TextWidth.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::RecordWriter {

// Which layout fields take which input column: for each column, the first field that takes it
// (kNone: none); the fields that take one column chain through next.
struct FieldMap
{
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> first; // by input column; a record's fields beyond are extra
    std::vector<std::uint32_t> next;  // by layout field
    std::string extraText;            // what the fields beyond are more than, for messages
};

// The map of plan.layout: by the header's names (names not null), else field i takes column i.
// A name the header lacks fails, naming it and the input called name.
Status MapFields(const ConversionPlan& plan,
                 const std::vector<std::string>* names,
                 const std::string& name,
                 FieldMap& map);

// The input column (from 0) that each of a layout's fields fields takes by map; SIZE_MAX for none.
std::vector<std::size_t> FieldColumns(const FieldMap& map, std::size_t fields);

// Writes records by a record layout (plan.layout, mapped by map): each field at its start,
// filled with its pad to its length (on the left when right-aligned, behind a leading sign when the
// pad is 0), blanks in the gaps and in place of fields a record lacks, then the row end. A field
// longer than its length fails unless it is cut; a record with more fields than the map takes fails
// unless extra fields are ignored. status() then says why, and the output is incomplete.
class LayoutWriter
{
public:
    // REQUIRES: plan and map outlive this; plan.layout is valid.
    LayoutWriter(const ConversionPlan& plan, const FieldMap& map, const std::string& name, OutputBuffer& out);

    // parser: the one that feeds this writer, for the lines of failures.
    void begin(const RecordReader::RecordParser& parser)
    {
        m_parser = &parser;
        m_column = 0;
    }

    void text(std::string_view run)
    {
        if (m_column >= m_columns) [[unlikely]] {
            extra();
            return;
        }
        for (std::uint32_t field = m_map.first[m_column]; field != FieldMap::kNone; field = m_map.next[field])
            m_cells[field].add(run, m_unit);
    }

    void endField()
    {
        endCell();
        ++m_column;
    }

    void endRecord(bool lastField, bool)
    {
        if (lastField)
            endCell();
        writeRecord();
        m_column = 0;
    }

    const Status& status() const { return m_status; }

private:
    // A field's text so far in the record under way.
    struct Cell
    {
        std::uint64_t length = 0;
        bool cut = false;
        std::string text;
        std::uint64_t width = 0; // of the text, or of the whole field when over
        bool present = false;    // the record has this field
        bool dropping = false;   // cut: the rest of the field is dropped
        bool over = false;       // longer than its length: only measured from here on

        void add(std::string_view run, WidthUnit unit)
        {
            if (dropping)
                return;
            const std::uint64_t runWidth = RecordMeasure::widthOf(run, unit);
            if (!over && width + runWidth <= length) [[likely]] {
                text.append(run);
                width += runWidth;
                return;
            }
            if (over) {
                width += runWidth;
                return;
            }
            if (!cut) {
                over = true;
                width += runWidth;
                return;
            }
            const TextWidth::Fit fit = TextWidth::Prefix(run, unit, length - width);
            text.append(run.substr(0, fit.bytes));
            width += fit.width;
            dropping = true;
        }
    };

    void endCell()
    {
        if (m_column >= m_columns) [[unlikely]] {
            extra();
            return;
        }
        for (std::uint32_t field = m_map.first[m_column]; field != FieldMap::kNone;
             field = m_map.next[field]) {
            Cell& cell = m_cells[field];
            cell.present = true;
            if (cell.over) [[unlikely]]
                tooLong(field);
        }
    }

    void writeRecord();
    void extra();
    void tooLong(std::uint32_t field);

    const ConversionPlan& m_plan;
    const FieldMap& m_map;
    const std::string& m_name;
    OutputBuffer& m_out;
    WidthUnit m_unit;
    std::size_t m_columns;
    std::vector<Cell> m_cells;          // by layout field
    std::vector<std::uint32_t> m_order; // the layout's fields by their starts
    std::string_view m_rowEnd;
    const RecordReader::RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    Status m_status;
};

} // namespace padwright::RecordWriter
