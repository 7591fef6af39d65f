/*
 * Holds the text rules for stored settings: a case-blind word match, and the reading and writing
 * of truth values as text.
 */
#include "base/Settings.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace padwright {

bool SameWord(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only ASCII A to Z are lowered; any other byte, UTF-8 included, must match exactly.
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        const char b = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        if (a != b)
            return false;
    }
    return true;
}

std::string_view TruthText(bool value)
{
    return value ? "True" : "False";
}

bool TruthValue(std::string_view text)
{
    // Only spaces are trimmed, so a tab around the word makes it fail to parse.
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.remove_suffix(1);

    if (SameWord(trimmed, "true"))
        return true;
    if (SameWord(trimmed, "false"))
        return false;

    std::string_view digits = trimmed;
    // from_chars does not take a leading '+', so it is dropped here: "+2" reads as 2, which is
    // true.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must parse: in "1x" the end stops at 'x' and it throws; an empty text, NaN or
    // infinity throw too.
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
        std::isfinite(number))
        return number != 0;
    throw std::invalid_argument("Type mismatch: \"" + std::string(text) +
                                "\" is not True, False or a number");
}

} // namespace padwright
