// libFuzzer target for the reading and layout options, on small texts. Each input chooses every
// option from its first bytes, and the text goes through ConvertStream from memory at once; from a
// pipe, in the input's reads, on the other number of threads; and with measured widths, from memory
// in the input's reads with the other kind of measured widths (whole file for per block and the
// other way round: on a text of one block they agree) and with the measured widths given (so that
// a field measured narrower than the engine checks it fails even when it is alone in its column).
// Each way must give the output, or fail for the reason and at the line and column, that
// LayoutModel works out on its own, and the ways of one input must fail with the same message.
//
// An input is a short header, then the text; a header byte past the input's end reads as zero.
//   byte 0    bit 0: standard CSV reading; bit 1: whole-file widths; bit 2: LF row ends;
//             bit 3: two threads (one otherwise); bits 4-5: width unit (bytes, characters,
//             display cells, bytes); bit 6: given widths; bit 7: truncate fields (given widths)
//   byte 1    the delimiter: 0 to 3 for comma, semicolon, tab, blank, else the byte itself (a CR,
//             a LF or a quote, which no delimiter may be, for a comma)
//   byte 2    right-aligned columns: bit i for column i + 1
//   byte 3    bits 0-1: the separator's length (0 to 3); bits 2-4: given widths less one;
//             bits 5-7: read sizes (0 to 7)
//   then      the separator's bytes, with given widths their widths (1 to 16, the low 4 bits + 1),
//             then the read sizes (1 to 256: the byte + 1), taken in turn
//   the rest  the text, at most kMaxText bytes
// Right-aligned columns beyond the given widths, whole-file widths with given ones and truncation
// without them are dropped: ValidateOptions refuses them.

#include "FuzzReport.h"
#include "LayoutModel.h"
#include "MemoryStreams.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/options/ConversionOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {
namespace {

using FuzzReport::shown;

// Small texts only: the slow target (BlockEdgeFuzzer.cpp) reaches the block edges.
constexpr std::size_t kMaxText = 4096;
// An output can be quadratic in its text; larger ones are not checked.
constexpr std::uint64_t kMaxOutput = 256 * 1024;

struct Case
{
    ConversionOptions options;
    std::vector<std::size_t> readSizes;
    std::string_view text;
};

Case parse(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    Case input;
    ConversionOptions& options = input.options;
    const std::uint8_t flags = next();
    options.reading = flags & 1 ? Reading::Csv : Reading::Classic;
    options.wholeFile = flags & 2;
    options.rowEnd = flags & 4 ? RowEnd::Lf : RowEnd::CrLf;
    options.threads = flags & 8 ? 2 : 1;
    constexpr WidthUnit kUnits[] = {WidthUnit::Bytes, WidthUnit::Chars, WidthUnit::Display, WidthUnit::Bytes};
    options.widthUnit = kUnits[(flags >> 4) & 3u];
    const bool given = flags & 64;
    options.overflow = given && flags & 128 ? Overflow::Truncate : Overflow::Error;

    constexpr char kDelimiters[] = {',', ';', '\t', ' '};
    const std::uint8_t delimiter = next();
    options.delimiter = delimiter < 4 ? kDelimiters[delimiter] : static_cast<char>(delimiter);
    if (options.delimiter == '\r' || options.delimiter == '\n' || options.delimiter == '"')
        options.delimiter = ',';
    const std::uint8_t right = next();
    const std::uint8_t counts = next();

    options.separator.clear();
    for (unsigned i = 0; i < (counts & 3u); ++i)
        options.separator += static_cast<char>(next());
    if (given) {
        for (unsigned i = 0; i <= ((counts >> 2) & 7u); ++i)
            options.widths.push_back((next() & 15u) + 1);
        options.wholeFile = false;
    }
    for (unsigned i = 0; i < (counts >> 5); ++i)
        input.readSizes.push_back(std::size_t{next()} + 1);
    for (std::size_t column = 0; column < 8; ++column) {
        if (right & (1u << column) && (!given || column < options.widths.size()))
            options.rightAligned.push_back(column);
    }
    input.text = std::string_view(reinterpret_cast<const char*>(data) + at, size - at);
    return input;
}

const Case* g_case = nullptr;

std::string describe(const Case& input)
{
    const ConversionOptions& options = input.options;
    constexpr const char* kUnitNames[] = {"bytes", "chars", "display"};
    std::string text = options.reading == Reading::Csv ? "--csv" : "classic reading";
    text += ", -d " + shown(std::string_view(&options.delimiter, 1)) + ", --sep " + shown(options.separator);
    text += std::string(", --width-unit ") + kUnitNames[static_cast<int>(options.widthUnit)];
    if (!options.widths.empty()) {
        text += ", --widths ";
        for (std::size_t i = 0; i < options.widths.size(); ++i)
            text += (i ? "," : "") + std::to_string(options.widths[i]);
        text += options.overflow == Overflow::Truncate ? " --overflow truncate" : "";
    }
    if (!options.rightAligned.empty()) {
        text += ", --right ";
        for (std::size_t i = 0; i < options.rightAligned.size(); ++i)
            text += (i ? "," : "") + std::to_string(options.rightAligned[i] + 1);
    }
    text += options.wholeFile ? ", --whole-file" : "";
    text += options.rowEnd == RowEnd::Lf ? ", --eol lf" : "";
    text += ", --threads " + std::to_string(options.threads) + "\nreads:";
    for (std::size_t size : input.readSizes)
        text += " " + std::to_string(size);
    text += input.readSizes.empty() ? " all at once" : "";
    return text + "\ntext (" + std::to_string(input.text.size()) + " bytes): " + shown(input.text, kMaxText);
}

[[noreturn]] void fail(const std::string& what)
{
    FuzzReport::Broken(what, g_case ? describe(*g_case) : std::string());
}

// How a case is converted, besides its options.
struct Way
{
    const char* name;
    bool pipe = false;
    bool inReads = false;
    bool otherThreads = false;
    bool otherWidths = false; // whole file for per block, and the other way round
};

Status convert(const Case& input, const Way& way, std::string& output)
{
    test::MemorySource source(input.text, !way.pipe,
                              way.inReads ? input.readSizes : std::vector<std::size_t>{});
    source.fileName = "fuzz input";
    test::StringSink sink;
    FuzzReport::CheckingObserver observer(fail);
    ConversionOptions options = input.options;
    options.threads = way.otherThreads ? 3 - options.threads : options.threads;
    options.wholeFile = way.otherWidths ? !options.wholeFile : options.wholeFile;
    Status status = ConvertStream(source, sink, options, observer);
    output = std::move(sink.text);
    return status;
}

void check(const Case& input, const LayoutModel::Result& want, const Way& way, std::string& firstMessage)
{
    std::string got;
    const Status status = convert(input, way, got);
    const std::string where = std::string(way.name) + ": ";
    if (want.ok && !status.ok())
        fail(where + "failed: " + status.message() + "\n  want: " + shown(want.output, 400));
    if (want.ok && got != want.output)
        fail(where + "output differs, " + FuzzReport::difference(got, want.output));
    if (want.ok)
        return;
    const std::string place =
        " on line " + std::to_string(want.line) + ", column " + std::to_string(want.column);
    if (status.ok() || status.message().find(want.what) == std::string::npos ||
        status.message().find(place) == std::string::npos)
        fail(where + (status.ok() ? std::string("converted") : "\"" + status.message() + "\"") +
             ", not failed with \"" + want.what + "\"" + place);
    if (firstMessage.empty())
        firstMessage = status.message();
    else if (status.message() != firstMessage)
        fail(where + "\"" + status.message() + "\", not \"" + firstMessage + "\" as the first way");
}

// The text again with the widths measured given (blank columns 1 wide). Only the classic final
// row's short cell tells the two layouts apart, and a field measured narrower than the engine
// checks it fails even when it is alone in its column.
void checkMeasuredWidthsGiven(const Case& input, const std::vector<std::uint64_t>& measured)
{
    Case given = input;
    ConversionOptions& options = given.options;
    options.wholeFile = false;
    for (std::uint64_t width : measured)
        options.widths.push_back(std::max<std::uint64_t>(width, 1));
    std::erase_if(options.rightAligned, [&](std::size_t column) { return column >= measured.size(); });
    g_case = &given;
    const LayoutModel::Result want = LayoutModel::layOut(given.text, options, kMaxOutput);
    // Blank columns given 1 can make the records longer than the model keeps: no answer to check.
    if (!want.tooLarge) {
        std::string message;
        check(given, want, {.name = "from memory, in reads, with the measured widths given", .inReads = true},
              message);
    }
    g_case = &input;
}

} // namespace
} // namespace padwright

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace padwright;
    const Case input = parse(data, size);
    if (input.text.size() > kMaxText)
        return -1;
    g_case = &input;
    const LayoutModel::Result want = LayoutModel::layOut(input.text, input.options, kMaxOutput);
    if (want.tooLarge)
        return -1;
    std::string message;
    check(input, want, {.name = "from memory at once"}, message);
    check(input, want,
          {.name = "from a pipe, in reads, on the other threads",
           .pipe = true,
           .inReads = true,
           .otherThreads = true},
          message);
    if (input.options.widths.empty()) {
        check(input, want,
              {.name = "from memory, in reads, with the other widths", .inReads = true, .otherWidths = true},
              message);
        if (want.ok && !want.widths.empty())
            checkMeasuredWidthsGiven(input, want.widths);
    }
    g_case = nullptr;
    return 0;
}
