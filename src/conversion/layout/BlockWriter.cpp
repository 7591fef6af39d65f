/*
 * Converts a file with each block laid out in its own column widths. ConvertPerBlock hands a
 * BlockWriter to Pipeline::ReadBlocks, whose workers try layOutHeld. A block a worker gives back
 * reaches layOutBlock on the calling thread through HeldBlocks, its friend. Lines longer than a
 * block take neither path: longBlock reads a seekable range in pieces, while longPiece and longEnd
 * stream a pipe's line through one StreamedRecord. Every path advances m_line and
 * m_transliterated, and the consumed count is checked against the input at the end.
 */
#include "conversion/layout/BlockWriter.h"

#include "conversion/blocks/Pipeline.h"
#include "conversion/layout/BlockRecords.h"
#include "conversion/layout/HeldBlocks.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/layout/StreamedRecord.h"

#include <optional>

namespace padwright::Records {
namespace {

using BlockRecords::ParsedBlock;
using RecordReader::CsvRecordEnds;
using RecordReader::PieceReader;
using RecordReader::RecordParser;
using RecordReader::Start;
using RecordReader::unterminatedField;
using RecordWriter::BlankRow;
using RecordWriter::RowLayout;

// Per-block widths: each block read once, measured and written (see conversion/layout/BlockRecords.h).
class BlockWriter final : public HeldBlocks<BlockWriter>
{
public:
    BlockWriter(const ConversionPlan& plan,
                const std::string& name,
                OutputBuffer& out,
                FailureWatch& observer,
                const Start& start)
        : HeldBlocks(out, observer, start.line)
        , m_plan(plan)
        , m_name(name)
        , m_layout(plan, name, out)
        , m_fileStart(start.fileStart)
    {
    }

    // On a worker: lays a block out into out, or leaves it to the calling thread (bad input, told
    // with the file's own line numbers; more output than a worker holds).
    bool
    layOutHeld(std::string_view text, Pipeline::Piece& piece, OutputBuffer& out, std::uint64_t room) const
    {
        // Each worker has its own ParsedBlock, so blocks on different threads never share lists.
        ParsedBlock& block = ParsedBlock::ofThisThread();
        // A worker's blocks lie in its slot's bytes, which readable bytes follow.
        const BlockRecords::BlockText held{text, piece.final, m_fileStart && piece.start == 0, 1, true};
        if (block.layOutPlainCsv(held, m_plan, out, room)) {
            piece.lines = block.lineFeeds();
            return true;
        }
        // A quoted field left open returns false, so that the calling thread reports it with the
        // file's true line numbers.
        if (!block.read(held, m_plan))
            return false;
        const std::uint64_t row = RecordWriter::RowBytes(m_plan, block.widths());
        // The output is estimated as records times one row's bytes, plus the block's own length
        // when widths are not counted in bytes. For example, 1,000 records of 80-byte rows need
        // 80,000 bytes; an estimate over room leaves the block to the calling thread.
        if (block.records() * row + (m_plan.widthUnit == WidthUnit::Bytes ? 0 : text.size()) > room)
            return false;
        const std::size_t before = out.text().size();
        if (!block.write(m_plan, m_name, out).ok()) {
            // A failed write is cut back to what out held before, so the calling thread can write
            // the block again from nothing.
            out.text().resize(before);
            return false;
        }
        piece.lines = block.lineFeeds();
        piece.transliterated = block.parser().transliterated();
        return true;
    }

    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        // One record: each field is its own column's width, so nothing is padded and no widths
        // are held.
        const bool fileStart = m_fileStart && consumed == 0;
        // The parser starts at the current line, and it sees the file's start only when nothing
        // has been consumed yet.
        RecordParser parser(m_plan, m_line, fileStart);
        m_layout.begin(nullptr, false, parser);
        PieceReader reader(file);
        if (Status status = reader.readRange(offset, length,
                                             [&](std::string_view piece) {
                                                 parser.feed(piece, m_layout);
                                                 m_observer.pumpEvents();
                                                 return true;
                                             });
            !status.ok())
            return status;
        // finish is told that the file ends only when this range is final and leaves a record
        // open.
        const bool endsRecord = parser.atRecordStart();
        if (!parser.finish(final && !endsRecord, m_layout))
            return unterminatedField(m_name, parser);
        // In the classic reading, a final line that ended its record is read a second time, into a
        // BlankRow that writes to m_out; the seekable source makes this second reading possible.
        if (final && endsRecord && m_plan.reading == Reading::Classic) {
            RecordParser again(m_plan, m_line, fileStart);
            BlankRow blank(m_plan, m_out);
            if (Status status = reader.readRange(offset, length,
                                                 [&](std::string_view piece) {
                                                     again.feed(piece, blank);
                                                     return true;
                                                 });
                !status.ok())
                return status;
        }
        // The parser's line and transliteration count carry on to the blocks that follow, and
        // endLongBlock accounts for the range's length.
        m_line = parser.line();
        m_transliterated += parser.transliterated();
        return endLongBlock(length);
    }

    Status longPiece(std::string_view piece) override
    {
        // The streamed record is made at the line's first piece, with the line and file start as
        // they stand then, and lives until longEnd.
        if (!m_streamed)
            m_streamed.emplace(m_plan, m_name, m_line, m_fileStart && consumed == 0, m_layout);
        m_streamed->feed(piece);
        m_observer.pumpEvents();
        // Each piece is accounted as it passes, so consumed grows by the line's length piece by
        // piece.
        return endLongBlock(piece.size());
    }

    Status longEnd(bool final) override
    {
        const Status status = m_streamed->finish(final, m_out);
        m_line = m_streamed->line();
        m_transliterated += m_streamed->transliterated();
        // Reset, so the next long line from the pipe starts a new StreamedRecord.
        m_streamed.reset();
        return status.ok() ? goOn() : status;
    }

private:
    friend HeldBlocks<BlockWriter>;

    // Reads a block once, then writes it in its own widths, on the calling thread.
    Status layOutBlock(std::string_view text, bool final)
    {
        ParsedBlock& block = ParsedBlock::ofThisThread();
        // On the calling thread the block's real first line is known, and no slack is promised, so
        // ParsedBlock copies the text when it reads it.
        const BlockRecords::BlockText whole{text, final, m_fileStart && consumed == 0, m_line, false};
        // No room limit applies here, since out can flush as it fills.
        if (block.layOutPlainCsv(whole, m_plan, m_out, UINT64_MAX)) {
            m_out.maybeFlush();
        } else {
            if (!block.read(whole, m_plan))
                return unterminatedField(m_name, block.parser());
            if (Status status = block.write(m_plan, m_name, m_out); !status.ok())
                return status;
            m_transliterated += block.parser().transliterated();
        }
        // Both paths count the block's line feeds into m_line.
        m_line += block.lineFeeds();
        return {};
    }

    const ConversionPlan& m_plan;
    const std::string& m_name;
    RowLayout m_layout;
    bool m_fileStart;                         // the input starts at its file's start
    std::optional<StreamedRecord> m_streamed; // a long record under way from a pipe
};

} // namespace

Status ConvertPerBlock(BlockFiles::ByteSource& input,
                       OutputBuffer& out,
                       const ConversionPlan& plan,
                       FailureWatch& observer,
                       const RecordReader::Start& start,
                       std::uint64_t& transliterated)
{
    BlockWriter writer(plan, input.name(), out, observer, start);
    // Record ends are looked for only in the CSV reading, where a quoted field may hold a line
    // feed; in the classic reading every line feed ends a record.
    RecordReader::CsvRecordEnds ends(plan.delimiter, start.fileStart, plan.comment);
    if (Status status = Pipeline::ReadBlocks(input, writer, plan.workers, out.sink(),
                                             plan.reading == Reading::Csv ? &ends : nullptr);
        !status.ok())
        return status;
    transliterated = writer.transliterated();
    // After the whole reading, the consumed byte count must equal the file's size, and the file
    // must be unchanged since it was opened, or the conversion fails.
    return input.checkUnchanged(writer.consumed);
}

} // namespace padwright::Records
