/*
 * Turns comma-separated text into padded fixed-width rows in two passes over the same text.
 * ColumnMeasure records each column's widest field, then RowWriter writes every field padded to
 * those widths, each cell followed by the separator and each row by CR LF. BlankRowWriter writes
 * cells of blanks only, as wide as their fields. OutputBuffer gathers the output for its sink, and
 * CSVStringToFixedLengthString3 runs the measure and join steps under a Trap, in that order.
 */
#include "conversion/Fixed.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Both passes walk the text with the same scanner: it finds the next comma or line feed sixteen
// bytes at a time and hands the bytes between them over as one run, so per-field work is a few
// instructions and a memcpy. State lives in ScanState, so a text may arrive in pieces of any size,
// even a comma at the end of one piece and its blank at the start of the next.

namespace padwright {

Status OutputBuffer::flush()
{
    // The first failed write sticks: later flushes skip the sink and return it. The text is
    // cleared every time, even with no sink or after a failure.
    if (m_status.ok() && m_sink && !m_text.empty())
        m_status = m_sink->write(m_text);
    m_text.clear();
    return m_status;
}

namespace Fixed {
namespace {

const char* findDelimiter(const char* p, const char* end)
{
#if defined(__SSE2__)
    // Compares sixteen bytes against both delimiters at once. movemask gives one bit per byte, and
    // the lowest set bit marks the first comma or line feed.
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, lineFeed)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    // The byte loop handles the last fewer than sixteen bytes, or all of them without SSE2.
    while (p != end && *p != ',' && *p != '\n')
        ++p;
    return p;
}

// Calls text(run) for each run of field bytes, comma() after each comma and lineFeed() after each
// line feed.
template <class OnText, class OnComma, class OnLineFeed>
void scan(ScanState& state, std::string_view piece, OnText&& text, OnComma&& comma, OnLineFeed&& lineFeed)
{
    const char* p = piece.data();
    const char* const end = p + piece.size();
    state.bytes += piece.size();
    // A comma that ended the previous piece left its blank to be dropped here, at the first byte
    // of this one.
    if (state.afterComma && p != end) {
        state.afterComma = false;
        if (*p == ' ')
            ++p;
    }
    while (p != end) {
        const char* const q = findDelimiter(p, end);
        if (q != p) {
            state.rowHasText = true;
            // field counts the field's bytes across pieces, without the blank dropped after a
            // comma; for example, "a, bc" gives fields of 1 and 2 bytes.
            state.field += static_cast<std::uint64_t>(q - p);
            text(std::string_view(p, static_cast<std::size_t>(q - p)));
        }
        if (q == end)
            return;
        p = q + 1;
        if (*q == ',') {
            // A comma marks the row as having text even when its fields are empty, so ",\n" is a
            // row of two empty cells.
            state.rowHasText = true;
            comma();
            state.field = 0;
            ++state.column;
            if (p == end)
                state.afterComma = true;
            else if (*p == ' ')
                ++p;
        } else {
            // The callback runs before lineFeeds counts this line feed, so inside it lineFeeds is
            // the number of earlier line feeds.
            lineFeed();
            state.field = 0;
            state.column = 0;
            state.rowHasText = false;
            ++state.lineFeeds;
        }
    }
}

// Example: "a\nb" has 1 line feed in 3 bytes. That is 2 rows when it is a file's last block and 1
// otherwise.
std::uint64_t rowsOf(std::uint64_t lineFeeds, std::uint64_t bytes, bool finalText)
{
    // The text after the last line feed is a row only at the end of a file.
    return lineFeeds + (finalText && bytes != 0 ? 1 : 0);
}

const std::string kBlanks(4096, ' ');

void appendBlanks(OutputBuffer& out, std::uint64_t count)
{
    // Blanks go in chunks of at most 4096, with a chance to flush between chunks, so a wide pad is
    // never built as one string.
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kBlanks.size()));
        out.text().append(kBlanks.data(), n);
        count -= n;
        if (count > 0)
            out.maybeFlush();
    }
}

} // namespace

void ColumnMeasure::endField()
{
    // Columns arrive in order and each closes before column advances, so column is at most the
    // number of widths; equal means a column not seen before.
    if (m_state.column == m_widths.size())
        m_widths.push_back(m_state.field);
    else
        m_widths[m_state.column] = std::max(m_widths[m_state.column], m_state.field);
}

void ColumnMeasure::feed(std::string_view piece)
{
    scan(
        m_state, piece, [](std::string_view) {}, [this] { endField(); },
        [this] {
            // An empty line closes no field, so it leaves the widths as they are.
            if (m_state.rowHasText)
                endField();
        });
}

void ColumnMeasure::finish()
{
    // A last row with no line feed closes its open field here.
    if (m_state.rowHasText)
        endField();
    m_state.rowHasText = false;
}

RowWriter::RowWriter(std::string_view separator, OutputBuffer& out, ConversionObserver& observer)
    : m_separator(separator)
    , m_out(out)
    , m_observer(observer)
{
}

void RowWriter::begin(const std::vector<std::uint64_t>* widths,
                      std::uint64_t lineFeeds,
                      std::uint64_t bytes,
                      bool finalText)
{
    m_widths = widths;
    // rowsOf fixes how many rows to write; finish compares it with the line feeds seen to decide
    // whether a final row still needs ending.
    m_rows = rowsOf(lineFeeds, bytes, finalText);
    m_finalText = finalText;
    m_lastRow = false;
    m_state = ScanState{};
    m_percent = -1;
    m_nextProgressRow = 0;
    if (m_rows > 0) {
        std::uint64_t perRow = 0;
        if (m_widths) {
            for (std::uint64_t width : *m_widths)
                perRow += width + m_separator.size();
        }
        // Reserve the block's exact size when it is known and small enough to hold.
        const std::uint64_t size = m_rows * (perRow + 2);
        // Example: 10 rows with widths {3, 5} and separator " " give (3+1)+(5+1)=10 bytes per row
        // plus 2 for CR LF, 120 in all.
        if (m_widths && size <= 4 * OutputBuffer::kFlushSize)
            m_out.text().reserve(m_out.text().size() + size);
    }
}

std::uint64_t RowWriter::padFor(std::size_t column, std::uint64_t length) const
{
    if (!m_widths)
        return 0;
    const std::uint64_t width = (*m_widths)[column];
    // A field longer than its width gets no pad and is not cut. Example: width 5 and 2 bytes give
    // 3 blanks, or 2 in the last row's last column.
    std::uint64_t count = width > length ? width - length : 0;
    if (m_lastRow && count > 0 && column + 1 == m_widths->size())
        --count;
    return count;
}

void RowWriter::endCell()
{
    appendBlanks(m_out, padFor(m_state.column, m_state.field));
    m_out.text().append(m_separator);
    m_out.maybeFlush();
}

void RowWriter::emptyCells()
{
    if (!m_widths)
        return;
    // Columns the row did not reach still take their full width in blanks, so every row has every
    // column.
    for (std::size_t column = m_state.column; column < m_widths->size(); ++column) {
        appendBlanks(m_out, padFor(column, 0));
        m_out.text().append(m_separator);
        m_out.maybeFlush();
    }
}

void RowWriter::endRow()
{
    // A row that ends inside a field closes that cell first; an empty line gets only empty cells.
    if (m_state.rowHasText) {
        endCell();
        ++m_state.column;
    }
    emptyCells();
    m_out.text().append("\r\n", 2);
    m_out.maybeFlush();
}

void RowWriter::feed(std::string_view piece)
{
    scan(
        m_state, piece,
        [this](std::string_view run) {
            m_out.text().append(run);
            m_out.maybeFlush();
        },
        [this] { endCell(); },
        [this] {
            endRow();
            // Example with 5 rows: after the first line feed, row is 1 and percent is 1*100/4=25.
            // The next report waits for row (26*4+99)/100=2. Requiring m_rows > 1 keeps the
            // division by m_rows - 1 away from zero.
            const std::uint64_t row = m_state.lineFeeds + 1; // the row that starts now
            if (row >= m_nextProgressRow && m_rows > 1) {
                const int percent = static_cast<int>(std::min<std::uint64_t>(row, m_rows - 1) * 100 / (m_rows - 1));
                if (percent != m_percent) {
                    m_percent = percent;
                    m_observer.progress(percent);
                    m_observer.pumpEvents();
                }
                // The first row whose percent is higher.
                m_nextProgressRow = ((static_cast<std::uint64_t>(percent) + 1) * (m_rows - 1) + 99) / 100;
            }
        });
}

void RowWriter::finish()
{
    // More rows than line feeds means a final row with no line feed. It is the last row, so its
    // last cell is one blank short.
    if (m_rows > m_state.lineFeeds) {
        m_lastRow = true;
        endRow();
    }
    m_out.maybeFlush();
}

BlankRowWriter::BlankRowWriter(std::string_view separator, OutputBuffer& out)
    : m_separator(separator)
    , m_out(out)
{
}

void BlankRowWriter::feed(std::string_view piece)
{
    scan(
        m_state, piece, [](std::string_view) {},
        [this] {
            // Each comma closes a cell of blanks as wide as its field's bytes; line feeds write
            // nothing.
            appendBlanks(m_out, m_state.field);
            m_out.text().append(m_separator);
            m_out.maybeFlush();
        },
        [] {});
}

void BlankRowWriter::finish()
{
    if (m_state.rowHasText) {
        // The last cell of the file's final row: one blank short.
        appendBlanks(m_out, m_state.field > 0 ? m_state.field - 1 : 0);
        m_out.text().append(m_separator);
    }
    m_out.text().append("\r\n", 2);
    m_out.maybeFlush();
}

void CSVStringToFixedLengthString3(std::string_view text,
                                   std::string_view separator,
                                   bool finalBlock,
                                   ConversionObserver& observer,
                                   OutputBuffer& out)
{
    Trap trap(kLocation, observer);
    ColumnMeasure measure;
    // Measuring covers the whole text before any row is written; if that step fails, nothing is
    // written.
    if (!trap.step(kMeasureLabel, [&] {
            measure.feed(text);
            measure.finish();
        }))
        return;
    trap.step(kJoinLabel, [&] {
        RowWriter writer(separator, out, observer);
        writer.begin(&measure.widths(), measure.lineFeeds(), measure.bytes(), finalBlock);
        writer.feed(text);
        writer.finish();
    });
}

std::string CSVStringToFixedLengthString3(std::string_view text,
                                          std::string_view separator,
                                          ConversionObserver& observer)
{
    std::string result;
    OutputBuffer out(result);
    // The text is treated as a file's final block; with no sink, the output stays in result.
    CSVStringToFixedLengthString3(text, separator, true, observer, out);
    return result;
}

} // namespace Fixed
} // namespace padwright
