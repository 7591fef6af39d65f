#pragma once

// The layout of a whole text under any options, worked out the plain way for the options fuzz
// target: the text split into records and fields one byte at a time, each field decoded into
// characters, then every row padded and joined. It takes nothing from the engine but the options'
// type, so that where the two disagree one of them breaks a rule of README.md ("Reading
// real-world CSV", "How a file is laid out") or of the engine's headers. The text is taken as the
// whole file and as one block: per-block and whole-file widths are then the same.

#include "conversion/options/ConversionOptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::LayoutModel {

struct Result
{
    // The output and the column widths it has, unless the text is bad input.
    bool ok = true;
    std::string output;
    std::vector<std::uint64_t> widths;
    // Bad input: the start of the engine's description and where it is (line and column from 1).
    std::string what;
    std::uint64_t line = 0;
    std::size_t column = 0;
    // The output would be longer than the caller wanted to check: nothing else is set.
    bool tooLarge = false;
};

// REQUIRES: ValidateOptions(options) finds no problem.
Result layOut(std::string_view text, const ConversionOptions& options, std::uint64_t maxOutput);

} // namespace padwright::LayoutModel
