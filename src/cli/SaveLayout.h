#pragma once

// --save-layout: the layout of the run's one conversion, written as a layout file that --layout
// reads back. Its checks, and the writing.

#include "cli/Arguments.h"
#include "cli/Convert.h"
#include "conversion/options/ConversionOptions.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

namespace padwright::cli {

// Throws UsageError when --save-layout is given with widths measured per block: the file has no one
// layout then.
void checkSaveLayoutWidths(const Arguments& parsed);

// Throws UsageError when --save-layout is given with more than one INPUT.
void checkSaveLayoutInputs(const Arguments& arguments);

// Whether --save-layout is given and the inputs (a folder's files counted one by one) come to more
// than one; if so, prints the usage error to errors.
bool tooManyToSave(const Arguments& arguments, std::size_t inputs, std::ostream& errors);

// Whether --save-layout's file is a file that the run reads or writes: an input (a folder's files
// too), an output, the --layout file, or standard input or output when a stream is converted. Names
// are alike when they are once made absolute and resolved as far as they exist, or name the same
// device and inode. If so, prints the usage error to io.errors.
bool savesOverTheRun(const Arguments& arguments, const Inputs& inputs, const Io& io);

// Whether the layout to save counts bytes of UTF-8, which tools that count characters misread
// when the data holds characters beyond ASCII: then the run tells (unless -q).
bool layoutCountsUtf8Bytes(const Arguments& arguments);

// Whether bytes hold one beyond ASCII (0x80 and up).
bool holdsBeyondAscii(std::string_view bytes);

// Writes the layout of the run's one conversion to --save-layout's file. input: the file converted
// (empty for a stream); a new layout file has no permission bit that it lacks. output: the file that
// the conversion wrote, or none for standard output (tally.beyondAscii then says what it held).
void saveLayout(const Arguments& arguments,
                const std::filesystem::path& input,
                const ConversionReport& report,
                const std::optional<std::filesystem::path>& output,
                Tally& tally);

} // namespace padwright::cli
