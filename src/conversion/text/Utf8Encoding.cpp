/*
 * UTF-8 as an Encoding that only checks and copies: valid runs of ASCII and multi-byte sequences
 * pass through in one append each. The decoder takes its input in pieces, keeps a sequence cut
 * short at a piece's end in m_held, completes it from the next piece, and tracks absolute offsets
 * so invalidAt can name the first bad byte. After a failure each later decode returns false, and
 * finish reports a sequence still held at the end. The encoder either stops at the first invalid
 * byte, returning its offset, or writes '?' for each invalid byte.
 */
#include "conversion/text/Utf8Encoding.h"

#include "conversion/text/Utf8Bytes.h"

#include <array>
#include <cstring>
#include <utility>

namespace padwright::Utf8Encoding {
namespace {

class Utf8Decoder final : public Encoding::Decoder
{
public:
    bool decode(std::string_view piece, std::string& out) override
    {
        if (m_failed)
            return false;
        const unsigned char* const begin = Utf8Bytes::BytesOf(piece);
        const unsigned char* const end = begin + piece.size();
        const unsigned char* p = begin;
        // Bytes are added one at a time until Sequence decides: a positive length appends the
        // whole sequence, zero fails at the held bytes' start, a negative length waits for more.
        if (!m_held.empty()) {
            // The held bytes begin a valid sequence: complete it from this piece.
            std::array<unsigned char, 4> sequence{};
            std::size_t size = m_held.size();
            std::memcpy(sequence.data(), m_held.data(), size);
            for (;;) {
                char32_t character = 0;
                const int length = Utf8Bytes::Sequence(sequence.data(), sequence.data() + size, character);
                if (length > 0) {
                    out.append(reinterpret_cast<const char*>(sequence.data()), size);
                    m_held.clear();
                    break;
                }
                // The held bytes came from earlier pieces, so their offset is the position minus
                // their count.
                if (length == 0)
                    return fail(m_position - m_held.size());
                // The piece ran out before the sequence ended: hold it all again, now with this
                // piece's bytes too.
                if (p == end) {
                    m_held.assign(reinterpret_cast<const char*>(sequence.data()), size);
                    m_position += piece.size();
                    return true;
                }
                sequence[size++] = *p++;
            }
        }
        // run marks the start of bytes already checked but not yet appended, so a long valid
        // stretch costs one append.
        const unsigned char* run = p;
        while (p != end) {
            p = Utf8Bytes::SkipAscii(p, end);
            if (p == end)
                break;
            char32_t character = 0;
            const int length = Utf8Bytes::Sequence(p, end, character);
            if (length > 0) {
                p += length;
                continue;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            // A negative length means the sequence reaches past the piece's end, so the rest of
            // the piece is held for the next one.
            if (length < 0) {
                m_held.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
                m_position += piece.size();
                return true;
            }
            return fail(m_position + static_cast<std::uint64_t>(p - begin));
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
        m_position += piece.size();
        return true;
    }

    bool finish(std::string&) override
    {
        // Held bytes at the end belong to a sequence the input never finished.
        if (!m_failed && !m_held.empty())
            fail(m_position - m_held.size());
        return !m_failed;
    }

    std::uint64_t invalidAt() const override { return m_invalidAt; }

private:
    bool fail(std::uint64_t at)
    {
        m_failed = true;
        m_invalidAt = at;
        return false;
    }

    std::string m_held;           // a sequence the last piece cut short
    std::uint64_t m_position = 0; // of the next piece's first byte
    std::uint64_t m_invalidAt = 0;
    bool m_failed = false;
};

class Utf8 final : public Encoding
{
public:
    explicit Utf8(std::string name)
        : m_name(std::move(name))
    {
    }

    const std::string& name() const override { return m_name; }
    bool isUtf8() const override { return true; }
    bool foreignControls() const override { return false; }
    bool singleByte() const override { return false; }
    bool keepsAscii() const override { return true; }
    std::string_view replacement() const override { return "?"; }
    std::string_view byteOrderMark() const override { return {}; }

    std::size_t encodedLength(char32_t character) const override
    {
        // Surrogates and values above the last character have no UTF-8 form, so 0 marks them as
        // not held; U+00E9 gives 2.
        if (character > Utf8Bytes::kLastCharacter || Utf8Bytes::IsSurrogate(character))
            return 0;
        return Utf8Bytes::Length(character);
    }

    std::size_t
    encode(std::string_view utf8, std::string& out, bool replace, std::uint64_t* replaced) const override
    {
        const unsigned char* const begin = Utf8Bytes::BytesOf(utf8);
        const unsigned char* const end = begin + utf8.size();
        const unsigned char* p = begin;
        while (p != end) {
            const unsigned char* const run = p;
            for (;;) {
                p = Utf8Bytes::SkipAscii(p, end);
                if (p == end)
                    break;
                char32_t character = 0;
                const int length = Utf8Bytes::Sequence(p, end, character);
                if (length <= 0)
                    break;
                p += length;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            if (p == end)
                break;
            // Without replace the offset of the first invalid byte is returned and out holds
            // everything before it.
            if (!replace)
                return static_cast<std::size_t>(p - begin);
            out += '?';
            if (replaced != nullptr)
                ++*replaced;
            ++p; // each byte of an invalid sequence is a character of its own
        }
        // npos means all the input was written, which is always so when replace is set.
        return std::string::npos;
    }

    std::unique_ptr<Decoder> decoder() const override { return std::make_unique<Utf8Decoder>(); }

private:
    std::string m_name;
};

} // namespace

std::shared_ptr<const Encoding> Open(std::string name)
{
    return std::make_shared<Utf8>(std::move(name));
}

} // namespace padwright::Utf8Encoding
