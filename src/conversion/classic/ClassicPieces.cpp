#include "conversion/classic/ClassicPieces.h"

#include "conversion/csv/RecordReader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A text fed in pieces (a line longer than a block, a whole file, a block with more padding than
// fits in memory) goes through ColumnMeasure and RowWriter, which walk it with one scanner: it finds
// the next comma or line feed sixteen bytes at a time and hands the bytes between them over as one
// run. Its state lives in ScanState, so pieces may be cut anywhere, even between a comma and its
// blank.

namespace padwright::ClassicLayout {
namespace {

#if defined(__SSE2__)
// The commas and line feeds among the 16 bytes at p, one bit each; lineFeeds gets the line feeds.
inline unsigned delimiterMask(const char* p, unsigned& lineFeeds)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lineFeeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    return lineFeeds | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
}
#endif

const char* findDelimiter(const char* p, const char* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        unsigned lineFeeds;
        if (const unsigned mask = delimiterMask(p, lineFeeds); mask != 0)
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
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
    if (state.afterComma && p != end) {
        state.afterComma = false;
        p += RecordReader::SkipBlankAfterDelimiter(p, 0, piece.size());
    }
    while (p != end) {
        const char* const q = findDelimiter(p, end);
        if (q != p) {
            state.rowHasText = true;
            state.field += static_cast<std::uint64_t>(q - p);
            text(std::string_view(p, static_cast<std::size_t>(q - p)));
        }
        if (q == end)
            return;
        p = q + 1;
        if (*q == ',') {
            state.rowHasText = true;
            comma();
            state.field = 0;
            ++state.column;
            if (p == end)
                state.afterComma = true;
            else
                p += RecordReader::SkipBlankAfterDelimiter(p, 0, static_cast<std::size_t>(end - p));
        } else {
            lineFeed();
            state.field = 0;
            state.column = 0;
            state.rowHasText = false;
            ++state.lineFeeds;
        }
    }
}

std::uint64_t rowsOf(std::uint64_t lineFeeds, std::uint64_t bytes, bool finalText)
{
    // The text after the last line feed is always a row at the end of a file; elsewhere only when
    // it holds any byte, which lineFeeds and bytes cannot tell: that row is left out of the count.
    return lineFeeds + (finalText && bytes != 0 ? 1 : 0);
}

} // namespace

void ColumnMeasure::endField()
{
    const std::size_t column = m_state.column;
    if (m_bounds)
        m_overLimit = m_overLimit || column >= m_bounds->size() || m_state.field > (*m_bounds)[column];
    else if (column < m_widths.size())
        m_widths[column] = std::max(m_widths[column], m_state.field);
    else if (column < m_maxColumns)
        m_widths.push_back(m_state.field);
    else
        m_overLimit = true;
}

void ColumnMeasure::feed(std::string_view piece)
{
    scan(
        m_state, piece, [](std::string_view) {}, [this] { endField(); },
        [this] {
            if (m_state.rowHasText)
                endField();
        });
}

void ColumnMeasure::finish()
{
    if (m_state.rowHasText)
        endField();
    m_state.rowHasText = false;
}

namespace {

// Takes one more width into the hash of widths beyond the kept ones.
std::uint64_t hashWidth(std::uint64_t hash, std::uint64_t width)
{
    hash = (hash ^ width) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 29);
}

} // namespace

WidthsDigest::WidthsDigest(std::span<const std::uint64_t> widths)
    : m_kept(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(std::min(widths.size(), kKept)))
    , m_count(widths.size())
{
    for (std::size_t column = kKept; column < widths.size(); ++column)
        m_hash = hashWidth(m_hash, widths[column]);
}

void WidthsDigest::add(std::uint64_t width)
{
    if (m_count < kKept)
        m_kept.push_back(width);
    else
        m_hash = hashWidth(m_hash, width);
    ++m_count;
}

bool WidthsDigest::same(std::span<const std::uint64_t> widths) const
{
    if (widths.size() != m_count || !std::equal(m_kept.begin(), m_kept.end(), widths.begin()))
        return false;
    std::uint64_t hash = 0;
    for (std::size_t column = kKept; column < widths.size(); ++column)
        hash = hashWidth(hash, widths[column]);
    return hash == m_hash;
}

void LineWidths::feed(std::string_view piece)
{
    scan(
        m_state, piece, [](std::string_view) {}, [this] { m_widths.add(m_state.field); },
        [this] {
            if (m_state.rowHasText)
                m_widths.add(m_state.field);
        });
}

void LineWidths::finish()
{
    if (m_state.rowHasText)
        m_widths.add(m_state.field);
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
    m_rows = rowsOf(lineFeeds, bytes, finalText);
    m_finalText = finalText;
    m_lastRow = false;
    m_mismatched = false;
    m_state = ScanState{};
    m_progress = RowProgress(m_rows);
    if (m_rows > 0) {
        std::uint64_t perRow = 0;
        if (m_widths) {
            for (std::uint64_t width : *m_widths)
                perRow += width + m_separator.size();
        }
        // Reserve the block's exact size when it is known and small enough to hold.
        const std::uint64_t size = m_rows * (perRow + 2);
        if (m_widths && size <= 4 * OutputBuffer::kFlushSize)
            m_out.text().reserve(m_out.text().size() + size);
    }
}

std::uint64_t RowWriter::padFor(std::size_t column, std::uint64_t length)
{
    if (!m_widths)
        return 0;
    if (column >= m_widths->size() || (*m_widths)[column] < length) [[unlikely]] {
        m_mismatched = true;
        return 0;
    }
    std::uint64_t count = (*m_widths)[column] - length;
    if (m_lastRow && count > 0 && column + 1 == m_widths->size())
        --count;
    return count;
}

void RowWriter::endCell()
{
    m_out.appendBlanks(padFor(m_state.column, m_state.field));
    m_out.text().append(m_separator);
    m_out.maybeFlush();
}

void RowWriter::emptyCells()
{
    if (!m_widths)
        return;
    for (std::size_t column = m_state.column; column < m_widths->size(); ++column) {
        m_out.appendBlanks(padFor(column, 0));
        m_out.text().append(m_separator);
        m_out.maybeFlush();
    }
}

void RowWriter::endRow()
{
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
            const std::uint64_t row = m_state.lineFeeds + 1; // the row that starts now
            if (m_progress.due(row)) {
                if (const int percent = m_progress.advance(row); percent >= 0) {
                    m_observer.progress(percent);
                    m_observer.pumpEvents();
                }
            }
        });
}

void RowWriter::finish()
{
    // The text after the last line feed: the file's final row, or elsewhere a full row when it
    // holds any byte.
    if (m_finalText ? m_rows > m_state.lineFeeds : m_state.rowHasText) {
        m_lastRow = m_finalText;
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
            m_out.appendBlanks(m_state.field);
            m_out.text().append(m_separator);
            m_out.maybeFlush();
        },
        [] {});
}

void BlankRowWriter::finish()
{
    if (m_state.rowHasText) {
        // The last cell of the file's final row: one blank short.
        m_out.appendBlanks(m_state.field > 0 ? m_state.field - 1 : 0);
        m_out.text().append(m_separator);
    }
    m_out.text().append("\r\n", 2);
    m_out.maybeFlush();
}

} // namespace padwright::ClassicLayout
