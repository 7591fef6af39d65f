/*
 * Splits the read-back output into records, one per call to next, reading it through readBack in
 * pieces of kPieceSize bytes and tracking the next offset to read in m_offset. Rows ended by a
 * line feed and byte-long fixed records are cut straight from the buffer, with fill replacing it
 * once it is used up. Records measured in characters or display columns go through nextSpan
 * instead, which keeps the unused start of the buffer and appends to it through fillMore until a
 * record's span is settled or readBack returns nothing.
 */
#include "conversion/check/OutputRecords.h"

#include "conversion/back/FieldReading.h"
#include "conversion/core/PieceSize.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <string_view>

namespace padwright::OutputCheck {

Status OutputRecords::next(std::string& record, bool& got)
{
    // A length in characters or columns cannot be cut by a byte count, so those records are
    // measured by nextSpan.
    if (m_rowEnd == RowEnd::None && m_unit != WidthUnit::Bytes)
        return nextSpan(record, got);
    record.clear();
    got = false;
    for (;;) {
        if (m_at == m_buffer.size()) {
            if (Status status = fill(); !status.ok())
                return status;
            if (m_buffer.empty()) {
                // At the end of the output, a last row without a line feed, or a fixed record cut
                // short, is still returned; with nothing gathered, got stays false.
                got = !record.empty();
                return {};
            }
        }
        const std::string_view rest(m_buffer.data() + m_at, m_buffer.size() - m_at);
        if (m_rowEnd == RowEnd::None) {
            // Takes only what the record still lacks: with fixedLength 80, 50 bytes gathered and
            // 200 in the buffer, it takes 30.
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), m_fixedLength - record.size()));
            record.append(rest.substr(0, take));
            m_at += take;
            if (record.size() == m_fixedLength) {
                got = true;
                return {};
            }
            continue;
        }
        const std::size_t lineFeed = rest.find('\n');
        record.append(rest.substr(0, lineFeed == std::string_view::npos ? rest.size() : lineFeed));
        // Checked on each piece before its line feed is found, so a row that is too long fails
        // without being read to its end.
        if (record.size() > m_mostBytes)
            return Status::error("a record longer than its layout");
        if (lineFeed == std::string_view::npos) {
            m_at = m_buffer.size();
            continue;
        }
        m_at += lineFeed + 1;
        // Only a CR right before the line feed is dropped, and only for CrLf row ends.
        if (m_rowEnd == RowEnd::CrLf && !record.empty() && record.back() == '\r')
            record.pop_back();
        got = true;
        return {};
    }
}

Status OutputRecords::nextSpan(std::string& record, bool& got)
{
    record.clear();
    got = false;
    std::string decoded;
    // Decodes a bounded window first, twice the record's length plus 64 bytes (84 for a
    // fixedLength of 10), so a long buffer is not decoded whole for every record.
    std::uint64_t window = m_fixedLength * 2 + 64;
    for (;;) {
        const std::string_view rest(m_buffer.data() + m_at, m_buffer.size() - m_at);
        std::string_view text = rest;
        bool whole = true; // text is all of rest
        if (m_encoding) {
            // One character a byte: the span's characters are its bytes. Only what a record may
            // take is decoded, unless zero-width characters make it take more.
            const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), window));
            whole = most == rest.size();
            std::unique_ptr<Encoding::Decoder> decoder = m_encoding->decoder();
            decoded.clear();
            if (!decoder->decode(rest.substr(0, most), decoded) || !decoder->finish(decoded))
                return Status::error("bytes " + m_encoding->name() + " does not allow");
            text = decoded;
        } else if (!m_ended) {
            text.remove_suffix(TextWidth::IncompleteTail(text)); // a character the piece cuts waits
        }
        std::uint64_t width = 0;
        bool reachesEnd = false;
        std::size_t bytes = FixedRecords::SpanOf(text, m_unit, m_fixedLength, width, reachesEnd);
        // The span ran to the end of a window that cut rest short: the window is widened to all of
        // rest and the span measured again.
        if (reachesEnd && !whole) {
            window = rest.size();
            continue;
        }
        if (reachesEnd && !m_ended) {
            if (rest.size() > m_mostBytes)
                return Status::error("a record longer than its layout");
            // Keeps only the unused bytes, so fillMore appends after the record's start and the
            // span can be measured again from offset 0.
            m_buffer.erase(0, m_at); // read on: more may belong to the record
            m_at = 0;
            if (Status status = fillMore(); !status.ok())
                return status;
            continue;
        }
        if (m_encoding) {
            const std::string_view span = text.substr(0, bytes);
            // The decoded text is UTF-8, but each source byte is one character, so counting lead
            // bytes gives the source bytes: decoded "aé" is 3 bytes but 2 source bytes.
            bytes = static_cast<std::size_t>(std::count_if(span.begin(), span.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
        }
        record.assign(rest.substr(0, bytes));
        m_at += bytes;
        // got is false only when no bytes remain once the output has ended.
        got = bytes > 0;
        return {};
    }
}

Status OutputRecords::fillMore()
{
    const std::size_t before = m_buffer.size();
    m_buffer.resize(before + kPieceSize);
    std::size_t got = 0;
    if (Status status = m_readBack(m_offset, m_buffer.data() + before, kPieceSize, got); !status.ok())
        return status;
    m_buffer.resize(before + got);
    m_offset += got;
    // A read of zero bytes marks the end of the output; nextSpan then stops waiting for more of a
    // record.
    m_ended = got == 0;
    return {};
}

Status OutputRecords::fill()
{
    // Replaces the whole buffer; next calls this only once every byte of it has been used.
    m_buffer.resize(kPieceSize);
    std::size_t got = 0;
    if (Status status = m_readBack(m_offset, m_buffer.data(), m_buffer.size(), got); !status.ok())
        return status;
    m_buffer.resize(got);
    m_offset += got;
    m_at = 0;
    return {};
}

} // namespace padwright::OutputCheck
