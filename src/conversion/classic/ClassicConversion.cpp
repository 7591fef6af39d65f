#include "conversion/classic/ClassicConversion.h"

#include "conversion/blocks/Pipeline.h"
#include "conversion/classic/ClassicLayout.h"
#include "conversion/classic/WholeFileWidths.h"
#include "conversion/core/PieceSize.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlankCells.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <span>
#include <vector>

namespace padwright::ClassicConversion {
namespace {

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
// line (may be null): fed the same pieces.
Status writeRows(BlockFiles::ByteSource& file,
                 std::uint64_t offset,
                 std::uint64_t length,
                 const std::vector<std::uint64_t>* widths,
                 std::uint64_t lineFeeds,
                 bool final,
                 std::string_view separator,
                 OutputBuffer& out,
                 ConversionObserver& observer,
                 ClassicLayout::LineWidths* line = nullptr)
{
    std::vector<char> piece(kPieceSize);
    ClassicLayout::RowWriter writer(separator, out, observer);
    writer.begin(widths, lineFeeds, length, final);
    if (Status status = readRange(file, offset, length, piece,
                                  [&](std::string_view text) {
                                      writer.feed(text);
                                      if (line)
                                          line->feed(text);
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

// What a visitor that reads a long line twice is never given: its source is seekable (see
// ConvertWholeFile), and a seekable source's long lines come to longBlock, not in pieces.
Status unseekable()
{
    assert(false);
    return Status::error("the whole-file layout was given a source that cannot be read twice");
}

using Pipeline::BlockSlot;
using Pipeline::Piece;

// Lays out every block of slot on a worker, each as its own text (widths null) or with the whole
// file's widths. measure: each block's own widths go to the slot's widths, and its line feeds to
// its piece, also for a block left to the calling thread.
void layOutClassic(BlockSlot& slot,
                   std::string_view separator,
                   const std::vector<std::uint64_t>* widths,
                   bool measure)
{
    if (!measure) {
        Pipeline::LayOutPieces(slot, [&](std::string_view text, const Piece& piece, ConversionObserver& log,
                                         OutputBuffer& out, std::uint64_t room) {
            return ClassicLayout::layOutHeld(text, separator, piece.final, log, out, widths, room);
        });
        return;
    }
    slot.widths.clear();
    Pipeline::LayOutPieces(slot, [&](std::string_view text, Piece& piece, ConversionObserver& log,
                                     OutputBuffer& out, std::uint64_t room) {
        const std::size_t before = slot.widths.size();
        ClassicLayout::OwnWidths own{slot.widths};
        const bool held =
            ClassicLayout::layOutHeld(text, separator, piece.final, log, out, widths, room, &own);
        piece.widthCount = slot.widths.size() - before;
        piece.lines = own.lineFeeds;
        return held;
    });
}

// Follows the widths of a file's blocks, in file order, up to the first block whose widths differ
// from those of the block before it (see ConversionReport::widthsChangeLine), counting lines only
// that far. A line longer than a block has the widths of that one line.
class WidthsChange
{
public:
    // Whether no change is found yet, so that the blocks are still followed.
    bool following() const { return m_line == 0; }
    // The first line of the first block whose widths differ from the block's before it, or 0.
    std::uint64_t line() const { return m_line; }

    // The next block, with its own widths and line feeds.
    void block(std::span<const std::uint64_t> widths, std::uint64_t lineFeeds)
    {
        if (!following())
            return;
        if (!m_started)
            m_widths = ClassicLayout::WidthsDigest(widths);
        else if (!m_widths.same(widths))
            m_line = m_lineFeeds + 1;
        next(lineFeeds);
    }

    // The next block is a line longer than a block: only the file's last may end without a line
    // feed.
    void longLine(const ClassicLayout::WidthsDigest& widths)
    {
        if (!following())
            return;
        if (!m_started)
            m_widths = widths;
        else if (m_widths != widths)
            m_line = m_lineFeeds + 1;
        next(1);
    }

private:
    void next(std::uint64_t lineFeeds)
    {
        m_started = true;
        m_lineFeeds += lineFeeds;
    }

    ClassicLayout::WidthsDigest m_widths; // of every block so far, which are all the same
    bool m_started = false;
    std::uint64_t m_lineFeeds = 0; // in the blocks so far
    std::uint64_t m_line = 0;
};

// A line longer than a block from a source that cannot be read again, laid out as it streams by,
// as ClassicWriter::longLineAlone lays out one it can read again. The blank row that follows it
// when the file ends in its line feed is kept as cells on the way.
class StreamedLine
{
public:
    // measure: the line's widths are measured on the way (see lineWidths).
    StreamedLine(std::string_view separator,
                 const std::string& name,
                 OutputBuffer& out,
                 ConversionObserver& observer,
                 bool measure)
        : m_separator(separator)
        , m_writer(separator, out, observer)
        , m_cells(name)
        , m_cellsOut(m_cellsText, &m_cells)
        , m_blank(BlankCells::kCellEnd, m_cellsOut)
    {
        // Laid out as a text that does not end the file, which its end is not known to do: with
        // nothing padded, the row of a line without a line feed is the same either way.
        m_writer.begin(nullptr, 0, 0, false);
        if (measure)
            m_line.emplace();
    }

    // The line's widths, after finish, when they were measured; else null.
    const ClassicLayout::WidthsDigest* lineWidths() const { return m_line ? &m_line->widths() : nullptr; }

    // REQUIRES: piece is not empty.
    void feed(std::string_view piece)
    {
        m_writer.feed(piece);
        if (m_line)
            m_line->feed(piece);
        m_lineFeed = piece.back() == '\n'; // only the line's last piece can end in one
        m_blank.feed(m_lineFeed ? piece.substr(0, piece.size() - 1) : piece);
    }

    // final: the file ends with this line.
    Status finish(bool final, OutputBuffer& out)
    {
        m_writer.finish();
        if (m_line)
            m_line->finish();
        if (!final || !m_lineFeed)
            return {};
        m_blank.finish();
        if (Status status = m_cellsOut.flush(); !status.ok())
            return status;
        return m_cells.writeRow(m_separator, "\r\n", out);
    }

private:
    std::string_view m_separator;
    ClassicLayout::RowWriter m_writer;
    BlankCells m_cells;
    std::string m_cellsText;
    OutputBuffer m_cellsOut;
    ClassicLayout::BlankRowWriter m_blank;
    bool m_lineFeed = false;
    std::optional<ClassicLayout::LineWidths> m_line;
};

// The classic layout's blocks, each with its own widths (per block) or all with the whole file's
// (the whole-file layout's second pass). A block whose fields no longer fit the whole file's widths
// (the file changed since the first pass) is refused by the layout.
class ClassicWriter final : public Pipeline::WritingVisitor
{
public:
    // widths: the whole file's, or null for each block its own. name: the input's, for messages.
    // change (may be null, and is with widths): follows the blocks' own widths.
    ClassicWriter(const ConversionPlan& plan,
                  const std::vector<std::uint64_t>* widths,
                  const std::string& name,
                  OutputBuffer& out,
                  FailureWatch& observer,
                  WidthsChange* change = nullptr)
        : WritingVisitor(out, observer)
        , m_plan(plan)
        , m_widths(widths)
        , m_name(name)
        , m_change(change)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        if (!following()) {
            ClassicLayout::layOutBlock(text, m_plan.separator, final, m_observer, m_out, m_widths);
            return done(text.size());
        }
        m_ownWidths.clear();
        ClassicLayout::OwnWidths own{m_ownWidths};
        ClassicLayout::layOutBlock(text, m_plan.separator, final, m_observer, m_out, m_widths, &own);
        Status status = done(text.size());
        if (status.ok())
            m_change->block(m_ownWidths, own.lineFeeds);
        return status;
    }

    // On a worker: the widths are read only, by every worker at once. The workers measure every
    // block while the widths are followed at all: whether a change is found yet is the calling
    // thread's to know.
    void work(BlockSlot& slot) const { layOutClassic(slot, m_plan.separator, m_widths, m_change != nullptr); }

    Status finish(BlockSlot& slot)
    {
        std::size_t widthsAt = 0;
        return Pipeline::FinishPieces(
            slot, m_observer, m_out, ClassicLayout::kJoinStep,
            [&](std::string_view text, const Piece& piece) {
                ClassicLayout::layOutBlock(text, m_plan.separator, piece.final, m_observer, m_out, m_widths);
            },
            [&](std::size_t size, const Piece& piece) {
                Status status = done(size);
                if (status.ok() && m_change) // the worker measured the block, held or not
                    m_change->block({slot.widths.data() + widthsAt, piece.widthCount}, piece.lines);
                widthsAt += piece.widthCount;
                return status;
            });
    }

    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        std::optional<ClassicLayout::LineWidths> line;
        if (following())
            line.emplace();
        if (Status status = m_widths ? longLineInFile(file, offset, length, final)
                                     : longLineAlone(file, offset, length, final, line ? &*line : nullptr);
            !status.ok())
            return status;
        if (line) {
            line->finish();
            m_change->longLine(line->widths());
        }
        return endLongBlock(length);
    }

    Status longPiece(std::string_view piece) override
    {
        if (m_widths)
            return unseekable();
        if (!m_streamed)
            m_streamed.emplace(m_plan.separator, m_name, m_out, m_observer, following());
        m_streamed->feed(piece);
        m_observer.pumpEvents();
        return endLongBlock(piece.size());
    }

    Status longEnd(bool final) override
    {
        if (m_widths)
            return unseekable();
        Status status = m_streamed->finish(final, m_out);
        if (const ClassicLayout::WidthsDigest* widths = m_streamed->lineWidths(); widths && status.ok())
            m_change->longLine(*widths);
        m_streamed.reset();
        return status.ok() ? goOn() : status;
    }

private:
    // Whether the blocks' own widths are followed still.
    bool following() const { return m_change && m_change->following(); }

    // One line: each field is its own column's width, so nothing is padded and no widths are
    // held. When the file ends in this line's line feed, a blank row follows. line (may be null):
    // measures the line on the way.
    Status longLineAlone(BlockFiles::ByteSource& file,
                         std::uint64_t offset,
                         std::uint64_t length,
                         bool final,
                         ClassicLayout::LineWidths* line)
    {
        if (Status status =
                writeRows(file, offset, length, nullptr, 0, final, m_plan.separator, m_out, m_observer, line);
            !status.ok())
            return status;
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        if (final && lineFeed) {
            std::vector<char> piece(kPieceSize);
            ClassicLayout::BlankRowWriter blank(m_plan.separator, m_out);
            if (Status status = readRange(file, offset, length - 1, piece,
                                          [&](std::string_view text) { blank.feed(text); });
                !status.ok())
                return status;
            blank.finish();
        }
        return {};
    }

    // One line with the whole file's widths, checked against them first, so that a line that grew
    // since the first pass is never written.
    Status
    longLineInFile(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final)
    {
        ClassicLayout::ColumnMeasure measure(*m_widths);
        if (Status status = measureRange(file, offset, length, measure); !status.ok())
            return status;
        if (measure.overLimit())
            return ChangedWhileConverting(file.name());
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        return writeRows(file, offset, length, m_widths, lineFeed ? 1 : 0, final, m_plan.separator, m_out,
                         m_observer);
    }

    const ConversionPlan& m_plan;
    const std::vector<std::uint64_t>* m_widths;
    const std::string& m_name;
    WidthsChange* m_change;
    std::vector<std::uint64_t> m_ownWidths; // a block's, laid out by this thread
    std::optional<StreamedLine> m_streamed; // a long line under way from a pipe
};

} // namespace

Status ConvertBlocks(BlockFiles::ByteSource& input,
                     OutputBuffer& out,
                     const ConversionPlan& plan,
                     FailureWatch& observer,
                     ConversionReport* report)
{
    WidthsChange change;
    ClassicWriter writer(plan, nullptr, input.name(), out, observer, report ? &change : nullptr);
    if (Status status = Pipeline::ReadBlocks(input, writer, plan.workers, out.sink()); !status.ok())
        return status;
    if (Status status = input.checkUnchanged(writer.consumed); !status.ok())
        return status;
    if (report)
        report->widthsChangeLine = change.line();
    return {};
}

Status ConvertWholeFile(BlockFiles::ByteSource& input,
                        OutputBuffer& out,
                        const ConversionPlan& plan,
                        FailureWatch& observer,
                        ConversionReport* report)
{
    std::vector<std::uint64_t> widths;
    if (Status status = WholeFileWidths::Measure(input, plan, observer, {}, widths); !status.ok())
        return status;
    ClassicWriter writer(plan, &widths, input.name(), out, observer);
    if (Status status = Pipeline::ReadBlocks(input, writer, plan.workers, out.sink()); !status.ok())
        return status;
    if (Status status = input.checkUnchanged(writer.consumed); !status.ok())
        return status;
    if (report)
        report->widths = std::move(widths); // moved: there may be a million
    return {};
}

} // namespace padwright::ClassicConversion
