#pragma once

// Lists of whole numbers as the user types them: the given widths and the right-aligned columns,
// on the command line (--widths, --right) and in the layout options dialog alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::NumberList {

// The largest number of a list: nine digits.
inline constexpr std::uint64_t kLargest = 999'999'999;

// "10, 30,12" as {10, 30, 12}: whole numbers from 1 to kLargest separated by commas, with blanks
// (spaces and tabs) allowed around each. The empty text, or blanks alone, is the empty list.
// nullopt when an item is not such a number; that item, without its blanks, then goes to *bad
// when bad is given.
std::optional<std::vector<std::uint64_t>> parse(std::string_view text, std::string* bad = nullptr);

// text without the blanks around it that parse allows around an item.
std::string_view trimBlanks(std::string_view text);

// Column numbers counted from 1, as the engine's column indexes counted from 0.
// REQUIRES: every number is at least 1 (as parse gives them).
std::vector<std::size_t> columnIndexes(const std::vector<std::uint64_t>& columns);

} // namespace padwright::NumberList
