#pragma once

// The names of encodings: which may be one, and the spellings iconv may know it by.

#include <string>
#include <string_view>
#include <vector>

namespace padwright::EncodingNames {

// Whether name may be an encoding's: iconv reads more into a name than letters and separators
// ("//TRANSLIT", "," and blanks change or drop parts of it; an empty name is the locale's
// encoding), and longer names are no encoding's.
bool Plausible(std::string_view name);

// The spellings of name to try, in order: letter case, '-' and '_' ignored.
std::vector<std::string> Spellings(std::string_view name);

// Whether name is UTF-8's, letter case, '-' and '_' ignored.
bool IsUtf8(std::string_view name);

} // namespace padwright::EncodingNames
