/*
 * Decides when a CSV field must be quoted and writes it so. AppendField appends the text as it is
 * unless quote is set or NeedsQuotes finds a delimiter, quote, CR or LF. Otherwise it grows out
 * for the worst case, lets WriteQuoted write in place, and shrinks out to the bytes written.
 */
#include "conversion/csv/CsvWriting.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::CsvWriting {

bool NeedsQuotes(std::string_view text, char delimiter)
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
            // For 20 bytes, the first block checks bytes 0 to 15. Then p moves back to 4, so the
            // last block checks 4 to 19, and checking 4 to 15 again changes no answer.
            if (end - p < 16)
                p = end - 16; // the last sixteen, over some already seen
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i found =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delimiters), _mm_cmpeq_epi8(bytes, quotes)),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, returns), _mm_cmpeq_epi8(bytes, feeds)));
            if (_mm_movemask_epi8(found) != 0)
                return true;
            if (p + 16 == end)
                return false;
        }
    }
#endif
    for (; p != end; ++p) {
        if (*p == delimiter || *p == '"' || *p == '\r' || *p == '\n')
            return true;
    }
    return false;
}

char* WriteQuoted(char* to, std::string_view value)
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

void AppendField(std::string& out, std::string_view value, char delimiter, bool quote)
{
    if (!quote && !NeedsQuotes(value, delimiter)) {
        out += value;
        return;
    }
    const std::size_t start = out.size();
    // Each byte may become two, and two quotes enclose them: a value of two quotes takes 2 * 2 + 2
    // = 6 bytes.
    out.resize(start + 2 * value.size() + 2);
    char* const end = WriteQuoted(out.data() + start, value);
    // Cuts off the unused room: a,b writes five bytes of the eight reserved.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

} // namespace padwright::CsvWriting
