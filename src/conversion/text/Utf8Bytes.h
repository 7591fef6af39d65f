#pragma once

// UTF-8 at the byte level, for the encodings' tables and decoders: inline, since they run a
// character at a time.

#include "conversion/text/TextWidth.h"

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::Utf8Bytes {

constexpr char32_t kLastCharacter = 0x10FFFF;

inline bool IsSurrogate(char32_t character)
{
    return character >= 0xD800 && character <= 0xDFFF;
}

inline std::size_t Length(char32_t character)
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

// Writes character as UTF-8 at out; returns the bytes written.
inline std::size_t Write(char32_t character, char* out)
{
    const std::size_t length = Length(character);
    if (length == 1) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    static constexpr unsigned char kLeads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (character & 0x3F));
        character >>= 6;
    }
    out[0] = static_cast<char>(kLeads[length] | character);
    return length;
}

// The UTF-8 sequence at p (see TextWidth::Utf8Sequence).
inline int Sequence(const unsigned char* p, const unsigned char* end, char32_t& character)
{
    return TextWidth::Utf8Sequence(p, end, character);
}

// ASCII bytes from p on, sixteen at a time, then one at a time: the first byte that is not ASCII.
inline const unsigned char* SkipAscii(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    while (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0)
        p += 16;
#endif
    while (p != end && *p < 0x80)
        ++p;
    return p;
}

inline const unsigned char* BytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace padwright::Utf8Bytes
