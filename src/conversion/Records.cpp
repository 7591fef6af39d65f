#include "conversion/Records.h"

#include "conversion/PieceSize.h"
#include "conversion/Pipeline.h"
#include "conversion/TextWidth.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One parser reads every layout here: RecordParser turns bytes, fed in pieces cut anywhere, into
// runs of field text (quotes taken out, CR and LF inside fields already turned into blanks), field
// ends and record ends, and hands them to a handler: Measurer for widths, RowLayout for output,
// BlankRow for the classic blank row after a long final line. It skips plain text sixteen bytes at
// a time. A piece never ends inside a UTF-8 character (PieceReader holds such bytes back), so no
// run of text splits one and each run can be measured alone.

namespace padwright::Records {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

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

std::string quoted(const std::string& name)
{
    return "'" + name + "'";
}

const char* unitName(WidthUnit unit)
{
    switch (unit) {
    case WidthUnit::Bytes:
        return "bytes";
    case WidthUnit::Chars:
        return "characters";
    case WidthUnit::Display:
        return "display columns";
    }
    return "";
}

// Splits text into records and fields (see Records.h); handler receives
//   text(run)                        field bytes, in order, as they are to be written
//   endField()                       a field ends at a delimiter
//   endRecord(lastField, finalRow)   a record ends; lastField: its last field ends here (a record
//                                    without any byte has no fields); finalRow: the file's final row
class RecordParser
{
public:
    RecordParser(const ConversionOptions& options, std::uint64_t firstLine, bool fileStart)
        : m_csv(options.reading == Reading::Csv)
        , m_delimiter(options.delimiter)
        , m_carriageReturn(m_csv ? '\r' : '\n')
        , m_byteOrderMarkDone(!m_csv || !fileStart)
        , m_line(firstLine)
        , m_fieldLine(firstLine)
    {
    }

    template <class Handler> void feed(std::string_view piece, Handler& handler)
    {
        const char* p = piece.data();
        const char* const end = p + piece.size();
        m_bytes += piece.size();
        if (!m_byteOrderMarkDone) {
            while (m_markBytes < 3 && p != end && *p == kByteOrderMark[m_markBytes]) {
                ++p;
                ++m_markBytes;
            }
            if (m_markBytes < 3 && p == end)
                return; // the rest of a mark may follow
            endByteOrderMark(handler);
        }
        parse(p, end, handler);
    }

    // Ends the text; finalText: it ends the file. Returns false when a quoted field is still open.
    template <class Handler> bool finish(bool finalText, Handler& handler)
    {
        if (!m_byteOrderMarkDone)
            endByteOrderMark(handler);
        if (m_state == State::Quoted)
            return false;
        if (m_state == State::CarriageReturn) {
            m_rowHasText = true;
            handler.text(" ");
            m_state = State::Unquoted;
        }
        if (!m_csv && finalText && m_bytes > 0)
            endRecord(handler, true); // the file's final row, even when it is empty
        else if (m_rowHasText)
            endRecord(handler, finalText);
        return true;
    }

    // Whether the bytes so far end with a record's end.
    bool atRecordStart() const { return m_state == State::FieldStart && !m_rowHasText; }
    std::uint64_t line() const { return m_line; }
    // Where the current field started (its opening quote, if quoted), and its column from 1.
    std::uint64_t fieldLine() const { return m_fieldLine; }
    std::size_t fieldColumn() const { return m_column + 1; }

private:
    enum class State : unsigned char
    {
        FieldStart,
        Unquoted,
        AfterDelimiter, // classic: a blank here is dropped
        CarriageReturn, // a CR outside quotes: a record end when a LF follows
        Quoted,
        QuoteInQuoted, // a " in a quoted field: doubled, or the closing quote
    };

    template <class Handler> void endByteOrderMark(Handler& handler)
    {
        m_byteOrderMarkDone = true;
        if (m_markBytes < 3) // not a mark: its bytes so far are text
            parse(kByteOrderMark, kByteOrderMark + m_markBytes, handler);
    }

    template <class Handler> void endRecord(Handler& handler, bool finalRow)
    {
        handler.endRecord(m_rowHasText, finalRow);
        m_column = 0;
        m_fieldLine = m_line;
        m_rowHasText = false;
        m_state = State::FieldStart;
    }

    template <class Handler> void parse(const char* p, const char* const end, Handler& handler)
    {
        while (p != end) {
            switch (m_state) {
            case State::FieldStart:
                if (m_csv && *p == '"') {
                    m_state = State::Quoted;
                    m_rowHasText = true;
                    ++p;
                    break;
                }
                m_state = State::Unquoted;
                [[fallthrough]];
            case State::Unquoted: {
                const char* const q = findAny(p, end, m_delimiter, '\n', m_carriageReturn);
                if (q != p) {
                    m_rowHasText = true;
                    handler.text(std::string_view(p, static_cast<std::size_t>(q - p)));
                }
                if (q == end)
                    return;
                p = q + 1;
                if (*q == m_delimiter) {
                    m_rowHasText = true;
                    handler.endField();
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
                p += *p == ' ';
                m_state = State::FieldStart;
                break;
            case State::CarriageReturn:
                if (*p == '\n') {
                    ++p;
                    ++m_line;
                    endRecord(handler, false);
                } else {
                    m_rowHasText = true;
                    handler.text(" ");
                    m_state = State::Unquoted;
                }
                break;
            case State::Quoted: {
                const char* const q = findAny(p, end, '"', '\n', '\r');
                if (q != p)
                    handler.text(std::string_view(p, static_cast<std::size_t>(q - p)));
                if (q == end)
                    return;
                p = q + 1;
                if (*q == '"') {
                    m_state = State::QuoteInQuoted;
                } else {
                    m_line += *q == '\n';
                    handler.text(" ");
                }
                break;
            }
            case State::QuoteInQuoted:
                if (*p == '"') {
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
    char m_delimiter;
    char m_carriageReturn; // '\r' where a CR may end a record; else '\n', which the scan finds anyway
    bool m_byteOrderMarkDone;
    int m_markBytes = 0;
    State m_state = State::FieldStart;
    bool m_rowHasText = false;
    std::size_t m_column = 0;
    std::uint64_t m_line;
    std::uint64_t m_fieldLine;
    std::uint64_t m_bytes = 0;
};

Status unterminated(const std::string& name, const RecordParser& parser)
{
    return Status::error(quoted(name) + ": unterminated quoted field starting on line " +
                         std::to_string(parser.fieldLine()) + ", column " +
                         std::to_string(parser.fieldColumn()) + ": nothing is written for it");
}

inline std::uint64_t widthOf(std::string_view run, WidthUnit unit)
{
    return unit == WidthUnit::Bytes ? run.size() : TextWidth::Measure(run, unit);
}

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

// The widths of a text's columns.
class Measurer
{
public:
    explicit Measurer(WidthUnit unit)
        : m_unit(unit)
    {
    }
    void text(std::string_view run) { m_field += widthOf(run, m_unit); }
    void endField() { raise(); }
    void endRecord(bool lastField, bool)
    {
        if (lastField)
            raise();
        m_column = 0;
    }

    std::vector<std::uint64_t> widths;

private:
    void raise()
    {
        if (m_column == widths.size())
            widths.push_back(m_field);
        else
            widths[m_column] = std::max(widths[m_column], m_field);
        m_field = 0;
        ++m_column;
    }

    WidthUnit m_unit;
    std::uint64_t m_field = 0;
    std::size_t m_column = 0;
};

// The widths of a text's columns, and its records.
struct RecordCount : Measurer
{
    using Measurer::Measurer;
    void endRecord(bool lastField, bool finalRow)
    {
        ++records;
        Measurer::endRecord(lastField, finalRow);
    }
    std::uint64_t records = 0;
};

// The text of a right-aligned field, held until its width is known: in memory up to 1 MiB, the
// rest in an unnamed temporary file.
class FieldHold
{
public:
    explicit FieldHold(const std::string& name)
        : m_name(name)
    {
    }

    Status append(std::string_view run)
    {
        m_text.append(run);
        if (m_text.size() < kPieceSize)
            return {};
        if (!m_spillOpen) {
            if (Status status = m_spill.openSpool(m_name); !status.ok())
                return status;
            m_spillOpen = true;
        }
        if (Status status = m_spill.append(m_text); !status.ok())
            return status;
        m_spillEnd += m_text.size();
        m_text.clear();
        return {};
    }

    // Writes the held text to out and lets it go.
    Status writeTo(OutputBuffer& out)
    {
        if (m_spillEnd > m_spillStart) {
            PieceReader reader(m_spill);
            if (Status status = reader.readRange(m_spillStart, m_spillEnd - m_spillStart,
                                                 [&](std::string_view piece) {
                                                     out.text().append(piece);
                                                     out.maybeFlush();
                                                     return true;
                                                 });
                !status.ok())
                return status;
            m_spillStart = m_spillEnd;
        }
        out.text().append(m_text);
        m_text.clear();
        return {};
    }

private:
    const std::string& m_name;
    std::string m_text;
    BlockFiles::InputFile m_spill;
    bool m_spillOpen = false;
    std::uint64_t m_spillStart = 0; // the spill file keeps growing: this field's part starts here
    std::uint64_t m_spillEnd = 0;
};

// Writes rows: each field padded to its column's width (on the left in right-aligned columns),
// followed by the separator; missing cells blank; each row ended by the row end.
class RowLayout
{
public:
    RowLayout(const ConversionOptions& options, const std::string& name, OutputBuffer& out)
        : m_options(options)
        , m_name(name)
        , m_out(out)
        , m_hold(name)
        , m_rowEnd(options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n")
    {
        for (std::size_t column : options.rightAligned) {
            if (column >= m_right.size())
                m_right.resize(column + 1, false);
            m_right[column] = true;
        }
    }

    // widths: the column widths (given, or measured over a text that holds this one), or null
    // for each field its own width. given: widths come from the options, with their overflow rule.
    void begin(const std::vector<std::uint64_t>* widths, bool given, const RecordParser& parser)
    {
        m_widths = widths;
        m_columns = widths ? widths->size() : 0;
        m_given = given;
        m_truncate = given && m_options.overflow == Overflow::Truncate;
        m_parser = &parser;
        startField(0);
    }

    void text(std::string_view run)
    {
        if (!m_widths) {
            m_out.text().append(run);
            m_out.maybeFlush();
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
        m_field += widthOf(run, m_options.widthUnit);
        if (m_field > width) {
            fail(m_given ? "field wider than its given width of " + std::to_string(width) + " " +
                               unitName(m_options.widthUnit)
                         : "");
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
        m_rightAligned = m_widths && column < m_right.size() && m_right[column];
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

    // The blanks that fill a cell of width field in column; the classic reading's final row ends
    // one pad blank short.
    std::uint64_t pad(std::size_t column, std::uint64_t field, bool finalRow) const
    {
        const std::uint64_t width = (*m_widths)[column];
        std::uint64_t count = width > field ? width - field : 0;
        if (finalRow && m_options.reading == Reading::Classic && column + 1 == m_columns && count > 0)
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
        m_out.appendBlanks(pad(m_column, m_field, finalRow));
        if (m_rightAligned) {
            if (Status status = m_hold.writeTo(m_out); !status.ok())
                m_status = status;
        }
        m_out.text().append(m_options.separator);
        m_out.maybeFlush();
    }

    void surplus()
    {
        if (m_truncate)
            m_dropping = true;
        else
            fail(m_given ? "more fields than the " + std::to_string(m_columns) + " given widths" : "");
    }

    // what: bad input; empty: the text no longer fits widths measured from it, so it changed.
    void fail(const std::string& what)
    {
        if (!m_status.ok())
            return;
        if (what.empty()) {
            m_status = ChangedWhileConverting(m_name);
            return;
        }
        m_status =
            Status::error(quoted(m_name) + ": " + what + " on line " + std::to_string(m_parser->fieldLine()) +
                          ", column " + std::to_string(m_column + 1) + ": nothing is written for it");
    }

    const ConversionOptions& m_options;
    const std::string& m_name;
    OutputBuffer& m_out;
    FieldHold m_hold;
    std::string_view m_rowEnd;
    std::vector<bool> m_right;
    const std::vector<std::uint64_t>* m_widths = nullptr;
    std::size_t m_columns = 0;
    bool m_given = false;
    bool m_truncate = false;
    const RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    std::uint64_t m_field = 0; // width of the current field so far (what is kept of it)
    bool m_dropping = false;   // the rest of the current field is cut off
    bool m_rightAligned = false;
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
    void text(std::string_view run) { m_field += widthOf(run, m_options.widthUnit); }
    void endField()
    {
        m_out.appendBlanks(m_field);
        m_out.text().append(m_options.separator);
        m_field = 0;
    }
    void endRecord(bool lastField, bool)
    {
        if (lastField) {
            m_out.appendBlanks(m_field > 0 ? m_field - 1 : 0);
            m_out.text().append(m_options.separator);
        }
        m_out.text().append(m_options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n");
        m_out.maybeFlush();
    }

private:
    const ConversionOptions& m_options;
    OutputBuffer& m_out;
    std::uint64_t m_field = 0;
};

// Per-block widths: each block measured, then written.
class BlockWriter final : public Pipeline::WritingVisitor
{
public:
    BlockWriter(const ConversionOptions& options,
                const std::string& name,
                OutputBuffer& out,
                FailureWatch& observer)
        : WritingVisitor(out, observer)
        , m_options(options)
        , m_name(name)
        , m_layout(options, name, out)
        , m_rowEnd(options.rowEnd == RowEnd::CrLf ? 2 : 1)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        if (Status status = layOutBlock(text, final); !status.ok())
            return status;
        return done(text.size());
    }

    // On a worker: lays a block out into out, or leaves it to the calling thread (bad input, told
    // with the file's own line numbers; more output than a worker holds).
    bool
    layOutHeld(std::string_view text, Pipeline::Piece& piece, OutputBuffer& out, std::uint64_t room) const
    {
        const bool fileStart = piece.start == 0;
        RecordCount measure(m_options.widthUnit);
        RecordParser first(m_options, 1, fileStart);
        first.feed(text, measure);
        if (!first.finish(piece.final, measure))
            return false;
        // Every row is as wide as the widths, in bytes; in other units a field's bytes may exceed
        // its width, by less than the text's own bytes.
        std::uint64_t row = m_rowEnd + m_options.separator.size() * measure.widths.size();
        for (std::uint64_t width : measure.widths)
            row += width;
        if (measure.records * row + (m_options.widthUnit == WidthUnit::Bytes ? 0 : text.size()) > room)
            return false;
        const std::size_t before = out.text().size();
        RowLayout layout(m_options, m_name, out);
        RecordParser second(m_options, 1, fileStart);
        layout.begin(&measure.widths, false, second);
        second.feed(text, layout);
        static_cast<void>(second.finish(piece.final, layout));
        if (!layout.status().ok()) {
            out.text().resize(before);
            return false;
        }
        piece.lines = second.line() - 1;
        return true;
    }

    // On a worker.
    void work(Pipeline::BlockSlot& slot) const
    {
        Pipeline::LayOutPieces(slot, [&](std::string_view text, Pipeline::Piece& piece, ConversionObserver&,
                                         OutputBuffer& out,
                                         std::uint64_t room) { return layOutHeld(text, piece, out, room); });
    }

    Status finish(Pipeline::BlockSlot& slot)
    {
        Status failed;
        return Pipeline::FinishPieces(
            slot, m_observer, m_out,
            [&](std::string_view text, const Pipeline::Piece& piece) {
                failed = layOutBlock(text, piece.final);
            },
            [&](std::size_t size, const Pipeline::Piece& piece) {
                if (!failed.ok())
                    return failed;
                if (piece.held)
                    m_line += piece.lines;
                return done(size);
            });
    }

    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        // One record: each field is its own column's width, so nothing is padded and no widths
        // are held.
        const bool fileStart = consumed == 0;
        RecordParser parser(m_options, m_line, fileStart);
        m_layout.begin(nullptr, false, parser);
        PieceReader reader(file);
        if (Status status = reader.readRange(offset, length,
                                             [&](std::string_view piece) {
                                                 parser.feed(piece, m_layout);
                                                 m_observer.pumpEvents();
                                                 return true;
                                             });
            !status.ok())
            return status;
        const bool endsRecord = parser.atRecordStart();
        if (!parser.finish(final && !endsRecord, m_layout))
            return unterminated(m_name, parser);
        if (final && endsRecord && m_options.reading == Reading::Classic) {
            RecordParser again(m_options, m_line, fileStart);
            BlankRow blank(m_options, m_out);
            if (Status status = reader.readRange(offset, length,
                                                 [&](std::string_view piece) {
                                                     again.feed(piece, blank);
                                                     return true;
                                                 });
                !status.ok())
                return status;
        }
        m_line = parser.line();
        return endLongBlock(length);
    }

private:
    // Measures a block, then writes it, on the calling thread.
    Status layOutBlock(std::string_view text, bool final)
    {
        const bool fileStart = consumed == 0;
        Measurer measure(m_options.widthUnit);
        RecordParser first(m_options, m_line, fileStart);
        first.feed(text, measure);
        if (!first.finish(final, measure))
            return unterminated(m_name, first);
        RecordParser second(m_options, m_line, fileStart);
        m_layout.begin(&measure.widths, false, second);
        second.feed(text, m_layout);
        static_cast<void>(second.finish(final, m_layout));
        if (!m_layout.status().ok())
            return m_layout.status();
        m_line = second.line();
        return {};
    }

    const ConversionOptions& m_options;
    const std::string& m_name;
    RowLayout m_layout;
    std::uint64_t m_line = 1;
    std::size_t m_rowEnd; // bytes
};

// Given widths (one pass) or whole-file widths (two passes), the file read front to back.
Status convertWhole(BlockFiles::ByteSource& input,
                    OutputBuffer& out,
                    const ConversionOptions& options,
                    ConversionObserver& observer)
{
    const std::string& name = input.name();
    PieceReader reader(input);
    std::vector<std::uint64_t> measured;
    const std::vector<std::uint64_t>* widths = &options.widths;
    if (options.wholeFile) {
        Measurer measure(options.widthUnit);
        RecordParser parser(options, 1, true);
        std::uint64_t consumed = 0;
        if (Status status = reader.readAll(
                [&](std::string_view piece) {
                    parser.feed(piece, measure);
                    observer.pumpEvents();
                    return true;
                },
                consumed);
            !status.ok())
            return status;
        if (!parser.finish(true, measure))
            return unterminated(name, parser);
        if (Status status = input.checkUnchanged(consumed); !status.ok())
            return status;
        if (Status status = input.rewind(); !status.ok())
            return status;
        measured = std::move(measure.widths);
        widths = &measured;
    }
    RecordParser parser(options, 1, true);
    RowLayout layout(options, name, out);
    layout.begin(widths, !options.wholeFile, parser);
    std::uint64_t consumed = 0;
    if (Status status = reader.readAll(
            [&](std::string_view piece) {
                parser.feed(piece, layout);
                observer.bytesDone(piece.size());
                observer.pumpEvents();
                return layout.status().ok();
            },
            consumed);
        !status.ok())
        return status;
    if (!layout.status().ok())
        return layout.status();
    if (!parser.finish(true, layout))
        return unterminated(name, parser);
    if (!layout.status().ok())
        return layout.status();
    if (Status status = input.checkUnchanged(consumed); !status.ok())
        return status;
    return out.status();
}

} // namespace

template <class Found> void CsvRecordEnds::scan(std::string_view text, Found&& found)
{
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = p + text.size();
    if (m_fileStart) {
        m_fileStart = false;
        if (text.starts_with(kByteOrderMark))
            p += 3; // a " after it opens a quoted field
    }
    while (p != end) {
        switch (m_state) {
        case State::FieldStart:
            if (*p == '"') {
                m_state = State::Quoted;
                ++p;
                break;
            }
            m_state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted: {
            // Only a line feed or a quote matters here, and a quote only right after a delimiter:
            // the delimiters themselves need no stop.
            const char* const run = p;
            const char* q = findAny(p, end, '"', '\n', '\n');
            while (q != end && *q == '"' && (q == run || q[-1] != m_delimiter))
                q = findAny(q + 1, end, '"', '\n', '\n'); // text inside an unquoted field
            if (q == end) {
                if (end != run && end[-1] == m_delimiter)
                    m_state = State::FieldStart; // the next piece starts a field
                return;
            }
            p = q + 1;
            if (*q == '"') {
                m_state = State::Quoted;
                break;
            }
            m_state = State::FieldStart;
            if (found(static_cast<std::size_t>(p - begin)))
                return;
            break;
        }
        case State::Quoted: {
            const void* const q = std::memchr(p, '"', static_cast<std::size_t>(end - p));
            if (!q)
                return;
            p = static_cast<const char*>(q) + 1;
            m_state = State::QuoteInQuoted;
            break;
        }
        case State::QuoteInQuoted:
            if (*p == '"') {
                ++p;
                m_state = State::Quoted;
            } else {
                m_state = State::Unquoted;
            }
            break;
        }
    }
}

std::size_t CsvRecordEnds::last(std::string_view text)
{
    m_state = State::FieldStart;
    std::size_t length = 0;
    scan(text, [&](std::size_t end) {
        length = end;
        return false;
    });
    return length;
}

std::size_t CsvRecordEnds::next(std::string_view piece)
{
    std::size_t length = std::string_view::npos;
    scan(piece, [&](std::size_t end) {
        length = end;
        return true;
    });
    return length;
}

Status Convert(BlockFiles::ByteSource& input,
               OutputBuffer& out,
               const ConversionOptions& options,
               FailureWatch& observer)
{
    if (options.wholeFile || !options.widths.empty())
        return convertWhole(input, out, options, observer);
    BlockWriter writer(options, input.name(), out, observer);
    CsvRecordEnds ends(options.delimiter);
    if (Status status = Pipeline::ReadBlocks(input, writer, WorkerCount(options), out.sink(),
                                             options.reading == Reading::Csv ? &ends : nullptr);
        !status.ok())
        return status;
    return input.checkUnchanged(writer.consumed);
}

} // namespace padwright::Records
