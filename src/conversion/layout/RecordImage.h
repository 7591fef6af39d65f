#pragma once

// Part of the record writers (see conversion/layout/RecordWriter.h): records whose fields lie at
// fixed bytes, written as copies of an empty record.
#include "conversion/core/CopyBytes.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/PieceSize.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/layout/LayoutWriter.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/TextWidth.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::RecordWriter {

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
        // A number or a date (conversion/typed/TypedValue.h), written from its whole text when it
        // ends; the layout's field.
        const LayoutField* typed = nullptr;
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
    std::vector<std::uint32_t> typed;  // typed places that take a column: written when missing too
};

// Whether the record image can write conversion's layout: typed fields (numbers, dates and
// constants) only in UTF-8, and no text in a letter case; those go through LayoutWriter.
bool ImageTakesTypes(const ConversionPlan& conversion);

// Records whose fields lie at fixed bytes (see RecordImage): a layout or widths in bytes, of
// records up to kMaxRecordImage long, which a record image holds whole (longer ones stream through
// the writers that hold one field at a time).
inline constexpr std::size_t kMaxRecordImage = kPieceSize;

// A record's bytes in columns of widths (at most kMaxRecordImage + 1: no more is needed).
inline std::uint64_t WidthsBytes(const ConversionPlan& conversion, const std::vector<std::uint64_t>& widths)
{
    std::uint64_t bytes = 0;
    for (std::uint64_t width : widths) {
        bytes += std::min<std::uint64_t>(width, kMaxRecordImage + 1) + conversion.separator.size();
        if (bytes > kMaxRecordImage)
            return kMaxRecordImage + 1;
    }
    return bytes;
}

// The most bytes a row in columns of widths takes in bytes, with its row end; in other units a
// field's bytes may exceed its width, by less than the text's own bytes.
inline std::uint64_t RowBytes(const ConversionPlan& conversion, const std::vector<std::uint64_t>& widths)
{
    std::uint64_t row = RowEndText(conversion.rowEnd).size() + conversion.separator.size() * widths.size();
    for (std::uint64_t width : widths)
        row += width;
    return row;
}

// The plan of conversion.layout, mapped by map. REQUIRES: conversion.widthUnit is bytes.
ImagePlan LayoutPlan(const ConversionPlan& conversion, const FieldMap& map);
// The plan of columns of widths (given: conversion.widths, with their overflow rule; else measured),
// conversion.separator after each. REQUIRES: conversion.widthUnit is bytes; conversion.rightAligned sorted.
ImagePlan WidthsPlan(const ConversionPlan& conversion, const std::vector<std::uint64_t>& widths, bool given);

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
                              const ConversionPlan& conversion,
                              bool finalText,
                              std::size_t most = SIZE_MAX);

private:
    template <bool kSingle> class ClassicReading;

    // readClassic, each input column in one place at most (kSingle) or any.
    template <bool kSingle>
    std::uint64_t readClassicText(std::string_view text,
                                  const ConversionPlan& conversion,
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
                m_plan.places[place].typed ? writeTyped(place, true)
                                           : alignRight(m_plan.places[place], cell.used);
        }
    }

    void open();
    void close(bool finalRow);
    // lasting: run stays readable until the whole text read by readClassic is done with, so that a
    // typed place may keep it as a view rather than a copy.
    void overflow(std::uint32_t place, std::string_view run, bool lasting = false);
    // Copies the typed places' views into their texts: the text they view is done with.
    void keepTypedViews();
    void alignRight(const ImagePlan::Place& where, std::uint64_t used);
    // Writes a typed place's value from its text (present: the record has the field).
    void writeTyped(std::uint32_t place, bool present);
    void extra();
    void tooLong(std::uint32_t place);
    void fail(Fault fault); // a fault without words: the file changed meanwhile

    const ImagePlan& m_plan;
    const std::string& m_name;
    OutputBuffer& m_out;
    std::size_t m_columns;
    const std::uint32_t* m_first; // the plan's map
    const std::uint32_t* m_next;
    std::vector<Cell> m_cells;                 // by place
    std::vector<std::string> m_typedText;      // by place: a typed place's text, up to Typed::HeldBytes
    std::vector<std::string_view> m_typedView; // by place: its text when it is one lasting run
    std::string m_typedValue;
    std::string m_typedFault;
    const char* m_empty; // the plan's empty record, with slack
    std::size_t m_recordAt = 0;
    char* m_image = nullptr; // the record under way in m_out's text; null between records
    bool m_sixteen = false;  // runs of up to 16 bytes are copied 16 bytes at a time
    bool m_limited = false;  // a cell of the record under way was cut or is over its length
    const RecordReader::RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    Status m_status;
};

// For tests only: the record image puts the first field of every record one position to the
// right, a fault for the output check to find.
void ShiftFirstFieldForTests(bool shift);

} // namespace padwright::RecordWriter
