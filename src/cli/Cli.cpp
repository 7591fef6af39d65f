#include "cli/Cli.h"

#include "conversion/FileConversion.h"
#include "padwright/Config.h"
#include "shell/ErrorReport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace padwright::cli {
namespace {

constexpr const char* kUsage =
    "Usage: padwright-cli [--sep TEXT] [--whole-file] [-o DIR] [--ext EXT] [-j N] [-q] INPUT...\n"
    "Converts comma-separated text files into fixed-width text files.\n"
    "\n"
    "INPUT is a file, a folder (every file named *.EXT in it and its subfolders), or - for\n"
    "standard input, converted to standard output. Each output is named after its input with\n"
    "the last extension replaced by .txt.\n"
    "\n"
    "  --sep TEXT     put TEXT after every field (default: one blank; may be empty)\n"
    "  --whole-file   lay out the whole file as one block (two passes over the file)\n"
    "  -o DIR         write every output into DIR (default: beside its input)\n"
    "  --ext EXT      extension of the files taken from folders (default: csv)\n"
    "  -j N           convert up to N files at once (default: 1)\n"
    "  -q             no progress on standard error\n"
    "  --help         show this help\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 when every input converted, 1 when any failed, 2 for a usage error.\n";

struct Arguments
{
    ConversionOptions options;
    std::optional<fs::path> outputFolder;
    std::string extension = "csv";
    unsigned jobs = 1;
    bool quiet = false;
    std::vector<std::string> inputs;
};

struct Job
{
    fs::path input;
    fs::path output;
};

struct UsageError
{
    std::string message;
};

Arguments parse(const std::vector<std::string>& args, bool& done, std::ostream& out)
{
    Arguments parsed;
    bool optionsEnded = false;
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
    if (parsed.inputs.empty())
        throw UsageError{"no input given"};
    return parsed;
}

// Every file named *.extension below folder, in a reproducible order. Links to folders are not
// followed, so a link to a parent folder cannot make the walk endless.
std::vector<fs::path>
filesInFolder(const fs::path& folder, const std::string& extension, std::error_code& error)
{
    std::vector<fs::path> files;
    const std::string suffix = "." + extension;
    for (auto it =
             fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            it->is_regular_file(ignored))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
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
        std::snprintf(line, sizeof line, "\r%zu/%zu files, %.1f MB, %.0f MB/s   ", filesDone.load(), m_files,
                      megabytes, seconds > 0 ? megabytes / seconds : 0.0);
        m_errors << line << std::flush;
    }

    std::ostream& m_errors;
    std::size_t m_files;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// Prints trapped failures in the window's report form, and counts bytes for the progress line.
class CliObserver final : public ConversionObserver
{
public:
    CliObserver(std::ostream& errors, std::mutex& mutex, std::atomic<std::uint64_t>& bytes)
        : m_errors(errors)
        , m_mutex(mutex)
        , m_bytes(bytes)
    {
    }
    void progress(int) override {}
    void pumpEvents() override {}
    void bytesDone(std::uint64_t count) override { m_bytes += count; }
    void report(const Failure& failure) override
    {
        std::string text =
            ApplicationErrorText(failure.description, failure.location, failure.label, config::kSupportEmail);
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::lock_guard lock(m_mutex);
        m_errors << "padwright-cli: " << text << "\n";
    }

private:
    std::ostream& m_errors;
    std::mutex& m_mutex;
    std::atomic<std::uint64_t>& m_bytes;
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
        io.errors << "padwright-cli: " << error.message
                  << "\nTry 'padwright-cli --help' for more information.\n";
        return kExitUsage;
    }
    std::error_code error;
    if (arguments.outputFolder && !fs::is_directory(*arguments.outputFolder, error)) {
        io.errors << "padwright-cli: output folder '" << arguments.outputFolder->string()
                  << "' does not exist\n";
        return kExitUsage;
    }

    int status = kExitOk;
    auto fail = [&](const std::string& message) {
        io.errors << "padwright-cli: " << message << "\n";
        status = kExitFailed;
    };

    // Collect the jobs; two inputs must never write the same output.
    std::vector<Job> jobs;
    std::map<fs::path, fs::path> writers;
    bool standardInput = false;
    auto addJob = [&](const fs::path& input) {
        fs::path folder = arguments.outputFolder ? *arguments.outputFolder : input.parent_path();
        fs::path output = folder / OutputFileName(input.filename().string());
        const fs::path key = fs::weakly_canonical(output, error);
        auto [it, added] = writers.emplace(error ? output : key, input);
        if (!added) {
            fail("'" + input.string() + "' is not converted: its output '" + output.string() +
                 "' is also the output of '" + it->second.string() + "'");
            return;
        }
        jobs.push_back({input, output});
    };
    for (const std::string& input : arguments.inputs) {
        if (input == "-") {
            if (standardInput)
                fail("standard input is given more than once");
            standardInput = true;
        } else if (fs::is_directory(input, error)) {
            const std::vector<fs::path> files = filesInFolder(input, arguments.extension, error);
            if (error)
                fail("cannot list folder '" + input + "': " + error.message());
            else if (files.empty() && !arguments.quiet)
                io.errors << "padwright-cli: no ." << arguments.extension << " files in '" << input << "'\n";
            for (const fs::path& file : files)
                addJob(file);
        } else {
            addJob(input);
        }
    }

    Progress progress(io.errors, jobs.size(), io.errorsIsTerminal && !arguments.quiet);
    std::mutex& errorsMutex = progress.errorsMutex();

    if (standardInput) {
        CliObserver observer(io.errors, errorsMutex, progress.bytes);
        RFTSFSO::InputFile file;
        Status result = file.openDescriptor(io.input, "standard input");
        if (result.ok())
            result = ConvertStream(file, io.output, arguments.options, observer);
        if (!result.ok()) {
            std::lock_guard lock(errorsMutex);
            fail(result.message());
        }
    }

    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        CliObserver observer(io.errors, errorsMutex, progress.bytes);
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            const Status result = ConvertFile(jobs[i].input, jobs[i].output, arguments.options, observer);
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
