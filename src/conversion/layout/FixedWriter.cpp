/*
 * Writes fixed-width output whose row shape does not depend on the text, through three row
 * policies (given or measured widths, a record layout, a precomputed record image) plugged into
 * the one FixedWriter template. writeFixed hands the input's blocks to Pipeline::ReadBlocks.
 * Through HeldBlocks, a block is laid out on a worker by layOutHeld when its output surely fits
 * the worker's room, else on the calling thread by layOutBlock. Records longer than a block arrive
 * through longBlock or, from a pipe, through longPiece and then longEnd. Each policy gives make,
 * begin, rowBytes and kWholeClassic, which FixedWriter calls without knowing the layout type;
 * m_line and the transliteration count advance in finish, end or layOutBlock, never in layOutHeld.
 */
#include "conversion/layout/FixedWriter.h"

#include "conversion/blocks/Pipeline.h"
#include "conversion/layout/HeldBlocks.h"
#include "conversion/layout/StreamedRecord.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace padwright::Records {
namespace {

using RecordReader::CsvRecordEnds;
using RecordReader::PieceReader;
using RecordReader::RecordParser;
using RecordReader::Start;
using RecordReader::unterminatedField;
using RecordWriter::FieldMap;
using RecordWriter::ImagePlan;
using RecordWriter::kMaxRecordImage;
using RecordWriter::LayoutWriter;
using RecordWriter::RecordImage;
using RecordWriter::RowLayout;
using RecordWriter::WidthsBytes;

// Rows in columns of widths that do not depend on the text: given, or measured over the whole
// file beforehand.
struct WidthRows
{
    using Layout = RowLayout;
    const ConversionPlan& conversion;
    const std::string& name;
    // begin passes the layout a pointer to widths, and given tells it whether the widths are the
    // plan's own or were measured.
    const std::vector<std::uint64_t>& widths;
    bool given;

    static constexpr bool kWholeClassic = false;
    RowLayout make(OutputBuffer& out) const { return RowLayout(conversion, name, out); }
    void begin(RowLayout& layout, const RecordParser& parser) const { layout.begin(&widths, given, parser); }
    // An upper bound on one record's output bytes, which layOutHeld multiplies by the block's
    // record count before it takes a block on a worker.
    std::uint64_t rowBytes() const { return RecordWriter::RowBytes(conversion, widths); }
};

// Records placed by a record layout.
struct LayoutRows
{
    using Layout = LayoutWriter;
    const ConversionPlan& conversion;
    const std::string& name;
    const FieldMap& map;

    static constexpr bool kWholeClassic = false;
    LayoutWriter make(OutputBuffer& out) const { return LayoutWriter(conversion, map, name, out); }
    static void begin(LayoutWriter& layout, const RecordParser& parser) { layout.begin(parser); }
    std::uint64_t rowBytes() const
    {
        // The row ends where the farthest field ends, each width unit counted as one whole pad: a
        // field at 10 of length 5 with a two-byte pad reaches 20, and the row end text follows.
        std::uint64_t row = 0;
        for (const LayoutField& field : conversion.layout)
            row = std::max(row, field.start + field.length * field.pad.size());
        return row + RowEndText(conversion.rowEnd).size();
    }
};

// A record's bytes under a layout, in bytes.
std::uint64_t layoutBytes(const ConversionPlan& conversion)
{
    // ConvertByLayout compares this with kMaxRecordImage to choose the record image.
    return LayoutLength(conversion.layout);
}
struct ImageRows
{
    using Layout = RecordImage;
    const ConversionPlan& conversion;
    const std::string& name;
    const ImagePlan& plan;

    RecordImage make(OutputBuffer& out) const { return RecordImage(plan, name, out); }
    static void begin(RecordImage& layout, const RecordParser& parser) { layout.begin(&parser); }
    // Whole blocks of the classic reading may take RecordReader::ReadClassicText.
    static constexpr bool kWholeClassic = true;
    // Begins with no parser, since the whole-classic path reads the text itself through
    // readClassic.
    static void beginWhole(RecordImage& layout) { layout.begin(nullptr, true); }
    // The image of an empty record is a full row, so its size is the bytes that each record
    // writes.
    std::uint64_t rowBytes() const { return plan.empty.size(); }
};

// A copy of text with 16 readable bytes after it, which the record image's quick copies may read
// (this thread's, until its next call).
std::string_view withSlack(std::string_view text)
{
    // Kept per thread and only ever grown, so repeated calls reuse it; each call overwrites the
    // view that the previous call on the same thread returned.
    thread_local std::vector<char> buffer;
    // The extra 16 bytes keep the slack readable past the copied text; their contents are whatever
    // an earlier call or the resize left there.
    if (buffer.size() < text.size() + 16)
        buffer.resize(text.size() + 16);
    std::memcpy(buffer.data(), text.data(), text.size());
    return {buffer.data(), text.size()};
}

// Each record laid out on its own, by rows that do not depend on the text (WidthRows, LayoutRows,
// ImageRows):
// the blocks go through the workers, each parsed once.
template <class Rows> class FixedWriter final : public HeldBlocks<FixedWriter<Rows>>
{
public:
    FixedWriter(const Rows& rows,
                const std::string& name,
                OutputBuffer& out,
                FailureWatch& observer,
                const Start& start)
        : HeldBlocks<FixedWriter>(out, observer, start.line)
        , m_rows(rows)
        , m_conversion(rows.conversion)
        , m_name(name)
        , m_layout(rows.make(out))
        , m_fileStart(start.fileStart)
        , m_rowBytes(rows.rowBytes())
    {
    }

    // On a worker: lays a block out into out, or leaves it to the calling thread (bad input, told
    // with the file's own line numbers; more output than a worker holds).
    bool
    layOutHeld(std::string_view text, Pipeline::Piece& piece, OutputBuffer& out, std::uint64_t room) const
    {
        // The output already in out before this block; on failure out is cut back to it, so no
        // partial rows remain.
        const std::size_t before = out.text().size();
        typename Rows::Layout layout = m_rows.make(out);
        // Only ImageRows sets kWholeClassic, so only the record image tries the whole-block
        // classic reading.
        if constexpr (Rows::kWholeClassic) {
            if (m_conversion.reading == Reading::Classic &&
                RecordReader::PlainClassicText(text, m_conversion, m_fileStart && piece.start == 0)) {
                // The writer stops once it holds more than room.
                Rows::beginWhole(layout);
                // A worker's blocks lie in its slot's bytes, which readable bytes follow.
                piece.lines = layout.readClassic(text, m_conversion, piece.final, before + room);
                if (!layout.status().ok())
                    out.text().resize(before);
                return layout.status().ok();
            }
        }
        // A record ends at a line feed, or at the end of the text.
        const auto records = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        // An upper bound on this block's output: one full row per line feed, plus one. In units
        // other than bytes a row can take more bytes than its width, so the block's own size is
        // added. With 3 line feeds and 40-byte rows in bytes, 4 × 40 = 160 must not exceed room,
        // else the calling thread takes the block.
        if (records * m_rowBytes + (m_conversion.widthUnit == WidthUnit::Bytes ? 0 : text.size()) > room)
            return false;
        // Lines count from 1 within the block, so a failure here has no file line numbers;
        // returning false makes the calling thread parse the block again from m_line.
        RecordParser parser(m_conversion, 1, m_fileStart && piece.start == 0);
        m_rows.begin(layout, parser);
        parser.feed(text, layout);
        // A quoted field still open at the end of the text, or any layout failure, drops this
        // block's output and leaves the block to the calling thread.
        if (!parser.finish(piece.final, layout) || !layout.status().ok()) {
            out.text().resize(before);
            return false;
        }
        // The lines the block held, which finish adds to m_line in block order.
        piece.lines = parser.line() - 1;
        piece.transliterated = parser.transliterated();
        return true;
    }

    // A record longer than a block: its range is read from the file in pieces into one parser that
    // feeds m_layout on the calling thread. The callback pumps observer events and stops the read
    // as soon as the layout fails.
    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        RecordParser parser(m_conversion, m_line, m_fileStart && this->consumed == 0);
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
        // end reports an open quote or a layout failure and advances m_line; only after it is the
        // block's length counted as consumed.
        if (Status status = end(parser, final); !status.ok())
            return status;
        return endLongBlock(length);
    }

    Status longPiece(std::string_view piece) override
    {
        // From a pipe the long record arrives piece by piece. The parser is made on the first
        // piece and kept in m_streamed until longEnd, so quoting and line counts carry across
        // pieces.
        if (!m_streamed) {
            m_streamed.emplace(m_conversion, m_line, m_fileStart && this->consumed == 0);
            m_rows.begin(m_layout, *m_streamed);
        }
        // Text passes through m_whole before it reaches the parser; the finish in longEnd passes
        // on whatever m_whole still keeps.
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
        // Reset, so the next long record from the pipe starts a fresh parser at the updated
        // m_line.
        m_streamed.reset();
        return status.ok() ? goOn() : status;
    }

private:
    friend HeldBlocks<FixedWriter>;
    using HeldBlocks<FixedWriter>::endLongBlock;
    using HeldBlocks<FixedWriter>::goOn;
    using HeldBlocks<FixedWriter>::m_line;
    using HeldBlocks<FixedWriter>::m_observer;
    using HeldBlocks<FixedWriter>::m_transliterated;

    // Lays a block out on the calling thread.
    Status layOutBlock(std::string_view text, bool final)
    {
        if constexpr (Rows::kWholeClassic) {
            if (m_conversion.reading == Reading::Classic &&
                RecordReader::PlainClassicText(text, m_conversion, m_fileStart && this->consumed == 0)) {
                Rows::beginWhole(m_layout);
                // withSlack copies the block so that the image's quick copies may read 16 bytes
                // past its end; a failure is told again through failureOf, with the file's line
                // numbers.
                const std::uint64_t lines = m_layout.readClassic(withSlack(text), m_conversion, final);
                if (!m_layout.status().ok())
                    return failureOf(text, final);
                // readClassic returns the number of lines it read, which advances m_line.
                m_line += lines;
                return {};
            }
        }
        // The parser starts at m_line, so any failure carries the file's own line numbers.
        RecordParser parser(m_conversion, m_line, m_fileStart && this->consumed == 0);
        m_rows.begin(m_layout, parser);
        parser.feed(text, m_layout);
        return end(parser, final);
    }

    // The failure of a block, told with its lines: it is read again through a parser, and its
    // output dropped.
    Status failureOf(std::string_view text, bool final)
    {
        // Output goes to a local string that is thrown away, leaving m_layout and the real out
        // untouched.
        std::string dropped;
        OutputBuffer nowhere(dropped);
        typename Rows::Layout layout = m_rows.make(nowhere);
        RecordParser parser(m_conversion, m_line, m_fileStart && this->consumed == 0);
        m_rows.begin(layout, parser);
        parser.feed(text, layout);
        // An unfinished quoted field is not reported here; only the layout's status is returned.
        static_cast<void>(parser.finish(final, layout));
        return layout.status();
    }

    // Ends the text that parser read: a quoted field left open or a failure of the layout stops
    // the file.
    Status end(RecordParser& parser, bool final)
    {
        // A failure met while feeding is returned as it is, before finish is called.
        if (!m_layout.status().ok())
            return m_layout.status();
        if (!parser.finish(final, m_layout))
            return unterminatedField(m_name, parser);
        // finish can still pass the layout fields, so its status is checked again.
        if (!m_layout.status().ok())
            return m_layout.status();
        // m_line becomes the first line of the next block.
        m_line = parser.line();
        m_transliterated += parser.transliterated();
        return {};
    }

    const Rows& m_rows;
    const ConversionPlan& m_conversion;
    const std::string& m_name;
    // The calling thread's layout, made once and begun again for each block; workers make their
    // own in layOutHeld.
    typename Rows::Layout m_layout;
    bool m_fileStart;
    std::uint64_t m_rowBytes;
    std::optional<RecordParser> m_streamed; // a long record under way from a pipe
    WholeCharacters m_whole;
};

template <class Rows>
Status writeFixed(BlockFiles::ByteSource& input,
                  OutputBuffer& out,
                  const Rows& rows,
                  FailureWatch& observer,
                  const Start& start,
                  std::uint64_t& transliterated)
{
    FixedWriter<Rows> writer(rows, input.name(), out, observer, start);
    const ConversionPlan& conversion = rows.conversion;
    // Only the CSV reading passes record ends to ReadBlocks; other readings pass nullptr.
    RecordReader::CsvRecordEnds ends(conversion.delimiter, start.fileStart, conversion.comment);
    if (Status status = Pipeline::ReadBlocks(input, writer, conversion.workers, out.sink(),
                                             conversion.reading == Reading::Csv ? &ends : nullptr);
        !status.ok())
        return status;
    // Workers' counts were added in finish and the calling thread's in end, so each written block
    // counts once.
    transliterated = writer.transliterated();
    // After all blocks, the input is checked to be unchanged over the bytes consumed.
    return input.checkUnchanged(writer.consumed);
}

} // namespace

Status ConvertInWidths(BlockFiles::ByteSource& input,
                       OutputBuffer& out,
                       const ConversionPlan& conversion,
                       const std::vector<std::uint64_t>& widths,
                       bool given,
                       FailureWatch& observer,
                       const RecordReader::Start& start,
                       std::uint64_t& transliterated)
{
    const std::string& name = input.name();
    // In bytes, widths whose row fits within kMaxRecordImage go through a precomputed record
    // image; other units or wider rows use WidthRows.
    if (conversion.widthUnit == WidthUnit::Bytes && WidthsBytes(conversion, widths) <= kMaxRecordImage) {
        const ImagePlan plan = RecordWriter::WidthsPlan(conversion, widths, given);
        return writeFixed(input, out, ImageRows{conversion, name, plan}, observer, start, transliterated);
    }
    return writeFixed(input, out, WidthRows{conversion, name, widths, given}, observer, start,
                      transliterated);
}

Status ConvertByLayout(BlockFiles::ByteSource& input,
                       OutputBuffer& out,
                       const ConversionPlan& conversion,
                       const FieldMap& map,
                       FailureWatch& observer,
                       const RecordReader::Start& start,
                       std::uint64_t& transliterated)
{
    const std::string& name = input.name();
    // The record image also needs ImageTakesTypes to accept the layout's field types; otherwise
    // LayoutRows writes each record field by field.
    if (conversion.widthUnit == WidthUnit::Bytes && layoutBytes(conversion) <= kMaxRecordImage &&
        RecordWriter::ImageTakesTypes(conversion)) {
        const ImagePlan plan = RecordWriter::LayoutPlan(conversion, map);
        return writeFixed(input, out, ImageRows{conversion, name, plan}, observer, start, transliterated);
    }
    return writeFixed(input, out, LayoutRows{conversion, name, map}, observer, start, transliterated);
}

} // namespace padwright::Records
