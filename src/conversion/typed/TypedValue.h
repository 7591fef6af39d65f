#pragma once

// Typed fields: how a layout field of a type other than plain text turns an input value into the
// text it writes, and how that text is read back. Everything here is text in UTF-8, one field at a
// time, with no file, line or column: callers add those to the fault's words.
//
// Numbers are exact decimals, held as digit strings: no floating point, so 30 digits stay exact.
// - Input: surrounding blanks are ignored; a leading '+' or '-', or a trailing '-'; the digits
//   with the field's decimal mark ('.' or ','); the other mark, a blank (also U+00A0, U+202F) or
//   '\'' only where it parts groups of exactly three digits left of the decimal mark
//   (1.234.567,89 with the mark ','; 1'234.5), one kind of separator in a value. Anything else
//   (N/A, two marks, letters, an exponent) is no number.
// - More decimals than the scale: zeros beyond it are dropped; other digits fail, unless the field
//   rounds (half up or half even, away from zero or to the even digit).
// - Written: the digits right-aligned and zero-filled by default; the point implied (1693.82 with
//   scale 2 is 169382) or written as the field's point character; the sign by NumberSign. With
//   the pad '0' and right-aligned, zeros go between a leading sign and the digits; any other pad
//   goes outside the sign and digits. A negative zero is written as zero. A number whose digits
//   and sign do not fit the field fails: a number is never cut.
// - Read back, canonical: '-' for a negative number, no leading zeros but one before the point, '.'
//   and exactly the scale's digits (-1693.82, 0.00, 12); blanks only: empty. Where a zoned sign
//   goes, a plain digit reads as positive, as zoned decimal's unsigned form.
// - A number's pad is '0' (right-aligned only: zeros after it would count) or an ASCII character
//   that cannot be part of it (a blank, '*'; no digit, sign, mark or letter).
//
// Dates: a pattern is made of YYYY, YY, MM, DD, DDD (day of the year), HH, mm, ss and other
// characters, which stand for themselves; a letter of these that makes no part is no pattern. YY
// reads 69-99 as 19xx and 00-68 as 20xx, and writes only years 1969-2068. Input matches one of
// the field's input patterns (default: YYYY-MM-DD, YYYY-MM-DDTHH:mm:ss, YYYY-MM-DD HH:mm:ss)
// whole, digit for digit, surrounding blanks ignored; the first pattern by which it is a real
// date is taken (2023-02-29 is none). Parts the written format needs but the input lacks: a time
// is 00:00:00; a missing date fails. A pattern holds a date (a year; a year and month; a year,
// month and day; a year and day of the year), a time (hours and minutes, seconds or not), or both.
// - Read back, canonical by what the format holds: YYYY-MM-DD for a date, HH:mm:ss for a time
//   (HH:mm without seconds), both parted by a blank; a format with a year and month only gives
//   YYYY-MM, a year only YYYY. Blanks only, or zeros in every digit place where they are no
//   moment: empty. Where they are one (a time alone, 000000 midnight; a two-digit year alone, 00
//   the year 2000), they read as that moment, and an empty value written as zeros comes back so.
//
// Empty values (an empty input, or a field the record lacks): a number writes zero by default, a
// date blanks; EmptyValue::Error fails. A constant writes its value aligned and padded to its
// length in the width unit (Write counts characters; the writers their unit, by ConstantText), and
// takes no input; it reads back as its value. A text in a letter case
// is mapped character by character (Unicode's simple case mapping); its width and cut are the
// text's as usual.

#include "conversion/options/Choices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace padwright::Typed {

// Whether field is laid out through this file: any type but text, or a text in a letter case.
inline bool IsTyped(const LayoutField& field)
{
    return field.type != FieldType::Text || field.letterCase != LetterCase::AsIs;
}

// The most bytes of an input value that a typed field of length units holds: the length in
// characters of up to four bytes, and room for blanks, zeros and separators around a number. A
// longer value fits no number or date of the field, and a text in a letter case is cut or too long
// by then.
inline std::size_t HeldBytes(std::uint64_t length)
{
    constexpr std::uint64_t kLongest = std::uint64_t{1} << 20; // a cased text's, beyond: cut
    return static_cast<std::size_t>(std::min(length, kLongest) * 4 + (std::uint64_t{64} << 10));
}

// Why a typed field cannot be used as the layout gives it, in plain words naming the layout
// column at fault (its name in a layout file: "format", "scale", "value", ...); nothing when it
// can. For example a date format whose length is not the field's, a constant longer than its
// field, a number whose point or sign leaves no room for a digit, a scale on a text. It checks
// every field, plain texts too: a member of another type (a scale, a format) is a problem on it.
struct FieldProblem
{
    std::string column; // the layout file's column
    std::string message;
};
std::optional<FieldProblem> Problem(const LayoutField& field);

// Writes input (present false: the record lacks the field, as an empty value) into out as field
// writes it: exactly field.length characters for a number, a date or a constant, all ASCII for a
// number or a date. False when the value cannot be written, with fault saying why, naming the
// value and the type ("'N/A' is not a number", "'2023-02-29' is no date by YYYY-MM-DD",
// "'123456.7' has too many digits for a number of 5 places"). A text (in a letter case) is only
// mapped: out is the cased input, whose width and pads are laid out as any text's.
bool Write(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault);

// A constant as its field writes it, its value being valueWidth units wide: the value aligned, and
// a pad (one unit) in each place of the field's length that the value leaves.
std::string ConstantText(const LayoutField& field, std::uint64_t valueWidth);

// Write's quick way for the common values (a plain decimal number into a field right-aligned with
// zeros, an ISO date into YYYYMMDD by the default input patterns): writes the field's
// field.length bytes at to and returns true, or returns false and leaves the value to Write,
// which writes the same bytes. present is taken as true.
bool QuickWrite(const LayoutField& field, std::string_view input, char* to);

// The value as Read gives it back from what Write wrote for input: canonical, as the way back and
// the check compare it. Same faults as Write.
bool Canonical(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault);

// field as it reads its own canonical values (Canonical's forms) as input: a number with '.' as
// its decimal mark, a date by the patterns YYYY-MM-DD HH:mm:ss, YYYY-MM-DD HH:mm, YYYY-MM-DD,
// YYYY-MM, YYYY, HH:mm:ss and HH:mm; anything else as it is. Values worked out from other fields
// are written through it.
LayoutField CanonicalReading(LayoutField field);

// How much of a date a date field's format writes: 3 a day, 2 a month, 1 a year, 0 none (a time
// alone, or no date field). A value read by a format of a lower level lacks what it writes.
int DateLevel(const LayoutField& field);

// Reads a field's written text (the whole field, pads and all) back into its canonical value. False
// when it is no value of the field's type as written ("'00A12' is not a number with a zoned
// sign"), or for a constant, when it is not the constant ("holds 'X', not the constant 'D'"): its
// value and pads alone, in any unit, as the field's written text is cut at its length.
bool Read(const LayoutField& field, std::string_view written, std::string& out, std::string& fault);

// A column's type as its values suggest it (--save-layout --infer-types): a number when every
// value that is not empty is a number by the default input ('.' as the decimal mark), with the
// scale of its longest decimals and the minus sign; a date with the format YYYYMMDD when every
// such value is an ISO date (YYYY-MM-DD, a real one); else a text. A column without any value
// stays a text.
class TypeGuess
{
public:
    void see(std::string_view value);

    // field with the type guessed, and the length a number or a date of that type needs for the
    // values seen (a text keeps its own). A number right-aligned, zero-filled, as a number field
    // is by default.
    LayoutField applied(LayoutField field) const;

private:
    bool m_any = false;
    bool m_number = true;
    bool m_date = true;
    std::uint32_t m_scale = 0;
    std::uint64_t m_integerDigits = 1; // the most digits before the point
    bool m_negative = false;
};

} // namespace padwright::Typed
