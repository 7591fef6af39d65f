#pragma once

// The typed values' parts behind TypedValue.h: numbers (TypedNumber.cpp) and dates (TypedDate.cpp),
// each with the checks of its own field members. TypedValue.cpp picks the part by the field's type
// and checks what every type shares.

#include "conversion/typed/TypedValue.h"

#include <string>
#include <string_view>

namespace padwright::Typed {

// value in single quotes for a fault, cut to a few dozen characters: a fault names a value, it
// does not carry it.
std::string Quoted(std::string_view value);

// The quick ways for the common values (QuickValues.cpp): false leaves the value to the general
// way, which writes the same bytes.
bool QuickNumber(const LayoutField& field, std::string_view input, char* to);
bool QuickDate(const LayoutField& field, std::string_view input, char* to);

namespace Numbers {

// An exact decimal as the input wrote it: the integer's digits without leading zeros (empty for 0)
// and the fraction's digits as given.
struct Decimal
{
    bool negative = false;
    std::string integer;
    std::string fraction;
    std::size_t integerWritten = 0; // the integer's digits as written, leading zeros included
};

// Reads text as a number by the input rules of TypedValue.h, with decimal as its decimal mark.
// False when it is no number (an empty text is none either).
bool Parse(std::string_view text, char decimal, Decimal& number);

std::optional<FieldProblem> Problem(const LayoutField& field);
bool Write(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault);
bool Canonical(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault);
bool Read(const LayoutField& field, std::string_view written, std::string& out, std::string& fault);

} // namespace Numbers

namespace Dates {

// Whether text is an ISO date, YYYY-MM-DD, of the Gregorian calendar.
bool IsIsoDate(std::string_view text);

// How much of a date pattern holds: 3 the day, 2 the month, 1 the year, 0 none.
int Level(std::string_view pattern);

std::optional<FieldProblem> Problem(const LayoutField& field);
bool Write(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault);
bool Canonical(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault);
bool Read(const LayoutField& field, std::string_view written, std::string& out, std::string& fault);

} // namespace Dates

} // namespace padwright::Typed
