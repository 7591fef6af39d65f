#pragma once

// Writing records: handlers for RecordReader::RecordParser (see conversion/csv/RecordReader.h) that lay
// records out into cells. RowLayout writes every row in columns of widths; LayoutWriter places the
// fields of every record by a record layout; BlankRow writes the classic reading's blank row after
// a line longer than a block; FieldHold keeps a right-aligned field's text until its width is
// known. The handlers are called for every run of text, so their hot parts stay inline here, in
// the parser's loop; the rest is in RecordWriter.cpp.

#include "conversion/core/CopyBytes.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/PieceSize.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordMeasure.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/options/ConversionOptions.h"
#include "conversion/text/TextWidth.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::RecordWriter {

// The text of a right-aligned field, held until its width is known: in memory up to kPieceSize,
// the rest in an unnamed temporary file, opened for the first field that needs it and then
// rewritten from its start by each next one, so that it holds one field at a time. name: the
// input's, for messages.
class FieldHold
{
public:
    explicit FieldHold(const std::string& name)
        : m_name(name)
    {
    }

    Status append(std::string_view run);
    // Writes the held text to out and lets it go.
    Status writeTo(OutputBuffer& out);

private:
    // The failure of the temporary file, saying what it holds.
    Status failure(const std::error_code& error) const;

    const std::string& m_name;
    std::string m_text;
    platform::File m_spill;
    std::uint64_t m_spilled = 0; // of this field, from the file's start
};

// Writes rows: each field padded to its column's width (on the left in right-aligned columns),
// followed by the separator; missing cells blank; each row ended by the row end. A field that does
// not fit its width stops the writing: status() then says why, and the output is incomplete.
class RowLayout
{
public:
    // name: the input's, for messages. REQUIRES: options.rightAligned is sorted, each column once
    // (looked up field by field, in the order of the fields).
    RowLayout(const ConversionOptions& options, const std::string& name, OutputBuffer& out);

    // widths: the column widths (given, or measured over a text that holds this one), or null
    // for each field its own width. given: widths come from the options, with their overflow rule.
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
            m_field += RecordMeasure::widthOf(run, m_options.widthUnit);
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
            const TextWidth::Fit fit = TextWidth::Prefix(run, m_options.widthUnit, width - m_field);
            m_field += fit.width;
            m_dropping = !fit.whole;
            emit(run.substr(0, fit.bytes));
            return;
        }
        m_field += RecordMeasure::widthOf(run, m_options.widthUnit);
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
            m_out.text().append(m_options.separator);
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

    // The blanks that fill a cell of width field in column; with measured widths, the classic
    // reading's final row ends one pad blank short (given widths, and records without row ends,
    // keep every row full).
    std::uint64_t pad(std::size_t column, std::uint64_t field, bool finalRow) const
    {
        const std::uint64_t width = (*m_widths)[column];
        std::uint64_t count = width > field ? width - field : 0;
        if (finalRow && !m_given && m_options.reading == Reading::Classic && column + 1 == m_columns &&
            count > 0 && m_options.rowEnd != RowEnd::None)
            --count;
        return count;
    }

    void endCell(bool finalRow)
    {
        if (!m_widths) {
            m_out.text().append(m_options.separator);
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
        m_out.text().append(m_options.separator);
        m_out.maybeFlush();
    }

    // The current field, m_field wide, is wider than its given width.
    void tooWide(std::uint64_t width);
    // A field beyond the last width.
    void surplus();
    // what: bad input; empty: the text no longer fits widths measured from it, so it changed.
    void fail(Fault fault); // a fault without words: the file changed meanwhile

    const ConversionOptions& m_options;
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

// Which layout fields take which input column: for each column, the first field that takes it
// (kNone: none); the fields that take one column chain through next.
struct FieldMap
{
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> first; // by input column; a record's fields beyond are extra
    std::vector<std::uint32_t> next;  // by layout field
    std::string extraText;            // what the fields beyond are more than, for messages
};

// The map of options.layout: by the header's names (names not null), else field i takes column i.
// A name the header lacks fails, naming it and the input called name.
Status MapFields(const ConversionOptions& options,
                 const std::vector<std::string>* names,
                 const std::string& name,
                 FieldMap& map);

// The input column (from 0) that each of a layout's fields fields takes by map; SIZE_MAX for none.
std::vector<std::size_t> FieldColumns(const FieldMap& map, std::size_t fields);

// Writes records by a record layout (options.layout, mapped by map): each field at its start,
// filled with its pad to its length (on the left when right-aligned, behind a leading sign when the
// pad is 0), blanks in the gaps and in place of fields a record lacks, then the row end. A field
// longer than its length fails unless it is cut; a record with more fields than the map takes fails
// unless extra fields are ignored. status() then says why, and the output is incomplete.
class LayoutWriter
{
public:
    // REQUIRES: options and map outlive this; options.layout is valid (ValidateOptions).
    LayoutWriter(const ConversionOptions& options,
                 const FieldMap& map,
                 const std::string& name,
                 OutputBuffer& out);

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
    void appendPad(const std::string& pad, std::uint64_t count);

    const ConversionOptions& m_options;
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

// Where every field of a record lies in bytes, for RecordImage: a layout, or columns of widths
// with the separator after each.
struct ImagePlan
{
    enum class Source
    {
        Layout,         // a record layout
        GivenWidths,    // widths the user gave
        MeasuredWidths, // widths measured beforehand: a field that does not fit means a changed file
    };
    // One field's place.
    struct Place
    {
        std::uint64_t start = 0; // in the record
        std::uint64_t length = 0;
        std::size_t column = 0; // the input column it takes
        bool right = false;
        bool signFirst = false; // right-aligned with zeros: a leading sign stays in front
        bool cut = false;       // a longer field is cut (else it fails the file)
        char pad = ' ';
        std::string label; // the layout's name for it, for messages
    };

    Source source = Source::Layout;
    std::vector<Place> places;
    FieldMap map;
    std::string empty; // the record with every field empty: pads, gaps, separators, row end
    // empty and kSlack blanks: a record is written with room for a short field's 16-byte copy
    std::string emptyWithSlack;
    // Places lie in the order of their input columns, each column in one place at most: a field
    // copied 16 bytes at a time may spill into the places after it, which are written later.
    bool ordered = true;
    static constexpr std::size_t kSlack = 32;
    bool dropExtra = false;            // fields beyond the map are dropped (else they fail the file)
    bool shortFinalRow = false;        // the classic reading's final row ends one pad blank short
    std::vector<std::uint32_t> padded; // places whose pad is not a blank: blanked when missing
};

// Records whose fields lie at fixed bytes (see RecordImage): a layout or widths in bytes, of
// records up to kMaxRecordImage long, which a record image holds whole (longer ones stream through
// the writers that hold one field at a time).
inline constexpr std::size_t kMaxRecordImage = kPieceSize;

// A record's bytes in columns of widths (at most kMaxRecordImage + 1: no more is needed).
inline std::uint64_t WidthsBytes(const ConversionOptions& options, const std::vector<std::uint64_t>& widths)
{
    std::uint64_t bytes = 0;
    for (std::uint64_t width : widths) {
        bytes += std::min<std::uint64_t>(width, kMaxRecordImage + 1) + options.separator.size();
        if (bytes > kMaxRecordImage)
            return kMaxRecordImage + 1;
    }
    return bytes;
}

// The most bytes a row in columns of widths takes in bytes, with its row end; in other units a
// field's bytes may exceed its width, by less than the text's own bytes.
inline std::uint64_t RowBytes(const ConversionOptions& options, const std::vector<std::uint64_t>& widths)
{
    std::uint64_t row = RowEndText(options.rowEnd).size() + options.separator.size() * widths.size();
    for (std::uint64_t width : widths)
        row += width;
    return row;
}

// The plan of options.layout, mapped by map. REQUIRES: options.widthUnit is bytes.
ImagePlan LayoutPlan(const ConversionOptions& options, const FieldMap& map);
// The plan of columns of widths (given: options.widths, with their overflow rule; else measured),
// options.separator after each. REQUIRES: options.widthUnit is bytes; options.rightAligned sorted.
ImagePlan WidthsPlan(const ConversionOptions& options, const std::vector<std::uint64_t>& widths, bool given);

// Writes records whose fields lie at fixed bytes (widths in bytes): each record starts as a copy of
// the plan's empty record, and each field's text is copied into its place as it is read. The
// quick way for RowLayout's and LayoutWriter's work when the width unit is bytes, with the same
// output and failures.
class RecordImage
{
public:
    // REQUIRES: plan outlives this.
    RecordImage(const ImagePlan& plan, const std::string& name, OutputBuffer& out);

    // parser: the one that feeds this writer, for the lines of failures; null for
    // RecordReader::ReadClassicText, which knows no lines: a failure then has no message, and the
    // text must be read again through a parser to tell it.
    // slack: every run comes with at least 16 readable bytes after it (as a whole text that
    // RecordReader::ReadClassicText reads from a buffer with 16 more), so that a short run can be
    // read 16 bytes at a time.
    void begin(const RecordReader::RecordParser* parser, bool slack = false)
    {
        m_parser = parser;
        m_column = 0;
        m_image = nullptr;
        m_sixteen = slack && m_plan.ordered;
    }

    [[gnu::always_inline]] void text(std::string_view run)
    {
        if (!m_image) [[unlikely]]
            open();
        if (m_column >= m_columns) [[unlikely]] {
            extra();
            return;
        }
        for (std::uint32_t place = m_first[m_column]; place != FieldMap::kNone; place = m_next[place]) {
            Cell& cell = m_cells[place];
            if (cell.used + run.size() <= cell.limit) [[likely]] {
                char* const to = m_image + cell.start + cell.used;
                cell.used += run.size();
#if defined(__SSE2__)
                if (m_sixteen && run.size() <= 16) [[likely]] {
                    // The 16 bytes stored may run past the field: the empty record's are put back.
                    const std::uint64_t end = cell.start + cell.used;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data())));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(m_image + end),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_empty + end)));
                    continue;
                }
#endif
                CopyBytes(to, run.data(), run.size());
            } else {
                overflow(place, run);
            }
        }
    }

    [[gnu::always_inline]] void endField()
    {
        if (!m_image)
            open();
        endCell();
        ++m_column;
    }

    [[gnu::always_inline]] void endRecord(bool lastField, bool finalRow)
    {
        if (!m_image)
            open();
        if (lastField) {
            endCell();
            ++m_column;
        }
        close(finalRow);
    }

    const Status& status() const
    {
        return m_status;
    }

    // The classic reading of a whole text (as RecordReader::ReadClassicText reads it, so also a
    // plain text of the standard CSV reading) straight into records, with the text's bytes in
    // hand: the quick way for whole blocks. REQUIRES: at least 16
    // readable bytes follow text; begin(nullptr, true) was called. Returns the line feeds. A
    // failure has no message (see begin). It stops, as failed, once the output's text holds more
    // than most bytes.
    std::uint64_t readClassic(std::string_view text,
                              const ConversionOptions& options,
                              bool finalText,
                              std::size_t most = SIZE_MAX);

private:
    // readClassic, each input column in one place at most (kSingle) or any.
    template <bool kSingle>
    std::uint64_t readClassicText(std::string_view text,
                                  const ConversionOptions& options,
                                  bool finalText,
                                  std::size_t most);

    struct Cell
    {
        std::uint64_t start = 0; // the place's
        std::uint64_t used = 0;  // bytes written into the place (with over: the field's bytes)
        std::uint64_t limit = 0; // bytes the quick way may write: the length, 0 once cut or over
        bool over = false;       // longer than its place: it fails the file
        bool right = false;      // the place's
    };

    [[gnu::always_inline]] void endCell()
    {
        if (m_column >= m_columns) [[unlikely]] {
            extra();
            return;
        }
        for (std::uint32_t place = m_first[m_column]; place != FieldMap::kNone; place = m_next[place]) {
            Cell& cell = m_cells[place];
            if (cell.over) [[unlikely]]
                tooLong(place);
            else if (cell.right) [[unlikely]]
                alignRight(m_plan.places[place], cell.used);
        }
    }

    void open();
    void close(bool finalRow);
    void overflow(std::uint32_t place, std::string_view run);
    void alignRight(const ImagePlan::Place& where, std::uint64_t used);
    void extra();
    void tooLong(std::uint32_t place);
    void fail(Fault fault); // a fault without words: the file changed meanwhile

    const ImagePlan& m_plan;
    const std::string& m_name;
    OutputBuffer& m_out;
    std::size_t m_columns;
    const std::uint32_t* m_first; // the plan's map
    const std::uint32_t* m_next;
    std::vector<Cell> m_cells; // by place
    const char* m_empty;       // the plan's empty record, with slack
    std::size_t m_recordAt = 0;
    char* m_image = nullptr; // the record under way in m_out's text; null between records
    bool m_sixteen = false;  // runs of up to 16 bytes are copied 16 bytes at a time
    bool m_limited = false;  // a cell of the record under way was cut or is over its length
    const RecordReader::RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    Status m_status;
};

// The classic blank row that follows a line when the file ends in that line's line feed, for a
// line longer than a block: each field gives as many blanks as it is wide, then the separator; the
// last cell is one blank short when it has any.
class BlankRow
{
public:
    BlankRow(const ConversionOptions& options, OutputBuffer& out)
        : m_options(options)
        , m_out(out)
    {
    }
    void text(std::string_view run);
    void endField();
    void endRecord(bool lastField, bool finalRow);

private:
    const ConversionOptions& m_options;
    OutputBuffer& m_out;
    std::uint64_t m_field = 0;
};

// For tests only: the record image puts the first field of every record one position to the
// right, a fault for the output check to find.
void ShiftFirstFieldForTests(bool shift);

} // namespace padwright::RecordWriter
