#pragma once

// Typed layout fields for the round-trip fuzz target (RoundTripFuzzer.cpp): a field made a number,
// a date, a constant or a text in a letter case by two of an input's bytes, always one that
// Typed::Problem accepts; the cells such a field takes, made values of its type from the input's
// bytes often enough that conversions succeed; and the layout that reads the way back's canonical
// values again.

#include "conversion/options/Choices.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace padwright::TypedFuzz {

// Makes field typed by two bytes, its length and pad changed where the type needs it (a date's
// length is its format's); a field that still has a problem is left a text as it was. Returns
// whether the cells the field takes are to be made by Cell, rather than taken as they are.
//   kind      bits 0-1: text, number, date, constant. A text: bits 2-3 its letter case (as it is,
//             upper, lower, upper). A number: bits 2-4 its sign (NumberSign in order, 7: minus),
//             bits 5-6 its scale. A date: bits 2-4 its format (kFormats), bits 5-6 its input
//             patterns (the default, or one of kInputs). A constant: bits 2-4 its value
//             (kConstants). Numbers and dates: bit 7 their cells as they are.
//   choices   a number's bits 0-1 its point (implied, '.', ',', implied), bit 2 the decimal mark
//             ',', bits 3-4 its rounding (error, half up, half even, error); a number's or a
//             date's bits 5-6 what an empty value writes (EmptyValue in order).
bool MakeTyped(LayoutField& field, std::uint8_t kind, std::uint8_t choices);

// A number's or a date's cell made from bytes. A number: digits, '-', '+', blanks and '\'' as they
// are, '.' the field's decimal mark and ',' the other mark, bytes 0xC0-0xC7 the other mark too (where
// ',' is the delimiter), bytes from 0xC8 on as they are, and any other byte a digit ('0' + (byte + 2)
// modulo 10). A date: the first byte picks one of the field's input patterns, whose parts the next
// bytes fill (months 13 to 15, days past a month's end, day 0 of the year and hours 24 among them),
// its other characters as they are; no bytes, an empty cell.
std::string Cell(const LayoutField& field, std::string_view bytes);

// The layout fields that take each input column, by their index in layout, as a conversion maps
// them: by names, the header row's (the same name, else the same but for the letter case of ASCII
// letters), or without names, every field but a constant in turn.
std::vector<std::vector<std::size_t>> FieldsByColumn(const std::vector<LayoutField>& layout,
                                                     const std::vector<std::string>* names);

// A text whose cells that a number or a date takes were made by Cell, and the values made, each
// with the index of a field that takes it.
struct MadeCells
{
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> values;
};

// Makes the cells of text (rows at line feeds, cells at the delimiter) that the fields of columns
// take, where makesCells says so (by field), quoted where a value made holds the delimiter and
// quote says the reading takes quotes.
MadeCells MakeCells(std::string_view text,
                    const std::vector<LayoutField>& layout,
                    const std::vector<bool>& makesCells,
                    const std::vector<std::vector<std::size_t>>& columns,
                    char delimiter,
                    bool quote);

// The way back's canonical values read again by layout: numbers with the decimal mark '.', dates
// by the pattern of their canonical form. What is written is as layout writes it.
std::vector<LayoutField> CanonicalReading(std::vector<LayoutField> layout);

// Whether the quick way writes what the general way writes for value in field, where it takes the
// value at all; when not, what each wrote.
bool QuickWayAgrees(const LayoutField& field, std::string_view value, std::string& difference);

} // namespace padwright::TypedFuzz
