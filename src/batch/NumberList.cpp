/*
 * Splits a comma-separated text of digit runs into numbers, and turns 1-based column numbers into
 * 0-based indexes. parse trims each item with trimBlanks and gives up at the first item that
 * fails.
 */
#include "batch/NumberList.h"

#include <algorithm>
#include <cassert>

namespace padwright::NumberList {

std::string_view trimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::vector<std::uint64_t>> parse(std::string_view text, std::string* bad)
{
    std::vector<std::uint64_t> numbers;
    if (trimBlanks(text).empty())
        return numbers;
    for (;;) {
        // find's npos becomes text.size(), so the last item runs to the end of the text.
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view item = trimBlanks(text.substr(0, comma));
        std::uint64_t number = 0;
        // Nine digits at most keep number within kLargest, so the running total cannot overflow.
        // An empty item fails here, e.g. the first item of ",5" or the last item of "5,".
        bool ok = !item.empty() && item.size() <= 9;
        for (char c : item) {
            ok = ok && c >= '0' && c <= '9';
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!ok || number == 0 || number > kLargest) {
            if (bad)
                *bad = std::string(item);
            return std::nullopt;
        }
        numbers.push_back(number);
        if (comma == text.size())
            return numbers;
        text.remove_prefix(comma + 1);
    }
}

std::vector<std::size_t> columnIndexes(const std::vector<std::uint64_t>& columns)
{
    std::vector<std::size_t> indexes;
    indexes.reserve(columns.size());
    for (std::uint64_t column : columns) {
        assert(column >= 1);
        // e.g. column 3 becomes index 2.
        indexes.push_back(static_cast<std::size_t>(column - 1));
    }
    return indexes;
}

} // namespace padwright::NumberList
