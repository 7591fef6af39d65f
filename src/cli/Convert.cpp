/*
 * Turns the command line's inputs into work and converts it. Folders expand into their files by
 * extension. Every file is given an output name that OutputClaims must grant, so two inputs never
 * share an output. Standard input and named pipes become streams, converted one after another into
 * standard output through a sink that counts what went out. Files are shared among worker threads
 * that take the next index from one atomic counter. Every result reaches the Tally and the
 * progress line under the progress's errorsMutex(). CliObserver prints failures and adds bytes to
 * the progress count.
 */
#include "cli/Convert.h"

#include "base/ErrorReport.h"
#include "batch/OutputClaims.h"
#include "cli/Detect.h"
#include "cli/SaveLayout.h"
#include "conversion/back/FixedRecords.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/io/BlockFiles.h"
#include "filelist/FolderFiles.h"
#include "padwright/Config.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace padwright::cli {
namespace {

// Reports of the folder walk: what could not be read or listed, in plain words.
struct WalkFailures final : FailureSink
{
    // Collected during the walk and appended to unreadable only after the walk ends.
    void report(const Failure& failure) override { messages.push_back(failure.description); }
    std::vector<std::string> messages;
};

// The files of folder and its subfolders that "Add All" in the window would add for the pattern
// "*.extension" (same scan, same filters, letter case ignored). Folders that cannot be read,
// failures to list one, and links left out because they lead out of folder are named in unreadable.
std::vector<fs::path>
filesInFolder(const std::string& folder, const std::string& extension, std::vector<std::string>& unreadable)
{
    constexpr std::string_view kWalk = "in padwright-cli folder walk ";
    std::vector<fs::path> files;
    WalkFailures failures;
    Trap trap(kWalk, failures);
    FolderFiles::addFolderFiles(
        folder, "*." + extension, failures, [] {}, [&](const std::string& path) { files.emplace_back(path); },
        &trap,
        [&](const std::string& removed, const std::error_code& error) {
            // Drops one trailing slash, so "data/" is named "data"; a lone "/" is kept as it is.
            std::string name = removed;
            if (name.size() > 1 && name.ends_with('/'))
                name.pop_back();
            unreadable.push_back("cannot read folder '" + name + "': " + error.message());
        },
        [&](const std::string& link, const std::string& target) {
            unreadable.push_back("'" + link + "' is not converted: it is a symbolic link to '" + target +
                                 "', outside the folder '" + folder + "'");
        });
    // Failures reported through the sink come after the unreadable-folder and link messages.
    for (const std::string& message : failures.messages)
        unreadable.push_back(message);
    return files;
}

// Prints trapped failures in the window's report form, and counts bytes for the progress line.
class CliObserver final : public ConversionObserver
{
public:
    explicit CliObserver(Progress& progress)
        : m_progress(progress)
    {
    }
    // Percent progress and event pumping are not needed here: the CLI's progress line is driven by
    // bytesDone.
    void progress(int) override {}
    void pumpEvents() override {}
    void bytesDone(std::uint64_t count) override { m_progress.bytes += count; }
    void report(const Failure& failure) override
    {
        // Carriage returns become newlines so that every part of the report is printed on its own
        // line.
        std::string text =
            ApplicationErrorText(failure.description, failure.location, failure.label, config::kSupportEmail);
        std::replace(text.begin(), text.end(), '\r', '\n');
        // Worker threads report at the same time; the lock keeps each line whole and away from the
        // progress line.
        std::lock_guard lock(m_progress.errorsMutex());
        m_progress.printLine("padwright-cli: " + text);
    }

private:
    Progress& m_progress;
};

using platform::FileId;

std::optional<FileId> fileIdOf(int descriptor)
{
    const std::optional<platform::FileInfo> info = platform::fileInfo(descriptor);
    return info ? std::optional(info->id) : std::nullopt;
}

// Standard output, counting what is handed to it: a stream whose conversion fails after some of
// its output went out cannot take it back, and says so. With watchAscii, it notes whether the
// bytes held one beyond ASCII.
class CountingSink final : public ByteSink
{
public:
    CountingSink(ByteSink& sink, bool watchAscii)
        : m_sink(sink)
        , m_watchAscii(watchAscii)
    {
    }
    // Counts the bytes before handing them on, so handed() includes a write that then fails.
    Status write(std::string_view bytes) override
    {
        m_handed += bytes.size();
        // Once one byte beyond ASCII is seen, the remaining writes are not scanned.
        if (m_watchAscii && !m_beyondAscii)
            m_beyondAscii = holdsBeyondAscii(bytes);
        return m_sink.write(bytes);
    }
    Status accepting() const override { return m_sink.accepting(); }
    std::uint64_t handed() const { return m_handed; }
    bool beyondAscii() const { return m_beyondAscii; }

private:
    ByteSink& m_sink;
    std::uint64_t m_handed = 0;
    bool m_watchAscii;
    bool m_beyondAscii = false;
};

// The failure of a stream whose output has partly gone out.
std::string incompleteOutput(std::string message)
{
    constexpr std::string_view kNothingWritten = ": nothing is written for it";
    // For example, "x: nothing is written for it" becomes "x: the output so far is incomplete".
    if (message.ends_with(kNothingWritten))
        message.resize(message.size() - kNothingWritten.size());
    return message + ": the output so far is incomplete";
}

// What a converted input's report tells the user: that the classic layout's widths moved between
// blocks (once, unless quiet). Call with the progress's errorsMutex() held.
void converted(const std::string& name, ConversionReport&& report, Tally& tally)
{
    ++tally.converted;
    tally.replaced += report.replaced;
    if (report.widthsChangeLine != 0 && !tally.quiet)
        tally.note("'" + name + "': column widths change at line " + std::to_string(report.widthsChangeLine) +
                   " (each 64 KiB block is measured alone): --whole-file gives the whole file one layout");
    // Each success overwrites lastReport, so with several workers it holds whichever input
    // finished last.
    tally.lastReport = std::move(report);
}

} // namespace

std::string
summaryLine(std::size_t converted, std::size_t failed, std::uint64_t bytes, double seconds, bool checked)
{
    char amount[64];
    // Below a million bytes the exact count is shown ("1 byte", "999 bytes"). From a million on,
    // decimal megabytes are shown, so 2,500,000 gives "2.5 MB".
    if (bytes < 1'000'000)
        std::snprintf(amount, sizeof amount, "%llu byte%s", static_cast<unsigned long long>(bytes),
                      bytes == 1 ? "" : "s");
    else
        std::snprintf(amount, sizeof amount, "%.1f MB", static_cast<double>(bytes) / 1e6);
    char line[160];
    std::snprintf(line, sizeof line, "padwright-cli: %zu file%s converted%s, %zu failed, %s in %.1f s",
                  converted, converted == 1 ? "" : "s", checked ? " and checked" : "", failed, amount,
                  seconds);
    return line;
}

Inputs collectInputs(const Arguments& arguments, Tally& tally)
{
    Inputs collected;
    OutputClaims claims;
    auto addJob = [&](const fs::path& input) {
        // Without an output folder, the output goes next to its input.
        fs::path folder = arguments.outputFolder ? *arguments.outputFolder : input.parent_path();
        const std::string name = input.filename().string();
        fs::path output = folder / (arguments.toCsv ? FixedRecords::CsvFileName(name) : OutputFileName(name));
        const OutputClaims::Claim claim = claims.claim(input, output);
        // An input that already holds this output is skipped without a message, so an input named
        // twice is converted once.
        if (claim.verdict == OutputClaims::Verdict::SameInput)
            return;
        // Any other taken claim is a failure for this input, and no job is made for it.
        if (claim.verdict != OutputClaims::Verdict::Free) {
            tally.fail(OutputClaimMessage(claim, input, output));
            return;
        }
        collected.jobs.push_back({input, output});
    };
    bool standardInput = false;
    for (const std::string& input : arguments.inputs) {
        std::optional<platform::FileInfo> info;
        if (input == "-") {
            // A second "-" fails, yet standard input still appears only once among the streams.
            if (standardInput)
                tally.fail("standard input is given more than once");
            else
                collected.streams.push_back({input});
            standardInput = true;
        } else if ((info = platform::fileInfo(input)) && info->kind == platform::FileKind::Directory) {
            std::vector<std::string> unreadable;
            const std::vector<fs::path> files = filesInFolder(input, arguments.extension, unreadable);
            for (const std::string& message : unreadable)
                tally.fail(message, false);
            // An empty folder is reported as a note, not a failure. The run still ends as failed
            // if nothing is converted at all.
            if (files.empty() && unreadable.empty())
                tally.errors << "padwright-cli: no file matches '*." << printable(arguments.extension)
                             << "' in folder '" << printable(input) << "'\n";
            for (const fs::path& file : files)
                addJob(file);
        } else if (info && info->kind == platform::FileKind::Pipe) {
            collected.streams.push_back({input}); // read like standard input, e.g. <(command)
        } else {
            addJob(input); // regular files; anything else is refused when opened
        }
    }
    return collected;
}

void dropUnusableStreams(std::vector<StreamInput>& streams, const Io& io, Tally& tally)
{
    // Bit 1 marks standard output as closed at start. Every stream is dropped then, named pipes
    // included, since all of them write there.
    if (io.closedStandard & 2u) {
        tally.fail("standard output is closed: nothing is converted to it");
        streams.clear();
    } else if (const std::optional<FileId> out = fileIdOf(io.outputDescriptor)) {
        std::erase_if(streams, [&](const StreamInput& stream) {
            if (stream.name != "-")
                return false;
            const std::optional<FileId> in = fileIdOf(io.input);
            // Only "-" is compared with standard output, by device and inode. The check is skipped
            // when standard input was closed at start.
            if (in && in->device == out->device && in->inode == out->inode && !(io.closedStandard & 1u)) {
                tally.fail("standard input and standard output are the same file: it is not converted");
                return true;
            }
            return false;
        });
    }
}

void convertStreams(const std::vector<StreamInput>& streams,
                    Io& io,
                    const Arguments& arguments,
                    Progress& progress,
                    Tally& tally)
{
    for (const StreamInput& stream : streams) {
        CliObserver observer(progress);
        BlockFiles::InputFile file;
        Status result;
        if (stream.name == "-") {
            // A closed standard input becomes this stream's failure, instead of a read from its
            // descriptor.
            result = io.closedStandard & 1u
                         ? Status::error("standard input is closed: there is nothing to convert")
                         : file.openDescriptor(io.input, "standard input");
        } else {
            result = file.open(stream.name, BlockFiles::SpecialFiles::ReadPipes);
        }
        CountingSink output(io.output, layoutCountsUtf8Bytes(arguments));
        ConversionReport report;
        std::optional<ConversionOptions> found; // the options as detection changes them
        std::string detected;
        // A stream's sample cannot be read again: it is handed to the conversion before the rest.
        std::optional<Detection::ReplayedSource> replayed;
        BlockFiles::ByteSource* input = &file;
        // Detection reads a sample. It may point input at a replayed source that hands the sample
        // back before the rest. found starts as a copy of the given options.
        if (result.ok() && arguments.detect)
            result =
                detectStream(file, arguments, replayed, input, found.emplace(arguments.options), detected);
        if (result.ok())
            result = arguments.toCsv ? FixedRecords::ConvertToCsv(file, output, *arguments.toCsv, observer)
                                     : ConvertStream(*input, output, found ? *found : arguments.options,
                                                     observer, &report);
        // Held while the tally is updated, because CliObserver reports take the same lock.
        std::lock_guard lock(progress.errorsMutex());
        if (!result.ok()) {
            // If any bytes already went to standard output, the message says the output is
            // incomplete.
            tally.fail(output.handed() > 0 ? incompleteOutput(result.message()) : result.message());
        } else {
            converted(stream.name == "-" ? "standard input" : stream.name, std::move(report), tally);
            // These are overwritten by each successful stream, so the last one is kept.
            tally.detected = std::move(detected);
            tally.beyondAscii = output.beyondAscii();
        }
    }
}

void convertFiles(const std::vector<Job>& jobs, const Arguments& arguments, Progress& progress, Tally& tally)
{
    const CoreShare share =
        shareCores(arguments.jobs, jobs.size(), arguments.options.threads, WorkerCount(ConversionOptions()));
    ConversionOptions options = arguments.options;
    // Every file gets the per-file share, in place of the --threads value itself.
    options.threads = share.threadsPerFile;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        CliObserver observer(progress);
        // next++ hands each index to exactly one worker. A worker stops once its index passes the
        // last job.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Status result;
            ConversionReport report;
            std::string detected;
            // An exception becomes this job's failure, so the worker goes on with the next job.
            try {
                std::optional<ConversionOptions> found; // the options as detection changes them
                if (arguments.detect)
                    result = detectFile(jobs[i].input, arguments, found.emplace(options), detected);
                if (result.ok())
                    result = arguments.toCsv
                                 ? FixedRecords::ConvertFileToCsv(jobs[i].input, jobs[i].output,
                                                                  *arguments.toCsv, observer)
                                 : ConvertFile(jobs[i].input, jobs[i].output, found ? *found : options,
                                               observer, BlockFiles::SpecialFiles::Refuse, &report);
            } catch (const std::exception& e) {
                result = Status::error("'" + jobs[i].input.string() + "' is not converted: " + e.what());
            }
            {
                std::lock_guard lock(progress.errorsMutex());
                if (!result.ok()) {
                    tally.fail(result.message());
                } else {
                    converted(jobs[i].input.string(), std::move(report), tally);
                    tally.detected = std::move(detected);
                }
            }
            // Counted for failures too, and outside the lock, so the progress line moves for every
            // job taken.
            ++progress.filesDone;
        }
    };
    std::vector<std::thread> pool;
    // share.files - 1 threads join the calling thread. For example, share.files = 4 starts 3
    // threads, and share.files = 1 converts on the caller alone.
    for (unsigned i = 1; i < share.files; ++i)
        pool.emplace_back(worker);
    worker();
    // Joined before returning, so every tally and progress update is done when the caller reads
    // them.
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace padwright::cli
