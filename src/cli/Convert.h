#pragma once

// The conversion of the inputs: files and folders, each file into its output (several at once), and
// standard input and pipes into standard output. Failures are printed as they come and counted for
// the summary line and the exit status.

#include "cli/Arguments.h"
#include "cli/Cli.h"
#include "cli/Progress.h"
#include "conversion/options/ConversionOptions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace padwright::cli {

// A file to convert, and the file its output goes to.
struct Job
{
    std::filesystem::path input;
    std::filesystem::path output;
};

// An input read front to back and converted to standard output: "-" or a pipe given by name.
struct StreamInput
{
    std::string name; // "-" for standard input
};

// What the inputs come to: files, each with its output, and streams converted to standard output.
struct Inputs
{
    std::vector<Job> jobs;
    std::vector<StreamInput> streams;
};

// The closing line of a run on a terminal, such as "3 files converted, 1 failed, 2.4 MB in 0.8 s".
std::string
summaryLine(std::size_t converted, std::size_t failed, std::uint64_t bytes, double seconds, bool checked);

// The run's failures, printed as they come, and its counts for the summary line and the exit status.
struct Tally
{
    explicit Tally(std::ostream& errors)
        : errors(errors)
    {
    }

    // Prints a failure; an input's failure (not a folder's) counts in the summary. Once the progress
    // line may be on screen (shown), call with its errorsMutex() held.
    void fail(const std::string& message, bool anInput = true)
    {
        const std::string line = "padwright-cli: " + printable(message);
        if (shown)
            shown->printLine(line);
        else
            errors << line << "\n";
        status = kExitFailed;
        failed += anInput ? 1 : 0;
    }

    // Prints a remark on an input that converted. Call as fail().
    void note(const std::string& message)
    {
        const std::string line = "padwright-cli: " + printable(message);
        if (shown)
            shown->printLine(line);
        else
            errors << line << "\n";
    }

    std::ostream& errors;
    Progress* shown = nullptr;                  // once the progress line may be on screen
    bool quiet = false;                         // no remarks (-q, or widths per block asked for)
    std::optional<ConversionReport> lastReport; // of the last input that converted
    std::string detected;                       // with --auto: the last input's reading, as words
    std::uint64_t replaced = 0; // characters written as the encoding's replacement, or transliterated
    bool beyondAscii = false;   // what a stream wrote held a byte beyond ASCII (watched for --save-layout)
    int status = kExitOk;
    std::size_t failed = 0;                // inputs that failed
    std::atomic<std::size_t> converted{0}; // inputs converted
};

// Two inputs must never write the same output, nor any its own input. A file named twice (itself
// and through its folder) is converted once.
Inputs collectInputs(const Arguments& arguments, Tally& tally);

// Standard output must be open, and must not be an input: it would grow as it is read.
void dropUnusableStreams(std::vector<StreamInput>& streams, const Io& io, Tally& tally);

// Each stream in turn into standard output.
void convertStreams(const std::vector<StreamInput>& streams,
                    Io& io,
                    const Arguments& arguments,
                    Progress& progress,
                    Tally& tally);

// The files, up to --jobs of them at once as the cores allow (see shareCores), each into its output.
void convertFiles(const std::vector<Job>& jobs, const Arguments& arguments, Progress& progress, Tally& tally);

} // namespace padwright::cli
