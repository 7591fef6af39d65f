#include "conversion/FileConversion.h"

#include "conversion/Pipeline.h"
#include "conversion/Records.h"

#include <optional>
#include <sys/stat.h>
#include <vector>

namespace padwright {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Feeds [offset, offset + length) of file to consume in pieces.
template <class Consume>
Status readRange(BlockFiles::ByteSource& file,
                 std::uint64_t offset,
                 std::uint64_t length,
                 std::vector<char>& piece,
                 Consume&& consume)
{
    while (length > 0) {
        std::size_t got = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.size()));
        if (Status status = file.readAt(offset, piece.data(), want, got); !status.ok())
            return status;
        if (got == 0)
            return ChangedWhileConverting(file.name());
        consume(std::string_view(piece.data(), got));
        offset += got;
        length -= got;
    }
    return {};
}

// Reads the last byte of [offset, offset + length) of file.
Status
endsInLineFeed(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool& lineFeed)
{
    char last = 0;
    std::size_t got = 0;
    if (Status status = file.readAt(offset + length - 1, &last, 1, got); !status.ok())
        return status;
    lineFeed = got == 1 && last == '\n';
    return {};
}

// Writes the rows of [offset, offset + length) of file, read in pieces (see ClassicLayout::RowWriter).
Status writeRows(BlockFiles::ByteSource& file,
                 std::uint64_t offset,
                 std::uint64_t length,
                 const std::vector<std::uint64_t>* widths,
                 std::uint64_t lineFeeds,
                 bool final,
                 std::string_view separator,
                 OutputBuffer& out,
                 ConversionObserver& observer)
{
    std::vector<char> piece(kPieceSize);
    ClassicLayout::RowWriter writer(separator, out, observer);
    writer.begin(widths, lineFeeds, length, final);
    if (Status status = readRange(file, offset, length, piece,
                                  [&](std::string_view text) {
                                      writer.feed(text);
                                      observer.pumpEvents();
                                  });
        !status.ok())
        return status;
    writer.finish();
    if (writer.mismatched()) // the widths were measured on other text: the file changed meanwhile
        return ChangedWhileConverting(file.name());
    return out.status();
}

// Measures [offset, offset + length) of file, read in pieces.
Status measureRange(BlockFiles::ByteSource& file,
                    std::uint64_t offset,
                    std::uint64_t length,
                    ClassicLayout::ColumnMeasure& measure)
{
    std::vector<char> piece(kPieceSize);
    if (Status status =
            readRange(file, offset, length, piece, [&](std::string_view text) { measure.feed(text); });
        !status.ok())
        return status;
    measure.finish();
    return {};
}

// Passes everything on, and remembers whether the engine reported a failure.
class FailureWatch final : public ConversionObserver
{
public:
    explicit FailureWatch(ConversionObserver& observer)
        : m_observer(observer)
    {
    }
    void progress(int percent) override { m_observer.progress(percent); }
    void pumpEvents() override { m_observer.pumpEvents(); }
    void bytesDone(std::uint64_t count) override { m_observer.bytesDone(count); }
    void report(const Failure& failure) override
    {
        reported = true;
        m_observer.report(failure);
    }

    bool reported = false;

private:
    ConversionObserver& m_observer;
};

using Pipeline::Piece;
using Pipeline::Slot;

// Lays out every block of slot on a worker, each as its own text (widths null) or with the whole
// file's widths.
void layOutClassic(Slot& slot, std::string_view separator, const std::vector<std::uint64_t>* widths)
{
    Pipeline::LayOutPieces(slot, [&](std::string_view text, const Piece& piece, ConversionObserver& log,
                                     OutputBuffer& out, std::uint64_t room) {
        return ClassicLayout::layOutHeld(text, separator, piece.final, log, out, widths, room);
    });
}

// The status that stops a file after the engine has reported a failure: one report is enough.
Status stopAfterReport()
{
    return Status::reportedError({});
}

// Whole-file layout, first pass: the widths of every column over the whole file.
class WidthsCollector final : public BlockFiles::BlockVisitor
{
public:
    explicit WidthsCollector(ConversionObserver& observer)
        : m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        ClassicLayout::measureColumns(text, final, widths);
        consumed += text.size();
        m_observer.pumpEvents();
        return {};
    }

    // On a worker.
    static void work(Slot& slot)
    {
        slot.widths.clear();
        Pipeline::ForEachPiece(slot, [&](std::string_view text, Piece& piece) {
            ClassicLayout::measureColumns(text, piece.final, slot.widths);
        });
    }

    Status finish(Slot& slot)
    {
        if (Status status = Pipeline::Received(slot); !status.ok())
            return status;
        ClassicLayout::raiseWidths(widths, slot.widths);
        for (const Piece& piece : slot.pieces) {
            consumed += piece.size;
            m_observer.pumpEvents();
        }
        return {};
    }

    static Status flush() { return {}; }

    Status longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool) override
    {
        ClassicLayout::ColumnMeasure measure;
        if (Status status = measureRange(file, offset, length, measure); !status.ok())
            return status;
        ClassicLayout::raiseWidths(widths, measure.widths());
        consumed += length;
        return {};
    }

    std::vector<std::uint64_t> widths;
    std::uint64_t consumed = 0;

private:
    ConversionObserver& m_observer;
};

// The classic layout's blocks, each with its own widths (per block) or all with the whole file's
// (the whole-file layout's second pass). A block whose fields no longer fit the whole file's widths
// (the file changed since the first pass) is refused by the layout.
class ClassicWriter final : public BlockFiles::BlockVisitor
{
public:
    // widths: the whole file's, or null for each block its own.
    ClassicWriter(const ConversionOptions& options,
                  const std::vector<std::uint64_t>* widths,
                  OutputBuffer& out,
                  FailureWatch& observer)
        : m_options(options)
        , m_widths(widths)
        , m_out(out)
        , m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        ClassicLayout::layOutBlock(text, m_options.separator, final, m_observer, m_out, m_widths);
        return done(text.size());
    }

    // On a worker: the widths are read only, by every worker at once.
    void work(Slot& slot) const { layOutClassic(slot, m_options.separator, m_widths); }

    Status finish(Slot& slot)
    {
        return Pipeline::FinishPieces(
            slot, m_observer, m_out,
            [&](std::string_view text, const Piece& piece) {
                ClassicLayout::layOutBlock(text, m_options.separator, piece.final, m_observer, m_out,
                                           m_widths);
            },
            [&](std::size_t size, const Piece&) { return done(size); });
    }

    Status flush() { return m_out.flush(); }

    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        if (Status status = m_widths ? longLineInFile(file, offset, length, final)
                                     : longLineAlone(file, offset, length, final);
            !status.ok())
            return status;
        consumed += length;
        m_observer.bytesDone(length);
        return m_observer.reported ? stopAfterReport() : m_out.status();
    }

    std::uint64_t consumed = 0;

private:
    // One line: each field is its own column's width, so nothing is padded and no widths are
    // held. When the file ends in this line's line feed, a blank row follows.
    Status longLineAlone(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final)
    {
        if (Status status =
                writeRows(file, offset, length, nullptr, 0, final, m_options.separator, m_out, m_observer);
            !status.ok())
            return status;
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        if (final && lineFeed) {
            std::vector<char> piece(kPieceSize);
            ClassicLayout::BlankRowWriter blank(m_options.separator, m_out);
            if (Status status = readRange(file, offset, length - 1, piece,
                                          [&](std::string_view text) { blank.feed(text); });
                !status.ok())
                return status;
            blank.finish();
        }
        return {};
    }

    // One line with the whole file's widths, measured again first, so that a line that grew since
    // the first pass is never written.
    Status
    longLineInFile(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final)
    {
        ClassicLayout::ColumnMeasure measure;
        if (Status status = measureRange(file, offset, length, measure); !status.ok())
            return status;
        const std::vector<std::uint64_t>& own = measure.widths();
        bool fits = own.size() <= m_widths->size();
        for (std::size_t column = 0; fits && column < own.size(); ++column)
            fits = own[column] <= (*m_widths)[column];
        if (!fits)
            return ChangedWhileConverting(file.name());
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        return writeRows(file, offset, length, m_widths, lineFeed ? 1 : 0, final, m_options.separator, m_out,
                         m_observer);
    }

    Status done(std::size_t size)
    {
        consumed += size;
        m_observer.bytesDone(size);
        m_observer.pumpEvents();
        return m_observer.reported ? stopAfterReport() : m_out.status();
    }

    const ConversionOptions& m_options;
    const std::vector<std::uint64_t>* m_widths;
    OutputBuffer& m_out;
    FailureWatch& m_observer;
};

Status convertWholeFile(BlockFiles::ByteSource& input,
                        OutputBuffer& out,
                        const ConversionOptions& options,
                        FailureWatch& observer)
{
    const unsigned workers = WorkerCount(options);
    WidthsCollector collector(observer);
    if (Status status = Pipeline::ReadBlocks(input, collector, workers, nullptr); !status.ok())
        return status;
    if (Status status = input.checkUnchanged(collector.consumed); !status.ok())
        return status;
    if (Status status = input.rewind(); !status.ok())
        return status;
    ClassicWriter writer(options, &collector.widths, out, observer);
    if (Status status = Pipeline::ReadBlocks(input, writer, workers, out.sink()); !status.ok())
        return status;
    return input.checkUnchanged(writer.consumed);
}

// Copies what is left of input into spool, for a layout that reads its input twice.
Status spoolAll(BlockFiles::ByteSource& input, BlockFiles::InputFile& spool, ConversionObserver& observer)
{
    if (Status status = spool.openSpool(input.name()); !status.ok())
        return status;
    std::vector<char> piece(kPieceSize);
    for (;;) {
        std::size_t got = 0;
        if (Status status = input.read(piece.data(), piece.size(), got); !status.ok())
            return status;
        if (got == 0)
            return spool.rewind();
        if (Status status = spool.append({piece.data(), got}); !status.ok())
            return status;
        observer.pumpEvents();
    }
}

Status convertStream(BlockFiles::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer)
{
    if (const std::optional<OptionsProblem> problem = ValidateOptions(options))
        return Status::error("'" + input.name() + "' is not converted: " + problem->message);
    std::string text;
    OutputBuffer out(text, &sink);
    FailureWatch watch(observer);
    Status status;
    const bool classic = IsClassicLayout(options);
    if (options.wholeFile) {
        BlockFiles::InputFile spool;
        BlockFiles::ByteSource* source = &input;
        if (!input.seekable()) {
            status = spoolAll(input, spool, watch);
            source = &spool;
        }
        if (status.ok())
            status = classic ? convertWholeFile(*source, out, options, watch)
                             : Records::Convert(*source, out, options, watch);
    } else if (!classic) {
        status = Records::Convert(input, out, options, watch);
    } else {
        ClassicWriter writer(options, nullptr, out, watch);
        status = Pipeline::ReadBlocks(input, writer, WorkerCount(options), out.sink());
        if (status.ok())
            status = input.checkUnchanged(writer.consumed);
    }
    if (watch.reported) {
        // The engine has told the user what went wrong; a file that changed meanwhile says so.
        if (status.ok() || (status.reported() && status.message().empty())) {
            status = input.changedSinceOpened()
                         ? ChangedWhileConverting(input.name())
                         : Status::error("'" + input.name() + "' is not converted: its conversion failed");
        }
        return Status::reportedError(status.message());
    }
    if (!status.ok())
        return status;
    return out.flush();
}

} // namespace

std::string OutputFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    return std::string(fileName) + ".txt";
}

Status ConvertStream(BlockFiles::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer)
{
    // The layout's own steps trap their failures; the buffers around them may still find no memory.
    try {
        return convertStream(input, sink, options, observer);
    } catch (const std::bad_alloc&) {
        return Status::error("'" + input.name() + "' is not converted: there is not enough memory");
    }
}

Status ConvertFile(const std::filesystem::path& input,
                   const std::filesystem::path& output,
                   const ConversionOptions& options,
                   ConversionObserver& observer,
                   BlockFiles::SpecialFiles special)
{
    BlockFiles::InputFile file;
    if (Status status = file.open(input, special); !status.ok())
        return status;
    if (SameFile(input, output))
        return Status::error("'" + input.string() + "' is not converted: " + std::string(kReplacesInputText));
    BlockFiles::OutputFile target;
    if (Status status = target.create(output); !status.ok())
        return status;
    if (Status status = ConvertStream(file, target, options, observer); !status.ok())
        return status;
    return target.commit();
}

bool SameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace padwright
