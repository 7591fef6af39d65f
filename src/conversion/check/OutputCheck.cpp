#include "conversion/check/OutputCheck.h"

#include "conversion/back/FixedRecords.h"
#include "conversion/blocks/Pipeline.h"
#include "conversion/core/PieceSize.h"
#include "conversion/csv/HeaderRow.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/csv/Transcoding.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/layout/Records.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::OutputCheck {
namespace {

const Encoding* outputEncodingOf(const ConversionOptions& options)
{
    const Encoding* encoding = options.outputEncoding.get();
    return encoding && !encoding->isUtf8() ? encoding : nullptr;
}

// The unit the layout's widths were laid out in (see ConversionPlan::unit); options that cannot
// be used are never written, and count in their own unit.
WidthUnit layoutUnit(const ConversionOptions& options)
{
    const auto planned = Plan(options);
    const ConversionPlan* plan = std::get_if<ConversionPlan>(&planned);
    return plan ? plan->unit : options.widthUnit;
}

// The output's records, read back in pieces: rows ended by the row end, or records of a fixed
// number of bytes.
class OutputRecords
{
public:
    OutputRecords(const ReadBack& readBack, RowEnd rowEnd, std::uint64_t fixedBytes, std::size_t mostBytes)
        : m_readBack(readBack)
        , m_rowEnd(rowEnd)
        , m_fixedBytes(fixedBytes)
        , m_mostBytes(mostBytes)
    {
    }

    // The next record, without its row end, into record; got is false at the end of the output.
    Status next(std::string& record, bool& got)
    {
        record.clear();
        got = false;
        for (;;) {
            if (m_at == m_buffer.size()) {
                if (Status status = fill(); !status.ok())
                    return status;
                if (m_buffer.empty()) {
                    got = !record.empty();
                    return {};
                }
            }
            const std::string_view rest(m_buffer.data() + m_at, m_buffer.size() - m_at);
            if (m_rowEnd == RowEnd::None) {
                const std::size_t take = static_cast<std::size_t>(
                    std::min<std::uint64_t>(rest.size(), m_fixedBytes - record.size()));
                record.append(rest.substr(0, take));
                m_at += take;
                if (record.size() == m_fixedBytes) {
                    got = true;
                    return {};
                }
                continue;
            }
            const std::size_t lineFeed = rest.find('\n');
            record.append(rest.substr(0, lineFeed == std::string_view::npos ? rest.size() : lineFeed));
            if (record.size() > m_mostBytes)
                return Status::error("a record longer than its layout");
            if (lineFeed == std::string_view::npos) {
                m_at = m_buffer.size();
                continue;
            }
            m_at += lineFeed + 1;
            if (m_rowEnd == RowEnd::CrLf && !record.empty() && record.back() == '\r')
                record.pop_back();
            got = true;
            return {};
        }
    }

private:
    Status fill()
    {
        m_buffer.resize(kPieceSize);
        std::size_t got = 0;
        if (Status status = m_readBack(m_offset, m_buffer.data(), m_buffer.size(), got); !status.ok())
            return status;
        m_buffer.resize(got);
        m_offset += got;
        m_at = 0;
        return {};
    }

    const ReadBack& m_readBack;
    RowEnd m_rowEnd;
    std::uint64_t m_fixedBytes;
    std::size_t m_mostBytes;
    std::string m_buffer;
    std::size_t m_at = 0;
    std::uint64_t m_offset = 0;
};

// A field as the layout writes it: a sign, pads, the value, pads, so many of each (pads count
// in the unit, one pad each). A field that a record lacks is blank, whatever its pad.
struct WrittenField
{
    std::string_view sign;
    std::uint64_t padsBefore = 0;
    std::string_view value;
    std::uint64_t padsAfter = 0;
    std::string_view pad = " ";

    // text: the field's text as far as it was written (a cut field cut), width: its width.
    WrittenField(const LayoutField& layout, std::string_view text, std::uint64_t width, bool present)
    {
        if (!present) {
            padsAfter = layout.length;
            return;
        }
        pad = layout.pad;
        const std::uint64_t fill = width < layout.length ? layout.length - width : 0;
        value = text;
        if (layout.align == Align::Left) {
            padsAfter = fill;
            return;
        }
        padsBefore = fill;
        if (layout.pad == "0" && !text.empty() && (text[0] == '-' || text[0] == '+')) {
            sign = text.substr(0, 1); // a sign stays in front of zeros
            value = text.substr(1);
        }
    }

    std::string text() const
    {
        std::string text(sign);
        for (std::uint64_t i = 0; i < padsBefore; ++i)
            text += pad;
        text += value;
        for (std::uint64_t i = 0; i < padsAfter; ++i)
            text += pad;
        return text;
    }

    // Writes it at at, whose room it fills. REQUIRES: the pad is one byte.
    void writeTo(char* at) const
    {
        at = std::copy(sign.begin(), sign.end(), at); // an empty view may have no data
        std::memset(at, pad[0], static_cast<std::size_t>(padsBefore));
        at += padsBefore;
        at = std::copy(value.begin(), value.end(), at);
        std::memset(at, pad[0], static_cast<std::size_t>(padsAfter));
    }
};

// Whether the file's final row is written one pad short (see ConversionPlan::shortFinalRow): its
// last cell then loses a pad when it has one.
bool shortFinalRow(const ConversionOptions& options)
{
    const auto planned = Plan(options);
    const ConversionPlan* plan = std::get_if<ConversionPlan>(&planned);
    return plan && plan->shortFinalRow;
}

// Such a final row, without its row end: fields (by WrittenField) in their columns, each followed by
// the separator, the last one pad short when it has one.
std::string shortFinalRowText(std::vector<WrittenField> fields, std::string_view separator)
{
    std::string row;
    for (WrittenField& field : fields) {
        if (&field == &fields.back()) {
            if (field.padsAfter > 0)
                --field.padsAfter;
            else if (field.padsBefore > 0)
                --field.padsBefore;
        }
        row += field.text();
        row += separator;
    }
    return row;
}

// A text in quotes for a message, control characters shown as escapes.
std::string shown(std::string_view text)
{
    std::string shown = "'";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[(c >> 4) & 15];
            shown += kHex[c & 15];
        } else {
            shown += c;
        }
    }
    return shown + "'";
}

// The input's records, field by field as the layout takes them, each compared with the record read
// back when it ends. A handler for RecordReader::RecordParser.
class Comparison
{
public:
    Comparison(const ConversionOptions& options,
               const std::vector<LayoutField>& layout,
               const RecordWriter::FieldMap& map,
               OutputRecords& output,
               const std::string& name)
        : m_options(options)
        , m_layout(layout)
        , m_map(map)
        , m_output(output)
        , m_name(name)
        , m_encoding(outputEncodingOf(options))
        , m_unit(layoutUnit(options))
        , m_read(layout, options.widthUnit, m_encoding)
        , m_fields(layout.size())
        , m_shortFinalRow(shortFinalRow(options))
    {
        // Each field alone, from 0, to take a written field's pads off as the output's are.
        m_alone.reserve(layout.size());
        for (const LayoutField& field : layout) {
            LayoutField atStart = field;
            atStart.start = 0;
            m_alone.push_back({atStart});
        }
        for (const std::vector<LayoutField>& alone : m_alone)
            m_aloneRead.push_back(
                std::make_unique<FixedRecords::RecordLayout>(alone, options.widthUnit, m_encoding));
    }

    void begin(const RecordReader::RecordParser& parser) { m_parser = &parser; }

    void text(std::string_view run)
    {
        startRecord();
        if (m_column >= m_map.first.size())
            return;
        for (std::uint32_t index = m_map.first[m_column]; index != RecordWriter::FieldMap::kNone;
             index = m_map.next[index]) {
            Field& field = m_fields[index];
            if (!field.present) {
                field.present = true;
                field.line = m_parser->fieldLine();
            }
            if (field.cut)
                continue;
            const std::uint64_t length = m_layout[index].length;
            if (m_unit == WidthUnit::Bytes && field.width + run.size() <= length) {
                field.text.append(run); // it fits whole
                field.width += run.size();
                continue;
            }
            const TextWidth::Fit fit = TextWidth::Prefix(run, m_unit, length - std::min(length, field.width));
            field.text.append(run.substr(0, fit.bytes));
            field.width += fit.width;
            field.cut = !fit.whole; // only a cut field can be longer: the rest was not written
        }
    }

    void endField()
    {
        startRecord();
        if (m_column < m_map.first.size()) {
            for (std::uint32_t index = m_map.first[m_column]; index != RecordWriter::FieldMap::kNone;
                 index = m_map.next[index]) {
                if (!m_fields[index].present) {
                    m_fields[index].present = true;
                    m_fields[index].line = m_parser->fieldLine();
                }
            }
        }
        ++m_column;
    }

    void endRecord(bool lastField, bool finalRow)
    {
        if (lastField)
            endField();
        startRecord();
        if (m_status.ok())
            m_status = m_shortFinalRow && finalRow ? compareFinalRow() : compare();
        for (Field& field : m_fields)
            field = {};
        m_column = 0;
        m_started = false;
    }

    const Status& status() const { return m_status; }

private:
    struct Field
    {
        std::string text;
        std::uint64_t width = 0;
        bool present = false;
        bool cut = false;
        std::uint64_t line = 0;
    };

    void startRecord()
    {
        if (m_started)
            return;
        m_started = true;
        m_recordLine = m_parser->fieldLine();
    }

    // Whether the way back gives field index as it stands, without its being written and read
    // alone: UTF-8 text whose ends hold nothing the way back would take off (no pad at the padded
    // end, no blank field standing for a missing one, no zero or sign that zero fill moves).
    bool unchanged(std::size_t index) const
    {
        const LayoutField& layout = m_layout[index];
        const Field& field = m_fields[index];
        if (m_encoding || !field.present || field.text.empty() || layout.pad.size() != 1)
            return false;
        const std::string& text = field.text;
        const char pad = layout.pad[0];
        if (pad != ' ' && text.find_first_not_of(' ') == std::string::npos)
            return false;
        if (layout.align == Align::Left)
            return text.back() != pad;
        if (pad == '0')
            return text[0] >= '1' && text[0] <= '9';
        return text[0] != pad;
    }

    // Field index as written, before the way back takes its pads off.
    WrittenField writtenField(std::size_t index) const
    {
        const Field& field = m_fields[index];
        return WrittenField(m_layout[index], field.text, TextWidth::Measure(field.text, m_unit),
                            field.present);
    }

    // Text in the output's encoding.
    std::string inOutput(std::string text) const
    {
        if (!m_encoding)
            return text;
        std::string encoded;
        m_encoding->encode(text, encoded, true);
        return encoded;
    }

    // The next record read back, or the failure that there is none.
    Status readRecord(std::string& record)
    {
        bool got = false;
        if (Status status = m_output.next(record, got); !status.ok())
            return failure(m_recordLine, 0, status.message());
        if (!got)
            return failure(m_recordLine, 0, "no record was read back for it");
        return {};
    }

    // The final row written one pad short, compared whole.
    Status compareFinalRow()
    {
        std::string record;
        if (Status status = readRecord(record); !status.ok())
            return status;
        std::vector<WrittenField> fields;
        for (std::size_t index = 0; index < m_layout.size(); ++index)
            fields.push_back(writtenField(index));
        const std::string want = inOutput(shortFinalRowText(std::move(fields), m_options.separator));
        if (record == want)
            return {};
        return failure(m_recordLine, 0, shown(want), shown(record));
    }

    Status compare()
    {
        std::string record;
        if (Status status = readRecord(record); !status.ok())
            return status;
        if (!FixedRecords::ReadFields(record, m_read, m_readFields))
            return failure(m_recordLine, 0, "the record read back holds bytes its encoding does not allow");
        for (std::size_t index = 0; index < m_layout.size(); ++index) {
            std::string_view want;
            std::string wrote; // outlives want, which may view it
            if (unchanged(index)) {
                want = m_fields[index].text;
            } else {
                wrote = inOutput(writtenField(index).text());
                if (!FixedRecords::ReadFields(wrote, *m_aloneRead[index], m_aloneFields))
                    return failure(m_recordLine, 0, "a field holds bytes its encoding does not allow");
                want = m_aloneFields.values[0];
            }
            const std::string_view read = m_readFields.values[index];
            if (want != read) {
                const Field& field = m_fields[index];
                return failure(field.present ? field.line : m_recordLine, columnOf(index), shown(want),
                               shown(read));
            }
        }
        return {};
    }

    // The input column that layout field index takes, from 1.
    std::size_t columnOf(std::size_t index) const
    {
        const std::size_t column = RecordWriter::FieldColumns(m_map, index + 1)[index];
        return column == SIZE_MAX ? index + 1 : column + 1;
    }

    Status failure(std::uint64_t line, std::size_t column, const std::string& what) const
    {
        Fault fault{Fault::Kind::CheckFailed};
        fault.line = line;
        fault.column = column;
        fault.what = what;
        std::string where = "line " + std::to_string(line);
        if (column > 0)
            where += ", column " + std::to_string(column);
        return Status::dataFault("'" + m_name + "' failed its check at " + where + ": " + what, fault);
    }
    // wrote and readBack: quoted as shown() quotes them.
    Status failure(std::uint64_t line, std::size_t column, std::string wrote, std::string readBack) const
    {
        Status status = failure(line, column, "wrote " + wrote + ", read back " + readBack);
        Fault fault = *status.fault();
        fault.written = std::move(wrote);
        fault.readBack = std::move(readBack);
        return Status::dataFault(status.message(), fault);
    }

    const ConversionOptions& m_options;
    const std::vector<LayoutField>& m_layout;
    const RecordWriter::FieldMap& m_map;
    OutputRecords& m_output;
    const std::string& m_name;
    const Encoding* m_encoding;
    WidthUnit m_unit;
    FixedRecords::RecordLayout m_read;
    FixedRecords::RecordFields m_readFields;
    std::vector<std::vector<LayoutField>> m_alone;
    std::vector<std::unique_ptr<FixedRecords::RecordLayout>> m_aloneRead;
    FixedRecords::RecordFields m_aloneFields;
    std::vector<Field> m_fields;
    const RecordReader::RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    bool m_started = false;
    std::uint64_t m_recordLine = 1;
    bool m_shortFinalRow; // the final row is written one pad short (see shortFinalRow)
    Status m_status;
};

// A record's bytes before its row end, in the layout's unit: the end of the field that ends last,
// and in columns of widths the separator after the last column.
std::uint64_t recordLength(const ConversionOptions& options, const std::vector<LayoutField>& layout)
{
    std::uint64_t length = 0;
    for (const LayoutField& field : layout)
        length = std::max(length, field.start + field.length);
    if (options.layout.empty())
        length += TextWidth::Measure(options.separator, layoutUnit(options));
    return length;
}

// The quick way of the check, for records of a fixed number of bytes (widths in bytes, in UTF-8 or
// in a single-byte code page that keeps ASCII): the input's blocks are checked side by side, each
// against the output's records it gave, which lie at their number times the record's bytes. Each
// record is compared byte for byte with the fields as the layout writes them (see WrittenField);
// a record that differs, or anything unforeseen, leaves the file to the full check, which reads
// every field back and says what differs. So this way only ever passes a file whose every field
// is exactly where the full check would find it.
struct QuickPlan
{
    QuickPlan(const ConversionOptions& options,
              const std::vector<LayoutField>& layout,
              const RecordWriter::FieldMap& map,
              const Encoding* codePage)
        : options(options)
        , layout(layout)
        , map(map)
        , codePage(codePage)
    {
    }

    const ConversionOptions& options;
    const std::vector<LayoutField>& layout;
    const RecordWriter::FieldMap& map;
    const Encoding* codePage; // the records are read in its bytes; null: UTF-8
    // By field, what its comparison reads most often, side by side.
    struct Place
    {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        char pad = ' ';              // in the output's bytes
        bool quick = false;          // left-aligned, at most 16 bytes long, and its column's only field
        std::array<char, 16> pads{}; // the pad, 16 times
    };
    std::vector<Place> places;
    std::string rowEnd;
    std::string separator;           // in the output's bytes
    std::uint64_t recordBytes = 0;   // with its row end
    bool shortFinalRow = false;      // see shortFinalRow
    std::uint64_t recordsAtOnce = 0; // read back together
};

// The plan for options, or none when their records are not all of one length in bytes.
std::optional<QuickPlan> quickPlan(const ConversionOptions& options,
                                   const std::vector<LayoutField>& layout,
                                   const RecordWriter::FieldMap& map)
{
    const Encoding* encoding = outputEncodingOf(options);
    if (options.widthUnit != WidthUnit::Bytes || layout.empty() || (encoding && !AsciiSingleByte(*encoding)))
        return std::nullopt;
    QuickPlan plan(options, layout, map, encoding);
    plan.shortFinalRow = shortFinalRow(options);
    auto inOutput = [&](const std::string& text) {
        std::string bytes;
        if (encoding && encoding->encode(text, bytes) != std::string_view::npos)
            return std::optional<std::string>();
        return std::optional<std::string>(encoding ? bytes : text);
    };
    for (const LayoutField& field : layout) {
        std::optional<std::string> pad = inOutput(field.pad);
        if (!pad || pad->size() != 1)
            return std::nullopt;
        QuickPlan::Place place{field.start, field.length, (*pad)[0],
                               field.align == Align::Left && field.length <= 16};
        place.pads.fill(place.pad);
        plan.places.push_back(place);
    }
    // A column of two fields has them compared one after the other.
    for (std::uint32_t next : map.next) {
        if (next != RecordWriter::FieldMap::kNone)
            plan.places[next].quick = false;
    }
    for (std::uint32_t first : map.first) {
        if (first != RecordWriter::FieldMap::kNone && map.next[first] != RecordWriter::FieldMap::kNone)
            plan.places[first].quick = false;
    }
    plan.rowEnd = RowEndText(options.rowEnd);
    plan.recordBytes = recordLength(options, layout) + plan.rowEnd.size();
    if (plan.recordBytes == 0 || plan.recordBytes > kPieceSize)
        return std::nullopt;
    std::optional<std::string> separator = inOutput(options.separator);
    if (!separator)
        return std::nullopt;
    plan.separator = *separator;
    plan.recordsAtOnce = std::max<std::uint64_t>(1, kPieceSize / plan.recordBytes);
    return plan;
}

// Records read back, kept by each thread from one block to the next.
std::vector<char>& readBackBuffer()
{
    thread_local std::vector<char> buffer;
    return buffer;
}

// One block's records compared with the output's, on a worker: what the record readers' handlers
// below share. Each field's text is compared with the bytes at its start as the layout writes it
// (see WrittenField), and each record's row end with the row end; the gaps are not read back.
// matched() says whether every record was exactly as written.
class QuickRecords
{
public:
    // readable: the block's text and the bytes after it that may be read.
    QuickRecords(const QuickPlan& plan,
                 const ReadBack& readBack,
                 Pipeline::RecordSpan records,
                 std::string_view readable)
        : m_plan(plan)
        , m_readable(readable)
        , m_next(records.first)
        , m_end(records.first + records.count)
        , m_readBack(readBack)
        , m_image(kMostQuickBytes, '\0')
    {
    }

    // Whether every record was exactly as written, and the block gave as many as foreseen.
    bool matched() const { return m_matched && m_next == m_end; }
    const Status& status() const { return m_status; }

protected:
    static constexpr std::size_t kMostQuickBytes = 16;

    // Text that a field takes of run, when it already holds had bytes: all of it, or where the
    // writer cuts (at the length, never inside a character).
    [[gnu::always_inline]] std::string_view
    taken(std::size_t index, std::string_view run, std::uint64_t had, bool& cut) const
    {
        const std::uint64_t room = m_plan.layout[index].length - had;
        if (run.size() <= room)
            return run;
        cut = true;
        return run.substr(0, m_plan.codePage ? static_cast<std::size_t>(room)
                                             : TextWidth::Prefix(run, WidthUnit::Bytes, room).bytes);
    }

    // Field index as written, in the output's bytes.
    WrittenField written(std::size_t index, std::string_view text, bool present) const
    {
        WrittenField written(m_plan.layout[index], text, text.size(), present);
        if (present)
            written.pad = std::string_view(&m_plan.places[index].pad, 1);
        return written;
    }

    // Whether the record's bytes hold field index as written. REQUIRES: record().
    [[gnu::always_inline]] bool fieldMatches(std::size_t index, std::string_view text, bool present)
    {
        const QuickPlan::Place& place = m_plan.places[index];
        if (place.quick && present && text.size() <= place.length && readable(text))
            return quickField(m_record + place.start, text, place);
        return writtenAt(index, text, present);
    }

    // As fieldMatches, any field.
    [[gnu::noinline]] bool writtenAt(std::size_t index, std::string_view text, bool present)
    {
        const LayoutField& layout = m_plan.layout[index];
        const WrittenField field = written(index, text, present);
        if (field.sign.size() + field.padsBefore + field.value.size() + field.padsAfter != layout.length)
            return false; // longer than its length: never written so
        if (m_image.size() < layout.length)
            m_image.resize(static_cast<std::size_t>(layout.length));
        field.writeTo(m_image.data());
        return std::memcmp(m_image.data(), m_record + layout.start,
                           static_cast<std::size_t>(layout.length)) == 0;
    }

    // The record under way's bytes read back, whole: false when there are none, or more records
    // than foreseen.
    bool record()
    {
        if (m_record)
            return true;
        if (m_next == m_end)
            return false;
        if (m_next >= m_bufferEnd && !readBack())
            return false;
        const std::uint64_t at = (m_next - m_bufferFirst) * m_plan.recordBytes;
        m_record = m_buffer.data() + at;
        m_recordBytes = m_buffered - at;
        return true;
    }

    // Ends the record under way: its row end must follow it, unless it is the final row one pad
    // short, which the caller compared.
    void endRecord(bool matched, bool rowEndDone = false)
    {
        const std::size_t bytes = static_cast<std::size_t>(m_plan.recordBytes);
        const std::string& rowEnd = m_plan.rowEnd;
        if (!rowEndDone) {
            matched = matched && m_recordBytes >= bytes;
            const char* const end = m_record + bytes - rowEnd.size();
            for (std::size_t i = 0; i < rowEnd.size() && matched; ++i)
                matched = end[i] == rowEnd[i];
        }
        m_matched = matched;
        m_record = nullptr;
        ++m_next;
    }

    const QuickPlan& m_plan;
    std::string_view m_readable;     // the block's text and the bytes after it that may be read
    const char* m_record = nullptr;  // the record under way's bytes read back
    std::uint64_t m_recordBytes = 0; // of them, up to the end of the bytes read (at most the record's)
    std::uint64_t m_next;            // the record whose output comes next
    std::uint64_t m_end;
    bool m_matched = true;

    // Whether 16 bytes from text's start may be read.
    [[gnu::always_inline]] bool readable(std::string_view text) const
    {
        return text.data() >= m_readable.data() &&
               text.data() + kMostQuickBytes <= m_readable.data() + m_readable.size();
    }

    // Whether the 16 bytes at at begin with text and then pads to the length of place (a quick
    // one), when 16 bytes from text's start may be read. REQUIRES: text.size() <= place.length.
    [[gnu::always_inline]] static bool
    quickField(const char* at, std::string_view text, const QuickPlan::Place& place)
    {
        const unsigned textBits = (1u << text.size()) - 1;
        const unsigned fieldBits = (1u << place.length) - 1;
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
        const __m128i pads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(place.pads.data()));
        const auto sameText = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want)));
        const auto samePad = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pads)));
        return ((sameText & textBits) | (samePad & fieldBits & ~textBits)) == fieldBits;
#else
        static_cast<void>(textBits);
        static_cast<void>(fieldBits);
        if (std::memcmp(at, text.data(), text.size()) != 0)
            return false;
        for (std::size_t i = text.size(); i < place.length; ++i) {
            if (at[i] != place.pad)
                return false;
        }
        return true;
#endif
    }

private:
    // Reads the output's records from m_next on, as many as are read at once and the block holds.
    bool readBack()
    {
        const std::uint64_t bytes = m_plan.recordBytes;
        const std::uint64_t records = std::min(m_plan.recordsAtOnce, m_end - m_next);
        const auto want = static_cast<std::size_t>(records * bytes);
        if (m_buffer.size() < want + kMostQuickBytes) // 16 bytes from any field's start may be read
            m_buffer.resize(want + kMostQuickBytes);
        m_bufferFirst = m_next;
        m_buffered = 0;
        while (m_buffered < want) {
            std::size_t got = 0;
            m_status = m_readBack(m_next * bytes + m_buffered, m_buffer.data() + m_buffered,
                                  static_cast<std::size_t>(want - m_buffered), got);
            if (!m_status.ok() || got == 0)
                break;
            m_buffered += got;
        }
        m_bufferEnd = m_bufferFirst + (m_buffered + bytes - 1) / bytes; // a short final row too
        return m_status.ok() && m_buffered > 0;
    }

    const ReadBack& m_readBack;
    std::string m_image; // a field as written, for comparing it
    std::vector<char>& m_buffer = readBackBuffer();
    std::uint64_t m_bufferFirst = 0; // the record at the buffer's start
    std::uint64_t m_bufferEnd = 0;   // the record after the last the buffer holds, even in part
    std::uint64_t m_buffered = 0;    // bytes
    Status m_status;
};

// The classic reading's records, each field compared as it ends: the reading gives a field's text
// in one run.
class ClassicComparison final : public QuickRecords
{
public:
    using QuickRecords::QuickRecords;

    [[gnu::always_inline]] void text(std::string_view run) { m_text = run; }

    [[gnu::always_inline]] void endField()
    {
        const auto& map = m_plan.map;
        if (m_column < map.first.size() && m_matched) {
            std::uint32_t index = map.first[m_column];
            if (index != RecordWriter::FieldMap::kNone && m_record) {
                // Most often: a field of its own, short and left-aligned, after the record's first.
                const QuickPlan::Place& place = m_plan.places[index];
                if (place.quick && m_text.size() <= place.length && readable(m_text)) {
                    m_matched = quickField(m_record + place.start, m_text, place);
                    m_text = {};
                    ++m_column;
                    return;
                }
            }
            if (index != RecordWriter::FieldMap::kNone && !record()) {
                m_matched = false;
            } else {
                for (; index != RecordWriter::FieldMap::kNone && m_matched; index = map.next[index]) {
                    bool cut = false;
                    m_matched = fieldMatches(index, taken(index, m_text, 0, cut), true);
                }
            }
        }
        m_text = {};
        ++m_column;
    }

    void endRecord(bool lastField, bool)
    {
        if (lastField)
            endField();
        endLine(false);
    }

    // Compares the records of text, a block that is not the file's last and so ends in a line
    // feed, as ReadClassicText reads them (which the handler calls above follow), only without a
    // call for each field and record: the block's many short lines are most of the check's work.
    void lines(std::string_view text)
    {
        const auto& map = m_plan.map;
        const std::uint32_t* const first = map.first.data();
        const std::size_t columns = map.first.size();
        const QuickPlan::Place* const places = m_plan.places.data();
        const char* const data = text.data();
        const std::size_t size = text.size();
        // Every field of the block may be read 16 bytes from its start when as many follow it.
        const bool slack = m_readable.data() == data && m_readable.size() >= size + kMostQuickBytes;
        std::size_t start = 0; // of the field under way
        std::size_t column = 0;
        bool rowHasText = false;
        RecordReader::ForEachDelimiter(
            data, size,
            m_plan.options.delimiter, [&](std::size_t at, bool lineFeed) __attribute__((always_inline)) {
                if (at < start)
                    return true; // the blank after a delimiter, dropped (the delimiter may be a blank too)
                rowHasText = rowHasText || at > start || !lineFeed;
                if (rowHasText && column < columns) {
                    const std::uint32_t index = first[column];
                    if (index != RecordWriter::FieldMap::kNone) {
                        if (!m_record && !record())
                            return m_matched = false;
                        const std::string_view field(data + start, at - start);
                        const QuickPlan::Place& place = places[index];
                        const bool matched =
                            place.quick && field.size() <= place.length && (slack || readable(field))
                                ? quickField(m_record + place.start, field, place)
                                : anyField(index, field);
                        if (!matched)
                            return m_matched = false;
                    }
                }
                start = at + 1;
                if (lineFeed) {
                    m_column = column;
                    endLine(rowHasText);
                    column = 0;
                    rowHasText = false;
                } else {
                    ++column;
                    start += start < size && data[start] == ' ';
                }
                return m_matched;
            });
    }

private:
    // A column's field or fields, given its text.
    [[gnu::noinline]] bool anyField(std::uint32_t index, std::string_view text)
    {
        bool matched = true;
        for (; index != RecordWriter::FieldMap::kNone && matched; index = m_plan.map.next[index]) {
            bool cut = false;
            matched = fieldMatches(index, taken(index, text, 0, cut), true);
        }
        return matched;
    }

    // Ends a line: the fields of the columns it lacks are blank. hadField: its last field, of
    // m_column, ended here and was compared.
    void endLine(bool hadField)
    {
        const auto& map = m_plan.map;
        bool matched = m_matched && record();
        for (std::size_t column = m_column + (hadField ? 1 : 0); column < map.first.size() && matched;
             ++column) {
            for (std::uint32_t index = map.first[column]; index != RecordWriter::FieldMap::kNone && matched;
                 index = map.next[index])
                matched = fieldMatches(index, {}, false);
        }
        if (m_matched)
            QuickRecords::endRecord(matched);
        m_column = 0;
    }

    std::string_view m_text;
    std::size_t m_column = 0;
};

// Records whose fields may come in several runs (the standard CSV reading), or whose final row is
// written one pad short: each field's text is kept until the record ends, then compared.
class FieldsComparison final : public QuickRecords
{
public:
    FieldsComparison(const QuickPlan& plan,
                     const ReadBack& readBack,
                     Pipeline::RecordSpan records,
                     std::string_view readable)
        : QuickRecords(plan, readBack, records, readable)
        , m_fields(plan.layout.size())
    {
    }

    [[gnu::always_inline]] void text(std::string_view run)
    {
        if (m_column >= m_plan.map.first.size())
            return;
        // Most often a column's whole text, for one field, in which it fits.
        const std::uint32_t index = m_plan.map.first[m_column];
        if (index != RecordWriter::FieldMap::kNone &&
            m_plan.map.next[index] == RecordWriter::FieldMap::kNone) {
            Field& field = m_fields[index];
            if (field.text.empty() && !field.cut && run.size() <= m_plan.layout[index].length) {
                field.text = run;
                field.present = true;
                return;
            }
        }
        moreText(run);
    }

    void endField()
    {
        if (m_column < m_plan.map.first.size()) {
            for (std::uint32_t index = m_plan.map.first[m_column]; index != RecordWriter::FieldMap::kNone;
                 index = m_plan.map.next[index])
                m_fields[index].present = true;
        }
        ++m_column;
    }

    void endRecord(bool lastField, bool finalRow)
    {
        if (lastField)
            endField();
        if (m_matched)
            compare(m_plan.shortFinalRow && finalRow);
        for (Field& field : m_fields) {
            field.text = {};
            if (!field.joined.empty()) [[unlikely]]
                field.joined.clear();
            field.present = false;
            field.cut = false;
        }
        m_column = 0;
    }

private:
    // A field's text as far as it is written: a view of the record's one run, else its runs joined.
    struct Field
    {
        std::string_view text;
        std::string joined;
        bool present = false;
        bool cut = false;

        void append(std::string_view run)
        {
            if (text.empty()) {
                text = run;
                return;
            }
            if (joined.empty())
                joined = text;
            joined += run;
            text = joined;
        }
    };

    [[gnu::noinline]] void moreText(std::string_view run)
    {
        for (std::uint32_t index = m_plan.map.first[m_column]; index != RecordWriter::FieldMap::kNone;
             index = m_plan.map.next[index]) {
            Field& field = m_fields[index];
            field.present = true;
            if (!field.cut)
                field.append(taken(index, run, field.text.size(), field.cut));
        }
    }

    void compare(bool shortFinalRow)
    {
        if (!record()) {
            m_matched = false;
            return;
        }
        if (shortFinalRow) {
            // The file's last record, one pad short: the rest of the output.
            std::vector<WrittenField> fields;
            for (std::size_t index = 0; index < m_fields.size(); ++index)
                fields.push_back(written(index, m_fields[index].text, m_fields[index].present));
            const std::string want = shortFinalRowText(std::move(fields), m_plan.separator) + m_plan.rowEnd;
            QuickRecords::endRecord(m_next + 1 == m_end && std::string_view(m_record, m_recordBytes) == want,
                                    true);
            return;
        }
        bool matched = m_recordBytes >= m_plan.recordBytes;
        for (std::size_t index = 0; index < m_fields.size() && matched; ++index)
            matched = fieldMatches(index, m_fields[index].text, m_fields[index].present);
        QuickRecords::endRecord(matched);
    }

    std::vector<Field> m_fields;
    std::size_t m_column = 0;
};

// Whether one block's records, numbered from first on, are exactly as written. Fails only when
// the output cannot be read.
Status quickBlock(const QuickPlan& plan,
                  const ReadBack& readBack,
                  std::string_view text,
                  std::string_view readable,
                  bool final,
                  bool fileStart,
                  Pipeline::RecordSpan records,
                  bool& matched)
{
    if (plan.options.reading == Reading::Classic && !(final && plan.shortFinalRow)) {
        ClassicComparison comparison(plan, readBack, records, readable);
        if (final)
            RecordReader::ReadClassicText(text, plan.options, final, comparison);
        else
            comparison.lines(text);
        matched = comparison.matched();
        return comparison.status();
    }
    FieldsComparison comparison(plan, readBack, records, readable);
    bool closed = true; // no quoted field is left open
    if (plan.options.reading == Reading::Classic) {
        RecordReader::ReadClassicText(text, plan.options, final, comparison);
    } else {
        RecordReader::RecordParser parser(plan.options, 1, fileStart);
        parser.feed(text, comparison);
        closed = parser.finish(final, comparison);
    }
    matched = closed && comparison.matched();
    return comparison.status();
}

// The first record of each slot of blocks, handed from each slot to the next: a worker counts its
// slot's records, waits for the slot before it to say where its records start, and says where the
// next slot's start.
class RecordChain
{
public:
    // The first record of the slot whose first block is sequence; none once stopped.
    std::optional<std::uint64_t> await(std::uint64_t sequence)
    {
        std::unique_lock lock(m_mutex);
        m_moved.wait(lock, [&] { return m_stopped || m_sequence == sequence; });
        if (m_stopped)
            return std::nullopt;
        return m_records;
    }
    // The block sequence starts at record first.
    void pass(std::uint64_t sequence, std::uint64_t first)
    {
        {
            std::lock_guard lock(m_mutex);
            m_sequence = sequence;
            m_records = first;
        }
        m_moved.notify_all();
    }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_moved.notify_all();
    }
    // The records of every slot passed on.
    std::uint64_t records()
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_records = 0;
    bool m_stopped = false;
};

// Cuts the input's records into blocks, counts each block's records, and checks the blocks on the
// workers (or on this thread, with one). undecided: something the quick way does not settle.
// A file in the classic reading is cut around its blocks' ends only, and each worker reads and
// counts its blocks itself (see RecordChain); any other source is read here, and its records
// counted here.
class QuickCheck final : public BlockFiles::BlockVisitor
{
public:
    QuickCheck(const QuickPlan& plan,
               const ReadBack& readBack,
               const RecordReader::Start& start,
               unsigned workers)
        : m_plan(plan)
        , m_readBack(readBack)
        , m_fileStart(start.fileStart)
        , m_csvEnds(plan.options.delimiter, start.fileStart)
    {
        if (workers > 1)
            m_pipeline.emplace(
                workers, [this](Pipeline::BlockSlot& slot) { work(slot); }, nullptr);
    }

    ~QuickCheck() override { m_chain.stop(); } // before the pipeline's workers are joined

    // Checks the records of source, which reads from their start.
    Status check(BlockFiles::ByteSource& source)
    {
        if (m_pipeline && source.seekable() && m_plan.options.reading == Reading::Classic)
            return readRanges(source);
        std::optional<RecordReader::CsvRecordEnds> ends;
        if (m_plan.options.reading == Reading::Csv)
            ends.emplace(m_plan.options.delimiter, m_fileStart);
        if (Status status = BlockFiles::readInBlocks(source, *this, ends ? &*ends : nullptr); !status.ok())
            return status;
        return m_pipeline ? m_pipeline->drain(m_finish) : Status{};
    }

    Status block(std::string_view text, bool final) override
    {
        const Pipeline::RecordSpan records{m_records, count(text, final)};
        m_records += records.count;
        m_final = final;
        const std::uint64_t start = m_offset;
        m_offset += text.size();
        if (!m_pipeline) {
            bool matched = false;
            if (Status status = quickBlock(m_plan, m_readBack, text, text, final, m_fileStart && start == 0,
                                           records, matched);
                !status.ok())
                return status;
            return matched ? Status{} : undecided();
        }
        return m_pipeline->add(text, start, final, m_finish, records);
    }

    // A line longer than a block: left to the full check.
    Status longBlock(BlockFiles::ByteSource&, std::uint64_t, std::uint64_t, bool) override
    {
        return undecided();
    }
    Status longPiece(std::string_view) override { return undecided(); }
    Status longEnd(bool) override { return undecided(); }

    // After the last block: whether the output ends where its last record does.
    Status end(bool& passed)
    {
        passed = false;
        if (m_undecided || !m_final)
            return {};
        // A final row one pad short was compared with the rest of the output.
        const std::uint64_t bytes = (m_ranges ? m_chain.records() : m_records) * m_plan.recordBytes;
        char beyond = 0;
        std::size_t got = 0;
        if (Status status = m_readBack(bytes, &beyond, 1, got); !status.ok())
            return status;
        passed = got == 0;
        return {};
    }

    bool undecidedStop() const { return m_undecided; }

private:
    // Cuts a seekable file in the classic reading into the blocks readInBlocks gives, for the
    // workers to read.
    Status readRanges(BlockFiles::ByteSource& file)
    {
        m_ranges = true;
        std::vector<char>& buffer = Pipeline::CutBuffer();
        for (std::uint64_t start = 0;;) {
            Pipeline::Cut cut;
            if (Status status = Pipeline::CutBlock(file, start, buffer, cut); !status.ok())
                return status;
            if (cut.longLine)
                return undecided();
            if (Status status = m_pipeline->addRange(file, start, static_cast<std::size_t>(cut.length),
                                                     cut.final, m_finish);
                !status.ok())
                return status;
            if (cut.final) {
                m_final = true;
                return m_pipeline->drain(m_finish);
            }
            start += cut.length;
        }
    }

    // A block's records as the readers find them: every line feed ends one in the classic reading,
    // every record end in the standard CSV reading; the text after the last, or the classic
    // reading's blank final row (see ClassicFinalBlankRow), is one more.
    std::uint64_t count(std::string_view text, bool final)
    {
        if (m_plan.options.reading == Reading::Classic)
            return classicRecords(text, final);
        const std::uint64_t records = m_csvEnds.count(text);
        return records + (final && !text.empty() && m_csvEnds.last(text) != text.size() ? 1 : 0);
    }

    std::uint64_t classicRecords(std::string_view text, bool final) const
    {
        const std::uint64_t records = RecordReader::CountLineFeeds(text);
        if (!final || text.empty())
            return records;
        return records + (text.back() != '\n' || ClassicFinalBlankRow(m_plan.options) ? 1 : 0);
    }

    // On a worker.
    void work(Pipeline::BlockSlot& slot)
    {
        if (m_ranges && !countRecords(slot))
            return;
        Pipeline::ForEachPiece(slot, [&](std::string_view text, Pipeline::Piece& piece) {
            if (!slot.read.ok())
                return;
            bool matched = false;
            // A slot's bytes are followed by readable ones.
            const std::string_view readable(text.data(), text.size() + Pipeline::Bytes::kReadSlack);
            slot.read = quickBlock(m_plan, m_readBack, text, readable, piece.final,
                                   m_fileStart && piece.start == 0, piece.records, matched);
            piece.held = matched;
        });
    }

    // Numbers the records of the slot's blocks, which the worker read itself: false when the
    // check is given up meanwhile.
    bool countRecords(Pipeline::BlockSlot& slot)
    {
        std::uint64_t records = 0;
        Pipeline::ForEachPiece(slot, [&](std::string_view text, Pipeline::Piece& piece) {
            piece.records = {records, classicRecords(text, piece.final)};
            records += piece.records.count;
        });
        const std::optional<std::uint64_t> first = m_chain.await(slot.pieces.front().sequence);
        if (!first) {
            for (Pipeline::Piece& piece : slot.pieces)
                piece.held = false;
            return false;
        }
        m_chain.pass(slot.pieces.back().sequence + 1, *first + records);
        for (Pipeline::Piece& piece : slot.pieces)
            piece.records.first += *first;
        return true;
    }

    Status finish(Pipeline::BlockSlot& slot)
    {
        if (Status status = Pipeline::Received(slot); !status.ok())
            return status;
        for (const Pipeline::Piece& piece : slot.pieces) {
            if (!piece.held)
                return undecided();
        }
        return {};
    }

    Status undecided()
    {
        m_undecided = true;
        return Status::error("undecided");
    }

    const QuickPlan& m_plan;
    const ReadBack& m_readBack;
    bool m_fileStart;
    RecordReader::CsvRecordEnds m_csvEnds;
    std::uint64_t m_records = 0;
    std::uint64_t m_offset = 0;
    bool m_final = false;
    bool m_undecided = false;
    bool m_ranges = false; // the workers read the blocks
    RecordChain m_chain;
    std::function<Status(Pipeline::BlockSlot&)> m_finish = [this](Pipeline::BlockSlot& slot) {
        return finish(slot);
    };
    std::optional<Pipeline::BlockPipeline> m_pipeline;
};

// Checks input the quick way where options allow it: passed is set when every record was exactly
// as written; otherwise the full check must decide. Fails only when a file cannot be read.
Status quickCheck(BlockFiles::ByteSource& input,
                  const ReadBack& readBack,
                  const ConversionOptions& options,
                  const std::vector<LayoutField>& layout,
                  const RecordWriter::FieldMap& map,
                  bool& passed)
{
    passed = false;
    const std::optional<QuickPlan> plan = quickPlan(options, layout, map);
    if (!plan)
        return {};
    RecordSource source;
    if (Status status = source.open(input, options, plan->codePage); !status.ok())
        return source.encoded && source.encoded->unmappable() ? Status{} : status;
    QuickCheck check(*plan, readBack, source.start, WorkerCount(options));
    const Status status = check.check(*source.records);
    if (check.undecidedStop() || (source.encoded && source.encoded->unmappable()))
        return {};
    if (!status.ok())
        return status;
    return check.end(passed);
}

// The layout the check reads the output back by, and which input column each of its fields takes.
Status checkedLayout(const ConversionOptions& options,
                     const ConversionReport& report,
                     const std::string& name,
                     std::vector<LayoutField>& layout,
                     RecordWriter::FieldMap& map)
{
    layout = UsedLayout(options, report.widths, report.names);
    ConversionOptions mapped = options;
    mapped.layout = layout;
    mapped.extraFields = ExtraFields::Ignore; // the conversion told of extra fields
    const bool byName = options.header && !options.layout.empty();
    return RecordWriter::MapFields(mapped, byName ? &report.names : nullptr, name, map);
}

// A seekable source read at a position of its own, through readAt: read beside another reader of
// the same file, which keeps its own.
class OwnPosition final : public BlockFiles::ByteSource
{
public:
    explicit OwnPosition(BlockFiles::ByteSource& file)
        : m_file(file)
    {
    }
    Status read(char* buffer, std::size_t size, std::size_t& got) override
    {
        Status status = m_file.readAt(m_position, buffer, size, got);
        m_position += got;
        return status;
    }
    bool seekable() const override { return true; }
    Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        return m_file.readAt(offset, buffer, size, got);
    }
    Status rewind() override
    {
        m_position = 0;
        return {};
    }
    const std::string& name() const override { return m_file.name(); }

private:
    BlockFiles::ByteSource& m_file;
    std::uint64_t m_position = 0;
};

} // namespace

std::vector<LayoutField> UsedLayout(const ConversionOptions& options,
                                    const std::vector<std::uint64_t>& widths,
                                    const std::vector<std::string>& names)
{
    if (!options.layout.empty())
        return options.layout;
    const std::uint64_t separator = TextWidth::Measure(options.separator, layoutUnit(options));
    std::vector<LayoutField> fields;
    std::uint64_t start = 0;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        LayoutField field;
        field.column = column < names.size() ? names[column] : std::to_string(column + 1);
        field.start = start;
        field.length = widths[column];
        const auto& right = options.rightAligned;
        field.align =
            std::find(right.begin(), right.end(), column) != right.end() ? Align::Right : Align::Left;
        field.overflow = options.overflow;
        fields.push_back(std::move(field));
        start += fields.back().length + separator;
    }
    return fields;
}

std::optional<std::string> Unchecked(const ConversionOptions& options)
{
    if (options.layout.empty() && options.widths.empty() && !options.wholeFile)
        return "the check reads the output back by one layout for the whole file: add --whole-file (each "
               "64 KiB block is measured alone)";
    if (const Encoding* encoding = outputEncodingOf(options); encoding && !encoding->singleByte())
        return "the check reads back only single-byte code pages and UTF-8, not " + encoding->name();
    if (options.rowEnd == RowEnd::None && layoutUnit(options) != WidthUnit::Bytes &&
        !(outputEncodingOf(options) && options.widthUnit == WidthUnit::Bytes))
        return "the check reads records without row ends by their length in bytes: give widths in bytes, or "
               "row ends";
    return std::nullopt;
}

Status Check(BlockFiles::ByteSource& input,
             const ReadBack& readBack,
             const ConversionOptions& options,
             const ConversionReport& report)
{
    std::vector<LayoutField> layout;
    RecordWriter::FieldMap map;
    if (Status status = checkedLayout(options, report, input.name(), layout, map); !status.ok())
        return status;
    bool passed = false;
    if (Status status = quickCheck(input, readBack, options, layout, map, passed); !status.ok() || passed)
        return status;
    if (Status status = input.rewind(); !status.ok())
        return status;
    const std::uint64_t length = recordLength(options, layout);
    // A record read back holds its layout's length in the unit: at most four bytes a character.
    OutputRecords output(readBack, options.rowEnd, length, static_cast<std::size_t>(length) * 4 + 64);

    // The input read again as the conversion read it: decoded, after its header row.
    RecordSource source;
    if (Status status = source.open(input, options); !status.ok())
        return status;
    BlockFiles::ByteSource* records = source.records;
    RecordReader::RecordParser parser(options, source.start.line, source.start.fileStart);
    Comparison comparison(options, layout, map, output, input.name());
    comparison.begin(parser);
    RecordReader::PieceReader reader(*records);
    std::uint64_t consumed = 0;
    if (Status status = reader.readAll(
            [&](std::string_view piece) {
                parser.feed(piece, comparison);
                return comparison.status().ok();
            },
            consumed);
        !status.ok())
        return status;
    if (comparison.status().ok() && !parser.finish(true, comparison))
        return RecordReader::unterminatedField(input.name(), parser);
    if (!comparison.status().ok())
        return comparison.status();
    std::string extra;
    bool got = false;
    if (Status status = output.next(extra, got); !status.ok())
        return status;
    if (got) {
        Fault fault{Fault::Kind::CheckFailed};
        fault.what = "more records were read back than it holds";
        return Status::dataFault("'" + input.name() + "' failed its check: " + fault.what, fault);
    }
    return {};
}

bool CheckableAlongside(const ConversionOptions& options)
{
    // Widths measured over the whole file are known only once it is read.
    return !options.layout.empty() || !options.widths.empty();
}

Status CheckAlongside(BlockFiles::ByteSource& input,
                      const ReadBack& readBack,
                      const ConversionOptions& options,
                      bool& passed)
{
    passed = false;
    OwnPosition records(input);
    ConversionReport report;
    if (options.header) { // the names a layout takes its columns by
        AfterHeader header(records);
        if (Status status = header.readHeader(options); !status.ok())
            return {}; // the conversion tells
        report.names = header.names();
    }
    report.widths = options.widths;
    std::vector<LayoutField> layout;
    RecordWriter::FieldMap map;
    if (!checkedLayout(options, report, input.name(), layout, map).ok() || !records.rewind().ok())
        return {};
    return quickCheck(records, readBack, options, layout, map, passed);
}

} // namespace padwright::OutputCheck
