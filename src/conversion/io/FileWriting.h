#pragma once

// Writing an output file from an input file safely: the output takes its name only once it is
// whole, and never replaces its own input.

#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace padwright {

// Why a file is not converted when its output would be the file itself.
inline constexpr std::string_view kReplacesInputText = "its output would replace it: choose an output folder";

// Writes output from input, safely: opens input (special as for ConvertFile), refuses an output that
// is the input itself, and lets write(input, output) fill a new output file, which takes its name
// (replacing any earlier one) only when write succeeds. A new output has no permission bit that the
// input lacks (OutputFile::create).
Status WriteFileFrom(const std::filesystem::path& input,
                     const std::filesystem::path& output,
                     BlockFiles::SpecialFiles special,
                     const std::function<Status(BlockFiles::InputFile&, BlockFiles::OutputFile&)>& write);

// Whether both paths name one existing file (after links, by device and inode).
bool SameFile(const std::filesystem::path& first, const std::filesystem::path& second);

} // namespace padwright
