#pragma once

// Writing CSV fields: the one rule for when a field is quoted and how, for every CSV the engine
// writes (the way back from fixed-width records, layout files).

#include <string>
#include <string_view>

namespace padwright::CsvWriting {

// Whether text holds a byte that makes a field quoted: the delimiter, a quote, a CR or a LF.
bool NeedsQuotes(std::string_view text, char delimiter);

// Writes value at to in quotes, each quote in it doubled; returns the end of what it wrote.
// REQUIRES: to has room for 2 * value.size() + 2 bytes.
char* WriteQuoted(char* to, std::string_view value);

// Appends value to out as one field: quoted where NeedsQuotes says, or where quote asks for it.
void AppendField(std::string& out, std::string_view value, char delimiter, bool quote = false);

} // namespace padwright::CsvWriting
