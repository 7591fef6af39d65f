#include "conversion/layout/Records.h"

#include "conversion/blocks/Pipeline.h"
#include "conversion/classic/ClassicLayout.h"
#include "conversion/core/PieceSize.h"
#include "conversion/csv/RecordMeasure.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlankCells.h"
#include "conversion/layout/BlockRecords.h"
#include "conversion/layout/RecordWriter.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

// Every layout here goes through one parser (conversion/csv/RecordReader.h), which hands the records to
// a handler: RecordMeasure's for widths, RecordWriter's for output. Per-block widths read each
// block once, measuring it, then write it from what was read (conversion/layout/BlockRecords.h), on the
// workers where they can; whole-file and given widths read the file front to back on the calling
// thread.

namespace padwright::Records {
namespace {

using BlockRecords::ParsedBlock;
using RecordMeasure::Measurer;
using RecordReader::CsvRecordEnds;
using RecordReader::PieceReader;
using RecordReader::RecordParser;
using RecordReader::tooManyFields;
using RecordReader::unterminatedField;
using RecordWriter::BlankRow;
using RecordWriter::FieldMap;
using RecordWriter::ImagePlan;
using RecordWriter::kMaxRecordImage;
using RecordWriter::LayoutWriter;
using RecordWriter::RecordImage;
using RecordWriter::RowLayout;
using RecordWriter::WidthsBytes;

// A field longer than a block is fed in pieces that may cut a character: the bytes of a character
// that one cuts wait for the next, so that each run of text is measured in whole characters.
class WholeCharacters
{
public:
    template <class Feed> void feed(std::string_view piece, Feed&& feedText)
    {
        std::string_view text = piece;
        if (!m_held.empty()) {
            m_held.append(piece);
            text = m_held;
        }
        const std::size_t tail = TextWidth::IncompleteTail(text);
        feedText(text.substr(0, text.size() - tail));
        m_held = std::string(text.substr(text.size() - tail));
    }
    template <class Feed> void finish(Feed&& feedText)
    {
        feedText(std::string_view(m_held));
        m_held.clear();
    }

private:
    std::string m_held;
};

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
        m_whole.feed(piece, [&](std::string_view text) { parse(text); });
    }

    // final: the file ends with this record. Fails on a quoted field left open.
    Status finish(bool final, OutputBuffer& out)
    {
        m_whole.finish([&](std::string_view text) { parse(text); });
        const bool endsRecord = m_parser.atRecordStart();
        if (!m_parser.finish(final && !endsRecord, m_layout))
            return unterminatedField(m_name, m_parser);
        if (!final || !endsRecord || m_options.reading != Reading::Classic)
            return {};
        if (Status status = m_cellsOut.flush(); !status.ok())
            return status;
        return m_cells.writeRow(m_options.separator, RowEndText(m_options.rowEnd), out);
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
    WholeCharacters m_whole;
    BlankCells m_cells;
    std::string m_cellsText;
    OutputBuffer m_cellsOut;
    ConversionOptions m_blankOptions; // the blank row's cells, as BlankCells takes them
    BlankRow m_blank;
};

// Per-block widths: each block read once, measured and written (see conversion/layout/BlockRecords.h).
class BlockWriter final : public Pipeline::WritingVisitor
{
public:
    BlockWriter(const ConversionOptions& options,
                const std::string& name,
                OutputBuffer& out,
                FailureWatch& observer,
                const Start& start)
        : WritingVisitor(out, observer)
        , m_options(options)
        , m_name(name)
        , m_layout(options, name, out)
        , m_line(start.line)
        , m_fileStart(start.fileStart)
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
        ParsedBlock& block = ParsedBlock::ofThisThread();
        // A worker's blocks lie in its slot's bytes, which readable bytes follow.
        const BlockRecords::BlockText held{text, piece.final, m_fileStart && piece.start == 0, 1, true};
        if (block.layOutPlainCsv(held, m_options, out, room)) {
            piece.lines = block.lineFeeds();
            return true;
        }
        if (!block.read(held, m_options))
            return false;
        const std::uint64_t row = RecordWriter::RowBytes(m_options, block.widths());
        if (block.records() * row + (m_options.widthUnit == WidthUnit::Bytes ? 0 : text.size()) > room)
            return false;
        const std::size_t before = out.text().size();
        if (!block.write(m_options, m_name, out).ok()) {
            out.text().resize(before);
            return false;
        }
        piece.lines = block.lineFeeds();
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
            slot, m_observer, m_out, ClassicLayout::kJoinStep,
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
        const bool fileStart = m_fileStart && consumed == 0;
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
            m_streamed.emplace(m_options, m_name, m_line, m_fileStart && consumed == 0, m_layout);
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
    // Reads a block once, then writes it in its own widths, on the calling thread.
    Status layOutBlock(std::string_view text, bool final)
    {
        ParsedBlock& block = ParsedBlock::ofThisThread();
        const BlockRecords::BlockText whole{text, final, m_fileStart && consumed == 0, m_line, false};
        if (block.layOutPlainCsv(whole, m_options, m_out, UINT64_MAX)) {
            m_out.maybeFlush();
        } else {
            if (!block.read(whole, m_options))
                return unterminatedField(m_name, block.parser());
            if (Status status = block.write(m_options, m_name, m_out); !status.ok())
                return status;
        }
        m_line += block.lineFeeds();
        return {};
    }

    const ConversionOptions& m_options;
    const std::string& m_name;
    RowLayout m_layout;
    std::uint64_t m_line;
    bool m_fileStart;                         // the input starts at its file's start
    std::optional<StreamedRecord> m_streamed; // a long record under way from a pipe
};

// Rows in columns of widths that do not depend on the text: given, or measured over the whole
// file beforehand.
struct WidthRows
{
    using Layout = RowLayout;
    const ConversionOptions& options;
    const std::string& name;
    const std::vector<std::uint64_t>& widths;
    bool given;

    static constexpr bool kWholeClassic = false;
    RowLayout make(OutputBuffer& out) const { return RowLayout(options, name, out); }
    void begin(RowLayout& layout, const RecordParser& parser) const { layout.begin(&widths, given, parser); }
    std::uint64_t rowBytes() const { return RecordWriter::RowBytes(options, widths); }
};

// Records placed by a record layout.
struct LayoutRows
{
    using Layout = LayoutWriter;
    const ConversionOptions& options;
    const std::string& name;
    const FieldMap& map;

    static constexpr bool kWholeClassic = false;
    LayoutWriter make(OutputBuffer& out) const { return LayoutWriter(options, map, name, out); }
    static void begin(LayoutWriter& layout, const RecordParser& parser) { layout.begin(parser); }
    std::uint64_t rowBytes() const
    {
        std::uint64_t row = 0;
        for (const LayoutField& field : options.layout)
            row = std::max(row, field.start + field.length * field.pad.size());
        return row + RowEndText(options.rowEnd).size();
    }
};

// A record's bytes under a layout, in bytes.
std::uint64_t layoutBytes(const ConversionOptions& options)
{
    std::uint64_t bytes = 0;
    for (const LayoutField& field : options.layout)
        bytes = std::max(bytes, field.start + field.length);
    return bytes;
}
struct ImageRows
{
    using Layout = RecordImage;
    const ConversionOptions& options;
    const std::string& name;
    const ImagePlan& plan;

    RecordImage make(OutputBuffer& out) const { return RecordImage(plan, name, out); }
    static void begin(RecordImage& layout, const RecordParser& parser) { layout.begin(&parser); }
    // Whole blocks of the classic reading may take RecordReader::ReadClassicText.
    static constexpr bool kWholeClassic = true;
    static void beginWhole(RecordImage& layout) { layout.begin(nullptr, true); }
    std::uint64_t rowBytes() const { return plan.empty.size(); }
};

// A copy of text with 16 readable bytes after it, which the record image's quick copies may read
// (this thread's, until its next call).
std::string_view withSlack(std::string_view text)
{
    thread_local std::vector<char> buffer;
    if (buffer.size() < text.size() + 16)
        buffer.resize(text.size() + 16);
    std::memcpy(buffer.data(), text.data(), text.size());
    return {buffer.data(), text.size()};
}

// Each record laid out on its own, by rows that do not depend on the text (WidthRows, LayoutRows,
// ImageRows):
// the blocks go through the workers, each parsed once.
template <class Rows> class FixedWriter final : public Pipeline::WritingVisitor
{
public:
    FixedWriter(const Rows& rows,
                const std::string& name,
                OutputBuffer& out,
                FailureWatch& observer,
                const Start& start)
        : WritingVisitor(out, observer)
        , m_rows(rows)
        , m_options(rows.options)
        , m_name(name)
        , m_layout(rows.make(out))
        , m_line(start.line)
        , m_fileStart(start.fileStart)
        , m_rowBytes(rows.rowBytes())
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
        const std::size_t before = out.text().size();
        typename Rows::Layout layout = m_rows.make(out);
        if constexpr (Rows::kWholeClassic) {
            if (m_options.reading == Reading::Classic) {
                // The writer stops once it holds more than room.
                Rows::beginWhole(layout);
                // A worker's blocks lie in its slot's bytes, which readable bytes follow.
                piece.lines = layout.readClassic(text, m_options, piece.final, before + room);
                if (!layout.status().ok())
                    out.text().resize(before);
                return layout.status().ok();
            }
        }
        // A record ends at a line feed, or at the end of the text.
        const auto records = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (records * m_rowBytes + (m_options.widthUnit == WidthUnit::Bytes ? 0 : text.size()) > room)
            return false;
        RecordParser parser(m_options, 1, m_fileStart && piece.start == 0);
        m_rows.begin(layout, parser);
        parser.feed(text, layout);
        if (!parser.finish(piece.final, layout) || !layout.status().ok()) {
            out.text().resize(before);
            return false;
        }
        piece.lines = parser.line() - 1;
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
            slot, m_observer, m_out, ClassicLayout::kJoinStep,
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
        RecordParser parser(m_options, m_line, m_fileStart && consumed == 0);
        m_rows.begin(m_layout, parser);
        PieceReader reader(file);
        if (Status status = reader.readRange(offset, length,
                                             [&](std::string_view piece) {
                                                 parser.feed(piece, m_layout);
                                                 m_observer.pumpEvents();
                                                 return m_layout.status().ok();
                                             });
            !status.ok())
            return status;
        if (Status status = end(parser, final); !status.ok())
            return status;
        return endLongBlock(length);
    }

    Status longPiece(std::string_view piece) override
    {
        if (!m_streamed) {
            m_streamed.emplace(m_options, m_line, m_fileStart && consumed == 0);
            m_rows.begin(m_layout, *m_streamed);
        }
        m_whole.feed(piece, [&](std::string_view text) { m_streamed->feed(text, m_layout); });
        m_observer.pumpEvents();
        if (!m_layout.status().ok())
            return m_layout.status();
        return endLongBlock(piece.size());
    }

    Status longEnd(bool final) override
    {
        m_whole.finish([&](std::string_view text) { m_streamed->feed(text, m_layout); });
        const Status status = end(*m_streamed, final);
        m_streamed.reset();
        return status.ok() ? goOn() : status;
    }

private:
    // Lays a block out on the calling thread.
    Status layOutBlock(std::string_view text, bool final)
    {
        if constexpr (Rows::kWholeClassic) {
            if (m_options.reading == Reading::Classic) {
                Rows::beginWhole(m_layout);
                const std::uint64_t lines = m_layout.readClassic(withSlack(text), m_options, final);
                if (!m_layout.status().ok())
                    return failureOf(text, final);
                m_line += lines;
                return {};
            }
        }
        RecordParser parser(m_options, m_line, m_fileStart && consumed == 0);
        m_rows.begin(m_layout, parser);
        parser.feed(text, m_layout);
        return end(parser, final);
    }

    // The failure of a block, told with its lines: it is read again through a parser, and its
    // output dropped.
    Status failureOf(std::string_view text, bool final)
    {
        std::string dropped;
        OutputBuffer nowhere(dropped);
        typename Rows::Layout layout = m_rows.make(nowhere);
        RecordParser parser(m_options, m_line, m_fileStart && consumed == 0);
        m_rows.begin(layout, parser);
        parser.feed(text, layout);
        static_cast<void>(parser.finish(final, layout));
        return layout.status();
    }

    // Ends the text that parser read: a quoted field left open or a failure of the layout stops
    // the file.
    Status end(RecordParser& parser, bool final)
    {
        if (!m_layout.status().ok())
            return m_layout.status();
        if (!parser.finish(final, m_layout))
            return unterminatedField(m_name, parser);
        if (!m_layout.status().ok())
            return m_layout.status();
        m_line = parser.line();
        return {};
    }

    const Rows& m_rows;
    const ConversionOptions& m_options;
    const std::string& m_name;
    typename Rows::Layout m_layout;
    std::uint64_t m_line;
    bool m_fileStart;
    std::uint64_t m_rowBytes;
    std::optional<RecordParser> m_streamed; // a long record under way from a pipe
    WholeCharacters m_whole;
};

// Whether the classic layout's measure (ClassicLayout::measureColumns) gives the widths of
// options' reading: the classic reading at commas, in bytes.
bool classicLayoutMeasures(const ConversionOptions& options)
{
    return options.reading == Reading::Classic && options.delimiter == ',' &&
           options.widthUnit == WidthUnit::Bytes;
}

// Whole-file widths, first pass: every block measured on the workers, their widths raised into
// the file's.
class WidthsCollector final : public BlockFiles::BlockVisitor
{
public:
    WidthsCollector(const ConversionOptions& options,
                    const std::string& name,
                    ConversionObserver& observer,
                    const Start& start)
        : m_options(options)
        , m_name(name)
        , m_observer(observer)
        , m_line(start.line)
        , m_firstLine(start.line)
        , m_fileStart(start.fileStart)
        , m_linesCounted(!classicLayoutMeasures(options))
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
            Measurer measure(m_options.widthUnit);
            if (classicLayoutMeasures(m_options)) {
                // The classic layout's own measure reads the same way, faster; it counts no lines
                // (see m_linesCounted).
                ClassicLayout::measureColumns(text, piece.final, slot.widths);
                return;
            }
            if (m_options.reading == Reading::Classic) {
                piece.lines = RecordReader::ReadClassicText(text, m_options, piece.final, measure);
            } else {
                RecordParser parser(m_options, 1, m_fileStart && piece.start == 0);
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
    // them.
    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        RecordParser parser(m_options, m_line, m_fileStart && consumed == 0);
        Measurer measure(m_options.widthUnit, kMaxWholeFileColumns, parser);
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
        if (measure.lineOverLimit() != 0) {
            if (m_linesCounted)
                return tooManyFields(m_name, measure.lineOverLimit());
            // The blocks before were measured without counting lines: the record's line is one
            // more than the line feeds before it.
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

    Status measureBlock(std::string_view text, bool final)
    {
        if (classicLayoutMeasures(m_options)) {
            ClassicLayout::measureColumns(text, final, widths);
            return {};
        }
        Measurer measure(m_options.widthUnit);
        if (m_options.reading == Reading::Classic) {
            m_line += RecordReader::ReadClassicText(text, m_options, final, measure);
            ClassicLayout::raiseWidths(widths, measure.widths);
            return {};
        }
        RecordParser parser(m_options, m_line, m_fileStart && consumed == 0);
        parser.feed(text, measure);
        if (!parser.finish(final, measure))
            return unterminatedField(m_name, parser);
        m_line = parser.line();
        ClassicLayout::raiseWidths(widths, measure.widths);
        return {};
    }

    const ConversionOptions& m_options;
    const std::string& m_name;
    ConversionObserver& m_observer;
    std::uint64_t m_line; // the next block's first, when m_linesCounted
    std::uint64_t m_firstLine;
    bool m_fileStart;
    // Whether the blocks' lines are counted; the classic layout's measure counts none, and a
    // record is then found by its line feeds only when it must be named.
    bool m_linesCounted;
};

template <class Rows>
Status writeFixed(BlockFiles::ByteSource& input,
                  OutputBuffer& out,
                  const Rows& rows,
                  FailureWatch& observer,
                  const Start& start)
{
    FixedWriter<Rows> writer(rows, input.name(), out, observer, start);
    const ConversionOptions& options = rows.options;
    RecordReader::CsvRecordEnds ends(options.delimiter, start.fileStart);
    if (Status status = Pipeline::ReadBlocks(input, writer, WorkerCount(options), out.sink(),
                                             options.reading == Reading::Csv ? &ends : nullptr);
        !status.ok())
        return status;
    return input.checkUnchanged(writer.consumed);
}

} // namespace

Status Convert(BlockFiles::ByteSource& input,
               OutputBuffer& out,
               const ConversionOptions& given,
               FailureWatch& observer,
               const Start& start,
               ConversionReport* report)
{
    // RowLayout looks the right-aligned columns up in order, field by field.
    ConversionOptions options = given;
    std::sort(options.rightAligned.begin(), options.rightAligned.end());
    options.rightAligned.erase(std::unique(options.rightAligned.begin(), options.rightAligned.end()),
                               options.rightAligned.end());
    const std::string& name = input.name();
    if (!options.layout.empty()) {
        FieldMap map;
        if (Status status = MapFields(options, start.names, name, map); !status.ok())
            return status;
        if (options.widthUnit == WidthUnit::Bytes && layoutBytes(options) <= kMaxRecordImage) {
            const ImagePlan plan = RecordWriter::LayoutPlan(options, map);
            return writeFixed(input, out, ImageRows{options, name, plan}, observer, start);
        }
        return writeFixed(input, out, LayoutRows{options, name, map}, observer, start);
    }
    if (!options.widths.empty()) {
        if (report)
            report->widths = options.widths;
        if (options.widthUnit == WidthUnit::Bytes &&
            WidthsBytes(options, options.widths) <= kMaxRecordImage) {
            const ImagePlan plan = RecordWriter::WidthsPlan(options, options.widths, true);
            return writeFixed(input, out, ImageRows{options, name, plan}, observer, start);
        }
        return writeFixed(input, out, WidthRows{options, name, options.widths, true}, observer, start);
    }
    if (options.wholeFile) {
        WidthsCollector collector(options, name, observer, start);
        RecordReader::CsvRecordEnds ends(options.delimiter, start.fileStart);
        if (Status status = Pipeline::ReadBlocks(input, collector, WorkerCount(options), nullptr,
                                                 options.reading == Reading::Csv ? &ends : nullptr);
            !status.ok())
            return status;
        if (collector.widths.size() > kMaxWholeFileColumns)
            return tooManyFields(name, start.line); // not reached: only long records hold so many
        if (Status status = input.checkUnchanged(collector.consumed); !status.ok())
            return status;
        if (Status status = input.rewind(); !status.ok())
            return status;
        Status status;
        if (options.widthUnit == WidthUnit::Bytes &&
            WidthsBytes(options, collector.widths) <= kMaxRecordImage) {
            const ImagePlan plan = RecordWriter::WidthsPlan(options, collector.widths, false);
            status = writeFixed(input, out, ImageRows{options, name, plan}, observer, start);
        } else {
            status =
                writeFixed(input, out, WidthRows{options, name, collector.widths, false}, observer, start);
        }
        if (report && status.ok())
            report->widths = std::move(collector.widths); // moved: there may be a million
        return status;
    }
    BlockWriter writer(options, name, out, observer, start);
    RecordReader::CsvRecordEnds ends(options.delimiter, start.fileStart);
    if (Status status = Pipeline::ReadBlocks(input, writer, WorkerCount(options), out.sink(),
                                             options.reading == Reading::Csv ? &ends : nullptr);
        !status.ok())
        return status;
    return input.checkUnchanged(writer.consumed);
}

} // namespace padwright::Records
