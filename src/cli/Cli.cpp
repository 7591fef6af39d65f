#include "cli/Cli.h"

#include "base/ErrorReport.h"
#include "batch/OutputClaims.h"
#include "conversion/FileConversion.h"
#include "filelist/AddFolderFiles.h"
#include "padwright/Config.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace padwright::cli {
namespace {

constexpr const char* kUsage =
    "Usage: padwright-cli [--sep TEXT] [--whole-file] [--csv] [-d CHAR] [--widths LIST]\n"
    "                     [--overflow MODE] [--right LIST] [--width-unit UNIT] [--eol EOL]\n"
    "                     [-o DIR] [--ext EXT] [-j N] [-q] INPUT...\n"
    "Converts comma-separated text files into fixed-width text files.\n"
    "\n"
    "INPUT is a file, a folder (every file named *.EXT in it and its subfolders), or - for\n"
    "standard input, converted to standard output. Each output is named after its input with\n"
    "the last extension replaced by .txt.\n"
    "\n"
    "  --sep TEXT             put TEXT after every field (default: one blank; may be empty)\n"
    "  --whole-file           lay out the whole file as one block (two passes over the file)\n"
    "  --csv                  read as standard CSV (quoted fields, CR LF or LF records)\n"
    "  -d, --delimiter CHAR   input field delimiter: one character, or the word \"tab\"\n"
    "  --widths LIST          given widths, e.g. 10,30,12 (not with --whole-file)\n"
    "  --overflow MODE        error (default) or truncate; only with --widths\n"
    "  --right LIST           1-based column numbers to right-align, e.g. 3,4\n"
    "  --width-unit UNIT      bytes (default), chars or display\n"
    "  --eol EOL              crlf (default) or lf\n"
    "  -o DIR                 write every output into DIR (default: beside its input)\n"
    "  --ext EXT              extension of the files taken from folders (default: csv)\n"
    "  -j N                   convert up to N files at once (default: 1)\n"
    "  -q                     no progress on standard error\n"
    "  --help                 show this help\n"
    "  --version              show the version\n"
    "\n"
    "Exit status: 0 when every input converted, 1 when any failed, 2 for a usage error.\n";

struct UsageError
{
    std::string message;
};

struct Arguments
{
    ConversionOptions options;
    std::optional<fs::path> outputFolder;
    std::string extension = "csv";
    unsigned jobs = 1;
    bool quiet = false;
    std::vector<std::string> inputs;
};

// A comma-separated list of whole numbers from 1 to 999999999, for option.
std::vector<std::uint64_t> numberList(const std::string& option, const std::string& text)
{
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const bool digits =
            !item.empty() && item.size() < 10 &&
            std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoull(item) == 0)
            throw UsageError{option + " needs whole numbers from 1 up, separated by commas, not '" + text +
                             "'"};
        numbers.push_back(std::stoull(item));
        if (comma == text.size())
            return numbers;
        start = comma + 1;
    }
}

// The options value's own checks, named after the option that sets the wrong choice.
void checkOptions(const ConversionOptions& options)
{
    const std::optional<OptionsProblem> problem = ValidateOptions(options);
    if (!problem)
        return;
    const char* option = "";
    switch (problem->option) {
    case OptionsProblem::Option::Delimiter:
        option = "--delimiter";
        break;
    case OptionsProblem::Option::Widths:
        option = "--widths";
        break;
    case OptionsProblem::Option::Overflow:
        option = "--overflow";
        break;
    case OptionsProblem::Option::RightAligned:
        option = "--right";
        break;
    }
    throw UsageError{std::string(option) + ": " + problem->message};
}

struct Job
{
    fs::path input;
    fs::path output;
};

Arguments parse(const std::vector<std::string>& args, bool& done, std::ostream& out)
{
    Arguments parsed;
    bool optionsEnded = false;
    bool overflowGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const std::string& name) -> std::string {
            if (i + 1 >= args.size())
                throw UsageError{"option " + name + " needs a value"};
            return args[++i];
        };
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            parsed.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            out << kUsage;
            done = true;
            return parsed;
        } else if (arg == "--version") {
            out << "padwright-cli " << config::kVersion << "\n";
            done = true;
            return parsed;
        } else if (arg == "--sep") {
            parsed.options.separator = value(arg);
        } else if (arg.rfind("--sep=", 0) == 0) {
            parsed.options.separator = arg.substr(6);
        } else if (arg == "--whole-file") {
            parsed.options.wholeFile = true;
        } else if (arg == "--csv") {
            parsed.options.reading = Reading::Csv;
        } else if (arg == "-d" || arg == "--delimiter" || arg.rfind("--delimiter=", 0) == 0) {
            const std::string text = arg.rfind("--delimiter=", 0) == 0 ? arg.substr(12) : value(arg);
            if (text == "tab")
                parsed.options.delimiter = '\t';
            else if (text.size() == 1)
                parsed.options.delimiter = text[0];
            else
                throw UsageError{"--delimiter needs one character (one byte) or the word tab, not '" + text +
                                 "'"};
        } else if (arg == "--widths" || arg.rfind("--widths=", 0) == 0) {
            parsed.options.widths = numberList("--widths", arg == "--widths" ? value(arg) : arg.substr(9));
        } else if (arg == "--overflow" || arg.rfind("--overflow=", 0) == 0) {
            const std::string text = arg == "--overflow" ? value(arg) : arg.substr(11);
            if (text != "error" && text != "truncate")
                throw UsageError{"--overflow needs error or truncate, not '" + text + "'"};
            parsed.options.overflow = text == "error" ? Overflow::Error : Overflow::Truncate;
            overflowGiven = true;
        } else if (arg == "--right" || arg.rfind("--right=", 0) == 0) {
            parsed.options.rightAligned.clear();
            for (std::uint64_t column : numberList("--right", arg == "--right" ? value(arg) : arg.substr(8)))
                parsed.options.rightAligned.push_back(static_cast<std::size_t>(column - 1));
        } else if (arg == "--width-unit" || arg.rfind("--width-unit=", 0) == 0) {
            const std::string text = arg == "--width-unit" ? value(arg) : arg.substr(13);
            if (text == "bytes")
                parsed.options.widthUnit = WidthUnit::Bytes;
            else if (text == "chars")
                parsed.options.widthUnit = WidthUnit::Chars;
            else if (text == "display")
                parsed.options.widthUnit = WidthUnit::Display;
            else
                throw UsageError{"--width-unit needs bytes, chars or display, not '" + text + "'"};
        } else if (arg == "--eol" || arg.rfind("--eol=", 0) == 0) {
            const std::string text = arg == "--eol" ? value(arg) : arg.substr(6);
            if (text != "crlf" && text != "lf")
                throw UsageError{"--eol needs crlf or lf, not '" + text + "'"};
            parsed.options.rowEnd = text == "crlf" ? RowEnd::CrLf : RowEnd::Lf;
        } else if (arg == "-o") {
            parsed.outputFolder = fs::path(value(arg));
        } else if (arg == "--ext") {
            parsed.extension = value(arg);
        } else if (arg.rfind("--ext=", 0) == 0) {
            parsed.extension = arg.substr(6);
        } else if (arg == "-j" || (arg.rfind("-j", 0) == 0 && arg.size() > 2)) {
            const std::string text = arg == "-j" ? value(arg) : arg.substr(2);
            const bool digits =
                !text.empty() && text.size() < 5 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoul(text) == 0)
                throw UsageError{"-j needs a whole number from 1 to 9999, not '" + text + "'"};
            parsed.jobs = static_cast<unsigned>(std::stoul(text));
        } else if (arg == "-q") {
            parsed.quiet = true;
        } else {
            throw UsageError{"unknown option '" + arg + "'"};
        }
    }
    if (!parsed.options.widths.empty() && parsed.options.wholeFile)
        throw UsageError{"--widths cannot be combined with --whole-file"};
    if (overflowGiven && parsed.options.widths.empty())
        throw UsageError{"--overflow needs --widths"};
    checkOptions(parsed.options);
    if (parsed.inputs.empty())
        throw UsageError{"no input given"};
    return parsed;
}

// Reports of the folder walk: what could not be read or listed, in plain words.
struct WalkFailures final : ConversionObserver
{
    void progress(int) override {}
    void pumpEvents() override {}
    void report(const Failure& failure) override { messages.push_back(failure.description); }
    std::vector<std::string> messages;
};

// The files of folder and its subfolders that "Add All" in the window would add for the pattern
// "*.extension" (same scan, same filters, letter case ignored). Folders that cannot be read, and
// failures to list one, are named in unreadable.
std::vector<fs::path>
filesInFolder(const std::string& folder, const std::string& extension, std::vector<std::string>& unreadable)
{
    constexpr std::string_view kWalk = "in padwright-cli folder walk ";
    std::vector<fs::path> files;
    WalkFailures failures;
    Trap trap(kWalk, failures);
    FileList::AddFolderFiles(
        folder, "*." + extension, failures, [&](const std::string& path) { files.emplace_back(path); }, &trap,
        [&](const std::string& removed, const std::error_code& error) {
            std::string name = removed;
            if (name.size() > 1 && name.ends_with('/'))
                name.pop_back();
            unreadable.push_back("cannot read folder '" + name + "': " + error.message());
        });
    for (const std::string& message : failures.messages)
        unreadable.push_back(message);
    return files;
}

// A name as the terminal may show it: control characters (C0, DEL and C1) as \xHH escapes.
std::string printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            const unsigned char shown = c1 ? static_cast<unsigned char>(text[++i]) : byte;
            result += "\\x";
            result += kHex[shown >> 4];
            result += kHex[shown & 15];
        } else {
            result += text[i];
        }
    }
    return result;
}

class Progress
{
public:
    Progress(std::ostream& errors, std::size_t files, bool show)
        : m_errors(errors)
        , m_files(files)
    {
        if (show)
            m_thread = std::thread([this] { run(); });
    }
    ~Progress() { stop(); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        print();
        m_errors << "\n";
        m_width = 0;
    }

    // Prints a line of its own, clearing the progress line first. Call with errorsMutex() held.
    void printLine(const std::string& line)
    {
        if (m_width > 0)
            m_errors << "\r" << std::string(m_width, ' ') << "\r";
        m_errors << line << "\n";
        if (m_width > 0)
            m_errors << m_last << std::flush;
    }

    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::size_t> filesDone{0};
    std::mutex& errorsMutex() { return m_mutex; }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stopping; }))
            print();
    }

    void print()
    {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double megabytes = static_cast<double>(bytes.load()) / 1e6;
        char line[160];
        const int width =
            std::snprintf(line, sizeof line, "%zu/%zu files, %.1f MB, %.0f MB/s   ", filesDone.load(),
                          m_files, megabytes, seconds > 0 ? megabytes / seconds : 0.0);
        m_last = line;
        m_width = static_cast<std::size_t>(std::max(width, 0));
        m_errors << "\r" << m_last << std::flush;
    }

    std::ostream& m_errors;
    std::size_t m_files;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
    std::string m_last;      // the progress line on screen
    std::size_t m_width = 0; // its width; 0 when none is shown
};

// Prints trapped failures in the window's report form, and counts bytes for the progress line.
class CliObserver final : public ConversionObserver
{
public:
    CliObserver(Progress& progress)
        : m_progress(progress)
    {
    }
    void progress(int) override {}
    void pumpEvents() override {}
    void bytesDone(std::uint64_t count) override { m_progress.bytes += count; }
    void report(const Failure& failure) override
    {
        std::string text =
            ApplicationErrorText(failure.description, failure.location, failure.label, config::kSupportEmail);
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::lock_guard lock(m_progress.errorsMutex());
        m_progress.printLine("padwright-cli: " + text);
    }

private:
    Progress& m_progress;
};

struct FileId
{
    dev_t device;
    ino_t inode;
};

std::optional<FileId> fileIdOf(int descriptor)
{
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// An input read front to back and converted to standard output: "-" or a pipe given by name.
struct StreamInput
{
    std::string name; // "-" for standard input
};

} // namespace

int runCli(const std::vector<std::string>& args, Io& io)
{
    Arguments arguments;
    try {
        bool done = false;
        arguments = parse(args, done, io.errors);
        if (done)
            return kExitOk;
    } catch (const UsageError& error) {
        io.errors << "padwright-cli: " << printable(error.message)
                  << "\nTry 'padwright-cli --help' for more information.\n";
        return kExitUsage;
    }
    std::error_code error;
    if (arguments.outputFolder && !fs::is_directory(*arguments.outputFolder, error)) {
        io.errors << "padwright-cli: output folder '" << printable(arguments.outputFolder->string())
                  << "' does not exist\n";
        return kExitUsage;
    }

    int status = kExitOk;
    Progress* shown = nullptr; // once the progress line may be on screen
    auto fail = [&](const std::string& message) {
        const std::string line = "padwright-cli: " + printable(message);
        if (shown)
            shown->printLine(line);
        else
            io.errors << line << "\n";
        status = kExitFailed;
    };

    // Collect the jobs; two inputs must never write the same output, nor any its own input. A
    // file named twice (itself and through its folder) is converted once.
    std::vector<Job> jobs;
    std::vector<StreamInput> streams;
    OutputClaims claims;
    auto addJob = [&](const fs::path& input) {
        fs::path folder = arguments.outputFolder ? *arguments.outputFolder : input.parent_path();
        fs::path output = folder / OutputFileName(input.filename().string());
        const OutputClaims::Claim claim = claims.claim(input, output);
        if (claim.verdict == OutputClaims::Verdict::SameInput)
            return;
        if (claim.verdict != OutputClaims::Verdict::Free) {
            fail(OutputClaimMessage(claim, input, output));
            return;
        }
        jobs.push_back({input, output});
    };
    bool standardInput = false;
    for (const std::string& input : arguments.inputs) {
        struct stat info
        {
        };
        if (input == "-") {
            if (standardInput)
                fail("standard input is given more than once");
            else
                streams.push_back({input});
            standardInput = true;
        } else if (::stat(input.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::vector<std::string> unreadable;
            const std::vector<fs::path> files = filesInFolder(input, arguments.extension, unreadable);
            for (const std::string& message : unreadable)
                fail(message);
            if (files.empty() && unreadable.empty() && !arguments.quiet)
                io.errors << "padwright-cli: no ." << printable(arguments.extension) << " files in '"
                          << printable(input) << "'\n";
            for (const fs::path& file : files)
                addJob(file);
        } else if (S_ISFIFO(info.st_mode)) {
            streams.push_back({input}); // read like standard input, e.g. <(command)
        } else {
            addJob(input); // regular files; anything else is refused when opened
        }
    }

    if (!streams.empty()) {
        // Standard output must be open, and must not be an input: it would grow as it is read.
        if (io.closedStandard & 2u) {
            fail("standard output is closed: nothing is converted to it");
            streams.clear();
        } else if (const std::optional<FileId> out = fileIdOf(io.outputDescriptor)) {
            std::erase_if(streams, [&](const StreamInput& stream) {
                if (stream.name != "-")
                    return false;
                const std::optional<FileId> in = fileIdOf(io.input);
                if (in && in->device == out->device && in->inode == out->inode && !(io.closedStandard & 1u)) {
                    fail("standard input and standard output are the same file: it is not converted");
                    return true;
                }
                return false;
            });
        }
    }

    Progress progress(io.errors, jobs.size(), io.errorsIsTerminal && !arguments.quiet);
    std::mutex& errorsMutex = progress.errorsMutex();
    shown = &progress;

    for (const StreamInput& stream : streams) {
        CliObserver observer(progress);
        RFTSFSO::InputFile file;
        Status result;
        if (stream.name == "-") {
            result = io.closedStandard & 1u
                         ? Status::error("standard input is closed: there is nothing to convert")
                         : file.openDescriptor(io.input, "standard input");
        } else {
            result = file.open(stream.name, RFTSFSO::SpecialFiles::ReadPipes);
        }
        if (result.ok())
            result = ConvertStream(file, io.output, arguments.options, observer);
        if (!result.ok()) {
            std::lock_guard lock(errorsMutex);
            fail(result.message());
        }
    }

    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        CliObserver observer(progress);
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Status result;
            try {
                result = ConvertFile(jobs[i].input, jobs[i].output, arguments.options, observer);
            } catch (const std::exception& e) {
                result = Status::error("'" + jobs[i].input.string() + "' is not converted: " + e.what());
            }
            if (!result.ok()) {
                std::lock_guard lock(errorsMutex);
                fail(result.message());
            }
            ++progress.filesDone;
        }
    };
    const unsigned threads = std::min<std::size_t>(arguments.jobs, std::max<std::size_t>(jobs.size(), 1));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
    progress.stop();
    return status;
}

} // namespace padwright::cli
