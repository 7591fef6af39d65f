#include "conversion/classic/ClassicLayout.h"

#include "conversion/csv/RecordReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Two ways through a text. A block held whole goes through BlockLayout (below). A text fed in
// pieces (a line longer than a block, a whole file, a block with more padding than fits in memory)
// goes through ColumnMeasure and RowWriter, which walk it with one scanner: it finds the next comma
// or line feed sixteen bytes at a time and hands the bytes between them over as one run. Its state
// lives in ScanState, so pieces may be cut anywhere, even between a comma and its blank.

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

// Writes one cell at target and returns its end: length bytes of source, blanks up to width, then
// the separator. A cell of at most 16 bytes takes one 16-byte copy and one 16-byte blank fill,
// which may run past its end (see BlockLayout).
[[gnu::always_inline]] inline char* writeCell(
    char* target, const char* source, std::size_t length, std::uint64_t width, std::string_view separator)
{
#if defined(__SSE2__)
    if (width <= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + length), _mm_set1_epi8(' '));
    } else
#endif
    {
        std::memcpy(target, source, length);
        std::memset(target + length, ' ', width - length);
    }
    target += width;
    if (separator.size() == 1) {
        *target++ = separator.front();
    } else {
        std::memcpy(target, separator.data(), separator.size());
        target += separator.size();
    }
    return target;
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
        if (*p == ' ')
            ++p;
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
            else if (*p == ' ')
                ++p;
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

// Whether fields measured at widths (columns of them) fit the widths of a first pass.
bool fits(const std::uint64_t* measured, std::size_t columns, const std::vector<std::uint64_t>& widths)
{
    if (columns > widths.size())
        return false;
    for (std::size_t column = 0; column < columns; ++column) {
        if (measured[column] > widths[column])
            return false;
    }
    return true;
}

struct InputChanged : std::runtime_error
{
    InputChanged()
        : std::runtime_error(std::string(kInputChanged))
    {
    }
};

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

namespace {

// A block held whole is laid out in two passes over it. The first finds every comma and line
// feed sixteen bytes at a time, measures the fields between them on the way, and keeps the
// delimiters; the output's exact size is then known, and the second pass writes it through a
// pointer, each short cell with one 16-byte copy and one 16-byte blank fill. Those stores may run
// past a cell's end: the next cell overwrites the excess, so source and target both keep 16 bytes
// of slack.
class BlockLayout
{
public:
    // Returns false when the output would be too large to hold at once (much padding): the
    // caller then streams the block instead.
    // widths: measured over a larger text that holds this one, or null to measure this one.
    // own (may be null): gets the block's own widths and line feeds, held or not.
    // classicRows: else the standard CSV reading's rows (see layOutPlainCsv).
    bool layOut(std::string_view text,
                std::string_view separator,
                bool finalBlock,
                const std::vector<std::uint64_t>* widths,
                ConversionObserver& observer,
                OutputBuffer& out,
                std::uint64_t maxHeld = kMaxHeld,
                OwnWidths* own = nullptr,
                bool classicRows = true);
    // Raises widths to those of text's columns.
    void measureInto(std::string_view text, bool finalBlock, std::vector<std::uint64_t>& widths);

    static constexpr std::uint64_t kMaxHeld = 8 * OutputBuffer::kFlushSize;

private:
    static constexpr std::size_t kSlack = 16;
    static constexpr std::uint32_t kLineFeed = 0x80000000u; // marks a delimiter that is a line feed

    void load(std::string_view text);
    // Measures the loaded block and keeps where its delimiters are (Record), or measures text
    // where it lies (the whole file's first pass, which lays nothing out).
    template <bool Record> void measure(const char* data, std::size_t size, bool finalBlock);
    [[gnu::noinline, gnu::cold]] void growWidths();
    char*
    write(char* target, std::string_view separator, ConversionObserver& observer, bool finalBlock) const;

    std::vector<char> m_text; // the block, then zeros
    std::size_t m_size = 0;
    std::vector<std::uint32_t> m_delimiters; // offsets, kLineFeed set for line feeds
    std::size_t m_count = 0;
    std::vector<std::uint64_t> m_widths;         // measured; grown ahead
    std::size_t m_columns = 0;                   // of the measured widths, then of m_cellWidths
    const std::uint64_t* m_cellWidths = nullptr; // m_widths, or the widths given for the block
    std::size_t m_touched = 0;                   // widths beyond this are zero, at every call's start and end
    std::uint64_t m_rows = 0;
    bool m_trailingRow = false; // the text after the last line feed is a row
    bool m_classicRows = true;  // a blank after a comma dropped, the final row blank and short
};

void BlockLayout::growWidths()
{
    m_touched = m_widths.size(); // any of them may be in use; the new ones are zero
    m_widths.resize(std::max<std::size_t>(64, m_widths.size() * 2), 0);
}

template <bool Record>
void BlockLayout::measure(const char* const data, const std::size_t size, bool finalBlock)
{
    if (Record && m_delimiters.size() < size + 1)
        m_delimiters.resize(size + 1);
    std::uint32_t* found = m_delimiters.data();
    std::fill_n(m_widths.begin(), m_touched, 0);
    std::uint64_t* widths = m_widths.data();
    std::size_t capacity = m_widths.size();
    std::size_t columns = 0;
    std::size_t column = 0;
    std::size_t start = 0;
    std::uint64_t rows = 0;

    auto field = [&](std::size_t length) {
        if (column == capacity) [[unlikely]] {
            growWidths();
            widths = m_widths.data();
            capacity = m_widths.size();
        }
        widths[column] = std::max<std::uint64_t>(widths[column], length);
        ++column;
    };
    auto delimiter = [&](std::size_t at, bool lineFeed) {
        const std::size_t length = at - start;
        if (!lineFeed) [[likely]] {
            field(length);
            start = at + 1;
            if constexpr (Record) {
                // ", " reads as "," in classic rows; the zeros behind the block stop it
                start += m_classicRows && data[start] == ' ';
                *found++ = static_cast<std::uint32_t>(at);
            } else {
                start += start < size && data[start] == ' ';
            }
        } else {
            if (column > 0 || length > 0)
                field(length);
            columns = std::max(columns, column);
            column = 0;
            ++rows;
            start = at + 1;
            if constexpr (Record)
                *found++ = static_cast<std::uint32_t>(at) | kLineFeed;
        }
    };

    RecordReader::ForEachDelimiter(data, size, ',', [&](std::size_t at, bool lineFeed) {
        delimiter(at, lineFeed);
        return true;
    });
    if constexpr (Record)
        m_count = static_cast<std::size_t>(found - m_delimiters.data());
    // The text after the last line feed is a row when it holds any byte, and at the end of a file
    // even when it is empty. Its fields count like any others: no width is left behind unseen.
    const std::size_t length = size - start;
    const bool trailingText = column > 0 || length > 0;
    m_trailingRow = trailingText || (finalBlock && size > 0 && m_classicRows);
    if (m_trailingRow) {
        if (trailingText)
            field(length);
        columns = std::max(columns, column);
        ++rows;
    }
    m_columns = columns;
    m_touched = columns;
    m_rows = rows;
}

char* BlockLayout::write(char* target,
                         std::string_view separator,
                         ConversionObserver& observer,
                         bool finalBlock) const
{
    const char* const data = m_text.data();
    const std::size_t columns = m_columns;
    const std::uint64_t* const widths = m_cellWidths;
    auto cell = [&](std::size_t start, std::size_t length, std::uint64_t width) {
        target = writeCell(target, data + start, length, width, separator);
    };

    // The file's final row ends one blank short: its last cell loses a pad blank if it has one.
    const std::uint64_t lastRow = finalBlock && m_classicRows ? m_rows - 1 : m_rows;
    auto width = [&](std::uint64_t row, std::size_t column, std::size_t length) {
        const std::uint64_t full = widths[column];
        return row == lastRow && column + 1 == columns && full > length ? full - 1 : full;
    };

    std::uint64_t row = 0;
    RowProgress pacer(m_rows);
    auto progress = [&] {
        if (const int percent = pacer.advance(row); percent >= 0) {
            observer.progress(percent);
            observer.pumpEvents();
        }
    };
    if (pacer.due(row))
        progress();

    auto endRow = [&](std::size_t column) {
        for (; column < columns; ++column)
            cell(0, 0, width(row, column, 0));
        *target++ = '\r';
        *target++ = '\n';
        ++row;
        if (pacer.due(row) && row < m_rows)
            progress();
    };

    std::size_t start = 0;
    std::size_t column = 0;
    for (std::size_t k = 0; k < m_count; ++k) {
        const std::uint32_t entry = m_delimiters[k];
        const std::size_t at = entry & ~kLineFeed;
        const std::size_t length = at - start;
        if ((entry & kLineFeed) == 0) {
            cell(start, length, width(row, column, length));
            ++column;
            start = at + 1;
            start += m_classicRows && data[start] == ' ';
        } else {
            if (column > 0 || length > 0) {
                cell(start, length, width(row, column, length));
                ++column;
            }
            endRow(column);
            column = 0;
            start = at + 1;
        }
    }
    if (m_trailingRow) {
        const std::size_t length = m_size - start;
        if (column > 0 || length > 0) {
            cell(start, length, width(row, column, length));
            ++column;
        }
        endRow(column);
    }
    return target;
}

void BlockLayout::load(std::string_view text)
{
    m_size = text.size();
    if (m_text.size() < m_size + kSlack)
        m_text.resize(m_size + kSlack);
    std::memcpy(m_text.data(), text.data(), m_size);
    std::memset(m_text.data() + m_size, 0, kSlack);
}

void BlockLayout::measureInto(std::string_view text, bool finalBlock, std::vector<std::uint64_t>& widths)
{
    m_classicRows = true;
    measure<false>(text.data(), text.size(), finalBlock);
    raiseWidths(widths, {m_widths.data(), m_columns});
}

bool BlockLayout::layOut(std::string_view text,
                         std::string_view separator,
                         bool finalBlock,
                         const std::vector<std::uint64_t>* widths,
                         ConversionObserver& observer,
                         OutputBuffer& out,
                         std::uint64_t maxHeld,
                         OwnWidths* own,
                         bool classicRows)
{
    m_classicRows = classicRows;
    load(text);
    measure<true>(m_text.data(), m_size, finalBlock);
    if (own) {
        own->widths.insert(own->widths.end(), m_widths.data(), m_widths.data() + m_columns);
        own->lineFeeds = m_rows - (m_trailingRow ? 1 : 0);
    }
    if (widths) {
        // The cells are written through a pointer into a buffer sized from widths: a text that
        // does not fit them (it changed after they were measured) would write past its end.
        if (!fits(m_widths.data(), m_columns, *widths))
            throw InputChanged();
        m_columns = widths->size(); // read where they are: a whole file's may be many
    }
    m_cellWidths = widths ? widths->data() : m_widths.data();
    std::uint64_t rowSize = 2;
    for (std::size_t column = 0; column < m_columns; ++column)
        rowSize += m_cellWidths[column] + separator.size();
    const std::uint64_t size = m_rows * rowSize;
    if (size > maxHeld)
        return false;

    std::string& output = out.text();
    const std::size_t offset = output.size();
    output.resize(offset + static_cast<std::size_t>(size) + kSlack + 16);
    char* const end = write(output.data() + offset, separator, observer, finalBlock);
    output.resize(static_cast<std::size_t>(end - output.data()));
    out.maybeFlush();
    return true;
}

thread_local BlockLayout t_blockLayout;

constexpr std::uint64_t kMaxBlockLayout = std::uint64_t{1} << 31;

void takeOwnWidths(const ColumnMeasure& measure, OwnWidths& own)
{
    own.widths.insert(own.widths.end(), measure.widths().begin(), measure.widths().end());
    own.lineFeeds = measure.lineFeeds();
}

} // namespace

void layOutBlock(std::string_view text,
                 std::string_view separator,
                 bool finalBlock,
                 ConversionObserver& observer,
                 OutputBuffer& out,
                 const std::vector<std::uint64_t>* widths,
                 OwnWidths* own)
{
    Trap trap(kLocation, observer);
    bool done = false;
    const bool blockLayout = text.size() < kMaxBlockLayout;
    if (blockLayout) {
        if (!trap.step(kJoinLabel, [&] {
                done = t_blockLayout.layOut(text, separator, finalBlock, widths, observer, out,
                                            BlockLayout::kMaxHeld, own);
            }))
            return;
    }
    if (done)
        return;
    // Too much output to hold at once: measure, then write in pieces.
    ColumnMeasure measure;
    if (!trap.step(kMeasureLabel, [&] {
            measure.feed(text);
            measure.finish();
            if (own && !blockLayout) // else the block layout measured it
                takeOwnWidths(measure, *own);
        }))
        return;
    trap.step(kJoinLabel, [&] {
        if (widths && !fits(measure.widths().data(), measure.widths().size(), *widths))
            throw InputChanged();
        RowWriter writer(separator, out, observer);
        writer.begin(widths ? widths : &measure.widths(), measure.lineFeeds(), measure.bytes(), finalBlock);
        writer.feed(text);
        writer.finish();
    });
}

bool layOutHeld(std::string_view text,
                std::string_view separator,
                bool finalBlock,
                ConversionObserver& observer,
                OutputBuffer& out,
                const std::vector<std::uint64_t>* widths,
                std::uint64_t maxHeld,
                OwnWidths* own)
{
    Trap trap(kLocation, observer);
    if (text.size() >= kMaxBlockLayout) { // for layOutBlock; measured here when asked
        if (!own)
            return false;
        const bool measured = trap.step(kMeasureLabel, [&] {
            ColumnMeasure measure;
            measure.feed(text);
            measure.finish();
            takeOwnWidths(measure, *own);
        });
        return !measured; // a failure reported ends the block
    }
    bool done = true; // a failure is reported, and the block is done with
    trap.step(kJoinLabel, [&] {
        done = t_blockLayout.layOut(text, separator, finalBlock, widths, observer, out,
                                    std::min(maxHeld, BlockLayout::kMaxHeld), own);
    });
    return done;
}

bool layOutPlainCsv(std::string_view text,
                    std::string_view separator,
                    bool finalBlock,
                    OutputBuffer& out,
                    std::uint64_t maxHeld,
                    OwnWidths& own)
{
    NullObserver quiet; // a block of the standard CSV reading reports no progress of its own
    return text.size() < kMaxBlockLayout &&
           t_blockLayout.layOut(text, separator, finalBlock, nullptr, quiet, out,
                                std::min(maxHeld, BlockLayout::kMaxHeld), &own, false);
}

void measureColumns(std::string_view text, bool finalBlock, std::vector<std::uint64_t>& widths)
{
    if (text.size() < kMaxBlockLayout) {
        t_blockLayout.measureInto(text, finalBlock, widths);
        return;
    }
    ColumnMeasure measure;
    measure.feed(text);
    measure.finish(); // the text after the last line feed is a row when it holds any byte
    raiseWidths(widths, measure.widths());
}

void raiseWidths(std::vector<std::uint64_t>& widths, std::span<const std::uint64_t> other)
{
    if (widths.size() < other.size())
        widths.resize(other.size(), 0);
    for (std::size_t column = 0; column < other.size(); ++column)
        widths[column] = std::max(widths[column], other[column]);
}

std::string layOutText(std::string_view text, std::string_view separator, ConversionObserver& observer)
{
    std::string result;
    OutputBuffer out(result);
    layOutBlock(text, separator, true, observer, out);
    return result;
}

} // namespace padwright::ClassicLayout
