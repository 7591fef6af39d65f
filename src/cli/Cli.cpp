/*
 * Parses the arguments first, so that a usage error ends the run before any input is touched. Then
 * either prints what detection finds (--detect) or collects the inputs, refuses combinations that
 * cannot run, and drops streams that cannot be written. Streams are converted before files, under
 * one progress display. The layout is saved from the last report, and the run ends with a summary
 * line or a log line. shareCores splits the cores between files converted at once and threads
 * within each file.
 */
#include "cli/Cli.h"

#include "cli/Arguments.h"
#include "cli/Convert.h"
#include "cli/Detect.h"
#include "cli/Progress.h"
#include "cli/SaveLayout.h"
#include "conversion/text/Encoding.h"

#include <algorithm>
#include <optional>
#include <string>

namespace padwright::cli {

CoreShare shareCores(unsigned jobs, std::size_t files, unsigned threads, unsigned cores)
{
    CoreShare share;
    // The file count is the smallest of -j, the number of files and the cores, but never below 1.
    // For example, jobs=4, files=10 and cores=8 give 4; with no files at all the result is still
    // 1.
    share.files =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({jobs, files, cores})));
    // The cores are divided by the file count with the remainder dropped, and --threads can only
    // lower that. For example, cores=8 with 4 files and threads=0 gives min(8, 2) = 2; cores=6
    // with 4 files gives 1.
    share.threadsPerFile = std::max(1u, std::min(threads != 0 ? threads : cores, cores / share.files));
    return share;
}

namespace {

// "2 characters replaced", "1 character transliterated".
std::string changedCount(std::uint64_t changed, Unmappable unmappable)
{
    // Picks the singular only for exactly 1, so a count of 0 reads "0 characters".
    return std::to_string(changed) + (changed == 1 ? " character " : " characters ") +
           (unmappable == Unmappable::Transliterate ? "transliterated" : "replaced");
}

// The line that tells the characters changed when no summary line does (standard error is no
// terminal): for logs.
std::string changedLine(std::uint64_t changed, const ConversionOptions& options)
{
    // Dereferences outputEncoding without checking it; the only caller tests it first.
    const std::string& encoding = options.outputEncoding->name();
    return "padwright-cli: " + changedCount(changed, options.unmappable) +
           (options.unmappable == Unmappable::Transliterate ? " into " + encoding
                                                            : " by " + encoding + "'s replacement") +
           "\n";
}

} // namespace

int runCli(const std::vector<std::string>& args, Io& io)
{
    Arguments arguments;
    if (const std::optional<int> ended = readArguments(args, io, arguments))
        return *ended;

    // --detect prints each input's reading and returns without converting or tallying anything.
    if (arguments.detectOnly)
        return printReadings(arguments, io);

    Tally tally(io.errors);
    // --per-block also silences the remark that widths change between blocks, because that was
    // asked for.
    tally.quiet = arguments.quiet || arguments.perBlock;
    Inputs inputs = collectInputs(arguments, tally);
    // Both checks need the collected inputs, yet they run before any conversion, so a refusal
    // leaves no output behind.
    if (tooManyToSave(arguments, inputs.jobs.size() + inputs.streams.size(), io.errors) ||
        savesOverTheRun(arguments, inputs, io))
        return kExitUsage;
    if (arguments.options.verify && !inputs.streams.empty()) {
        io.errors << "padwright-cli: --verify reads each output back, and standard output cannot be: convert "
                     "files; try 'padwright-cli --help'\n";
        return kExitUsage;
    }
    if (!inputs.streams.empty())
        dropUnusableStreams(inputs.streams, io, tally);

    // The progress line is drawn only for a terminal and not under --quiet; the byte count and
    // timing are still kept for the summary.
    Progress progress(io.errors, inputs.jobs.size(), io.errorsIsTerminal && !arguments.quiet);
    tally.shown = &progress;
    convertStreams(inputs.streams, io, arguments, progress, tally);
    convertFiles(inputs.jobs, arguments, progress, tally);
    // Stops the progress display before the summary, so the summary is not drawn over.
    progress.stop();
    // The layout comes from the last successful report. The first file job gives the path names;
    // with only streams, an empty path and no output are passed.
    if (arguments.saveLayout && tally.lastReport)
        saveLayout(arguments, inputs.jobs.empty() ? std::filesystem::path() : inputs.jobs.front().input,
                   *tally.lastReport,
                   inputs.jobs.empty() ? std::nullopt : std::optional(inputs.jobs.front().output), tally);
    // Names the detected reading only when the run had exactly one input, since tally.detected
    // holds just the last one.
    if (io.errorsIsTerminal && !arguments.quiet)
        io.errors << summaryLine(tally.converted, tally.failed, progress.bytes, progress.seconds(),
                                 arguments.options.verify)
                  << (tally.replaced > 0 ? ", " + changedCount(tally.replaced, arguments.options.unmappable)
                                         : "")
                  << (inputs.jobs.size() + inputs.streams.size() == 1 && !tally.detected.empty()
                          ? "; read with " + tally.detected + " (found)"
                          : "")
                  << "\n";
    else if (!arguments.quiet && tally.replaced > 0 && arguments.options.outputEncoding)
        io.errors << changedLine(tally.replaced, arguments.options);
    // Nothing converted at all (such as a folder with no matching file) is a failed run.
    return tally.converted == 0 ? kExitFailed : tally.status;
}

} // namespace padwright::cli
