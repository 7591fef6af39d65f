/*
 * Decodes a single-byte code page into UTF-8 by looking up each byte in a 256-entry table of UTF-8
 * encodings. ByteDecoder returns a decoder built on that table. decode cuts each piece into runs
 * of at most kRun bytes and hands each to decodeRun, which writes into out directly. The first
 * byte the table does not allow sets a failed state: that call and every later decode or finish
 * returns false.
 */
#include "conversion/text/CodePageTable.h"

#include "conversion/text/Utf8Bytes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace padwright::CodePageTable {
namespace {

// Each byte on its own: a single-byte code page.
class ByteTableDecoder final : public Encoding::Decoder
{
public:
    ByteTableDecoder(const std::array<Encoded, 256>& table, std::size_t longest, bool asciiAsItIs)
        : m_table(table)
        , m_longest(longest)
        , m_asciiAsItIs(asciiAsItIs)
    {
    }

    bool decode(std::string_view piece, std::string& out) override
    {
        if (m_failed)
            return false;
        const unsigned char* const begin = Utf8Bytes::BytesOf(piece);
        const unsigned char* const end = begin + piece.size();
        const unsigned char* p = begin;
        while (p != end) {
            // A run at a time, so that out grows with what is written.
            const unsigned char* const runEnd = p + std::min(static_cast<std::size_t>(end - p), kRun);
            // decodeRun moves p to runEnd, or leaves it on the byte it rejected, so p - begin is
            // that byte's offset in the piece; with m_position 100 and a bad byte at offset 5,
            // invalidAt is 105.
            if (!decodeRun(p, runEnd, out)) {
                m_failed = true;
                m_invalidAt = m_position + static_cast<std::uint64_t>(p - begin);
                return false;
            }
        }
        // Only pieces decoded whole advance the position, so offsets count from the first piece's
        // start.
        m_position += piece.size();
        return true;
    }

    // A single-byte page never holds bytes between pieces, so nothing is left to append.
    bool finish(std::string&) override { return !m_failed; }
    std::uint64_t invalidAt() const override { return m_invalidAt; }

private:
    // Decodes from p to end, or to an invalid byte where p then stops.
    bool decodeRun(const unsigned char*& p, const unsigned char* end, std::string& out) const
    {
        const std::size_t start = out.size();
        // Each input byte yields at most m_longest bytes, plus kSlack for the last four-byte
        // store; a 10-byte run with longest 3 makes room for 34 bytes.
        out.resize(start + static_cast<std::size_t>(end - p) * m_longest + kSlack);
        // The pointer is taken after resize, which may move the buffer.
        char* const first = out.data();
        char* write = first + start;
        while (p != end) {
            if (m_asciiAsItIs) {
                const unsigned char* const run = Utf8Bytes::SkipAscii(p, end);
                std::memcpy(write, p, static_cast<std::size_t>(run - p));
                write += run - p;
                p = run;
                if (p == end)
                    break;
            }
            const Encoded& entry = m_table[*p];
            // Out is trimmed to the characters before the rejected byte.
            if (entry.length == 0) {
                out.resize(static_cast<std::size_t>(write - first));
                return false;
            }
            // All four bytes are stored but only length kept; the rest is overwritten by the next
            // store or cut by the final resize.
            std::memcpy(write, &entry.bytes, 4);
            write += entry.length;
            ++p;
        }
        out.resize(static_cast<std::size_t>(write - first));
        return true;
    }

    std::array<Encoded, 256> m_table; // each byte's character in UTF-8
    std::size_t m_longest;
    bool m_asciiAsItIs;
    std::uint64_t m_position = 0;
    std::uint64_t m_invalidAt = 0;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<Encoding::Decoder>
ByteDecoder(const std::array<Encoded, 256>& table, std::size_t longest, bool asciiAsItIs)
{
    return std::make_unique<ByteTableDecoder>(table, longest, asciiAsItIs);
}

} // namespace padwright::CodePageTable
