#pragma once

// What a field of a sample looks like, for Detection: a number, a date or a time, plain text, or
// none of them (text that a wrong delimiter left together); and its shape.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace padwright::DetectionValues {

enum class Kind : std::uint8_t
{
    Empty, // nothing but blanks
    Number,
    Date, // or a time
    Text,
    Other, // looks like no value
};

// The kind of a field's text (without the quotes of a quoted field).
Kind kindOf(std::string_view text);

// text without blanks at either end.
std::string_view trimmed(std::string_view text);

// A number written with digits alone, blanks around it allowed ("1960", " 7 "); nullopt for
// anything else, and for more than 18 digits.
std::optional<std::int64_t> wholeNumberOf(std::string_view text);

// The shape of a text: each run of capitals, small letters, digits or one punctuation mark as one
// sign, "Europe/Paris" as "Aa/Aa", "US" as "A", "en_GB" as "a_A".
std::string shapeOf(std::string_view text);

} // namespace padwright::DetectionValues
