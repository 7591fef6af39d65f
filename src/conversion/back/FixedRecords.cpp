// Records are found in pieces of the input read one after the other: at line feeds, or every
// layout's length. Each is read where it lies in the piece and written out as a CSV row at once,
// so nothing is copied but the part of a record that a piece cuts. A record longer than the
// layout keeps only what the layout reads of it (and a few bytes for a character that runs over
// its end); the rest is dropped as it is read, so that a line that never ends takes no memory.

#include "conversion/back/FixedRecords.h"

#include "conversion/core/CopyBytes.h"
#include "conversion/core/PieceSize.h"
#include "conversion/io/FileWriting.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::FixedRecords {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

const char* unitName(WidthUnit unit)
{
    return TextWidth::UnitName(unit);
}

bool continuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the character at the start of text (not empty): a valid UTF-8 sequence, else one.
std::size_t firstCharacter(std::string_view text)
{
    return TextWidth::Prefix(text, WidthUnit::Chars, 1).bytes;
}

// A cut at byte at of text, moved past the valid UTF-8 character that begins before it and runs
// over it, if there is one. REQUIRES: at < text.size().
std::size_t characterBoundary(std::string_view text, std::size_t at)
{
    if (!continuationByte(text[at]))
        return at;
    const std::size_t lead = TextWidth::Prefix(text, WidthUnit::Bytes, at).bytes;
    return lead == at ? at : lead + firstCharacter(text.substr(lead));
}

// Decodes bytes of encoding into out (cleared first). False at a sequence it does not allow, or at
// a character left cut short at the end unless the bytes were cut there (cutAtEnd): invalidAt then
// says where, from bytes' start.
bool decode(
    const Encoding& encoding, std::string_view bytes, std::string& out, std::size_t& invalidAt, bool cutAtEnd)
{
    out.clear();
    const std::unique_ptr<Encoding::Decoder> decoder = encoding.decoder();
    if (!decoder->decode(bytes, out)) {
        invalidAt = static_cast<std::size_t>(decoder->invalidAt());
        return false;
    }
    if (!decoder->finish(out) && !cutAtEnd) {
        invalidAt = bytes.empty() ? 0 : bytes.size() - 1;
        return false;
    }
    return true;
}

// value without the blanks at its end, sixteen bytes at a time when the sixteen before its end may
// be read (kSlack: sixteen readable bytes precede the record), else eight.
template <bool kSlack> std::string_view dropTrailingBlanks(std::string_view value)
{
    std::size_t end = value.size();
#if defined(__SSE2__)
    if constexpr (kSlack) {
        const __m128i blanks = _mm_set1_epi8(' ');
        for (;; end -= 16) {
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + end - 16));
            const auto found = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(last, blanks)));
            const auto run = static_cast<std::size_t>(std::countl_one(found)); // its high bits end it
            if (run < 16 || end <= 16)
                return value.substr(0, end - std::min(run, end));
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kBlanks = 0x2020202020202020;
        for (; end >= 8; end -= 8) {
            std::uint64_t word;
            std::memcpy(&word, value.data() + end - 8, 8);
            if (word != kBlanks) // the bytes at the end are the word's high ones
                return value.substr(0, end - static_cast<std::size_t>(std::countl_zero(word ^ kBlanks) / 8));
        }
    }
    while (end > 0 && value[end - 1] == ' ')
        --end;
    return value.substr(0, end);
}

bool onlyBlanks(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// A zero-filled number without the zeros after its sign, keeping one when no digit would follow
// them: a view into value, or into text (which value may view, whole).
std::string_view dropZeros(std::string_view value, std::string& text)
{
    const std::size_t signs = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    std::size_t at = signs;
    while (at < value.size() && value[at] == '0')
        ++at;
    if (at > signs && (at == value.size() || value[at] < '0' || value[at] > '9'))
        --at;
    if (signs == 0 || at == signs)
        return value.substr(at);
    if (!text.empty() && value.data() == text.data() && value.size() == text.size()) {
        text.erase(1, at - 1); // the sign stays in front
        return text;
    }
    text.assign(1, value[0]);
    text.append(value.substr(at));
    return text;
}

// The field's value without its pads.
std::string_view dropPads(std::string_view value, const RecordLayout::Cut& cut, std::string& text)
{
    if (cut.padByte != ' ' || cut.pad.size() != 1) {
        if (onlyBlanks(value))
            return {}; // a field the record lacked
        if (cut.zeroFill)
            return dropZeros(value, text);
    }
    if (cut.pad.size() == 1) {
        const char pad = cut.padByte;
        if (cut.right) {
            std::size_t at = 0;
            while (at < value.size() && value[at] == pad)
                ++at;
            return value.substr(at);
        }
        std::size_t end = value.size();
        while (end > 0 && value[end - 1] == pad)
            --end;
        return value.substr(0, end);
    }
    if (cut.right) {
        while (value.starts_with(cut.pad))
            value.remove_prefix(cut.pad.size());
    } else {
        while (value.ends_with(cut.pad))
            value.remove_suffix(cut.pad.size());
    }
    return value;
}

// Cuts a UTF-8 record in bytes. kSlack: sixteen readable bytes precede the record.
template <bool kSlack>
void cutBytes(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    const std::size_t size = record.size();
    const std::vector<RecordLayout::Cut>& cuts = layout.cuts();
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const RecordLayout::Cut& cut = cuts[i];
        std::size_t begin = cut.start < size ? static_cast<std::size_t>(cut.start) : size;
        std::size_t end = cut.end < size ? static_cast<std::size_t>(cut.end) : size;
        if (begin < size && continuationByte(record[begin])) [[unlikely]]
            begin = characterBoundary(record, begin);
        if (end < size && continuationByte(record[end])) [[unlikely]]
            end = characterBoundary(record, end);
        const std::string_view value = record.substr(begin, std::max(begin, end) - begin);
        fields.values[i] =
            cut.blankLeft ? dropTrailingBlanks<kSlack>(value) : dropPads(value, cut, fields.texts[i]);
    }
    fields.width = std::min<std::uint64_t>(size, layout.length());
}

// The bytes at the start of a UTF-8 text that lie within width units of it: those that fit, and a
// character that begins within them and runs past their end, with the zero-width characters after
// it. reachesEnd: they are the whole text, so that more of it might still belong to them.
std::size_t
spanOf(std::string_view text, WidthUnit unit, std::uint64_t width, std::uint64_t& spanWidth, bool& reachesEnd)
{
    const TextWidth::Fit fit = TextWidth::Prefix(text, unit, width);
    std::size_t bytes = fit.bytes;
    spanWidth = fit.width;
    if (!fit.whole && fit.width < width) {
        const std::size_t character = firstCharacter(text.substr(bytes));
        spanWidth += TextWidth::Measure(text.substr(bytes, character), unit);
        bytes += character;
        bytes += TextWidth::Prefix(text.substr(bytes), unit, 0).bytes;
    }
    reachesEnd = bytes == text.size();
    return bytes;
}

// Cuts a UTF-8 record in characters or display columns, walking it once in the order of the
// fields' starts.
void cutCharacters(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    const WidthUnit unit = layout.unit();
    std::uint64_t position = 0; // in the unit
    std::size_t at = 0;         // in bytes
    // Steps over the record's next span of width units.
    auto span = [&](std::uint64_t width) {
        std::uint64_t spanWidth = 0;
        bool reachesEnd = false;
        const std::size_t bytes = spanOf(record.substr(at), unit, width, spanWidth, reachesEnd);
        at += bytes;
        position += spanWidth;
        return bytes;
    };
    for (std::uint32_t index : layout.byStart()) {
        const RecordLayout::Cut& cut = layout.cuts()[index];
        if (position < cut.start && at < record.size())
            span(cut.start - position); // the gap, and a character that runs over the field's start
        std::string_view value;
        if (position < cut.end && at < record.size()) {
            const std::size_t from = at;
            value = record.substr(from, span(cut.end - position));
        }
        fields.values[index] = dropPads(value, cut, fields.texts[index]);
    }
    fields.width = at < record.size() ? layout.length() : std::min(position, layout.length());
}

// Cuts a record of another encoding in its own bytes, and decodes each field.
bool cutEncodedBytes(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    const std::size_t size = record.size();
    const std::vector<RecordLayout::Cut>& cuts = layout.cuts();
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const RecordLayout::Cut& cut = cuts[i];
        const std::size_t begin = cut.start < size ? static_cast<std::size_t>(cut.start) : size;
        const std::size_t end = cut.end < size ? static_cast<std::size_t>(cut.end) : size;
        std::size_t invalidAt = 0;
        if (!decode(*layout.encoding(), record.substr(begin, end - begin), fields.texts[i], invalidAt,
                    false)) {
            fields.invalidAt = begin + invalidAt;
            return false;
        }
        fields.values[i] = dropPads(fields.texts[i], cut, fields.texts[i]);
    }
    fields.width = std::min<std::uint64_t>(size, layout.length());
    return true;
}

// ReadFields, for a record that may have been cut short (cutAtEnd): then a character of another
// encoding left cut short at its end is no fault. kSlack: sixteen readable bytes precede the record.
template <bool kSlack>
bool readFields(std::string_view record, const RecordLayout& layout, RecordFields& fields, bool cutAtEnd)
{
    const std::size_t count = layout.fields().size();
    fields.values.resize(count);
    fields.texts.resize(count);
    fields.invalidAt = 0;
    if (layout.encoding()) {
        if (layout.unit() == WidthUnit::Bytes)
            return cutEncodedBytes(record, layout, fields);
        if (!decode(*layout.encoding(), record, fields.decoded, fields.invalidAt, cutAtEnd))
            return false;
        record = fields.decoded;
    }
    if (layout.unit() == WidthUnit::Bytes)
        cutBytes<kSlack>(record, layout, fields);
    else
        cutCharacters(record, layout, fields);
    return true;
}

// Whether text holds none of the bytes that make a CSV field quoted.
bool needsNoQuotes(std::string_view text, char delimiter)
{
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    if (text.size() >= 16) {
        const __m128i delimiters = _mm_set1_epi8(delimiter);
        const __m128i quotes = _mm_set1_epi8('"');
        const __m128i returns = _mm_set1_epi8('\r');
        const __m128i feeds = _mm_set1_epi8('\n');
        for (;; p += 16) {
            if (end - p < 16)
                p = end - 16; // the last sixteen, over some already seen
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i found =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delimiters), _mm_cmpeq_epi8(bytes, quotes)),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, returns), _mm_cmpeq_epi8(bytes, feeds)));
            if (_mm_movemask_epi8(found) != 0)
                return false;
            if (p + 16 == end)
                return true;
        }
    }
#endif
    for (; p != end; ++p) {
        if (*p == delimiter || *p == '"' || *p == '\r' || *p == '\n')
            return false;
    }
    return true;
}

// Writes CSV rows into a block of its own, handed to the sink whenever it holds a piece's worth.
// The first failed write is kept, and later rows are dropped.
class CsvRows
{
public:
    CsvRows(const Options& options, ByteSink& sink)
        : m_sink(sink)
        , m_delimiter(options.delimiter)
        , m_rowEnd(RowEndText(options.rowEnd == RowEnd::None ? RowEnd::CrLf : options.rowEnd))
    {
        for (char special : {options.delimiter, '"', '\r', '\n'})
            m_special[static_cast<unsigned char>(special)] = true;
        m_block.resize(kPieceSize + kPieceSize / 8);
    }

    // Values that begin in [begin, end) are followed by sixteen readable bytes: a short one is
    // copied sixteen bytes at a time.
    void setReadable(const char* begin, const char* end)
    {
        m_readableBegin = begin;
        m_readableEnd = end;
    }

    // plain: no value holds a byte that needs quotes.
    void row(const std::vector<std::string_view>& values, bool plain)
    {
        std::size_t bytes = 0;
        for (std::string_view value : values)
            bytes += value.size();
        // Each value, quoted with every byte a quote; delimiters; "" for a lone empty value; row end;
        // sixteen bytes that a copy may write past its value.
        char* to = room(2 * bytes + 3 * values.size() + 4 + 16);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string_view value = values[i];
            if (i > 0)
                *to++ = m_delimiter;
            if (plain || !needsQuotes(value)) {
#if defined(__SSE2__)
                if (value.size() <= 16 && readable(value.data()))
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data())));
                else
#endif
                    CopyBytes(to, value.data(), value.size());
                to += value.size();
            } else {
                to = quoted(to, value);
            }
        }
        // A row of one empty field would be a blank line, which CSV readers skip.
        if (values.size() == 1 && values[0].empty()) {
            *to++ = '"';
            *to++ = '"';
        }
        for (char c : m_rowEnd)
            *to++ = c;
        m_used = static_cast<std::size_t>(to - m_block.data());
        if (m_used >= kPieceSize)
            static_cast<void>(flush()); // a failure is kept in m_status
    }

    Status flush()
    {
        if (m_status.ok() && m_used > 0)
            m_status = m_sink.write({m_block.data(), m_used});
        m_used = 0;
        return m_status;
    }

    const Status& status() const
    {
        return m_status;
    }

private:
    // Where the next bytes go, with room for size of them.
    char* room(std::size_t size)
    {
        if (m_used + size > m_block.size()) {
            static_cast<void>(flush()); // a failure is kept in status()
            if (size > m_block.size())
                m_block.resize(size);
        }
        return m_block.data() + m_used;
    }

    bool readable(const char* value) const
    {
        return !std::less<const char*>()(value, m_readableBegin) &&
               std::less<const char*>()(value, m_readableEnd);
    }

    bool needsQuotes(std::string_view value) const
    {
        for (char c : value) {
            if (m_special[static_cast<unsigned char>(c)])
                return true;
        }
        return false;
    }

    static char* quoted(char* to, std::string_view value)
    {
        *to++ = '"';
        for (char c : value) {
            if (c == '"')
                *to++ = '"';
            *to++ = c;
        }
        *to++ = '"';
        return to;
    }

    ByteSink& m_sink;
    char m_delimiter;
    std::string_view m_rowEnd;
    bool m_special[256] = {};
    std::string m_block;
    std::size_t m_used = 0;
    const char* m_readableBegin = nullptr;
    const char* m_readableEnd = nullptr;
    Status m_status;
};

// The bytes read, with sixteen readable bytes before and after them, for loads of sixteen bytes
// at a time near a record's ends.
class RecordBuffer
{
public:
    static constexpr std::size_t kSlack = 16;

    char* data() { return m_storage.data() + kSlack; }
    const char* data() const { return m_storage.data() + kSlack; }
    std::size_t size() const { return m_storage.size() - 2 * kSlack; }
    // Makes room for size bytes, keeping those held.
    void reserve(std::size_t size)
    {
        if (m_storage.size() < size + 2 * kSlack)
            m_storage.resize(size + 2 * kSlack);
    }

private:
    std::string m_storage = std::string(2 * kSlack, '\0');
};

// Reads the records of an input and writes their rows.
class Converter
{
public:
    Converter(BlockFiles::ByteSource& input,
              const Options& options,
              ByteSink& sink,
              ConversionObserver& observer)
        : m_input(input)
        , m_options(options)
        , m_streamDecoder(streamDecoder(options))
        , m_layout(options.layout, options.widthUnit, m_streamDecoder ? nullptr : options.encoding)
        , m_rows(options, sink)
        , m_sink(sink)
        , m_observer(observer)
    {
        m_fields.values.resize(options.layout.size());
        m_fields.texts.resize(options.layout.size());
        const std::uint64_t length = m_layout.length();
        // What a record is held to, in bytes: its part that the layout reads, and a character
        // that runs over the layout's end. Zero-width characters have no bound: display columns
        // allow a piece's worth of them.
        if (options.widthUnit == WidthUnit::Bytes)
            m_keep = length + 4;
        else
            m_keep = length * 4 + 4 + (options.widthUnit == WidthUnit::Display ? kPieceSize : 0);
    }

    Status run()
    {
        if (m_options.header) {
            std::vector<std::string_view> names;
            for (const LayoutField& field : m_options.layout)
                names.push_back(field.column);
            m_rows.row(names, false);
        }
        RecordBuffer buffer;
        std::size_t held = 0; // the record under way, at the buffer's start
        for (;;) {
            std::size_t got = 0;
            bool final = false;
            if (Status status = readPiece(buffer, held, got, final); !status.ok())
                return status;
            m_rows.setReadable(buffer.data(), buffer.data() + buffer.size());
            Status status = m_options.rowEnd == RowEnd::None ? fixedLengthRecords(buffer, held, got, final)
                                                             : lineRecords(buffer, held, got, final);
            if (!status.ok())
                return status;
            if (!m_rows.status().ok())
                return m_rows.status();
            if (final)
                break;
            m_observer.pumpEvents();
            if (Status accepting = m_sink.accepting(); !accepting.ok())
                return accepting;
        }
        if (Status status = m_input.checkUnchanged(m_consumed); !status.ok())
            return status;
        return m_rows.flush();
    }

private:
    // Records of the layout's length in characters or display columns cannot be found in another
    // encoding's bytes: such a file is decoded as it is read.
    static std::unique_ptr<Encoding::Decoder> streamDecoder(const Options& options)
    {
        if (!options.encoding || options.encoding->isUtf8() || options.rowEnd != RowEnd::None ||
            options.widthUnit == WidthUnit::Bytes)
            return nullptr;
        return options.encoding->decoder();
    }

    // Reads the next piece into buffer after the held bytes (decoded, with a stream decoder): got
    // bytes, or final at the input's end.
    Status readPiece(RecordBuffer& buffer, std::size_t held, std::size_t& got, bool& final)
    {
        if (!m_streamDecoder) {
            buffer.reserve(held + kPieceSize);
            if (Status status = m_input.read(buffer.data() + held, kPieceSize, got); !status.ok())
                return status;
            m_consumed += got;
            m_observer.bytesDone(got);
            final = got == 0;
            return {};
        }
        m_raw.resize(kPieceSize);
        std::size_t raw = 0;
        if (Status status = m_input.read(m_raw.data(), kPieceSize, raw); !status.ok())
            return status;
        m_consumed += raw;
        m_observer.bytesDone(raw);
        m_decoded.clear();
        const bool decoded = raw > 0 ? m_streamDecoder->decode({m_raw.data(), raw}, m_decoded)
                                     : m_streamDecoder->finish(m_decoded);
        if (!decoded) {
            const std::uint64_t at = raw > 0 ? m_streamDecoder->invalidAt() : m_consumed;
            return Status::error("'" + m_input.name() + "': a byte sequence that " +
                                 m_options.encoding->name() +
                                 (raw > 0 ? " does not allow at byte " + std::to_string(at + 1)
                                          : " leaves cut short at the file's end") +
                                 ": nothing is written for it");
        }
        final = raw == 0;
        got = m_decoded.size();
        buffer.reserve(held + m_decoded.size());
        std::memcpy(buffer.data() + held, m_decoded.data(), m_decoded.size());
        return {};
    }

    // Where the buffer's records begin, once the byte-order mark that may open the file is known.
    // False while too few bytes have come to tell.
    bool skipMark(const RecordBuffer& buffer, std::size_t end, bool final, std::size_t& start)
    {
        if (!m_fileStart)
            return true;
        if (end < 3 && !final)
            return false;
        m_fileStart = false;
        if (!m_layout.encoding() && end >= 3 && std::memcmp(buffer.data(), kByteOrderMark, 3) == 0)
            start = 3;
        return true;
    }

    // Records ended by line feeds, in the held bytes and got more after them.
    Status lineRecords(RecordBuffer& buffer, std::size_t& held, std::size_t got, bool final)
    {
        const std::size_t end = held + got;
        std::size_t start = 0;
        std::size_t scan = held; // the held bytes hold no line feed
        if (m_fileStart) {
            if (!skipMark(buffer, end, final, start)) {
                held = end;
                return {};
            }
            scan = start;
        }
        const char* const data = buffer.data();
        if (m_dropping) {
            // The held bytes are all that is kept of a long record: the rest, up to its end, goes.
            const void* feed = std::memchr(data + scan, '\n', end - scan);
            if (!feed && !final)
                return {};
            if (Status status = record({data, held}, true); !status.ok())
                return status;
            m_dropping = false;
            start = scan = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1 : end;
        }
        while (const void* found = std::memchr(data + scan, '\n', end - scan)) {
            const auto feed = static_cast<std::size_t>(static_cast<const char*>(found) - data);
            std::size_t recordEnd = feed;
            if (recordEnd > start && data[recordEnd - 1] == '\r')
                --recordEnd;
            if (Status status = record({data + start, recordEnd - start}); !status.ok())
                return status;
            start = scan = feed + 1;
        }
        const std::size_t rest = end - start;
        if (final) {
            held = 0;
            return rest > 0 ? record({data + start, rest}) : Status();
        }
        held = rest;
        if (rest > m_keep) {
            if (Status status = checkKept({data + start, static_cast<std::size_t>(m_keep)}); !status.ok())
                return status;
            m_dropping = true;
            held = static_cast<std::size_t>(m_keep);
        }
        std::memmove(buffer.data(), data + start, held);
        return {};
    }

    // Records of the layout's length, with nothing between them.
    Status fixedLengthRecords(RecordBuffer& buffer, std::size_t& held, std::size_t got, bool final)
    {
        const std::size_t end = held + got;
        std::size_t start = 0;
        if (!skipMark(buffer, end, final, start)) {
            held = end;
            return {};
        }
        const char* const data = buffer.data();
        const std::uint64_t length = m_layout.length();
        while (start < end) {
            const std::string_view rest(data + start, end - start);
            std::size_t bytes = 0;
            if (m_options.widthUnit == WidthUnit::Bytes) {
                if (rest.size() < length && !final)
                    break;
                bytes = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), length));
            } else {
                // The record is the span of the layout's length. A character that the piece cuts
                // waits for the next piece, and so does a span that reaches the piece's end.
                const std::string_view whole =
                    final ? rest : rest.substr(0, rest.size() - TextWidth::IncompleteTail(rest));
                std::uint64_t width = 0;
                bool reachesEnd = false;
                bytes = spanOf(whole, m_options.widthUnit, length, width, reachesEnd);
                if (reachesEnd && !final) {
                    if (rest.size() > m_keep)
                        return tooManyBytes();
                    break;
                }
            }
            if (Status status = record(rest.substr(0, bytes)); !status.ok())
                return status;
            start += bytes;
        }
        held = end - start;
        std::memmove(buffer.data(), data + start, held);
        return {};
    }

    // A long record cut to its kept part must still hold all that the layout reads of it, and
    // more. Only zero-width characters can make display columns need more than the part kept.
    Status checkKept(std::string_view kept)
    {
        if (m_options.widthUnit != WidthUnit::Display)
            return {};
        if (m_layout.encoding()) {
            std::size_t invalidAt = 0;
            if (!decode(*m_layout.encoding(), kept, m_fields.decoded, invalidAt, true))
                return {}; // the record fails when it is read
            kept = m_fields.decoded;
        }
        kept.remove_suffix(TextWidth::IncompleteTail(kept));
        std::uint64_t width = 0;
        bool reachesEnd = false;
        spanOf(kept, WidthUnit::Display, m_layout.length(), width, reachesEnd);
        return reachesEnd ? tooManyBytes() : Status();
    }

    Status tooManyBytes() const
    {
        return Status::error("'" + m_input.name() + "': the record on line " + std::to_string(m_line + 1) +
                             " holds more than " + std::to_string(m_keep) + " bytes within the layout's " +
                             std::to_string(m_layout.length()) + " " + unitName(m_options.widthUnit) +
                             ": nothing is written for it");
    }

    // One record's row. cut: the record is only the part kept of a longer one.
    Status record(std::string_view bytes, bool cut = false)
    {
        ++m_line;
        if (!readFields<true>(bytes, m_layout, m_fields, cut)) [[unlikely]]
            return Status::error("'" + m_input.name() + "': a byte sequence that " +
                                 m_options.encoding->name() + " does not allow on line " +
                                 std::to_string(m_line) + ", byte " + std::to_string(m_fields.invalidAt + 1) +
                                 ": nothing is written for it");
        if (m_fields.width < m_layout.length() && m_options.shortRecords == ShortRecords::Error)
            [[unlikely]] {
            const char* unit = unitName(m_options.widthUnit);
            return Status::error("'" + m_input.name() + "': the record on line " + std::to_string(m_line) +
                                 " is " + std::to_string(m_fields.width) + " " + unit +
                                 " long, shorter than the layout's " + std::to_string(m_layout.length()) +
                                 " " + unit + ": nothing is written for it");
        }
        // Values of an encoding's text may hold what its bytes did not; a record's own cannot. In
        // bytes, they lie within the part of the record kept.
        const std::string_view read =
            m_options.widthUnit == WidthUnit::Bytes
                ? bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), m_keep)))
                : bytes;
        const bool plain = !m_layout.encoding() && needsNoQuotes(read, m_options.delimiter);
        m_rows.row(m_fields.values, plain);
        return {};
    }

    BlockFiles::ByteSource& m_input;
    const Options& m_options;
    std::unique_ptr<Encoding::Decoder> m_streamDecoder;
    RecordLayout m_layout;
    CsvRows m_rows;
    ByteSink& m_sink;
    ConversionObserver& m_observer;
    RecordFields m_fields;
    std::string m_raw;     // with a stream decoder: the piece read
    std::string m_decoded; // and its characters
    std::uint64_t m_keep = 0;
    std::uint64_t m_line = 0; // records read
    std::uint64_t m_consumed = 0;
    bool m_fileStart = true;
    bool m_dropping = false; // the held bytes are all that is kept of a record longer than them
};

Status convertToCsv(BlockFiles::ByteSource& input,
                    ByteSink& sink,
                    const Options& options,
                    ConversionObserver& observer)
{
    const std::string refused = "'" + input.name() + "' is not converted: ";
    if (options.layout.empty())
        return Status::error(refused + "the layout has no field");
    ConversionOptions check;
    check.layout = options.layout;
    // In bytes of a single-byte code page, a pad is one of its bytes, whatever it takes in UTF-8.
    check.widthUnit = CharactersAreBytes(options.encoding) ? WidthUnit::Chars : options.widthUnit;
    check.delimiter = options.delimiter;
    if (const std::optional<OptionsProblem> problem = ValidateOptions(check))
        return Status::error(refused + problem->message);
    if (options.encoding && options.encoding->foreignControls() && options.rowEnd != RowEnd::None)
        return Status::error(refused + options.encoding->name() +
                             " has no line feed of its own: its records need to be of the layout's length");
    return Converter(input, options, sink, observer).run();
}

} // namespace

RecordLayout::RecordLayout(const std::vector<LayoutField>& layout, WidthUnit unit, const Encoding* encoding)
    : m_layout(layout)
    , m_unit(unit)
    , m_encoding(encoding && !encoding->isUtf8() ? encoding : nullptr)
{
    for (const LayoutField& field : layout) {
        Cut cut;
        cut.start = field.start;
        cut.end = field.start + field.length;
        cut.right = field.align == Align::Right;
        cut.zeroFill = cut.right && field.pad == "0";
        cut.blankLeft = !cut.right && field.pad == " ";
        cut.pad = field.pad;
        cut.padByte = field.pad.size() == 1 ? field.pad[0] : '\0';
        m_cuts.push_back(cut);
        m_length = std::max(m_length, cut.end);
        m_byStart.push_back(static_cast<std::uint32_t>(m_byStart.size()));
    }
    std::stable_sort(m_byStart.begin(), m_byStart.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m_cuts[a].start < m_cuts[b].start; });
}

bool ReadFields(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    return readFields<false>(record, layout, fields, false);
}

std::string CsvFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    return std::string(fileName) + ".csv";
}

Status ConvertToCsv(BlockFiles::ByteSource& input,
                    ByteSink& sink,
                    const Options& options,
                    ConversionObserver& observer)
{
    try {
        return convertToCsv(input, sink, options, observer);
    } catch (const std::bad_alloc&) {
        return Status::error("'" + input.name() + "' is not converted: there is not enough memory");
    }
}

Status ConvertFileToCsv(const std::filesystem::path& input,
                        const std::filesystem::path& output,
                        const Options& options,
                        ConversionObserver& observer,
                        BlockFiles::SpecialFiles special)
{
    return WriteFileFrom(input, output, special,
                         [&](BlockFiles::InputFile& file, BlockFiles::OutputFile& target) {
                             return ConvertToCsv(file, target, options, observer);
                         });
}

} // namespace padwright::FixedRecords
