#include "conversion/text/TextWidth.h"

#include <utf8proc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::TextWidth {
namespace {

// Bytes of the valid sequence at p (1 for ASCII), or 0 when the byte at p starts none or end cuts
// it short.
int sequenceLength(const unsigned char* p, const unsigned char* end, std::int32_t& codePoint)
{
    char32_t character = 0;
    const int length = Utf8Sequence(p, end, character);
    codePoint = static_cast<std::int32_t>(character);
    return length < 0 ? 0 : length;
}

int displayWidth(std::int32_t codePoint)
{
    // utf8proc gives control characters 0; here they count as any other character.
    if (utf8proc_category(codePoint) == UTF8PROC_CATEGORY_CC)
        return 1;
    return utf8proc_charwidth(codePoint);
}

// ASCII bytes from p on, sixteen at a time: p moves to the first 16 bytes that are not all ASCII.
inline const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__)
    while (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0)
        p += 16;
#endif
    return p;
}

} // namespace

std::uint64_t Measure(std::string_view text, WidthUnit unit)
{
    if (unit == WidthUnit::Bytes)
        return text.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    std::uint64_t width = 0;
    while (p != end) {
        const unsigned char* const ascii = skipAscii(p, end);
        width += static_cast<std::uint64_t>(ascii - p);
        p = ascii;
        if (p == end)
            break;
        std::int32_t codePoint = 0;
        const int length = sequenceLength(p, end, codePoint);
        if (length <= 1) {
            ++width; // ASCII, or a byte of an invalid sequence
            ++p;
            continue;
        }
        width += unit == WidthUnit::Chars ? 1 : static_cast<std::uint64_t>(displayWidth(codePoint));
        p += length;
    }
    return width;
}

Fit Prefix(std::string_view text, WidthUnit unit, std::uint64_t budget)
{
    const auto* const start = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = start;
    const auto* const end = p + text.size();
    if (unit == WidthUnit::Bytes) {
        if (text.size() <= budget)
            return {text.size(), text.size(), true};
        // Back to the start of a valid character that the cut would split.
        auto cut = static_cast<std::size_t>(budget);
        for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
            const unsigned char* const lead = start + cut - back;
            if (*lead < 0x80 || *lead >= 0xC0) {
                std::int32_t codePoint = 0;
                if (static_cast<std::size_t>(sequenceLength(lead, end, codePoint)) > back)
                    cut -= back;
                break;
            }
        }
        return {cut, cut, false};
    }
    std::uint64_t width = 0;
    while (p != end) {
        std::int32_t codePoint = 0;
        int length = sequenceLength(p, end, codePoint);
        int cells = 1;
        if (length == 0)
            length = 1;
        else if (length > 1 && unit == WidthUnit::Display)
            cells = displayWidth(codePoint);
        if (width + static_cast<std::uint64_t>(cells) > budget)
            return {static_cast<std::size_t>(p - start), width, false};
        width += static_cast<std::uint64_t>(cells);
        p += length;
    }
    return {text.size(), width, true};
}

std::size_t IncompleteTail(std::string_view text)
{
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if (byte < 0x80)
            return 0;
        if (byte >= 0xC0) {
            const std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            return need > back ? back : 0;
        }
    }
    return 0;
}

} // namespace padwright::TextWidth
