#pragma once

// The classic layout of a text fed in pieces (see conversion/classic/ClassicLayout.h for its rules):
// a first pass that measures the columns, a second that writes the rows, and the widths of a line
// longer than a block, kept in bounded memory.

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace padwright::ClassicLayout {

// Scanning state shared by the measuring and the writing pass, carried from piece to piece.
struct ScanState
{
    std::uint64_t field = 0;     // bytes of the current field so far
    std::size_t column = 0;      // index of the current field in its row
    bool rowHasText = false;     // a row without any byte has no fields at all
    bool afterComma = false;     // the previous piece ended in a comma: a leading blank is dropped
    std::uint64_t lineFeeds = 0; // rows ended so far
    std::uint64_t bytes = 0;     // bytes fed so far
};

// First pass: the column count and widths, and the rows, of a text fed in pieces.
class ColumnMeasure
{
public:
    ColumnMeasure() = default;
    // Raises widths, moved in, instead of measuring from none; keeps at most maxColumns: a field
    // beyond them is not measured, and overLimit() tells.
    ColumnMeasure(std::vector<std::uint64_t> widths, std::size_t maxColumns)
        : m_widths(std::move(widths))
        , m_maxColumns(maxColumns)
    {
    }
    // Checks the text against bounds (the widths of a first pass) instead of measuring it, keeping
    // no widths: overLimit() tells when a field is wider than its bound or beyond them.
    // REQUIRES: bounds outlives this.
    explicit ColumnMeasure(const std::vector<std::uint64_t>& bounds)
        : m_bounds(&bounds)
    {
    }

    void feed(std::string_view piece);
    // Ends the text; counts the last row's fields.
    void finish();

    const std::vector<std::uint64_t>& widths() const { return m_widths; }
    std::vector<std::uint64_t> takeWidths() { return std::move(m_widths); }
    bool overLimit() const { return m_overLimit; }
    std::uint64_t lineFeeds() const { return m_state.lineFeeds; }
    std::uint64_t bytes() const { return m_state.bytes; }

private:
    void endField();

    ScanState m_state;
    std::vector<std::uint64_t> m_widths;
    std::size_t m_maxColumns = SIZE_MAX;
    const std::vector<std::uint64_t>* m_bounds = nullptr;
    bool m_overLimit = false;
};

// Paces progress over the rows of a text: a row is reported when it starts a higher whole percent
// of rows 0 to rows - 1, so at most 101 times however many rows there are.
class RowProgress
{
public:
    explicit RowProgress(std::uint64_t rows = 0)
        : m_rows(rows)
    {
    }
    bool due(std::uint64_t row) const { return row >= m_next && m_rows > 1; }
    // The percent to show as row starts, or -1 when it is the one shown last. Call when due(row).
    int advance(std::uint64_t row)
    {
        const int percent = static_cast<int>(std::min(row, m_rows - 1) * 100 / (m_rows - 1));
        m_next =
            ((static_cast<std::uint64_t>(percent) + 1) * (m_rows - 1) + 99) / 100; // the next percent's row
        if (percent == m_percent)
            return -1;
        m_percent = percent;
        return percent;
    }

private:
    std::uint64_t m_rows;
    std::uint64_t m_next = 0;
    int m_percent = -1;
};

// Second pass: writes the rows of the same text, fed again in pieces, with the widths measured.
// Without widths (ownWidths) every field is its own column's width: nothing is padded. Progress
// goes 0..100 over the rows; events are pumped whenever the whole percent changes.
class RowWriter
{
public:
    RowWriter(std::string_view separator, OutputBuffer& out, ConversionObserver& observer);

    // widths must stay alive until finish(). finalText: this text ends the file. lineFeeds and
    // bytes as ColumnMeasure counted them: they give the rows for the progress. A final text's
    // row after its last line feed is written only when lineFeeds counts every line feed (a
    // caller that writes that row itself, as BlankRowWriter does, passes one fewer).
    void begin(const std::vector<std::uint64_t>* widths,
               std::uint64_t lineFeeds,
               std::uint64_t bytes,
               bool finalText);
    void feed(std::string_view piece);
    void finish();
    // With widths: a field was wider than its column's width, or a row had more fields than
    // there are widths, so the text is not the one measured. Such cells are written unpadded and
    // the output is not the layout: the caller drops it and reports the changed input.
    bool mismatched() const { return m_mismatched; }

private:
    void endCell();
    void emptyCells();
    void endRow();
    std::uint64_t padFor(std::size_t column, std::uint64_t length);

    std::string_view m_separator;
    OutputBuffer& m_out;
    ConversionObserver& m_observer;
    const std::vector<std::uint64_t>* m_widths = nullptr;
    std::uint64_t m_rows = 0;
    RowProgress m_progress;
    bool m_finalText = true;
    bool m_lastRow = false;
    bool m_mismatched = false;
    ScanState m_state;
};

// Writes the blank row that follows a line when the file ends in that line's line feed, without
// holding the line: each field gives as many blanks as it is long, then the separator; the last
// cell is one blank short when it has any; the row ends in CR LF.
class BlankRowWriter
{
public:
    BlankRowWriter(std::string_view separator, OutputBuffer& out);
    void feed(std::string_view piece); // the line, without its line feed
    void finish();

private:
    std::string_view m_separator;
    OutputBuffer& m_out;
    ScanState m_state;
};

// Column widths to compare, held in bounded memory however many columns there are: the first
// kKept exactly, any beyond them (a line longer than a block may have that many fields) by their
// number and a hash.
class WidthsDigest
{
public:
    static constexpr std::size_t kKept = std::size_t{1} << 12;

    WidthsDigest() = default;
    explicit WidthsDigest(std::span<const std::uint64_t> widths);

    // The next column's width.
    void add(std::uint64_t width);
    // Whether widths are the ones this holds, without a copy of them.
    bool same(std::span<const std::uint64_t> widths) const;
    bool operator==(const WidthsDigest&) const = default;

private:
    std::vector<std::uint64_t> m_kept;
    std::uint64_t m_count = 0;
    std::uint64_t m_hash = 0; // of the widths beyond the kept ones
};

// The widths of one line's fields, fed in pieces (a line longer than a block), measured as a block
// of that one line would be: each field is its own column's width.
class LineWidths
{
public:
    void feed(std::string_view piece);
    // Ends the line; counts its last field.
    void finish();
    const WidthsDigest& widths() const { return m_widths; }

private:
    ScanState m_state;
    WidthsDigest m_widths;
};

} // namespace padwright::ClassicLayout
