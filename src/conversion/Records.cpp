#include "conversion/Records.h"

#include "conversion/BlankCells.h"
#include "conversion/Pipeline.h"
#include "conversion/RecordMeasure.h"
#include "conversion/RecordReader.h"
#include "conversion/RecordWriter.h"

#include <algorithm>
#include <optional>
#include <vector>

// Every layout here goes through one parser (conversion/RecordReader.h), which hands the records to
// a handler: RecordMeasure's for widths, RecordWriter's for output. Per-block widths measure each
// block, then write it, on the workers where they can; whole-file and given widths read the file
// front to back on the calling thread.

namespace padwright::Records {
namespace {

using RecordMeasure::Measurer;
using RecordMeasure::RecordCount;
using RecordReader::CsvRecordEnds;
using RecordReader::PieceReader;
using RecordReader::RecordParser;
using RecordReader::tooManyFields;
using RecordReader::unterminatedField;
using RecordWriter::BlankRow;
using RecordWriter::RowLayout;

// A record longer than a block from a source that cannot be read again, laid out as it streams by,
// as BlockWriter::longBlock lays out one it can read again. In the classic reading, the blank row
// that follows it when the file ends in its line feed is kept as cells on the way.
class StreamedRecord
{
public:
    StreamedRecord(const ConversionOptions& options,
                   const std::string& name,
                   std::uint64_t line,
                   bool fileStart,
                   RowLayout& layout)
        : m_options(options)
        , m_name(name)
        , m_parser(options, line, fileStart)
        , m_layout(layout)
        , m_cells(name)
        , m_cellsOut(m_cellsText, &m_cells)
        , m_blankOptions(options)
        , m_blank(m_blankOptions, m_cellsOut)
    {
        m_blankOptions.separator = BlankCells::kCellEnd;
        m_blankOptions.rowEnd = RowEnd::CrLf;
        m_layout.begin(nullptr, false, m_parser);
    }

    // Pieces may be cut anywhere: the bytes of a character that one cuts wait for the next, so
    // that the blank row's cells are measured in whole characters.
    void feed(std::string_view piece)
    {
        std::string_view text = piece;
        if (!m_held.empty()) {
            m_held.append(piece);
            text = m_held;
        }
        const std::size_t tail = TextWidth::IncompleteTail(text);
        parse(text.substr(0, text.size() - tail));
        m_held = std::string(text.substr(text.size() - tail));
    }

    // final: the file ends with this record. Fails on a quoted field left open.
    Status finish(bool final, OutputBuffer& out)
    {
        parse(m_held);
        const bool endsRecord = m_parser.atRecordStart();
        if (!m_parser.finish(final && !endsRecord, m_layout))
            return unterminatedField(m_name, m_parser);
        if (!final || !endsRecord || m_options.reading != Reading::Classic)
            return {};
        if (Status status = m_cellsOut.flush(); !status.ok())
            return status;
        return m_cells.writeRow(m_options.separator, m_options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n", out);
    }

    std::uint64_t line() const { return m_parser.line(); }

private:
    // Hands the parser's runs and ends to the row and to the blank row's cells alike.
    struct RowAndBlank
    {
        RowLayout& row;
        BlankRow& blank;
        void text(std::string_view run)
        {
            row.text(run);
            blank.text(run);
        }
        void endField()
        {
            row.endField();
            blank.endField();
        }
        void endRecord(bool lastField, bool finalRow)
        {
            row.endRecord(lastField, finalRow);
            blank.endRecord(lastField, finalRow);
        }
    };

    void parse(std::string_view text)
    {
        if (m_options.reading != Reading::Classic) {
            m_parser.feed(text, m_layout);
            return;
        }
        RowAndBlank both{m_layout, m_blank};
        m_parser.feed(text, both);
    }

    const ConversionOptions& m_options;
    const std::string& m_name;
    RecordParser m_parser;
    RowLayout& m_layout;
    std::string m_held; // the start of a character cut at a piece's end
    BlankCells m_cells;
    std::string m_cellsText;
    OutputBuffer m_cellsOut;
    ConversionOptions m_blankOptions; // the blank row's cells, as BlankCells takes them
    BlankRow m_blank;
};

// Per-block widths: each block measured, then written.
class BlockWriter final : public Pipeline::WritingVisitor
{
public:
    BlockWriter(const ConversionOptions& options,
                const std::string& name,
                OutputBuffer& out,
                FailureWatch& observer)
        : WritingVisitor(out, observer)
        , m_options(options)
        , m_name(name)
        , m_layout(options, name, out)
        , m_rowEnd(options.rowEnd == RowEnd::CrLf ? 2 : 1)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        if (Status status = layOutBlock(text, final); !status.ok())
            return status;
        return done(text.size());
    }

    // On a worker: lays a block out into out, or leaves it to the calling thread (bad input, told
    // with the file's own line numbers; more output than a worker holds).
    bool
    layOutHeld(std::string_view text, Pipeline::Piece& piece, OutputBuffer& out, std::uint64_t room) const
    {
        const bool fileStart = piece.start == 0;
        RecordCount measure(m_options.widthUnit);
        RecordParser first(m_options, 1, fileStart);
        first.feed(text, measure);
        if (!first.finish(piece.final, measure))
            return false;
        // Every row is as wide as the widths, in bytes; in other units a field's bytes may exceed
        // its width, by less than the text's own bytes.
        std::uint64_t row = m_rowEnd + m_options.separator.size() * measure.widths.size();
        for (std::uint64_t width : measure.widths)
            row += width;
        if (measure.records * row + (m_options.widthUnit == WidthUnit::Bytes ? 0 : text.size()) > room)
            return false;
        const std::size_t before = out.text().size();
        RowLayout layout(m_options, m_name, out);
        RecordParser second(m_options, 1, fileStart);
        layout.begin(&measure.widths, false, second);
        second.feed(text, layout);
        static_cast<void>(second.finish(piece.final, layout));
        if (!layout.status().ok()) {
            out.text().resize(before);
            return false;
        }
        piece.lines = second.line() - 1;
        return true;
    }

    // On a worker.
    void work(Pipeline::BlockSlot& slot) const
    {
        Pipeline::LayOutPieces(slot, [&](std::string_view text, Pipeline::Piece& piece, ConversionObserver&,
                                         OutputBuffer& out,
                                         std::uint64_t room) { return layOutHeld(text, piece, out, room); });
    }

    Status finish(Pipeline::BlockSlot& slot)
    {
        Status failed;
        return Pipeline::FinishPieces(
            slot, m_observer, m_out,
            [&](std::string_view text, const Pipeline::Piece& piece) {
                failed = layOutBlock(text, piece.final);
            },
            [&](std::size_t size, const Pipeline::Piece& piece) {
                if (!failed.ok())
                    return failed;
                if (piece.held)
                    m_line += piece.lines;
                return done(size);
            });
    }

    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        // One record: each field is its own column's width, so nothing is padded and no widths
        // are held.
        const bool fileStart = consumed == 0;
        RecordParser parser(m_options, m_line, fileStart);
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
        const bool endsRecord = parser.atRecordStart();
        if (!parser.finish(final && !endsRecord, m_layout))
            return unterminatedField(m_name, parser);
        if (final && endsRecord && m_options.reading == Reading::Classic) {
            RecordParser again(m_options, m_line, fileStart);
            BlankRow blank(m_options, m_out);
            if (Status status = reader.readRange(offset, length,
                                                 [&](std::string_view piece) {
                                                     again.feed(piece, blank);
                                                     return true;
                                                 });
                !status.ok())
                return status;
        }
        m_line = parser.line();
        return endLongBlock(length);
    }

    Status longPiece(std::string_view piece) override
    {
        if (!m_streamed)
            m_streamed.emplace(m_options, m_name, m_line, consumed == 0, m_layout);
        m_streamed->feed(piece);
        m_observer.pumpEvents();
        return endLongBlock(piece.size());
    }

    Status longEnd(bool final) override
    {
        const Status status = m_streamed->finish(final, m_out);
        m_line = m_streamed->line();
        m_streamed.reset();
        return status.ok() ? goOn() : status;
    }

private:
    // Measures a block, then writes it, on the calling thread.
    Status layOutBlock(std::string_view text, bool final)
    {
        const bool fileStart = consumed == 0;
        Measurer measure(m_options.widthUnit);
        RecordParser first(m_options, m_line, fileStart);
        first.feed(text, measure);
        if (!first.finish(final, measure))
            return unterminatedField(m_name, first);
        RecordParser second(m_options, m_line, fileStart);
        m_layout.begin(&measure.widths, false, second);
        second.feed(text, m_layout);
        static_cast<void>(second.finish(final, m_layout));
        if (!m_layout.status().ok())
            return m_layout.status();
        m_line = second.line();
        return {};
    }

    const ConversionOptions& m_options;
    const std::string& m_name;
    RowLayout m_layout;
    std::uint64_t m_line = 1;
    std::size_t m_rowEnd;                     // bytes
    std::optional<StreamedRecord> m_streamed; // a long record under way from a pipe
};

// Given widths (one pass) or whole-file widths (two passes), the file read front to back.
Status convertWhole(BlockFiles::ByteSource& input,
                    OutputBuffer& out,
                    const ConversionOptions& options,
                    ConversionObserver& observer)
{
    const std::string& name = input.name();
    PieceReader reader(input);
    std::vector<std::uint64_t> measured;
    const std::vector<std::uint64_t>* widths = &options.widths;
    if (options.wholeFile) {
        RecordParser parser(options, 1, true);
        Measurer measure(options.widthUnit, kMaxWholeFileColumns, parser);
        std::uint64_t consumed = 0;
        if (Status status = reader.readAll(
                [&](std::string_view piece) {
                    parser.feed(piece, measure);
                    observer.pumpEvents();
                    return measure.lineOverLimit() == 0;
                },
                consumed);
            !status.ok())
            return status;
        if (measure.lineOverLimit() == 0 && !parser.finish(true, measure))
            return unterminatedField(name, parser);
        if (measure.lineOverLimit() != 0)
            return tooManyFields(name, measure.lineOverLimit());
        if (Status status = input.checkUnchanged(consumed); !status.ok())
            return status;
        if (Status status = input.rewind(); !status.ok())
            return status;
        measured = std::move(measure.widths);
        widths = &measured;
    }
    RecordParser parser(options, 1, true);
    RowLayout layout(options, name, out);
    layout.begin(widths, !options.wholeFile, parser);
    std::uint64_t consumed = 0;
    if (Status status = reader.readAll(
            [&](std::string_view piece) {
                parser.feed(piece, layout);
                observer.bytesDone(piece.size());
                observer.pumpEvents();
                return layout.status().ok();
            },
            consumed);
        !status.ok())
        return status;
    if (!layout.status().ok())
        return layout.status();
    if (!parser.finish(true, layout))
        return unterminatedField(name, parser);
    if (!layout.status().ok())
        return layout.status();
    if (Status status = input.checkUnchanged(consumed); !status.ok())
        return status;
    return out.status();
}

} // namespace

Status Convert(BlockFiles::ByteSource& input,
               OutputBuffer& out,
               const ConversionOptions& given,
               FailureWatch& observer)
{
    // RowLayout looks the right-aligned columns up in order, field by field.
    ConversionOptions options = given;
    std::sort(options.rightAligned.begin(), options.rightAligned.end());
    options.rightAligned.erase(std::unique(options.rightAligned.begin(), options.rightAligned.end()),
                               options.rightAligned.end());
    if (options.wholeFile || !options.widths.empty())
        return convertWhole(input, out, options, observer);
    BlockWriter writer(options, input.name(), out, observer);
    CsvRecordEnds ends(options.delimiter);
    if (Status status = Pipeline::ReadBlocks(input, writer, WorkerCount(options), out.sink(),
                                             options.reading == Reading::Csv ? &ends : nullptr);
        !status.ok())
        return status;
    return input.checkUnchanged(writer.consumed);
}

} // namespace padwright::Records
