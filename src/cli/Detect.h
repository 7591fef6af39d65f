#pragma once

// Detection: --detect prints how each input should be read and converts nothing; --auto reads each
// input as it is found to be, before converting it.

#include "cli/Arguments.h"
#include "cli/Cli.h"
#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/sample/Detection.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace padwright::cli {

// --detect's choices: no other option than --input-encoding, and no FILE: standard input unless it
// is a terminal.
void checkDetectArguments(Arguments& parsed, const std::set<std::string_view>& given, bool inputIsTerminal);

// Reads the start of input into sample and finds its reading there (for the delimiter given, if
// one was; in the input's encoding), reading on past it for quotes when input can be read again
// (see Detection::DetectIn).
Status detectIn(BlockFiles::ByteSource& input,
                const Arguments& arguments,
                std::string& sample,
                Detection::Dialect& dialect);

// --detect: each input's name, a tab and the options it should be read with, on standard output.
int printReadings(const Arguments& arguments, Io& io);

// --auto on a file: finds its reading. options holds the run's options, and then the file's;
// detected is set to the reading, as words.
Status detectFile(const std::filesystem::path& input,
                  const Arguments& arguments,
                  ConversionOptions& options,
                  std::string& detected);

// --auto on a stream: finds its reading in the sample at its start, then rewinds it, or, when it
// cannot be rewound, sets input to replayed, which hands the sample to the conversion before the
// rest. options and detected as for detectFile.
Status detectStream(BlockFiles::InputFile& file,
                    const Arguments& arguments,
                    std::optional<Detection::ReplayedSource>& replayed,
                    BlockFiles::ByteSource*& input,
                    ConversionOptions& options,
                    std::string& detected);

} // namespace padwright::cli
