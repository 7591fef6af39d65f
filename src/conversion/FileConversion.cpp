/*
 * Converts one input, from a file or any byte source, into a sink after checking its options.
 * ConvertFile opens both ends and refuses to write over the input. ConvertStream turns running out
 * of memory into a failure and calls convertStream, which skips a header row, spools unseekable
 * input when the whole-file layout must read it twice, and picks the classic or the records
 * engine. Output gathers in an OutputBuffer and reaches the sink at the final flush, which runs
 * only when the conversion succeeded and no failure was reported through the observer.
 */
#include "conversion/FileConversion.h"

#include "conversion/ClassicConversion.h"
#include "conversion/HeaderRow.h"
#include "conversion/PieceSize.h"
#include "conversion/Records.h"
#include "platform/Platform.h"

#include <optional>
#include <vector>

namespace padwright {
namespace {

// Copies what is left of input into spool, for a layout that reads its input twice.
Status spoolAll(BlockFiles::ByteSource& input, BlockFiles::InputFile& spool, ConversionObserver& observer)
{
    if (Status status = spool.openSpool(input.name(), BlockFiles::SpoolLimit::LeaveRoom); !status.ok())
        return status;
    std::vector<char> piece(kPieceSize);
    for (;;) {
        std::size_t got = 0;
        if (Status status = input.read(piece.data(), piece.size(), got); !status.ok())
            return status;
        // A read of zero bytes ends the input; the spool is rewound so the second pass starts at
        // its first byte.
        if (got == 0)
            return spool.rewind();
        if (Status status = spool.append({piece.data(), got}); !status.ok())
            return status;
        // Lets the observer handle its events between pieces of a long copy.
        observer.pumpEvents();
    }
}

Status convertStream(BlockFiles::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer,
                     ConversionReport* report)
{
    // Options are checked before anything is read, so a bad choice fails the file with the
    // problem's message and writes nothing.
    if (const std::optional<OptionsProblem> problem = ValidateOptions(options))
        return Status::error("'" + input.name() + "' is not converted: " + problem->message);
    std::string text;
    OutputBuffer out(text, &sink);
    // watch stands between the engines and the observer and records whether a failure was reported
    // through it; that flag decides the result at the end.
    FailureWatch watch(observer);
    Status status;
    const bool classic = IsClassicLayout(options);
    // With a header row, the records are the bytes after it.
    std::optional<AfterHeader> afterHeader;
    BlockFiles::ByteSource* records = &input;
    Records::Start start;
    // The header is read through AfterHeader, whose bytes then stand in for input. Line numbers
    // start at its first record line, and the records are not treated as the start of the file.
    if (options.header) {
        afterHeader.emplace(input);
        status = afterHeader->readHeader(options);
        records = &*afterHeader;
        start.line = afterHeader->firstLine();
        start.fileStart = false;
        start.names = &afterHeader->names();
        if (report)
            report->names = afterHeader->names();
    }
    // A failed header read stops here, before any record is converted.
    if (!status.ok()) // the header row could not be read
        return status;
    if (options.wholeFile) {
        BlockFiles::InputFile spool;
        BlockFiles::ByteSource* source = records;
        // The whole-file layout reads its records twice, measuring and then writing. A source that
        // cannot seek back is first copied to a spool and read from there.
        if (!records->seekable()) {
            status = spoolAll(*records, spool, watch);
            source = &spool;
        }
        if (status.ok())
            status = classic ? ClassicConversion::ConvertWholeFile(*source, out, options, watch, report)
                             : Records::Convert(*source, out, options, watch, start, report);
    } else if (!classic) {
        status = Records::Convert(*records, out, options, watch, start, report);
    } else {
        status = ClassicConversion::ConvertBlocks(input, out, options, watch, report);
    }
    if (watch.reported) {
        // The engine has told the user what went wrong; a file that changed meanwhile says so.
        if (status.ok() || (status.reported() && status.message().empty())) {
            // A status that is ok, or a reported one with no words of its own, gets a message. It
            // is ChangedWhileConverting when the input changed since it was opened, and a generic
            // failure otherwise.
            status = input.changedSinceOpened()
                         ? ChangedWhileConverting(input.name())
                         : Status::error("'" + input.name() + "' is not converted: its conversion failed");
        }
        // Either way the result is a reported error carrying the chosen message.
        return Status::reportedError(status.message());
    }
    if (!status.ok())
        return status;
    // Only a conversion without failure reaches this flush, which writes whatever is still
    // buffered to the sink.
    return out.flush();
}

} // namespace

std::string OutputFileName(std::string_view fileName)
{
    // Drops the last extension and adds ".txt": "data.csv" gives "data.txt" and "a.b.csv" gives
    // "a.b.txt". A name whose only dot is its first character keeps it, so ".csv" gives
    // ".csv.txt".
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    return std::string(fileName) + ".txt";
}

Status ConvertStream(BlockFiles::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer,
                     ConversionReport* report)
{
    // The layout's own steps trap their failures; the buffers around them may still find no memory.
    try {
        return convertStream(input, sink, options, observer, report);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failure of this file instead of leaving the
        // call by exception.
        return Status::error("'" + input.name() + "' is not converted: there is not enough memory");
    }
}

Status ConvertFile(const std::filesystem::path& input,
                   const std::filesystem::path& output,
                   const ConversionOptions& options,
                   ConversionObserver& observer,
                   BlockFiles::SpecialFiles special,
                   ConversionReport* report)
{
    BlockFiles::InputFile file;
    // The input is opened first, so an input that cannot be opened is reported before the
    // same-file check and before any output is created.
    if (Status status = file.open(input, special); !status.ok())
        return status;
    // Checked before the output is created, so no output file is made over the input.
    if (SameFile(input, output))
        return Status::error("'" + input.string() + "' is not converted: " + std::string(kReplacesInputText));
    BlockFiles::OutputFile target;
    if (Status status = target.create(output); !status.ok())
        return status;
    if (Status status = ConvertStream(file, target, options, observer, report); !status.ok())
        return status;
    // The output is committed only after a successful conversion; every failure returns before
    // this line.
    return target.commit();
}

bool SameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    // Two paths are the same file when the platform gives both the same id. The second is looked
    // up only if the first exists, and either one missing gives false.
    const std::optional<platform::FileInfo> a = platform::fileInfo(first);
    const std::optional<platform::FileInfo> b = a ? platform::fileInfo(second) : std::nullopt;
    return a && b && a->id == b->id;
}

} // namespace padwright
