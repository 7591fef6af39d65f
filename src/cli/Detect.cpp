/*
 * Implements --detect and --auto on top of Detection::DetectIn. detectIn is the one step every
 * caller shares: it passes the delimiter only when one was given, along with the input encoding.
 * printReadings opens each input in turn, detects its dialect and writes one line for it; a
 * failing input is reported and the next one still runs. detectFile and detectStream fold the
 * dialect into the caller's options and words. detectStream also leaves the stream ready to
 * convert from its first byte, by rewinding it or by replaying the sample.
 */
#include "cli/Detect.h"

#include <utility>

namespace padwright::cli {

void checkDetectArguments(Arguments& parsed, const std::set<std::string_view>& given, bool inputIsTerminal)
{
    // The set is ordered, so when several options are out of place, the error names the first in
    // sort order.
    for (std::string_view option : given) {
        if (option != "--detect" && option != "--input-encoding")
            throw UsageError{std::string(option) + " has no use with --detect, which converts nothing"};
    }
    if (parsed.inputs.empty()) {
        if (inputIsTerminal)
            throw UsageError{"--detect needs a FILE, and standard input is a terminal"};
        // "-" is the name printReadings treats as standard input.
        parsed.inputs.push_back("-");
    }
}

Status detectIn(BlockFiles::ByteSource& input,
                const Arguments& arguments,
                std::string& sample,
                Detection::Dialect& dialect)
{
    // Without delimiterGiven the default delimiter in options is not passed, so detection is free
    // to find another one.
    return Detection::DetectIn(
        input, arguments.delimiterGiven ? std::optional(arguments.options.delimiter) : std::nullopt,
        arguments.options.inputEncoding.get(), sample, dialect);
}

int printReadings(const Arguments& arguments, Io& io)
{
    // Bit 2 marks standard output closed, so the function fails before opening any input; bit 1
    // below marks standard input closed.
    if (io.closedStandard & 2u) {
        io.errors << "padwright-cli: standard output is closed: nothing is shown\n";
        return kExitFailed;
    }
    int status = kExitOk;
    for (const std::string& name : arguments.inputs) {
        BlockFiles::InputFile file;
        Status result;
        // A closed standard input becomes an error Status rather than an early return, so it is
        // reported like any other input and the loop goes on.
        if (name == "-")
            result = io.closedStandard & 1u
                         ? Status::error("standard input is closed: there is nothing to read")
                         : file.openDescriptor(io.input, "standard input");
        else
            result = file.open(name, BlockFiles::SpecialFiles::ReadPipes);
        std::string sample;
        Detection::Dialect dialect;
        // Each step runs only if the one before succeeded, so each input gives at most one error
        // line, from the first step that failed.
        if (result.ok())
            result = detectIn(file, arguments, sample, dialect);
        if (result.ok())
            result = io.output.write(name + "\t" + Detection::Words(dialect) + "\n");
        if (!result.ok()) {
            io.errors << "padwright-cli: " << printable(result.message()) << "\n";
            status = kExitFailed;
        }
    }
    return status;
}

Status detectFile(const std::filesystem::path& input,
                  const Arguments& arguments,
                  ConversionOptions& options,
                  std::string& detected)
{
    BlockFiles::InputFile file;
    std::string sample;
    Detection::Dialect dialect;
    Status result = file.open(input);
    if (result.ok())
        result = detectIn(file, arguments, sample, dialect);
    // The options and words are set whatever the result was; the caller decides by the returned
    // Status whether to use them.
    options = Detection::ReadWith(options, dialect);
    detected = Detection::Words(dialect);
    return result;
}

Status detectStream(BlockFiles::InputFile& file,
                    const Arguments& arguments,
                    std::optional<Detection::ReplayedSource>& replayed,
                    BlockFiles::ByteSource*& input,
                    ConversionOptions& options,
                    std::string& detected)
{
    std::string sample;
    Detection::Dialect dialect;
    Status result = detectIn(file, arguments, sample, dialect);
    // A seekable file goes back to byte 0. Otherwise the bytes already read into sample cannot be
    // read again, so input is pointed at a ReplayedSource that yields sample first and then the
    // rest of file. replayed belongs to the caller and must outlive every use of input.
    if (result.ok() && file.seekable())
        result = file.rewind();
    else if (result.ok())
        input = &replayed.emplace(file, std::move(sample));
    options = Detection::ReadWith(options, dialect);
    detected = Detection::Words(dialect);
    return result;
}

} // namespace padwright::cli
