// Opening an encoding other than UTF-8 converts each character of the Basic Multilingual Plane on
// its own, once, into a table of its bytes: encoding a text then costs a table lookup a character,
// and an ASCII run a copy where the encoding keeps ASCII as it is. Each character is converted from
// the initial shift state and, for an encoding with shift states (ISO-2022-JP, UTF-7), followed by
// the bytes that return to it, so that the table's entries can be laid side by side in any order.
// Encodings that start a text with a byte-order mark (UTF-16, UTF-32) have no shift states; their
// descriptor is moved past the mark once and never reset, since a reset would write it again.
//
// Decoding is table-driven where each byte alone is a character or invalid (the single-byte code
// pages), and streams through iconv otherwise.

#include "conversion/text/IconvEncoding.h"

#include "conversion/text/CodePageTable.h"
#include "conversion/text/EncodingNames.h"
#include "conversion/text/Utf8Bytes.h"
#include "conversion/text/Utf8Encoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace padwright::IconvEncoding {
namespace {

using CodePageTable::Encoded;
using CodePageTable::kRun;
using CodePageTable::kSlack;

constexpr std::size_t kPlaneSize = 0x10000;
// The most bytes iconv may write for one character, shift sequences included; a character that
// needs more is taken as one the encoding cannot hold.
constexpr std::size_t kCharacterBytes = 64;

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(iconv_t descriptor)
        : m_descriptor(descriptor)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, kNoDescriptor))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    ~Descriptor()
    {
        if (m_descriptor != kNoDescriptor)
            iconv_close(m_descriptor);
    }
    explicit operator bool() const { return m_descriptor != kNoDescriptor; }
    iconv_t get() const { return m_descriptor; }

private:
    iconv_t m_descriptor = kNoDescriptor;
};

Descriptor openDescriptor(const std::string& to, const std::string& from)
{
    return Descriptor(iconv_open(to.c_str(), from.c_str()));
}

struct Converted
{
    std::size_t written = 0; // bytes
    int error = 0;           // iconv's errno, or -1 for a conversion iconv says does not convert back
    bool shifted = false;    // the return to the initial shift state wrote bytes
};

// Converts the bytes of one character with descriptor into out (kCharacterBytes of room); with
// resetAfter, the bytes that return to the initial shift state follow.
Converted
convertCharacter(iconv_t descriptor, const char* character, std::size_t length, bool resetAfter, char* out)
{
    char* in = const_cast<char*>(character);
    std::size_t inLeft = length;
    char* next = out;
    std::size_t outLeft = kCharacterBytes;
    Converted converted;
    const std::size_t result = iconv(descriptor, &in, &inLeft, &next, &outLeft);
    if (result == static_cast<std::size_t>(-1))
        converted.error = errno;
    else if (result != 0)
        converted.error = -1;
    if (resetAfter) {
        char* const shift = next;
        if (iconv(descriptor, nullptr, nullptr, &next, &outLeft) == static_cast<std::size_t>(-1)) {
            iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
            if (converted.error == 0)
                converted.error = E2BIG;
        }
        converted.shifted = next != shift;
    }
    converted.written = static_cast<std::size_t>(next - out);
    return converted;
}

class IconvDecoder final : public Encoding::Decoder
{
public:
    IconvDecoder(const std::string& name, std::string_view byteOrderMark)
        : m_descriptor(openDescriptor("UTF-8", name))
        , m_byteOrderMark(byteOrderMark)
        , m_awaitingMark(!byteOrderMark.empty())
    {
        // The name opened when the encoding did: only a want of memory or descriptors stops it now.
        if (!m_descriptor)
            throw std::system_error(errno, std::generic_category(), "iconv_open " + name);
    }

    bool decode(std::string_view piece, std::string& out) override
    {
        if (m_failed)
            return false;
        if (m_awaitingMark) {
            m_held.append(piece);
            if (m_held.size() < m_byteOrderMark.size())
                return true;
            m_awaitingMark = false;
            const std::string reversed(m_byteOrderMark.rbegin(), m_byteOrderMark.rend());
            if (m_held.compare(0, m_byteOrderMark.size(), m_byteOrderMark) != 0 &&
                m_held.compare(0, reversed.size(), reversed) != 0) {
                // A text without a mark: read it in the order encode() writes.
                std::string ignored;
                convert(m_byteOrderMark, ignored);
            }
            piece = {};
        } else if (!m_held.empty()) {
            m_held.append(piece);
            piece = {};
        }
        if (m_held.empty())
            return convert(piece, out);
        const std::string input = std::move(m_held);
        m_held.clear();
        return convert(input, out);
    }

    bool finish(std::string& out) override
    {
        if (m_failed)
            return false;
        if (!m_held.empty()) {
            m_failed = true;
            m_invalidAt = m_awaitingMark ? 0 : m_position;
            return false;
        }
        flush(out);
        return true;
    }

    std::uint64_t invalidAt() const override { return m_invalidAt; }

private:
    // Converts input, whose first byte is at m_position; keeps a character it cuts in m_held.
    bool convert(std::string_view input, std::string& out)
    {
        char* in = const_cast<char*>(input.data());
        const char* const end = input.data() + input.size();
        std::size_t run = kRun;
        while (in != end) {
            // A run at a time, so that out grows with what is written (three bytes of UTF-8 a
            // byte are enough for most encodings; iconv says when they are not).
            std::size_t inLeft = std::min(static_cast<std::size_t>(end - in), run);
            const bool last = inLeft == static_cast<std::size_t>(end - in);
            const std::size_t start = out.size();
            out.resize(start + inLeft * 3 + 16);
            char* next = out.data() + start;
            std::size_t outLeft = out.size() - start;
            const char* const before = in;
            const std::size_t result = iconv(m_descriptor.get(), &in, &inLeft, &next, &outLeft);
            const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
            out.resize(static_cast<std::size_t>(next - out.data()));
            if (error == 0 || error == E2BIG)
                continue;
            if (error == EINVAL && !last) { // the run's end cuts a character
                if (in == before)
                    run *= 2;
                continue;
            }
            const auto consumed = static_cast<std::uint64_t>(in - input.data());
            if (error == EINVAL) {
                m_held.assign(in, static_cast<std::size_t>(end - in));
                m_position += consumed;
                return true;
            }
            m_failed = true;
            m_invalidAt = m_position + consumed;
            flush(out);
            return false;
        }
        m_position += input.size();
        return true;
    }

    // What the descriptor holds back (a letter waiting for its accents).
    void flush(std::string& out)
    {
        const std::size_t start = out.size();
        out.resize(start + kCharacterBytes);
        char* next = out.data() + start;
        std::size_t outLeft = kCharacterBytes;
        iconv(m_descriptor.get(), nullptr, nullptr, &next, &outLeft);
        out.resize(static_cast<std::size_t>(next - out.data()));
    }

    Descriptor m_descriptor;
    std::string m_byteOrderMark;
    bool m_awaitingMark;
    std::string m_held;           // a character the last piece cut short, or the start to check for a mark
    std::uint64_t m_position = 0; // of m_held's first byte, or of the next piece's when none is held
    std::uint64_t m_invalidAt = 0;
    bool m_failed = false;
};

class TableEncoding final : public Encoding
{
public:
    TableEncoding(std::string name, Descriptor encoder)
        : m_name(std::move(name))
        , m_encoder(std::move(encoder))
        , m_table(kPlaneSize)
    {
    }

    // Builds the tables; false when the encoding cannot be read back.
    bool build()
    {
        findByteOrderMark();
        const bool resetEach = m_byteOrderMark.empty();
        bool shifted = false;
        std::size_t longest = 0;
        std::array<char, kCharacterBytes> bytes{};
        for (char32_t character = 0; character < kPlaneSize; ++character) {
            if (Utf8Bytes::IsSurrogate(character))
                continue;
            char utf8[4];
            const std::size_t length = Utf8Bytes::Write(character, utf8);
            const Converted converted =
                convertCharacter(m_encoder.get(), utf8, length, resetEach, bytes.data());
            shifted = shifted || converted.shifted;
            const std::size_t written = converted.written;
            if (converted.error != 0 || written == 0)
                continue;
            Encoded& entry = m_table[character];
            entry.length = static_cast<std::uint8_t>(written);
            if (written <= 4) {
                std::memcpy(&entry.bytes, bytes.data(), written);
            } else {
                entry.bytes = static_cast<std::uint32_t>(m_longBytes.size());
                m_longBytes.append(bytes.data(), written);
            }
            longest = std::max(longest, written);
            m_expansion = std::max(m_expansion, (written + length - 1) / length);
        }
        m_asciiAsItIs = true;
        for (char32_t character = 0; character < 0x80; ++character)
            m_asciiAsItIs = m_asciiAsItIs && holdsAs(character, std::string(1, static_cast<char>(character)));
        m_foreignControls = !holdsAs('\n', "\n") || !holdsAs('\r', "\r") || !holdsAs(' ', " ");
        for (const char32_t character : {char32_t{'?'}, char32_t{0xFFFD}}) {
            if (m_table[character].length != 0) {
                m_replacement = std::string(encodedBytes(character));
                break;
            }
        }
        m_expansion = std::max(m_expansion, m_replacement.size());
        m_singleByte = longest == 1 && !shifted && m_byteOrderMark.empty();
        return buildByteDecoding(m_singleByte);
    }

    const std::string& name() const override { return m_name; }
    bool isUtf8() const override { return false; }
    bool foreignControls() const override { return m_foreignControls; }
    bool singleByte() const override { return m_singleByte; }
    bool keepsAscii() const override { return m_asciiAsItIs; }
    std::string_view replacement() const override { return m_replacement; }
    std::string_view byteOrderMark() const override { return m_byteOrderMark; }

    std::size_t encodedLength(char32_t character) const override
    {
        if (character > Utf8Bytes::kLastCharacter || Utf8Bytes::IsSurrogate(character))
            return 0;
        if (character < kPlaneSize)
            return m_table[character].length;
        std::array<char, kCharacterBytes> bytes{};
        std::size_t written = 0;
        return encodeBeyondPlane(character, bytes.data(), written) ? written : 0;
    }

    std::size_t
    encode(std::string_view utf8, std::string& out, bool replace, std::uint64_t* replaced) const override
    {
        const unsigned char* const begin = Utf8Bytes::BytesOf(utf8);
        const unsigned char* const end = begin + utf8.size();
        const unsigned char* p = begin;
        std::size_t written = out.size();
        // Every character's bytes fit in m_expansion times its UTF-8 bytes, but for a few beyond
        // the plane (checked where they are written).
        out.resize(written + utf8.size() * m_expansion + kSlack);
        char* write = out.data() + written;
        while (p != end) {
            if (m_asciiAsItIs) {
                const unsigned char* const run = Utf8Bytes::SkipAscii(p, end);
                std::memcpy(write, p, static_cast<std::size_t>(run - p));
                write += run - p;
                p = run;
                if (p == end)
                    break;
            }
            if (*p < 0x80 && m_table[*p].length != 0 && m_table[*p].length <= 4) { // EBCDIC, UTF-16
                std::memcpy(write, &m_table[*p].bytes, 4);
                write += m_table[*p].length;
                ++p;
                continue;
            }
            char32_t character = 0;
            const int length = Utf8Bytes::Sequence(p, end, character);
            if (length > 0 && character < kPlaneSize) {
                const Encoded& entry = m_table[character];
                if (entry.length != 0) {
                    if (entry.length <= 4)
                        std::memcpy(write, &entry.bytes, 4);
                    else
                        std::memcpy(write, m_longBytes.data() + entry.bytes, entry.length);
                    write += entry.length;
                    p += length;
                    continue;
                }
            } else if (length > 0) {
                std::array<char, kCharacterBytes> bytes{};
                std::size_t size = 0;
                if (encodeBeyondPlane(character, bytes.data(), size)) {
                    p += length;
                    written = static_cast<std::size_t>(write - out.data());
                    const std::size_t room = size + static_cast<std::size_t>(end - p) * m_expansion + kSlack;
                    if (out.size() - written < room)
                        out.resize(written + room);
                    write = out.data() + written;
                    std::memcpy(write, bytes.data(), size);
                    write += size;
                    continue;
                }
            }
            if (!replace) {
                out.resize(static_cast<std::size_t>(write - out.data()));
                return static_cast<std::size_t>(p - begin);
            }
            std::memcpy(write, m_replacement.data(), m_replacement.size());
            write += m_replacement.size();
            if (replaced != nullptr)
                ++*replaced;
            p += length > 0 ? length : 1; // each byte of an invalid sequence is a character of its own
        }
        out.resize(static_cast<std::size_t>(write - out.data()));
        return std::string::npos;
    }

    std::unique_ptr<Decoder> decoder() const override
    {
        if (m_byteDecoding)
            return CodePageTable::ByteDecoder(m_decoding, m_longestDecoded, m_asciiDecodedAsItIs);
        return std::make_unique<IconvDecoder>(m_name, m_byteOrderMark);
    }

private:
    std::string_view encodedBytes(char32_t character) const
    {
        const Encoded& entry = m_table[character];
        if (entry.length <= 4)
            return {reinterpret_cast<const char*>(&entry.bytes), entry.length};
        return std::string_view(m_longBytes).substr(entry.bytes, entry.length);
    }

    bool holdsAs(char32_t character, std::string_view bytes) const
    {
        return encodedBytes(character) == bytes;
    }

    // Two 'A's in a row: what the first has more is what the encoding starts a text with. The
    // descriptor stays past it.
    void findByteOrderMark()
    {
        std::array<char, kCharacterBytes> first{}, second{};
        const Converted once = convertCharacter(m_encoder.get(), "A", 1, false, first.data());
        const Converted twice = convertCharacter(m_encoder.get(), "A", 1, false, second.data());
        if (once.error == 0 && twice.error == 0 && once.written > twice.written &&
            std::memcmp(first.data() + once.written - twice.written, second.data(), twice.written) == 0) {
            m_byteOrderMark.assign(first.data(), once.written - twice.written);
            return;
        }
        iconv(m_encoder.get(), nullptr, nullptr, nullptr, nullptr);
    }

    // The table for decoding byte by byte, when every byte alone is a whole character or invalid.
    bool buildByteDecoding(bool singleBytes)
    {
        Descriptor decoder = openDescriptor("UTF-8", m_name);
        if (!decoder)
            return false;
        if (!singleBytes)
            return true;
        m_asciiDecodedAsItIs = true;
        for (unsigned value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            std::array<char, kCharacterBytes> utf8{};
            const Converted converted = convertCharacter(decoder.get(), &byte, 1, true, utf8.data());
            const std::size_t written = converted.written;
            const bool invalid = converted.error == EILSEQ && written == 0;
            if (converted.shifted || (converted.error == 0 && (written == 0 || written > 4)) ||
                (converted.error != 0 && !invalid))
                return true; // not a character on its own: iconv decodes it
            Encoded& entry = m_decoding[value];
            entry.length = static_cast<std::uint8_t>(written);
            std::memcpy(&entry.bytes, utf8.data(), written);
            m_longestDecoded = std::max(m_longestDecoded, written);
            if (value < 0x80 && !(written == 1 && utf8[0] == byte))
                m_asciiDecodedAsItIs = false;
        }
        m_byteDecoding = true;
        return true;
    }

    bool encodeBeyondPlane(char32_t character, char* out, std::size_t& written) const
    {
        char utf8[4];
        const std::size_t length = Utf8Bytes::Write(character, utf8);
        const std::lock_guard lock(m_encoderMutex);
        const Converted converted =
            convertCharacter(m_encoder.get(), utf8, length, m_byteOrderMark.empty(), out);
        written = converted.written;
        return converted.error == 0 && written > 0;
    }

    std::string m_name;
    // Descriptors keep a shift state: one call at a time.
    mutable std::mutex m_encoderMutex;
    Descriptor m_encoder;
    std::vector<Encoded> m_table; // each character of the plane
    std::string m_longBytes;      // the entries longer than four bytes
    std::size_t m_expansion = 1;  // the most bytes written for each byte of UTF-8 read
    bool m_asciiAsItIs = false;
    bool m_foreignControls = false;
    bool m_singleByte = false;
    std::string m_replacement;
    std::string m_byteOrderMark;
    bool m_byteDecoding = false;
    std::array<Encoded, 256> m_decoding{};
    std::size_t m_longestDecoded = 0;
    bool m_asciiDecodedAsItIs = false;
};

} // namespace

std::shared_ptr<const Encoding> Open(std::string_view name)
{
    for (const std::string& spelling : EncodingNames::Spellings(name)) {
        Descriptor encoder = openDescriptor(spelling, "UTF-8");
        if (!encoder)
            continue;
        if (EncodingNames::IsUtf8(spelling))
            return Utf8Encoding::Open(spelling);
        auto encoding = std::make_shared<TableEncoding>(spelling, std::move(encoder));
        if (!encoding->build())
            return nullptr;
        return encoding;
    }
    return nullptr;
}

} // namespace padwright::IconvEncoding
