#pragma once

// --to-csv, the way back: fixed-width records read by a layout file and written as CSV. Its
// options, and the choices that cannot go with it; the conversions are FixedRecords' own.

#include "cli/Arguments.h"

#include <set>
#include <string_view>

namespace padwright::cli {

// Reads an option of the way back (--to-csv) into parsed; false when the argument under way is none
// of them.
bool readToCsvOption(ArgumentReader& reader, Arguments& parsed);

// --to-csv's choices: the layout, what cannot go with it, the extension of the files taken from
// folders, and no INPUT: standard input unless it is a terminal.
void checkToCsvArguments(Arguments& parsed, const std::set<std::string_view>& given, bool inputIsTerminal);

} // namespace padwright::cli
