#pragma once

// How wide a text is, in bytes, characters (UTF-8 code points) or terminal cells.
//
// A byte that does not start a valid UTF-8 sequence, or whose sequence is cut short, counts as one
// character of width one. Display widths come from the Unicode tables of libutf8proc: East Asian
// wide and fullwidth characters 2, combining marks and zero-width characters 0, every other
// character 1 (control characters included). ASCII text takes a fast way: one per byte in every unit.

#include "conversion/ConversionOptions.h"

#include <cstdint>
#include <string_view>

namespace padwright::TextWidth {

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
