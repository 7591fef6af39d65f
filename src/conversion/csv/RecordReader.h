#pragma once

// Reading records, by the classic reading or the standard CSV reading (the rules are in
// conversion/layout/Records.h). RecordParser turns bytes, fed in pieces cut anywhere, into runs of field
// text (quotes taken out, CR and LF inside fields already turned into blanks), field ends and
// record ends, and hands them to a handler: conversion/csv/RecordMeasure.h's for widths,
// conversion/layout/RecordWriter.h's for output. It skips plain text sixteen bytes at a time. A piece that
// PieceReader reads never ends inside a UTF-8 character, and a character that a closing quote splits
// (`"\xC9"\x87` is the field ɇ) is held until the quote has passed, so no run of text splits one
// and each run can be measured alone. CsvRecordEnds finds where records end, so that a file is cut into
// blocks only between records. With a comment mark, a line that starts with it at a record's start
// is skipped to its line feed, quotes and all; with a trailing delimiter, the field after a record's
// last delimiter is held back until text follows it, so that an empty one is no field. With a
// transliteration in the reading, the runs are handed on transliterated (TransliteratedRuns).

#include "conversion/core/PieceSize.h"
#include "conversion/core/Status.h"
#include "conversion/csv/TransliteratedRuns.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::RecordReader {

// The first of the bytes a, b and c in [p, end), or end.
inline const char* findAny(const char* p, const char* end, char a, char b, char c)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb)),
                                          _mm_cmpeq_epi8(bytes, vc));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0)
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p != end && *p != a && *p != b && *p != c)
        ++p;
    return p;
}

// The classic reading drops one blank right after a delimiter (", " reads as ","; the delimiter may
// be a blank too). Returns where the text of the field that starts at at, right after a delimiter,
// begins among data's size bytes: past the blank when one is there. The standard CSV reading keeps
// the blank and does not call it.
[[gnu::always_inline]] inline std::size_t
SkipBlankAfterDelimiter(const char* data, std::size_t at, std::size_t size)
{
    return at + (at < size && data[at] == ' ');
}

// Splits text into records and fields (see conversion/layout/Records.h); handler receives
//   text(run)                        field bytes, in order, as they are to be written
//   endField()                       a field ends at a delimiter
//   endRecord(lastField, finalRow)   a record ends; lastField: its last field ends here (a record
//                                    without any byte has no fields); finalRow: the file's final row
class RecordParser
{
public:
    RecordParser(const ReadingPlan& plan, std::uint64_t firstLine, bool fileStart)
        : m_csv(plan.reading == Reading::Csv)
        , m_finalBlankRow(plan.finalBlankRow)
        , m_delimiter(plan.delimiter)
        , m_carriageReturn(plan.markAndCrLfEnd ? '\r' : '\n')
        , m_byteOrderMarkDone(!plan.markAndCrLfEnd || !fileStart)
        , m_commentLines(plan.comment.has_value())
        , m_comment(plan.comment.value_or('\0'))
        , m_trailingDelimiter(plan.trailingDelimiter)
        , m_transliterated(plan.transliteration.get())
        , m_line(firstLine)
        , m_fieldLine(firstLine)
    {
    }

    template <class Handler> void feed(std::string_view piece, Handler& handler)
    {
        m_transliterated.handTo(handler, [&](auto& to) { feedText(piece, to); });
    }

    // Ends the text; finalText: it ends the file. Returns false when a quoted field is still open.
    template <class Handler> bool finish(bool finalText, Handler& handler)
    {
        return m_transliterated.handTo(handler, [&](auto& to) { return finishText(finalText, to); });
    }

    // Whether the bytes so far end with a record's end.
    bool atRecordStart() const { return m_state == State::FieldStart && !m_rowHasText; }
    std::uint64_t line() const { return m_line; }
    // Where the current field started (its opening quote, if quoted), and its column from 1.
    std::uint64_t fieldLine() const { return m_fieldLine; }
    std::size_t fieldColumn() const { return m_column + 1; }
    // The characters that the reading's transliteration has changed so far.
    std::uint64_t transliterated() const { return m_transliterated.changed(); }

private:
    enum class State : unsigned char
    {
        FieldStart,
        Unquoted,
        AfterDelimiter, // classic: a blank here is dropped
        CarriageReturn, // a CR outside quotes: a record end when a LF follows
        Quoted,
        QuoteInQuoted, // a " in a quoted field: doubled, or the closing quote
        Comment,       // a comment line, skipped up to its line feed
    };

    template <class Handler> void feedText(std::string_view piece, Handler& handler)
    {
        const char* p = piece.data();
        const char* const end = p + piece.size();
        m_bytes += piece.size();
        if (!m_byteOrderMarkDone) {
            const int held = m_markBytes; // from earlier pieces
            while (m_markBytes < 3 && p != end && *p == kByteOrderMark[m_markBytes]) {
                ++p;
                ++m_markBytes;
            }
            if (m_markBytes < 3 && p == end)
                return; // the rest of a mark may follow
            m_byteOrderMarkDone = true;
            if (m_markBytes < 3) {
                // Not a mark: its bytes begin the first character, which is read whole, with the
                // bytes that follow them.
                if (held == 0) {
                    p = piece.data();
                } else {
                    const std::string joined = std::string(kByteOrderMark.data(), held).append(piece);
                    parse(joined.data(), joined.data() + joined.size(), handler);
                    return;
                }
            }
        }
        parse(p, end, handler);
    }

    template <class Handler> bool finishText(bool finalText, Handler& handler)
    {
        endSplitCharacter(handler);
        if (!m_byteOrderMarkDone)
            endByteOrderMark(handler);
        if (m_state == State::Quoted)
            return false;
        if (m_state == State::CarriageReturn) {
            m_rowHasText = true;
            text(handler, loneCarriageReturn());
            m_state = State::Unquoted;
        }
        const bool finalComment = m_state == State::Comment; // a final line that is no row
        if (m_state == State::Comment)
            m_state = State::FieldStart;
        if (m_finalBlankRow && finalText && m_bytes > 0 && !finalComment)
            endRecord(handler, true); // the file's final row, even when it is empty
        else if (m_rowHasText)
            endRecord(handler, finalText);
        return true;
    }

    // Hands a run of field text on: after a delimiter held back, that delimiter ends its field.
    template <class Handler> void text(Handler& handler, std::string_view run)
    {
        endHeldField(handler);
        handler.text(run);
    }
    template <class Handler> void endHeldField(Handler& handler)
    {
        if (m_heldField) [[unlikely]] {
            m_heldField = false;
            handler.endField();
        }
    }
    // At a delimiter outside quotes: a trailing one may be the record's last, so its field ends
    // only when something follows it.
    template <class Handler> void endField(Handler& handler)
    {
        if (m_trailingDelimiter) [[unlikely]] {
            endHeldField(handler);
            m_heldField = true;
        } else {
            handler.endField();
        }
    }
    // In a comment line: past its line feed, the next record's start; end when the text ends first.
    const char* skipComment(const char* p, const char* end)
    {
        const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!lineFeed)
            return end;
        ++m_line;
        m_fieldLine = m_line;
        m_state = State::FieldStart;
        return static_cast<const char*>(lineFeed) + 1;
    }
    // Whether p, in the FieldStart state, starts a comment line.
    bool commentStart(const char* p) const
    {
        return m_commentLines && *p == m_comment && m_column == 0 && !m_rowHasText;
    }

    // The first bytes of a character before a quote in a quoted field are held (a closing quote
    // may follow, and the bytes after it complete the character); anything else hands them on.
    void holdSplitCharacter(const char* p, const char*& q)
    {
        for (int back = 1; back <= 3 && q - back >= p; ++back) {
            const auto byte = static_cast<unsigned char>(q[-back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            const int length = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
            if (length > back && byte < 0xF5) {
                std::memcpy(m_split, q - back, static_cast<std::size_t>(back));
                m_splitBytes = back;
                m_splitLength = length;
                q -= back;
            }
            return;
        }
    }
    // After a closing quote: completes a held character with the bytes that follow, as far as
    // they go (a delimiter ends the field, whatever byte it is); false when the text ended before
    // it was complete.
    template <class Handler> bool completeSplitCharacter(const char*& p, const char* end, Handler& handler)
    {
        while (p != end && m_splitBytes < m_splitLength && *p != m_delimiter &&
               (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
            m_split[m_splitBytes++] = *p++;
        if (p == end && m_splitBytes < m_splitLength)
            return false;
        endSplitCharacter(handler);
        return true;
    }
    template <class Handler> void endSplitCharacter(Handler& handler)
    {
        if (m_splitBytes > 0)
            handler.text(std::string_view(m_split, static_cast<std::size_t>(m_splitBytes)));
        m_splitBytes = 0;
    }

    // A CR without a LF after it: a blank in the standard CSV reading, data in the classic one.
    std::string_view loneCarriageReturn() const { return m_csv ? " " : "\r"; }

    // At the end of the text: the bytes held for a mark that did not come are text.
    template <class Handler> void endByteOrderMark(Handler& handler)
    {
        m_byteOrderMarkDone = true;
        if (m_markBytes < 3)
            parse(kByteOrderMark.data(), kByteOrderMark.data() + m_markBytes, handler);
    }

    template <class Handler> void endRecord(Handler& handler, bool finalRow)
    {
        m_heldField = false; // the trailing delimiter: no field follows it
        handler.endRecord(m_rowHasText, finalRow);
        m_column = 0;
        m_fieldLine = m_line;
        m_rowHasText = false;
        m_state = State::FieldStart;
    }

    // From p inside a quoted field: hands its text on up to its closing quote, each doubled quote
    // as one and each CR and LF as a blank. Returns where the text after the closing quote starts,
    // the state then Unquoted; or end, the state where the text left the field. The field's quotes
    // are read here, without a turn through parse's states for each.
    template <class Handler> const char* readQuoted(const char* p, const char* const end, Handler& handler)
    {
        for (;;) {
            const char* const q = findAny(p, end, '"', '\n', '\r');
            const char* textEnd = q;
            if (q != end && *q == '"')
                holdSplitCharacter(p, textEnd);
            if (textEnd != p)
                handler.text(std::string_view(p, static_cast<std::size_t>(textEnd - p)));
            if (q == end) {
                m_state = State::Quoted;
                return end;
            }
            p = q + 1;
            if (*q != '"') {
                m_line += *q == '\n';
                handler.text(" ");
                continue;
            }
            m_state = State::QuoteInQuoted; // where a text that ends here leaves the field
            if (p == end)
                return end;
            if (*p != '"') {
                m_state = State::Unquoted; // closed: what follows up to the delimiter is text
                return p;
            }
            endSplitCharacter(handler);
            handler.text("\"");
            ++p;
        }
    }

    template <class Handler> void parse(const char* p, const char* const end, Handler& handler)
    {
        while (p != end) {
            switch (m_state) {
            case State::FieldStart:
                if (commentStart(p)) [[unlikely]] {
                    m_state = State::Comment;
                    break;
                }
                if (m_csv && *p == '"') {
                    endHeldField(handler);
                    m_rowHasText = true;
                    p = readQuoted(p + 1, end, handler);
                    break;
                }
                m_state = State::Unquoted;
                [[fallthrough]];
            case State::Unquoted: {
                if (m_splitBytes > 0 && (!completeSplitCharacter(p, end, handler) || p == end))
                    return;
                const char* const q = findAny(p, end, m_delimiter, '\n', m_carriageReturn);
                if (q != p) {
                    m_rowHasText = true;
                    text(handler, std::string_view(p, static_cast<std::size_t>(q - p)));
                }
                if (q == end)
                    return;
                p = q + 1;
                if (*q == m_delimiter) {
                    m_rowHasText = true;
                    endField(handler);
                    ++m_column;
                    m_fieldLine = m_line;
                    m_state = m_csv ? State::FieldStart : State::AfterDelimiter;
                } else if (*q == '\n') {
                    ++m_line;
                    endRecord(handler, false);
                } else {
                    m_state = State::CarriageReturn;
                }
                break;
            }
            case State::AfterDelimiter:
                p += SkipBlankAfterDelimiter(p, 0, static_cast<std::size_t>(end - p));
                m_state = State::FieldStart;
                break;
            case State::CarriageReturn:
                if (*p == '\n') {
                    ++p;
                    ++m_line;
                    endRecord(handler, false);
                } else {
                    m_rowHasText = true;
                    text(handler, loneCarriageReturn());
                    m_state = State::Unquoted;
                }
                break;
            case State::Comment:
                p = skipComment(p, end);
                break;
            case State::Quoted:
                p = readQuoted(p, end, handler);
                break;
            case State::QuoteInQuoted:
                if (*p == '"') {
                    endSplitCharacter(handler);
                    handler.text("\"");
                    ++p;
                    m_state = State::Quoted;
                } else {
                    m_state = State::Unquoted; // closed: what follows up to the delimiter is text
                }
                break;
            }
        }
    }

    bool m_csv;
    bool m_finalBlankRow; // see ClassicFinalBlankRow
    char m_delimiter;
    char m_carriageReturn; // '\r' where a CR may end a record; else '\n', which the scan finds anyway
    bool m_byteOrderMarkDone;
    bool m_commentLines;
    char m_comment;
    bool m_trailingDelimiter;
    TransliteratedRuns m_transliterated;
    bool m_heldField = false; // a delimiter, maybe the record's trailing one, whose field is not ended
    int m_markBytes = 0;
    char m_split[4] = {};
    int m_splitBytes = 0;  // of a character that a closing quote may split, held
    int m_splitLength = 0; // the bytes it takes
    State m_state = State::FieldStart;
    bool m_rowHasText = false;
    std::size_t m_column = 0;
    std::uint64_t m_line;
    std::uint64_t m_fieldLine;
    std::uint64_t m_bytes = 0;
};

// Calls found(at, lineFeed) for each delimiter and line feed of [data, data + size), in order,
// finding them as bit masks of 64 bytes at a time; stops when found returns false.
template <class Found>
[[gnu::always_inline]] inline void
ForEachDelimiter(const char* data, std::size_t size, char delimiter, Found&& found)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i delimiters = _mm_set1_epi8(delimiter);
    const __m128i lineFeedBytes = _mm_set1_epi8('\n');
    for (; i + 64 <= size; i += 64) {
        std::uint64_t mask = 0;
        std::uint64_t lineFeedMask = 0;
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * part));
            const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeedBytes)));
            const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delimiters)));
            mask |= std::uint64_t{feeds | ends} << (16 * part);
            lineFeedMask |= std::uint64_t{feeds} << (16 * part);
        }
        while (mask != 0) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(mask));
            if (!found(i + bit, (lineFeedMask >> bit) & 1))
                return;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if ((data[i] == '\n' || data[i] == delimiter) && !found(i, data[i] == '\n'))
            return;
    }
}

// The line feeds in text, sixteen bytes at a time.
inline std::uint64_t CountLineFeeds(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t count = 0;
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        // Up to 255 rounds a byte counts in each lane, then the lanes are summed.
        __m128i counts = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lineFeeds));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; p != end; ++p)
        count += *p == '\n';
    return count;
}

// Whether text holds nothing that plan's comment lines and trailing delimiter take out, nor
// anything that its transliteration changes, which ReadClassicText does not read: no trailing
// delimiter is asked for, no comment mark stands in the text, and a transliteration keeps it.
inline bool WithoutSkippedText(std::string_view text, const ReadingPlan& plan)
{
    return !plan.trailingDelimiter &&
           (!plan.comment || std::memchr(text.data(), *plan.comment, text.size()) == nullptr) &&
           (!plan.transliteration || plan.transliteration->keeps(text));
}

// Whether the standard CSV reading of text, a whole one (fileStart: it starts its file), splits it
// as the classic reading does but for the blank after a delimiter, which it keeps: the text holds
// no quote and no CR, which alone the two read apart, does not start where a byte-order mark
// may, and holds nothing plan skips.
inline bool PlainCsvText(std::string_view text, const ReadingPlan& plan, bool fileStart)
{
    const char* const end = text.data() + text.size();
    return findAny(text.data(), end, '"', '\r', '"') == end &&
           !(fileStart && text.starts_with(kByteOrderMark[0])) && WithoutSkippedText(text, plan);
}

// Whether the classic reading of text (fileStart: it starts its file) by plan reads it as
// ReadClassicText does: with the mark and CR LF read as a row's end, when it holds neither.
inline bool PlainClassicText(std::string_view text, const ReadingPlan& plan, bool fileStart)
{
    return (!plan.markAndCrLfEnd || (text.find('\r') == std::string_view::npos &&
                                     !(fileStart && text.starts_with(kByteOrderMark[0])))) &&
           WithoutSkippedText(text, plan);
}

// The classic reading of a whole text, with the same calls to handler as a RecordParser fed the
// text in one piece and then finished (finalText: it ends the file; the text is whole, so a
// non-final one ends in a line feed), only faster: the delimiters and line feeds of 64 bytes at a
// time are found as bit masks. Returns the text's line feeds. With the standard CSV reading in
// plan, it reads a text for which PlainCsvText holds as a RecordParser does. REQUIRES:
// WithoutSkippedText(text, plan).
template <class Handler>
std::uint64_t
ReadClassicText(std::string_view text, const ReadingPlan& plan, bool finalText, Handler& handler)
{
    const char delimiter = plan.delimiter;
    const bool dropBlank = plan.reading == Reading::Classic;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0; // of the field under way
    bool rowHasText = false;
    std::uint64_t lineFeeds = 0;
    auto found = [&](std::size_t at, bool lineFeed) __attribute__((always_inline))
    {
        if (at < start)
            return; // the blank after a delimiter, dropped (the delimiter may be a blank too)
        if (at > start) {
            rowHasText = true;
            handler.text(std::string_view(data + start, at - start));
        }
        start = at + 1;
        if (lineFeed) {
            ++lineFeeds;
            handler.endRecord(rowHasText, false);
            rowHasText = false;
        } else {
            rowHasText = true;
            handler.endField();
            if (dropBlank)
                start = SkipBlankAfterDelimiter(data, start, size);
        }
    };
    ForEachDelimiter(
        data, size, delimiter, [&](std::size_t at, bool lineFeed) __attribute__((always_inline)) {
            found(at, lineFeed);
            return true;
        });
    if (size > start) {
        rowHasText = true;
        handler.text(std::string_view(data + start, size - start));
    }
    if (finalText && size > 0 && plan.finalBlankRow)
        handler.endRecord(rowHasText, true); // the file's final row, even when it is empty
    else if (rowHasText)
        handler.endRecord(true, finalText);
    return lineFeeds;
}

// Takes the lines that are left to skip (ReadingPlan::skipLines) off text's front, line feed by
// line feed, whatever the reading: a line skipped is never parsed. Returns the bytes taken; left
// counts down, and stays above 0 when text ends inside the skipped lines.
inline std::size_t SkipLines(std::string_view& text, std::uint64_t& left)
{
    std::size_t taken = 0;
    while (left > 0 && taken < text.size()) {
        const void* lineFeed = std::memchr(text.data() + taken, '\n', text.size() - taken);
        taken = lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1
                         : text.size();
        left -= lineFeed != nullptr;
    }
    text.remove_prefix(taken);
    return taken;
}

// Where the records of an input start.
struct Start
{
    std::uint64_t line = 1; // the first record's line
    bool fileStart = true;  // the input is a file from its start, where a byte-order mark may be
    // The header's names, which a layout picks its columns by (see WidthPlan::layout);
    // null without a header.
    const std::vector<std::string>* names = nullptr;
};

// The failure for bad input in the file called name: the fault's words, then where (line and
// column, from 1), and that nothing is written for the file. The fault takes the place.
Status badInput(const std::string& name, Fault fault, std::uint64_t line, std::size_t column);

// The faults of a field too wide for its given width, or too long for its layout field, in unit.
Fault tooWide(std::uint64_t needed, std::uint64_t given, std::string_view unit);
Fault tooLong(std::uint64_t needed,
              std::uint64_t given,
              std::string_view unit,
              const std::string& layoutField);
// The faults of a record with more fields than the given widths, or than a layout places (extra:
// "the header's 3 columns", "the layout's 3 fields").
Fault moreThanWidths(std::size_t widths);
Fault moreThanLayout(const std::string& extra);

// The failure for a quoted field that the file called name leaves open at its end, at the field's
// start.
Status unterminatedField(const std::string& name, const RecordParser& parser);

// The failure for a record of more than kMaxWholeFileColumns fields, on line of the file called
// name, when widths are kept for the whole file.
Status tooManyFields(const std::string& name, std::uint64_t line);

// Reads a source in pieces that never end inside a UTF-8 character, except at the end of what is
// read. consume(piece) returns false to stop early.
class PieceReader
{
public:
    explicit PieceReader(BlockFiles::ByteSource& source)
        : m_source(source)
        , m_buffer(kPieceSize + 4)
    {
    }

    // From the current position to the end.
    template <class Consume> Status readAll(Consume&& consume, std::uint64_t& consumed)
    {
        return read(std::uint64_t(-1), std::forward<Consume>(consume), consumed, nullptr);
    }

    // [offset, offset + length).
    template <class Consume> Status readRange(std::uint64_t offset, std::uint64_t length, Consume&& consume)
    {
        std::uint64_t consumed = 0;
        return read(length, std::forward<Consume>(consume), consumed, &offset);
    }

private:
    template <class Consume>
    Status read(std::uint64_t length, Consume&& consume, std::uint64_t& consumed, std::uint64_t* offset)
    {
        std::size_t held = 0;
        for (;;) {
            std::size_t got = 0;
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, length - consumed));
            if (want > 0) {
                if (Status status =
                        offset ? m_source.readAt(*offset + consumed, m_buffer.data() + held, want, got)
                               : m_source.read(m_buffer.data() + held, want, got);
                    !status.ok())
                    return status;
                if (got == 0 && offset)
                    return ChangedWhileConverting(m_source.name());
            }
            consumed += got;
            const bool atEnd = got == 0 || consumed == length;
            const std::string_view piece(m_buffer.data(), held + got);
            const std::size_t tail = atEnd ? 0 : TextWidth::IncompleteTail(piece);
            if (piece.size() > tail && !consume(piece.substr(0, piece.size() - tail)))
                return {};
            if (atEnd)
                return {};
            std::memmove(m_buffer.data(), m_buffer.data() + piece.size() - tail, tail);
            held = tail;
        }
    }

    BlockFiles::ByteSource& m_source;
    std::vector<char> m_buffer;
};

// Finds record ends in the standard CSV reading, for BlockFiles::readInBlocks.
class CsvRecordEnds final : public BlockFiles::RecordEnds
{
public:
    // fileStart: the text starts at the file's start, where a byte-order mark may come first.
    // comment: a line that starts with it at a record's start runs to its line feed, quotes and all.
    explicit CsvRecordEnds(char delimiter, bool fileStart = true, std::optional<char> comment = {})
        : m_delimiter(delimiter)
        , m_fileStart(fileStart)
        , m_comment(comment)
    {
    }
    std::size_t last(std::string_view text) override;
    std::size_t next(std::string_view piece) override;
    // The record ends in text, which starts a record.
    std::uint64_t count(std::string_view text);

private:
    enum class State : unsigned char
    {
        RecordStart,
        FieldStart,
        Unquoted,
        Quoted,
        QuoteInQuoted,
        Comment,
    };
    // Calls found(length up to and including a record end) for each record end until it returns true.
    template <class Found> void scan(std::string_view text, Found&& found);

    char m_delimiter;
    State m_state = State::RecordStart;
    bool m_fileStart;
    std::optional<char> m_comment;
};

} // namespace padwright::RecordReader
