#pragma once

// Part of the record writers (see conversion/layout/RecordWriter.h): the fields of a record layout,
// mapped to the input's columns and placed at their starts.
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordMeasure.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/FieldHold.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

#include <cstdint>
#include <memory>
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

// The map of layout: by the header's names (names not null), else the fields that are no constants
// take the columns in order. A name the header lacks fails, naming it and the input called name.
Status MapFields(const std::vector<LayoutField>& layout,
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
//
// Fields are written in the order of their starts as they end. A left-aligned field whose fields
// before it are all written goes straight to the output as it is read (the common case: the
// input's columns in the layout's order); any other field is held (FieldHold: in memory up to a
// limit, then in a temporary file) until it ends and the fields before it are written. A field
// keeps only what is written of it: its first length units, cut or not; beyond, only its width is
// counted. So memory stays bounded whatever the fields' lengths.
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
        for (std::uint32_t field = m_map.first[m_column]; field != FieldMap::kNone;
             field = m_map.next[field]) {
            if (m_cells[field].typed) [[unlikely]]
                holdTyped(field, run);
            else
                add(field, run);
        }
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
    // Where a field's text goes in the record under way: nowhere yet, straight to the output, or
    // into its hold.
    enum class Path : std::uint8_t
    {
        Waiting,
        Direct,
        Held,
    };

    // A field of the record under way.
    struct Cell
    {
        std::uint64_t length = 0;
        bool cut = false;
        bool right = false;
        bool signFirst = false;  // right-aligned with zeros: a leading sign stays in front
        bool filler = false;     // takes no column: always blank (or a constant), so never waited for
        bool typed = false;      // laid out through its type (typed/TypedValue.h), from its whole text
        std::uint64_t width = 0; // of the text kept, or of the whole field when over
        Path path = Path::Waiting;
        bool present = false;  // the record has this field, and it has ended
        bool dropping = false; // cut: the rest of the field is dropped
        bool over = false;     // longer than its length: only measured from here on
        bool kept = false;     // some of its text is kept
        char sign = 0;         // signFirst: the leading sign, kept out of the hold
    };

    void add(std::uint32_t field, std::string_view run)
    {
        Cell& cell = m_cells[field];
        if (cell.dropping)
            return;
        const std::uint64_t runWidth = RecordMeasure::widthOf(run, m_unit);
        if (!cell.over && cell.width + runWidth <= cell.length) [[likely]] {
            keep(field, run);
            cell.width += runWidth;
            return;
        }
        if (cell.over) {
            cell.width += runWidth;
            return;
        }
        if (!cell.cut) {
            cell.over = true;
            cell.width += runWidth;
            return;
        }
        const TextWidth::Fit fit = TextWidth::Prefix(run, m_unit, cell.length - cell.width);
        keep(field, run.substr(0, fit.bytes));
        cell.width += fit.width;
        cell.dropping = true;
    }

    void keep(std::uint32_t field, std::string_view run)
    {
        Cell& cell = m_cells[field];
        if (cell.path == Path::Waiting) [[unlikely]]
            choosePath(field);
        if (cell.path == Path::Direct) [[likely]] {
            m_out.text().append(run);
            m_out.maybeFlush();
            return;
        }
        hold(field, run);
    }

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
            if (cell.typed) [[unlikely]]
                m_typed[field].line = m_parser->fieldLine();
        }
        writeEnded();
    }

    // A typed field's text, held whole up to a bound: beyond it only its being over is kept.
    void holdTyped(std::uint32_t field, std::string_view run);
    // Writes a typed field (m_at is at its start): its text through its type, as a text's is
    // fitted and padded when it is a text.
    void writeTyped(std::uint32_t field);
    void badValue(std::uint32_t field, const std::string& what);

    // The field's first text decides its path; a field that goes straight out gets its gap first.
    void choosePath(std::uint32_t field);
    void hold(std::uint32_t field, std::string_view run);
    // Writes the fields, in the order of their starts, that have ended and follow only written ones.
    void writeEnded();
    void writeField(std::uint32_t field);
    void writeRecord();
    void extra();
    void tooLong(std::uint32_t field);

    const ConversionPlan& m_plan;
    const FieldMap& m_map;
    const std::string& m_name;
    OutputBuffer& m_out;
    WidthUnit m_unit;
    std::size_t m_columns;
    std::vector<Cell> m_cells;      // by layout field
    std::vector<FieldHold> m_holds; // by layout field
    // A typed field's text, and the line it is on, by layout field.
    struct TypedText
    {
        std::string text;
        bool over = false;
        std::uint64_t line = 0;
    };
    std::vector<TypedText> m_typed;
    // The fields typed values are written by: the plan's, or with an input read in a code page, a
    // copy with their pads in UTF-8 again, and the decoder of the text read in it.
    const std::vector<LayoutField>* m_typedFields = nullptr;
    std::vector<LayoutField> m_utf8Pads;
    std::unique_ptr<Encoding::Decoder> m_decoder;
    std::string m_scratch;
    std::vector<std::uint32_t> m_order; // the layout's fields by their starts
    std::vector<std::uint32_t> m_rank;  // by layout field: its place in m_order
    std::size_t m_written = 0;          // of m_order, in the record under way
    std::uint64_t m_at = 0;             // where the output of the record under way has come to
    std::string_view m_rowEnd;
    const RecordReader::RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    Status m_status;
};

} // namespace padwright::RecordWriter
