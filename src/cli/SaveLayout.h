#pragma once

// --save-layout: the layout of the run's one conversion, written as a layout file that --layout
// reads back. Its checks, and the writing.

#include "cli/Arguments.h"
#include "cli/Convert.h"
#include "conversion/options/ConversionOptions.h"

#include <cstddef>
#include <filesystem>
#include <ostream>

namespace padwright::cli {

// Throws UsageError when --save-layout is given with widths measured per block: the file has no one
// layout then.
void checkSaveLayoutWidths(const Arguments& parsed);

// Throws UsageError when --save-layout is given with more than one INPUT.
void checkSaveLayoutInputs(const Arguments& arguments);

// Whether --save-layout is given and the inputs (a folder's files counted one by one) come to more
// than one; if so, prints the usage error to errors.
bool tooManyToSave(const Arguments& arguments, std::size_t inputs, std::ostream& errors);

// Writes the layout of the run's one conversion to --save-layout's file. input: the file converted
// (empty for a stream); a new layout file has no permission bit that it lacks.
void saveLayout(const Arguments& arguments,
                const std::filesystem::path& input,
                const ConversionReport& report,
                Tally& tally);

} // namespace padwright::cli
