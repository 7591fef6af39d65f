#pragma once

// How wide a text is, in bytes, characters (UTF-8 code points) or terminal cells.
//
// A byte that does not start a valid UTF-8 sequence, or whose sequence is cut short, counts as one
// character of width one. Display widths come from the Unicode tables of libutf8proc: East Asian
// wide and fullwidth characters 2, combining marks and zero-width characters 0, every other
// character 1 (control characters included). ASCII text takes a fast way: one per byte in every unit.

#include <cstdint>
#include <string_view>

namespace padwright {

enum class WidthUnit
{
    Bytes,
    Chars,   // UTF-8 code points; each byte of an invalid sequence counts one
    Display, // terminal cells: wide and fullwidth 2, combining marks and zero-width characters 0
};

} // namespace padwright

namespace padwright::TextWidth {

// The UTF-8 sequence at p, before end: its length when valid (1 for ASCII), with its code point;
// 0 when the byte at p starts none (overlong forms, surrogates and code points beyond U+10FFFF
// included); -1 when the bytes up to end begin a valid sequence that end cuts short.
inline int Utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t& codePoint)
{
    const unsigned char lead = *p;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // up to U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i == end)
            return -1;
        const unsigned char next = p[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return length;
}

// How a unit reads in messages.
constexpr const char* UnitName(WidthUnit unit)
{
    return unit == WidthUnit::Bytes ? "bytes" : unit == WidthUnit::Chars ? "characters" : "display columns";
}

std::uint64_t Measure(std::string_view text, WidthUnit unit);

struct Fit
{
    std::size_t bytes = 0;   // of the prefix that fits
    std::uint64_t width = 0; // its width
    bool whole = true;       // the whole text fits
};

// The longest prefix of text no wider than budget that ends between two characters, in every unit:
// a cut in bytes never splits a valid UTF-8 character either (each byte of an invalid sequence is a
// character of its own). Zero-width characters that follow the last fitting one still fit.
Fit Prefix(std::string_view text, WidthUnit unit, std::uint64_t budget);

// How many bytes at the end of text begin a UTF-8 sequence that text does not complete (0 to 3):
// a reader holds them back until the next piece, so that no run of text splits a character.
std::size_t IncompleteTail(std::string_view text);

} // namespace padwright::TextWidth
