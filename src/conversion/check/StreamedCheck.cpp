#include "conversion/check/StreamedCheck.h"

#include "conversion/check/QuickPlan.h"
#include "conversion/check/WrittenFields.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/PieceSize.h"
#include "conversion/csv/HeaderRow.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/csv/Transcoding.h"
#include "conversion/io/FieldHold.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace padwright::OutputCheck {
namespace {

// The output read back through a window of a piece, moved to wherever a comparison reads.
class OutputWindow
{
public:
    explicit OutputWindow(const ReadBack& readBack)
        : m_readBack(readBack)
    {
    }

    // Whether the output holds bytes at offset.
    bool holds(std::uint64_t offset, std::string_view bytes)
    {
        while (!bytes.empty()) {
            const std::string_view here = at(offset, bytes.size());
            if (here.empty() || std::memcmp(here.data(), bytes.data(), here.size()) != 0)
                return false;
            offset += here.size();
            bytes.remove_prefix(here.size());
        }
        return true;
    }

    // Whether the output holds count bytes of byte at offset.
    bool repeats(std::uint64_t offset, char byte, std::uint64_t count)
    {
        while (count > 0) {
            const std::string_view here = at(offset, count);
            if (here.empty() || here.find_first_not_of(byte) != std::string_view::npos)
                return false;
            offset += here.size();
            count -= here.size();
        }
        return true;
    }

    // Whether the output ends at offset.
    bool endsAt(std::uint64_t offset)
    {
        char beyond = 0;
        std::size_t got = 0;
        if (m_status.ok())
            m_status = m_readBack(offset, &beyond, 1, got);
        return m_status.ok() && got == 0;
    }

    const Status& status() const { return m_status; }

private:
    // Up to most of the bytes from offset on; none past the output's end or when it cannot be read.
    std::string_view at(std::uint64_t offset, std::uint64_t most)
    {
        if (offset < m_start || offset >= m_start + m_buffer.size())
            fill(offset);
        if (offset < m_start || offset >= m_start + m_buffer.size())
            return {};
        const auto from = static_cast<std::size_t>(offset - m_start);
        return std::string_view(m_buffer).substr(
            from, static_cast<std::size_t>(std::min<std::uint64_t>(most, m_buffer.size() - from)));
    }

    void fill(std::uint64_t offset)
    {
        m_start = offset;
        m_buffer.resize(kPieceSize);
        std::size_t filled = 0;
        while (m_status.ok() && filled < m_buffer.size()) {
            std::size_t got = 0;
            m_status = m_readBack(offset + filled, m_buffer.data() + filled, m_buffer.size() - filled, got);
            if (got == 0)
                break;
            filled += got;
        }
        m_buffer.resize(m_status.ok() ? filled : 0);
    }

    const ReadBack& m_readBack;
    std::string m_buffer;
    std::uint64_t m_start = 0;
    Status m_status;
};

// Compares what is written to it with the output from an offset on.
class ComparingSink final : public ByteSink
{
public:
    ComparingSink(OutputWindow& output, std::uint64_t offset)
        : m_output(output)
        , m_offset(offset)
    {
    }
    Status write(std::string_view bytes) override
    {
        if (!m_output.holds(m_offset, bytes)) {
            m_differs = true;
            return Status::error("differs");
        }
        m_offset += bytes.size();
        return {};
    }
    bool differs() const { return m_differs; }

private:
    OutputWindow& m_output;
    std::uint64_t m_offset;
    bool m_differs = false;
};

// The input's records compared with the output's as their text comes: a left-aligned field's text
// at once, at its place; its pads, or a right-aligned field (held until then), when its column ends;
// the fields a record lacks when it ends. The last field of a final row that may be written one pad
// short waits for the record's end, which says whether it is. A handler for RecordParser.
class StreamedComparison
{
public:
    StreamedComparison(const QuickPlan& plan, OutputWindow& output, const std::string& name)
        : m_plan(plan)
        , m_output(output)
        , m_fields(plan.layout.size())
        , m_hold(name)
    {
    }

    void text(std::string_view run)
    {
        if (!going() || m_column >= m_plan.map.first.size())
            return;
        for (std::uint32_t index = m_plan.map.first[m_column];
             index != RecordWriter::FieldMap::kNone && going(); index = m_plan.map.next[index]) {
            Field& field = m_fields[index];
            field.present = true;
            if (field.cut)
                continue;
            std::string_view taken = take(index, run, field);
            if (m_plan.layout[index].align == Align::Left)
                m_matched = m_output.holds(m_recordStart + m_plan.places[index].start + field.width, taken);
            else
                hold(index, field, taken);
            field.width += taken.size();
        }
    }

    void endField()
    {
        if (m_column < m_plan.map.first.size()) {
            for (std::uint32_t index = m_plan.map.first[m_column]; index != RecordWriter::FieldMap::kNone;
                 index = m_plan.map.next[index]) {
                m_fields[index].present = true;
                if (going() && !(m_plan.shortFinalRow && index + 1 == m_fields.size()))
                    compareField(index, false);
            }
        }
        ++m_column;
    }

    void endRecord(bool lastField, bool finalRow)
    {
        if (lastField)
            endField();
        const bool shortRow = m_plan.shortFinalRow && finalRow;
        for (std::size_t index = 0; index < m_fields.size() && going(); ++index) {
            if (!m_fields[index].compared)
                compareField(index, shortRow && index + 1 == m_fields.size());
        }
        std::uint64_t length = m_plan.recordBytes - m_plan.rowEnd.size();
        if (shortRow) {
            // Compared whole, as the full check compares it: each field is followed by the
            // separator, which after the last field, and the row end, come a byte early.
            --length;
            for (std::size_t index = 0; index < m_fields.size() && m_matched; ++index) {
                const QuickPlan::Place& place = m_plan.places[index];
                const std::uint64_t end = place.start + place.length - (index + 1 == m_fields.size() ? 1 : 0);
                m_matched = m_output.holds(m_recordStart + end, m_plan.separator);
            }
        }
        m_matched = m_matched && m_output.holds(m_recordStart + length, m_plan.rowEnd);
        m_recordStart += length + m_plan.rowEnd.size();
        for (Field& field : m_fields)
            field = {};
        m_column = 0;
    }

    // Whether every record so far was exactly as written, and nothing failed.
    bool going() const { return m_matched && m_status.ok() && m_output.status().ok(); }
    // A failure to read the output or to hold a field.
    Status failure() const { return m_status.ok() ? m_output.status() : m_status; }
    // Where the output must end.
    std::uint64_t end() const { return m_recordStart; }

private:
    static constexpr std::uint32_t kNoField = std::numeric_limits<std::uint32_t>::max();

    struct Field
    {
        std::uint64_t width = 0; // bytes of its text taken so far
        bool present = false;
        bool cut = false;
        bool compared = false;
        std::string sign; // a right-aligned zero-filled field's, which stays in front of the zeros
        std::string text; // a right-aligned field's, when the hold holds another field
    };

    // Of run, the text that field index takes after what it has: all of it, or up to where the
    // writer cuts it (at its length, never inside a character).
    std::string_view take(std::size_t index, std::string_view run, Field& field) const
    {
        const std::uint64_t room = m_plan.layout[index].length - field.width;
        if (run.size() <= room)
            return run;
        field.cut = true;
        return run.substr(0, m_plan.codePage ? static_cast<std::size_t>(room)
                                             : TextWidth::Prefix(run, WidthUnit::Bytes, room).bytes);
    }

    // Holds a right-aligned field's text until its width is known: in the hold, unless it holds
    // another field (two right-aligned fields of one column), then in memory up to a piece.
    void hold(std::uint32_t index, Field& field, std::string_view taken)
    {
        if (field.width == 0 && !taken.empty() && m_plan.layout[index].pad == "0" &&
            (taken[0] == '-' || taken[0] == '+')) {
            field.sign = taken.substr(0, 1);
            taken.remove_prefix(1);
        }
        if (m_holder == kNoField)
            m_holder = index;
        if (m_holder == index) {
            m_status = m_hold.append(taken);
            return;
        }
        field.text.append(taken);
        m_matched = field.text.size() <= kPieceSize; // beyond: left to the full check
    }

    // Compares field index, whose text has ended, at its place: its pads, and a right-aligned
    // one's sign and value. shorter: written one pad short.
    void compareField(std::uint32_t index, bool shorter)
    {
        Field& field = m_fields[index];
        field.compared = true;
        const QuickPlan::Place& place = m_plan.places[index];
        const char pad = field.present ? place.pad : ' '; // a field that a record lacks is blank
        std::uint64_t pads = place.length - field.width;
        if (shorter && pads > 0)
            --pads;
        std::uint64_t at = m_recordStart + place.start;
        if (!field.present || m_plan.layout[index].align == Align::Left) {
            m_matched = m_output.repeats(at + field.width, pad, pads);
            return;
        }
        m_matched = m_output.holds(at, field.sign) && m_output.repeats(at + field.sign.size(), pad, pads);
        at += field.sign.size() + pads;
        if (m_holder != index) {
            m_matched = m_matched && m_output.holds(at, field.text);
            return;
        }
        m_holder = kNoField;
        ComparingSink sink(m_output, at);
        std::string buffered;
        OutputBuffer out(buffered, &sink);
        const Status held = m_hold.writeTo(out); // lets the held text go, matched or not
        if (!held.ok())
            m_status = held;
        const Status compared = out.flush();
        m_matched = m_matched && compared.ok() && !sink.differs();
    }

    const QuickPlan& m_plan;
    OutputWindow& m_output;
    std::vector<Field> m_fields;
    FieldHold m_hold;
    std::uint32_t m_holder = kNoField; // the field whose text the hold holds
    std::size_t m_column = 0;
    std::uint64_t m_recordStart = 0; // the record under way's offset in the output
    bool m_matched = true;
    Status m_status;
};

} // namespace

bool LongRecords(const ConversionPlan& plan, const std::vector<LayoutField>& layout)
{
    // As the full check holds a record read back: four bytes a character at most.
    return RecordLength(plan, layout) > kPieceSize / 4;
}

Status CheckStreamed(BlockFiles::ByteSource& input,
                     const ReadBack& readBack,
                     const ConversionPlan& conversion,
                     const std::vector<LayoutField>& layout,
                     const RecordWriter::FieldMap& map,
                     bool& passed)
{
    passed = false;
    if (!LongRecords(conversion, layout))
        return {};
    const std::optional<QuickPlan> plan =
        PlanQuickCheck(conversion, layout, map, std::numeric_limits<std::uint64_t>::max());
    if (!plan)
        return {};
    RecordSource source;
    if (Status status = source.open(input, conversion, plan->codePage); !status.ok())
        return source.encoded && source.encoded->unmappable() ? Status{} : status;
    OutputWindow output(readBack);
    StreamedComparison comparison(*plan, output, input.name());
    RecordReader::RecordParser parser(conversion, source.start.line, source.start.fileStart);
    RecordReader::PieceReader reader(*source.records);
    std::uint64_t consumed = 0;
    const Status status = reader.readAll(
        [&](std::string_view piece) {
            parser.feed(piece, comparison);
            return comparison.going();
        },
        consumed);
    if (source.encoded && source.encoded->unmappable())
        return {};
    if (!status.ok())
        return status;
    if (comparison.going() && !parser.finish(true, comparison))
        return {}; // a quoted field left open: the full check names it
    if (!comparison.going())
        return comparison.failure();
    passed = output.endsAt(comparison.end());
    return output.status();
}

} // namespace padwright::OutputCheck
