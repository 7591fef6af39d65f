/*
 * Checks and writes the layout that --save-layout asks for. The argument checks run before
 * converting. savesOverTheRun refuses a path that is also an input, an output, the --layout file,
 * or standard input or output; it compares resolved paths and platform file ids. saveLayout runs
 * after a conversion, from its report. It builds the fields, can reread the input to infer types,
 * and refuses a layout that --layout would reject. It then writes and commits the file, and adds a
 * note when byte widths meet data beyond ASCII.
 */
#include "cli/SaveLayout.h"

#include "conversion/convert/FileConversion.h"
#include "conversion/convert/TypeInference.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/text/Encoding.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace padwright::cli {
namespace {

// One name of a file, as savesOverTheRun compares it.
struct Identity
{
    // The key matches two spellings of one path, even for a file that does not exist yet.
    fs::path key; // absolute, resolved as far as it exists
    // Set only when the file exists; it matches another name for the same file.
    std::optional<platform::FileId> file;
};

Identity identityOf(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        absolute = path;
    // weakly_canonical resolves the part of the path that exists. If it fails, lexical normalising
    // still turns "a/./b/../c" into "a/c".
    fs::path key = fs::weakly_canonical(absolute, error);
    Identity identity{error ? absolute.lexically_normal() : key, std::nullopt};
    if (const std::optional<platform::FileInfo> info = platform::fileInfo(absolute))
        identity.file = info->id;
    return identity;
}

std::optional<platform::FileId> identityOf(int descriptor)
{
    const std::optional<platform::FileInfo> info = platform::fileInfo(descriptor);
    return info ? std::optional(info->id) : std::nullopt;
}

// What the file that --save-layout names is to the run, in words, or nothing.
std::optional<std::string>
roleOf(const Identity& saved, const Arguments& arguments, const Inputs& inputs, const Io& io)
{
    auto same = [&](const fs::path& path) {
        const Identity other = identityOf(path);
        // A matching key is enough. Ids count only when the saved one is present, because an
        // absent id on the other side compares unequal to it.
        return saved.key == other.key || (saved.file && saved.file == other.file);
    };
    for (const Job& job : inputs.jobs) {
        if (same(job.input))
            return "the input '" + job.input.string() + "'";
        if (same(job.output))
            return "the output of '" + job.input.string() + "'";
    }
    // The inputs as given are checked as well, which covers names that are not among the jobs; "-"
    // is not a path and is skipped.
    for (const std::string& input : arguments.inputs) {
        if (input != "-" && same(input))
            return "the input '" + input + "'";
    }
    if (arguments.layoutFile && same(*arguments.layoutFile))
        return std::string("the layout file that --layout reads");
    // The remaining checks compare file ids only, so without an id for the saved path they cannot
    // match.
    if (inputs.streams.empty() || !saved.file)
        return std::nullopt;
    const bool standardInput = std::any_of(inputs.streams.begin(), inputs.streams.end(),
                                           [](const StreamInput& stream) { return stream.name == "-"; });
    if (standardInput && !(io.closedStandard & 1u) && identityOf(io.input) == saved.file)
        return std::string("standard input");
    // Any stream writes to standard output, so it is checked whenever there are streams.
    if (!(io.closedStandard & 2u) && identityOf(io.outputDescriptor) == saved.file)
        return std::string("standard output");
    return std::nullopt;
}

// Whether the file holds a byte beyond ASCII; false when it cannot be read.
bool fileHoldsBeyondAscii(const fs::path& path)
{
    BlockFiles::InputFile file;
    if (!file.open(path).ok())
        return false;
    // Reads in 64 KiB blocks and stops at the first block with a high byte; end of file (got 0) or
    // a read error gives false.
    std::string block(std::size_t{1} << 16, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!file.read(block.data(), block.size(), got).ok() || got == 0)
            return false;
        if (holdsBeyondAscii(std::string_view(block.data(), got)))
            return true;
    }
}

} // namespace

void checkSaveLayoutWidths(const Arguments& parsed)
{
    // Without --layout, given widths or --whole-file, widths are measured for each block alone, so
    // there is no single layout to save.
    if (parsed.saveLayout && !parsed.layoutFile && parsed.options.widths.empty() && !parsed.options.wholeFile)
        throw UsageError{"--save-layout needs one layout for the whole file: add --whole-file (each 64 KiB "
                         "block is measured alone)"};
}

void checkSaveLayoutInputs(const Arguments& arguments)
{
    if (arguments.saveLayout && arguments.inputs.size() > 1)
        throw UsageError{"--save-layout takes one input, not " + std::to_string(arguments.inputs.size())};
}

bool tooManyToSave(const Arguments& arguments, std::size_t inputs, std::ostream& errors)
{
    // inputs is the count after collection, with folders expanded into their files, so this
    // catches a single folder that holds several files.
    if (!arguments.saveLayout || inputs <= 1)
        return false;
    errors << "padwright-cli: --save-layout takes one input, and the inputs come to " << inputs
           << " files; try 'padwright-cli --help'\n";
    return true;
}

bool savesOverTheRun(const Arguments& arguments, const Inputs& inputs, const Io& io)
{
    if (!arguments.saveLayout)
        return false;
    const std::optional<std::string> role = roleOf(identityOf(*arguments.saveLayout), arguments, inputs, io);
    if (!role)
        return false;
    io.errors << "padwright-cli: --save-layout '" << printable(arguments.saveLayout->string()) << "' names "
              << printable(*role) << ", which the layout would replace: save it to another file; try "
              << "'padwright-cli --help'\n";
    return true;
}

namespace {

// Why --layout would refuse the layout file text, or nothing: a layout is saved only to be read.
std::optional<std::string> refusedLayout(const std::string& text, WidthUnit unit)
{
    // Checks against the same size limit and parser that --layout uses, so a saved layout can
    // always be read back.
    if (text.size() > LayoutFile::kMostBytes)
        return "it would take " + std::to_string(text.size()) +
               " bytes, and --layout reads no layout file larger than 16 MiB";
    auto parsed = LayoutFile::Parse(text, unit);
    if (const auto* problem = std::get_if<LayoutFile::Problem>(&parsed))
        return "--layout would refuse it at its line " + std::to_string(problem->line) + ": " +
               problem->message;
    return std::nullopt;
}

} // namespace

bool holdsBeyondAscii(std::string_view bytes)
{
    // The top bit of every byte. Eight bytes are tested with one AND; memcpy avoids unaligned
    // loads, and byte order does not matter because the mask is the same in every byte.
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & kHighBits)
            return true;
    }
    // The tail of fewer than 8 bytes is checked byte by byte; for 13 bytes, that is one word and
    // then 5 bytes.
    return std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool layoutCountsUtf8Bytes(const Arguments& arguments)
{
    // Only matters for UTF-8 output, where a character beyond ASCII takes several bytes, so byte
    // widths differ from character counts.
    return arguments.saveLayout && !arguments.quiet && arguments.options.widthUnit == WidthUnit::Bytes &&
           !OtherThanUtf8(arguments.options.outputEncoding.get());
}

void saveLayout(const Arguments& arguments,
                const fs::path& input,
                const ConversionReport& report,
                const std::optional<fs::path>& output,
                Tally& tally)
{
    const fs::path& path = *arguments.saveLayout;
    std::vector<LayoutField> fields = SavedLayout(arguments.options, report.widths, report.names);
    if (arguments.inferTypes) {
        // An empty input path stands for standard input, which cannot be read a second time for
        // type inference.
        if (input.empty()) {
            // false keeps this out of the failed-input count, though the run's status still
            // becomes failed.
            tally.fail("the layout is not saved to '" + path.string() +
                           "': --infer-types reads the input once more, and standard input cannot be",
                       false);
            return;
        }
        BlockFiles::InputFile file;
        Status status = file.open(input);
        // InferTypes fills in the types of the fields in place.
        if (status.ok())
            status = InferTypes(file, arguments.options, fields);
        if (!status.ok()) {
            tally.fail("the layout is not saved to '" + path.string() + "': " + status.message(), false);
            return;
        }
    }
    const std::string layout = LayoutFile::Write(fields);
    if (const std::optional<std::string> refusal = refusedLayout(layout, layoutFileUnit(arguments.options))) {
        tally.fail("the layout is not saved to '" + path.string() + "': " + *refusal, false);
        return;
    }
    BlockFiles::OutputFile file;
    Status status = file.create(path, BlockFiles::RegularFilePermissions(input));
    if (status.ok())
        status = file.write(layout);
    // The file is committed only after the write succeeded, and any failing step reports the same
    // "not saved" line.
    if (status.ok())
        status = file.commit();
    if (!status.ok()) {
        tally.fail("the layout is not saved to '" + path.string() + "': " + status.message(), false);
        return;
    }
    // A file output is scanned after the fact; for stream output, the scan relies on
    // tally.beyondAscii, which is set while the stream is written.
    if (layoutCountsUtf8Bytes(arguments) && (output ? fileHoldsBeyondAscii(*output) : tally.beyondAscii))
        tally.note("'" + path.string() +
                   "': the layout counts bytes, and the data holds characters beyond ASCII: use "
                   "--width-unit chars for tools that count characters, such as in2csv");
}

} // namespace padwright::cli
