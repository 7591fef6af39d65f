/*
 * Builds the faults and failures reported for bad input, and finds where records end in the
 * standard CSV reading, so that input is cut into blocks only between records. CsvRecordEnds::scan
 * is a state machine whose state and byte-order-mark flag outlive each call, so next can be fed
 * consecutive pieces. last and count reset the state to a record's start first. last keeps the
 * final record end, count counts every end, and next stops at the first.
 */
#include "conversion/csv/RecordReader.h"

#include <cstring>

namespace padwright::RecordReader {

Status badInput(const std::string& name, Fault fault, std::uint64_t line, std::size_t column)
{
    fault.line = line;
    fault.column = column;
    std::string message = "'" + name + "': " + fault.what + " on line " + std::to_string(line) + ", column " +
                          std::to_string(column) + ": nothing is written for it";
    return Status::dataFault(std::move(message), fault);
}

Fault tooWide(std::uint64_t needed, std::uint64_t given, std::string_view unit)
{
    Fault fault{Fault::Kind::TooWide};
    fault.what = "a field " + std::to_string(needed) + " " + std::string(unit) +
                 " wide, wider than its given width of " + std::to_string(given) + " " + std::string(unit);
    fault.needed = needed;
    fault.given = given;
    fault.unit = unit;
    return fault;
}

Fault tooLong(std::uint64_t needed,
              std::uint64_t given,
              std::string_view unit,
              const std::string& layoutField)
{
    Fault fault{Fault::Kind::TooLong};
    fault.what = "a field " + std::to_string(needed) + " " + std::string(unit) +
                 " long, longer than the length of " + std::to_string(given) + " " + std::string(unit) +
                 " that the layout gives '" + layoutField + "'";
    fault.needed = needed;
    fault.given = given;
    fault.unit = unit;
    fault.layoutField = layoutField;
    return fault;
}

Fault moreThanWidths(std::size_t widths)
{
    Fault fault{Fault::Kind::ExtraFields};
    fault.what = "more fields than the " + std::to_string(widths) + " given widths";
    fault.given = widths;
    return fault;
}

Fault moreThanLayout(const std::string& extra)
{
    Fault fault{Fault::Kind::ExtraLayout};
    fault.what = "a record with more fields than " + extra;
    return fault;
}

Status unterminatedField(const std::string& name, const RecordParser& parser)
{
    Fault fault{Fault::Kind::Unterminated};
    fault.what = "unterminated quoted field starting";
    return badInput(name, std::move(fault), parser.fieldLine(), parser.fieldColumn());
}

Status tooManyFields(const std::string& name, std::uint64_t line)
{
    Fault fault{Fault::Kind::TooManyFields};
    fault.what = "more than " + std::to_string(kMaxWholeFileColumns) + " fields";
    return badInput(name, std::move(fault), line, kMaxWholeFileColumns + 1);
}

template <class Found> void CsvRecordEnds::scan(std::string_view text, Found&& found)
{
    const char* const begin = text.data();
    const char* p = begin;
    const char* const end = p + text.size();
    // Only the first call looks for the mark, and the flag is cleared even when no mark is there.
    if (m_fileStart) {
        m_fileStart = false;
        if (text.starts_with(kByteOrderMark))
            p += 3; // a " after it opens a quoted field
    }
    while (p != end) {
        switch (m_state) {
        case State::RecordStart:
            // A comment mark counts only at a record's start: FieldStart, reached after a
            // delimiter, skips this test.
            if (m_comment && *p == *m_comment) {
                m_state = State::Comment;
                break;
            }
            [[fallthrough]];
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
            // A quote is field text unless a delimiter comes right before it. One that opens the
            // run is text too: a run starts in Unquoted only when it goes on with a field from an
            // earlier piece that did not end on a delimiter, and a quote at a field's start is
            // taken in FieldStart.
            while (q != end && *q == '"' && (q == run || q[-1] != m_delimiter))
                q = findAny(q + 1, end, '"', '\n', '\n'); // text inside an unquoted field
            // With no line feed or opening quote left, the state stays Unquoted for the next
            // piece, unless the text ends on a delimiter.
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
            m_state = State::RecordStart;
            // The length counts the line feed in. For a,"b, a line feed, c" and a line feed, the
            // first line feed is passed over in Quoted, and the record end reported is 8, just
            // past the second.
            if (found(static_cast<std::size_t>(p - begin)))
                return;
            break;
        }
        case State::Comment: {
            // A comment line's end is a place to cut too: the next line starts a record.
            const void* const lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (!lineFeed)
                return;
            p = static_cast<const char*>(lineFeed) + 1;
            m_state = State::RecordStart;
            if (found(static_cast<std::size_t>(p - begin)))
                return;
            break;
        }
        case State::Quoted: {
            const void* const q = std::memchr(p, '"', static_cast<std::size_t>(end - p));
            // A quote still open at the text's end leaves the state Quoted, so the next piece goes
            // on inside the field.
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
                // p is not moved: the byte after a closing quote is read again as unquoted, so a
                // line feed there ends the record.
                m_state = State::Unquoted;
            }
            break;
        }
    }
}

std::size_t CsvRecordEnds::last(std::string_view text)
{
    m_state = State::RecordStart;
    if (std::memchr(text.data(), '"', text.size()) == nullptr) {
        // Without a quote every line feed ends a record, and the scan would stop at each of them:
        // the last one is found at once, and the state set as the scan would leave it.
        std::size_t start = 0; // of the text the scan reads
        if (m_fileStart) {
            m_fileStart = false;
            start = text.starts_with(kByteOrderMark) ? 3 : 0;
        }
        // length is 0 without a line feed, or else runs through the last one. rest is the
        // unfinished record after it, and the max keeps a mark's three bytes out of rest when no
        // line feed follows the mark. For x,y, a line feed, then z, the result is 4 and the state
        // FieldStart.
        const void* lineFeed = ::memrchr(text.data(), '\n', text.size());
        const std::size_t length =
            lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1 : 0;
        const std::string_view rest = text.substr(std::max(start, length));
        if (!rest.empty() && m_comment && rest.front() == *m_comment)
            m_state = State::Comment;
        else if (!rest.empty())
            m_state = rest.back() != m_delimiter ? State::Unquoted : State::FieldStart;
        return length;
    }
    std::size_t length = 0;
    // found returns false so the scan goes on, and length ends as the last record end, or 0
    // without one.
    scan(text, [&](std::size_t end) {
        length = end;
        return false;
    });
    return length;
}

std::uint64_t CsvRecordEnds::count(std::string_view text)
{
    m_state = State::RecordStart;
    std::uint64_t ends = 0;
    scan(text, [&](std::size_t) {
        ++ends;
        return false;
    });
    return ends;
}

std::size_t CsvRecordEnds::next(std::string_view piece)
{
    // Stays npos when the piece holds no record end; the state then carries into the next piece.
    std::size_t length = std::string_view::npos;
    scan(piece, [&](std::size_t end) {
        length = end;
        return true;
    });
    return length;
}

} // namespace padwright::RecordReader
