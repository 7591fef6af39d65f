#include "conversion/classic/ClassicLayout.h"

#include "conversion/csv/RecordReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A block held whole goes through BlockLayout (below); a text fed in pieces goes through the
// scanner of conversion/classic/ClassicPieces.cpp.

namespace padwright::ClassicLayout {
namespace {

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
    const bool dropBlank = m_classicRows;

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
            if (dropBlank)
                start = RecordReader::SkipBlankAfterDelimiter(data, start, size);
            if constexpr (Record)
                *found++ = static_cast<std::uint32_t>(at);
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
    const std::size_t size = m_size;
    const bool dropBlank = m_classicRows;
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
            if (dropBlank)
                start = RecordReader::SkipBlankAfterDelimiter(data, start, size);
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
        const std::size_t length = size - start;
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
