/*
 * Adapts streams between UTF-8 and another encoding, a piece at a time. EncodedSource and
 * EncodedSink re-encode UTF-8 on the way in or out, holding back a character cut at a piece's end
 * until the next piece completes it. DecodedSource turns another encoding into UTF-8 and tracks
 * the line and column reached, so a bad byte sequence can be placed. FindUnmappable runs the
 * record parser over an input with UnmappableFinder as its handler and stops at the first field
 * text the encoding cannot hold. The three streams read front to back only and refuse offsets and
 * rewinds.
 */
#include "conversion/csv/Transcoding.h"

#include "conversion/core/PieceSize.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstring>

namespace padwright {
namespace {

// The code point of the UTF-8 character at the start of text (a byte that starts none: itself).
// See unmappableName for telling the two apart.
char32_t firstCharacter(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty())
        return 0;
    const unsigned char lead = byte(0);
    // Sequence length from the lead byte: below 0x80 is 1, 0xC0–0xDF is 2, 0xE0–0xEF is 3, 0xF0
    // and up is 4; a stray continuation byte (0x80–0xBF) counts as 1.
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A single byte, or a sequence cut short by the end of text, is returned as the lead byte
    // itself.
    if (length == 1 || text.size() < static_cast<std::size_t>(length))
        return lead;
    // Keeps the lead's payload bits. For E2 82 AC: 0xE2 & 0x0F = 0x2, then (0x2 << 6) | 0x02 =
    // 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    char32_t character = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        character = (character << 6) | (byte(static_cast<std::size_t>(i)) & 0x3F);
    return character;
}

// What encoding could not hold at the start of text: a character, or a byte that begins no UTF-8
// character.
Fault unmappableFault(std::string_view text, const Encoding& encoding)
{
    const auto byte = text.empty() ? 0u : static_cast<unsigned char>(text[0]);
    // A high byte whose one-character prefix spans at most one byte starts no valid UTF-8
    // character, so it is reported as invalid bytes and not as an unmappable character.
    if (byte >= 0x80 && TextWidth::Prefix(text, WidthUnit::Chars, 1).bytes <= 1) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        Fault fault{Fault::Kind::InvalidBytes};
        // Two hex digits from the byte's high and low nibbles; for 0xC3 this gives "0xC3".
        fault.what = std::string("the byte 0x") + kHex[byte >> 4] + kHex[byte & 15] + ", which is no UTF-8,";
        fault.encoding = "UTF-8";
        return fault;
    }
    Fault fault{Fault::Kind::Unmappable};
    fault.character = CharacterName(firstCharacter(text));
    fault.encoding = encoding.name();
    fault.what = "the character " + fault.character + ", which " + fault.encoding + " cannot hold,";
    return fault;
}

// Finds the first field character that an encoding cannot hold, for RecordReader::RecordParser.
struct UnmappableFinder
{
    const Encoding& encoding;
    const RecordReader::RecordParser* parser = nullptr;
    const std::vector<bool>* written = nullptr;
    std::string scratch;
    bool found = false;
    Fault fault;
    std::uint64_t line = 0;
    std::size_t column = 0;

    // Called by the parser with each run of field text; runs of the same field may come in several
    // calls.
    void text(std::string_view run)
    {
        // Only the first fault is kept; later runs are skipped.
        if (found)
            return;
        // fieldColumn counts from 1, so it is shifted to index written.
        const std::size_t index = parser->fieldColumn() - 1;
        // A column beyond the end of written counts as not written and is not checked.
        if (written && (index >= written->size() || !(*written)[index]))
            return;
        scratch.clear();
        // encode returns the offset in run of the first byte it stopped at, or npos when all of
        // run fits.
        const std::size_t at = encoding.encode(run, scratch);
        if (at == std::string_view::npos)
            return;
        found = true;
        fault = unmappableFault(run.substr(at), encoding);
        line = parser->fieldLine();
        column = parser->fieldColumn();
    }
    // The handler only looks at text; field and record ends need nothing.
    void endField() {}
    void endRecord(bool, bool) {}
};

} // namespace

Status EncodedSource::read(char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    // Refills until there are encoded bytes to hand out or input has ended; one refill can yield
    // nothing, for example when it holds only part of a mark or a cut character.
    while (m_encodedAt == m_encoded.size() && !m_ended) {
        m_encoded.clear();
        m_encodedAt = 0;
        m_raw.resize(kPieceSize);
        std::size_t raw = 0;
        if (Status status = m_input.read(m_raw.data(), m_raw.size(), raw); !status.ok())
            return status;
        // Total input bytes read, passed to checkUnchanged.
        m_consumed += raw;
        m_ended = raw == 0;
        std::string_view text(m_raw.data(), raw);
        // Bytes held from the last piece go in front of this one, so a character or mark split
        // across pieces is seen whole.
        if (!m_held.empty()) {
            m_held.append(text);
            text = m_held;
        }
        if (m_dropMark) {
            // Fewer bytes than the mark, all matching its start, and more input to come: keep them
            // and read on before deciding.
            if (text.size() < kByteOrderMark.size() && !m_ended && kByteOrderMark.starts_with(text)) {
                m_held = std::string(text); // the rest of a mark may follow
                continue;
            }
            if (text.starts_with(kByteOrderMark))
                text.remove_prefix(kByteOrderMark.size());
            m_dropMark = false;
        }
        // At the end nothing is held back, so a character cut short reaches the encoder, which
        // stops at it or replaces it.
        const std::size_t tail = m_ended ? 0 : TextWidth::IncompleteTail(text);
        const std::size_t stopped =
            m_encoding.encode(text.substr(0, text.size() - tail), m_encoded, m_replace, &m_replaced);
        if (stopped != std::string_view::npos) {
            m_unmappable = firstCharacter(text.substr(stopped));
            return UnmappableIn(name(), *m_unmappable, m_encoding);
        }
        // The rest is copied out first because text may view m_held itself.
        std::string rest(text.substr(text.size() - tail));
        m_held = std::move(rest);
    }
    // Hands out at most size bytes; got is 0 only once the input has ended and everything encoded
    // has been read.
    got = std::min(size, m_encoded.size() - m_encodedAt);
    std::memcpy(buffer, m_encoded.data() + m_encodedAt, got);
    m_encodedAt += got;
    return {};
}

Status EncodedSource::readAt(std::uint64_t, char*, std::size_t, std::size_t&)
{
    return Status::error("cannot read '" + name() + "' at an offset: it is encoded as it is read");
}

Status EncodedSource::rewind()
{
    return Status::error("cannot read '" + name() + "' again: it is encoded as it is read");
}

Status EncodedSink::write(std::string_view bytes)
{
    std::string_view text = bytes;
    if (!m_held.empty()) {
        m_held.append(bytes);
        text = m_held;
    }
    const std::size_t tail = TextWidth::IncompleteTail(text);
    m_encoded.clear();
    // The one-for-one path passes no stop offset, so this branch never fails on a character;
    // m_replaced is passed for it to count.
    if (m_oneForOne) {
        m_oneForOne->encodeOneForOne(text.substr(0, text.size() - tail), m_encoded, m_replaced);
        std::string rest(text.substr(text.size() - tail));
        m_held = std::move(rest);
        return m_sink.write(m_encoded);
    }
    const std::size_t stopped =
        m_encoding.encode(text.substr(0, text.size() - tail), m_encoded, m_replace, &m_replaced);
    if (stopped != std::string_view::npos) {
        m_unmappable = firstCharacter(text.substr(stopped));
        return Status::error("the output's encoding " + m_encoding.name() + " cannot hold the character " +
                             CharacterName(*m_unmappable));
    }
    // Copied first for the same reason as in EncodedSource: text may view m_held.
    std::string rest(text.substr(text.size() - tail));
    m_held = std::move(rest);
    return m_sink.write(m_encoded);
}

Status EncodedSink::finish()
{
    if (m_held.empty())
        return {};
    // std::exchange empties m_held, so a later finish returns at once.
    const std::string held = std::exchange(m_held, {});
    m_encoded.clear();
    if (m_oneForOne) {
        m_oneForOne->encodeOneForOne(held, m_encoded, m_replaced);
        return m_sink.write(m_encoded);
    }
    // A character cut short: it is no character, so it is one the encoding cannot hold.
    const std::size_t stopped = m_encoding.encode(held, m_encoded, m_replace, &m_replaced);
    if (stopped != std::string_view::npos) {
        m_unmappable = firstCharacter(std::string_view(held).substr(stopped));
        return Status::error("the output's encoding " + m_encoding.name() + " cannot hold the character " +
                             CharacterName(*m_unmappable));
    }
    return m_sink.write(m_encoded);
}

// The same fault text as unmappableFault gives a character, without a line or column.
Status UnmappableIn(const std::string& name, char32_t character, const Encoding& encoding)
{
    Fault fault{Fault::Kind::Unmappable};
    fault.character = CharacterName(character);
    fault.encoding = encoding.name();
    fault.what = "the character " + fault.character + ", which " + fault.encoding + " cannot hold,";
    return Status::dataFault("'" + name + "': " + fault.what + " is in it: nothing is written for it", fault);
}

Status FindUnmappable(BlockFiles::ByteSource& input,
                      const ReadingPlan& plan,
                      const Encoding& encoding,
                      std::uint64_t firstLine,
                      bool fileStart,
                      const std::vector<bool>* written)
{
    RecordReader::RecordParser parser(plan, firstLine, fileStart);
    // written null means every column is checked.
    UnmappableFinder finder{encoding, &parser, written, {}, false, {}, 0, 0};
    RecordReader::PieceReader reader(input);
    std::uint64_t consumed = 0;
    if (Status status = reader.readAll(
            [&](std::string_view piece) {
                parser.feed(piece, finder);
                // Returning false stops readAll once a fault is found, so the rest of the input is
                // not read.
                return !finder.found;
            },
            consumed);
        !status.ok())
        return status;
    if (!finder.found)
        static_cast<void>(parser.finish(true, finder));
    if (!finder.found)
        return {};
    // badInput adds the line and column noted when the fault was found.
    return RecordReader::badInput(input.name(), std::move(finder.fault), finder.line, finder.column);
}

DecodedSource::DecodedSource(BlockFiles::ByteSource& input, const Encoding& encoding)
    : m_input(input)
    , m_encoding(encoding)
    , m_decoder(encoding.decoder())
{
}

// Characters are counted as bytes that are not UTF-8 continuation bytes: after "aé" (61 C3 A9) the
// column is 2. A newline moves to the next line with column 0.
void DecodedSource::count(std::string_view decoded)
{
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(decoded[i]);
        if (byte == '\n') {
            ++m_line;
            m_column = 0;
        } else if ((byte & 0xC0) != 0x80) {
            ++m_column;
        }
    }
}

Status DecodedSource::read(char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (m_decodedAt == m_decoded.size() && !m_ended) {
        m_decoded.clear();
        m_decodedAt = 0;
        m_raw.resize(kPieceSize);
        std::size_t raw = 0;
        if (Status status = m_input.read(m_raw.data(), m_raw.size(), raw); !status.ok())
            return status;
        m_consumed += raw;
        // Once input ends, the decoder's finish flushes whatever it still holds.
        const bool decoded =
            raw > 0 ? m_decoder->decode({m_raw.data(), raw}, m_decoded) : m_decoder->finish(m_decoded);
        m_ended = raw == 0;
        // Counted before the failure check, so m_column + 1 names the character after the last one
        // decoded.
        count(m_decoded);
        if (!decoded) {
            Fault fault{Fault::Kind::InvalidBytes};
            fault.encoding = m_encoding.name();
            fault.what = "a byte sequence that " + fault.encoding + " does not allow";
            return RecordReader::badInput(name(), std::move(fault), m_line,
                                          static_cast<std::size_t>(m_column + 1));
        }
    }
    got = std::min(size, m_decoded.size() - m_decodedAt);
    std::memcpy(buffer, m_decoded.data() + m_decodedAt, got);
    m_decodedAt += got;
    return {};
}

Status DecodedSource::readAt(std::uint64_t, char*, std::size_t, std::size_t&)
{
    return Status::error("cannot read '" + name() + "' at an offset: it is decoded as it is read");
}

Status DecodedSource::rewind()
{
    return Status::error("cannot read '" + name() + "' again: it is decoded as it is read");
}

} // namespace padwright
