/*
 * ParsedBlock tries up to three paths in order: the classic layout's block writer for plain CSV at
 * commas; a plain scan measured by ReadClassicText and written again from the text; or the parser,
 * whose calls are recorded as offsets and replayed to a writer. One ParsedBlock per thread is
 * reused, so its vectors keep their capacity from block to block.
 */
#include "conversion/layout/BlockRecords.h"

#include "conversion/classic/ClassicLayout.h"
#include "conversion/layout/RecordWriter.h"

#include <cassert>
#include <cstring>

namespace padwright::BlockRecords {

using RecordWriter::ImagePlan;
using RecordWriter::RecordImage;
using RecordWriter::RowLayout;

namespace {

// Whether the classic layout's block writer lays out the plain CSV blocks of conversion.
bool classicLayoutWrites(const ConversionPlan& conversion)
{
    return conversion.reading == Reading::Csv && conversion.delimiter == ',' &&
           conversion.widthUnit == WidthUnit::Bytes && conversion.rowEnd == RowEnd::CrLf &&
           conversion.rightAligned.empty();
}

} // namespace

ParsedBlock& ParsedBlock::ofThisThread()
{
    thread_local ParsedBlock block;
    return block;
}

bool ParsedBlock::layOutPlainCsv(const BlockText& block,
                                 const ConversionPlan& conversion,
                                 OutputBuffer& out,
                                 std::uint64_t room)
{
    if (!classicLayoutWrites(conversion) ||
        !RecordReader::PlainCsvText(block.text, conversion, block.fileStart))
        return false;
    // The widths are the classic layout's own, cleared so a block does not inherit the last one's.
    // A false return from the writer, for one when the output would exceed room, leaves the block
    // to read().
    m_classicWidths.clear();
    ClassicLayout::OwnWidths own{m_classicWidths};
    if (!ClassicLayout::layOutPlainCsv(block.text, conversion.separator, block.final, out, room, own))
        return false;
    m_lineFeeds = own.lineFeeds;
    return true;
}

bool ParsedBlock::read(const BlockText& block, const ConversionPlan& conversion)
{
    // Offsets and sizes are packed into 30 bits of a Call, and kMade is the first size that does
    // not fit.
    assert(block.text.size() < kMade);
    m_text = block.text.data();
    m_size = block.text.size();
    m_final = block.final;
    m_calls.clear();
    m_made.clear();
    m_measure = RecordMeasure::RecordCount(conversion.widthUnit);
    // The parser is made even for plain text, since write() hands it to a row layout in that case
    // too.
    m_parser.emplace(conversion, block.firstLine, block.fileStart);
    // Without slack after the text, it is copied into a buffer 16 bytes longer, and m_text points
    // at the copy until the block is written.
    if (!block.slackFollows) {
        // The record image reads a short run's 16 bytes at once.
        m_slackCopy.resize(m_size + kSlack);
        std::memcpy(m_slackCopy.data(), m_text, m_size);
        m_text = m_slackCopy.data();
    }
    const std::string_view text(m_text, m_size);
    m_plain = conversion.reading == Reading::Classic
                  ? RecordReader::WithoutSkippedText(text, conversion)
                  : RecordReader::PlainCsvText(text, conversion, block.fileStart);
    if (m_plain) {
        m_lineFeeds = RecordReader::ReadClassicText(text, conversion, m_final, m_measure);
        return true;
    }
    m_parser->feed(text, *this);
    const bool closed = m_parser->finish(m_final, *this);
    // Bytes the parser made get the same 16 readable bytes of slack. Calls keep offsets into
    // m_made rather than pointers, so its growth here and in text() invalidates nothing they refer
    // to.
    m_made.append(kSlack, ' ');
    // The parser's line counts on from firstLine, so the difference is the number of line feeds in
    // the block.
    m_lineFeeds = m_parser->line() - block.firstLine;
    return closed;
}

Status ParsedBlock::write(const ConversionPlan& conversion, const std::string& name, OutputBuffer& out) const
{
    const std::vector<std::uint64_t>& widths = m_measure.widths;
    const std::string_view text(m_text, m_size);
    // A record image is used only when a record of these widths fits kMaxRecordImage; otherwise
    // the row layout writes the records.
    if (conversion.widthUnit == WidthUnit::Bytes &&
        RecordWriter::WidthsBytes(conversion, widths) <= RecordWriter::kMaxRecordImage) {
        const ImagePlan plan = RecordWriter::WidthsPlan(conversion, widths, false);
        RecordImage image(plan, name, out);
        if (m_plain) {
            image.begin(nullptr, true);
            // The plain text is scanned a second time here; readClassic's result is dropped
            // because the measured widths already fit every field.
            static_cast<void>(image.readClassic(text, conversion, m_final));
        } else {
            image.begin(&*m_parser, true);
            play(image);
        }
        return image.status();
    }
    RowLayout layout(conversion, name, out);
    layout.begin(&widths, false, *m_parser);
    if (m_plain)
        static_cast<void>(RecordReader::ReadClassicText(text, conversion, m_final, layout));
    else
        play(layout);
    return layout.status();
}

} // namespace padwright::BlockRecords
