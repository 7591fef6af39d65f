#include "conversion/classic/WholeFileWidths.h"

#include "conversion/blocks/Pipeline.h"
#include "conversion/classic/ClassicLayout.h"
#include "conversion/csv/RecordMeasure.h"

#include <algorithm>
#include <utility>

namespace padwright::WholeFileWidths {
namespace {

using RecordMeasure::Measurer;
using RecordReader::PieceReader;
using RecordReader::RecordParser;
using RecordReader::Start;
using RecordReader::tooManyFields;
using RecordReader::unterminatedField;

// Whether the classic layout's measure (ClassicLayout::measureColumns) gives the widths of
// plan's reading: the classic reading at commas, in bytes.
bool classicLayoutMeasures(const ConversionPlan& plan)
{
    return plan.reading == Reading::Classic && plan.delimiter == ',' && plan.widthUnit == WidthUnit::Bytes &&
           !plan.comment && !plan.trailingDelimiter;
}

// Whole-file widths, first pass: every block measured on the workers, their widths raised into
// the file's.
class WidthsCollector final : public BlockFiles::BlockVisitor
{
public:
    WidthsCollector(const ConversionPlan& plan,
                    const std::string& name,
                    ConversionObserver& observer,
                    const Start& start)
        : m_plan(plan)
        , m_name(name)
        , m_observer(observer)
        , m_line(start.line)
        , m_firstLine(start.line)
        , m_fileStart(start.fileStart)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        if (Status status = measureBlock(text, final); !status.ok())
            return status;
        consumed += text.size();
        m_observer.pumpEvents();
        return {};
    }

    // On a worker. A block with a quoted field left open is measured again on the calling thread,
    // which tells it with the file's own line numbers.
    void work(Pipeline::BlockSlot& slot) const
    {
        slot.widths.clear();
        Pipeline::ForEachPiece(slot, [&](std::string_view text, Pipeline::Piece& piece) {
            Measurer measure(m_plan.widthUnit);
            if (classicLayoutMeasures(m_plan)) {
                // The classic layout's own measure reads the same way, faster; it counts no lines
                // (see measureClassicLine).
                ClassicLayout::measureColumns(text, piece.final, slot.widths);
                return;
            }
            if (m_plan.reading == Reading::Classic && RecordReader::WithoutSkippedText(text, m_plan)) {
                piece.lines = RecordReader::ReadClassicText(text, m_plan, piece.final, measure);
            } else {
                RecordParser parser(m_plan, 1, m_fileStart && piece.start == 0);
                parser.feed(text, measure);
                piece.held = parser.finish(piece.final, measure);
                piece.lines = parser.line() - 1;
            }
            ClassicLayout::raiseWidths(slot.widths, measure.widths);
        });
    }

    Status finish(Pipeline::BlockSlot& slot)
    {
        if (Status status = Pipeline::Received(slot); !status.ok())
            return status;
        Status status;
        Pipeline::ForEachPiece(slot, [&](std::string_view text, Pipeline::Piece& piece) {
            if (!status.ok())
                return;
            if (!piece.held) {
                status = measureBlock(text, piece.final);
                return;
            }
            m_line += piece.lines;
            consumed += piece.size;
            m_observer.pumpEvents();
        });
        if (status.ok())
            ClassicLayout::raiseWidths(widths, slot.widths);
        return status;
    }

    static Status flush() { return {}; }

    // A record longer than a block raises the widths where they are, up to kMaxWholeFileColumns of
    // them: a record of many fields takes a width for each, and none twice.
    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        if (classicLayoutMeasures(m_plan))
            return measureClassicLine(file, offset, length);
        RecordParser parser(m_plan, m_line, m_fileStart && consumed == 0);
        Measurer measure(m_plan.widthUnit, kMaxWholeFileColumns, parser);
        measure.widths = std::move(widths);
        PieceReader reader(file);
        const Status status = reader.readRange(offset, length, [&](std::string_view piece) {
            parser.feed(piece, measure);
            m_observer.pumpEvents();
            return measure.lineOverLimit() == 0;
        });
        // The record's last field is measured when the text ends.
        const bool closed = !status.ok() || measure.lineOverLimit() != 0 || parser.finish(final, measure);
        widths = std::move(measure.widths);
        if (!status.ok())
            return status;
        if (measure.lineOverLimit() != 0)
            return tooManyFields(m_name, measure.lineOverLimit());
        if (!closed)
            return unterminatedField(m_name, parser);
        m_line = parser.line();
        consumed += length;
        return {};
    }

    // The source of a whole-file layout is seekable: its long records come to longBlock.
    Status longPiece(std::string_view) override { return unseekable(); }
    Status longEnd(bool) override { return unseekable(); }

    std::vector<std::uint64_t> widths;
    std::uint64_t consumed = 0;

private:
    static Status unseekable()
    {
        return Status::error("the whole-file layout was given a source that cannot be read twice");
    }

    // A line longer than a block, by the classic layout's own measure, which counts no lines.
    Status measureClassicLine(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length)
    {
        ClassicLayout::ColumnMeasure measure(std::move(widths), kMaxWholeFileColumns);
        PieceReader reader(file);
        const Status status = reader.readRange(offset, length, [&](std::string_view piece) {
            measure.feed(piece);
            m_observer.pumpEvents();
            return true;
        });
        if (status.ok())
            measure.finish();
        widths = measure.takeWidths();
        if (!status.ok())
            return status;
        if (measure.overLimit()) {
            // The blocks before were measured without counting lines: the line is one more than
            // the line feeds before it.
            std::uint64_t lineFeeds = 0;
            PieceReader before(file);
            if (Status counted = before.readRange(0, offset,
                                                  [&](std::string_view piece) {
                                                      lineFeeds += static_cast<std::uint64_t>(
                                                          std::count(piece.begin(), piece.end(), '\n'));
                                                      return true;
                                                  });
                !counted.ok())
                return counted;
            return tooManyFields(m_name, m_firstLine + lineFeeds);
        }
        consumed += length;
        return {};
    }

    Status measureBlock(std::string_view text, bool final)
    {
        if (classicLayoutMeasures(m_plan)) {
            ClassicLayout::measureColumns(text, final, widths);
            return {};
        }
        Measurer measure(m_plan.widthUnit);
        if (m_plan.reading == Reading::Classic && RecordReader::WithoutSkippedText(text, m_plan)) {
            m_line += RecordReader::ReadClassicText(text, m_plan, final, measure);
            ClassicLayout::raiseWidths(widths, measure.widths);
            return {};
        }
        RecordParser parser(m_plan, m_line, m_fileStart && consumed == 0);
        parser.feed(text, measure);
        if (!parser.finish(final, measure))
            return unterminatedField(m_name, parser);
        m_line = parser.line();
        ClassicLayout::raiseWidths(widths, measure.widths);
        return {};
    }

    const ConversionPlan& m_plan;
    const std::string& m_name;
    ConversionObserver& m_observer;
    std::uint64_t m_line; // the next block's first, unless the classic layout's measure counts none
    std::uint64_t m_firstLine;
    bool m_fileStart;
};

} // namespace

Status Measure(BlockFiles::ByteSource& input,
               const ConversionPlan& plan,
               ConversionObserver& observer,
               const Start& start,
               std::vector<std::uint64_t>& widths)
{
    WidthsCollector collector(plan, input.name(), observer, start);
    RecordReader::CsvRecordEnds ends(plan.delimiter, start.fileStart, plan.comment);
    if (Status status = Pipeline::ReadBlocks(input, collector, plan.workers, nullptr,
                                             plan.reading == Reading::Csv ? &ends : nullptr);
        !status.ok())
        return status;
    if (collector.widths.size() > kMaxWholeFileColumns)
        return tooManyFields(input.name(), start.line); // not reached: only long records hold so many
    if (Status status = input.checkUnchanged(collector.consumed); !status.ok())
        return status;
    widths = std::move(collector.widths);
    return input.rewind();
}

} // namespace padwright::WholeFileWidths
