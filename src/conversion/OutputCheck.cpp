/*
 * Checks a conversion's output against its input. Check reads the input again as the conversion
 * did, decoded and past its header row, and feeds it through a RecordParser to Comparison.
 * Comparison gathers each record's fields as the layout takes them, cut to their lengths. When a
 * record ends, it pulls the next record from OutputRecords, which reads the output back through
 * ReadBack, then splits that record into fields by the layout and compares each with what should
 * have come back. UsedLayout gives the layout the check goes by, and Unchecked names settings the
 * check cannot follow. The first mismatch fails with its line and column, and output records left
 * over after the input also fail.
 */
#include "conversion/OutputCheck.h"

#include "conversion/Encoding.h"
#include "conversion/FixedRecords.h"
#include "conversion/HeaderRow.h"
#include "conversion/PieceSize.h"
#include "conversion/RecordReader.h"
#include "conversion/RecordWriter.h"
#include "conversion/TextWidth.h"
#include "conversion/Transcoding.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace padwright::OutputCheck {
namespace {

std::atomic<bool> g_shiftFirstField{false};

const Encoding* outputEncodingOf(const ConversionOptions& options)
{
    // A UTF-8 output encoding counts as none: only another encoding needs text encoded before it
    // is read back.
    const Encoding* encoding = options.outputEncoding.get();
    return encoding && !encoding->isUtf8() ? encoding : nullptr;
}

// The unit the layout's widths were laid out in: a byte of a single-byte code page is a character
// of its UTF-8 text.
WidthUnit layoutUnit(const ConversionOptions& options)
{
    return outputEncodingOf(options) && options.widthUnit == WidthUnit::Bytes ? WidthUnit::Chars
                                                                              : options.widthUnit;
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
            // Refills once the buffer is used up; an empty fill is the end of the output.
            if (m_at == m_buffer.size()) {
                if (Status status = fill(); !status.ok())
                    return status;
                if (m_buffer.empty()) {
                    // At the end, a record without a row end still counts if it holds any bytes.
                    got = !record.empty();
                    return {};
                }
            }
            const std::string_view rest(m_buffer.data() + m_at, m_buffer.size() - m_at);
            if (m_rowEnd == RowEnd::None) {
                // Fixed-length records take only what the record still lacks, so a record that
                // straddles two fills is taken in two parts, for example 4 and then 6 bytes of a
                // 10-byte record.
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
            // Checked before the row end is found, so output without line feeds fails once it
            // passes mostBytes instead of growing record without limit.
            if (record.size() > m_mostBytes)
                return Status::error("a record longer than its layout");
            if (lineFeed == std::string_view::npos) {
                m_at = m_buffer.size();
                continue;
            }
            m_at += lineFeed + 1;
            // The carriage return comes off only in CR LF mode, where it stays part of the record
            // with Lf. Because record gathers across fills, a CR at the end of one fill and its LF
            // at the start of the next still pair.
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
        // The buffer shrinks to the bytes read; empty means ReadBack had no more at m_offset.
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

// A text in quotes for a message, control characters shown as escapes.
std::string quoted(std::string_view text)
{
    std::string shown = "'";
    for (char c : text) {
        // Bytes below 0x20 show as \x and two lowercase hex digits, so a tab becomes \x09. Other
        // bytes, UTF-8 sequences among them, pass as they are.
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
    {
        // Each field alone, from 0, to take a written field's pads off as the output's are.
        m_alone.reserve(layout.size());
        for (const LayoutField& field : layout) {
            // Start 0 gives each field a one-field layout of the same length, pad and alignment,
            // read from the start of the text written for that field alone.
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
        // Input columns beyond the map feed no layout field and are skipped.
        if (m_column >= m_map.first.size())
            return;
        // One input column can feed several layout fields, chained from first through next.
        for (std::uint32_t index = m_map.first[m_column]; index != RecordWriter::FieldMap::kNone;
             index = m_map.next[index]) {
            Field& field = m_fields[index];
            if (!field.present) {
                field.present = true;
                // A field's line is where its first run appeared, so a failure points at the line
                // holding it even in a record of several lines.
                field.line = m_parser->fieldLine();
            }
            if (field.cut)
                continue;
            const std::uint64_t length = m_layout[index].length;
            // In bytes, a run that fits whole needs no measuring.
            if (m_unit == WidthUnit::Bytes && field.width + run.size() <= length) {
                field.text.append(run); // it fits whole
                field.width += run.size();
                continue;
            }
            // Otherwise takes as much of run as fits in the room left; min keeps that room at zero
            // instead of wrapping once width reaches length. Example in bytes: length 5, width 3
            // and run "abcd" leave room 2, so "ab" is taken and the field is marked cut.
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
                // An empty field still counts as present, so it is written padded with its own
                // pad, while a missing one is all blanks.
                if (!m_fields[index].present) {
                    m_fields[index].present = true;
                    m_fields[index].line = m_parser->fieldLine();
                }
            }
        }
        ++m_column;
    }

    void endRecord(bool lastField, bool)
    {
        // With lastField, the record's last field is still open and is closed here, so its column
        // counts.
        if (lastField)
            endField();
        startRecord();
        // Once a record fails, later ones are not compared and the status keeps the first failure.
        if (m_status.ok())
            m_status = compare();
        // Each record starts with empty fields, column 0 and no line of its own.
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
        // The record's line comes from the parser at its first field or at its end, whichever
        // comes first.
        m_recordLine = m_parser->fieldLine();
    }

    // Whether the way back gives field index as it stands, without its being written and read
    // alone: UTF-8 text whose ends hold nothing the way back would take off (no pad at the padded
    // end, no blank field standing for a missing one, no zero or sign that zero fill moves).
    bool unchanged(std::size_t index) const
    {
        const LayoutField& layout = m_layout[index];
        const Field& field = m_fields[index];
        // A non-UTF-8 output, a missing or empty field, and a pad of any size other than one byte
        // all go the long way through written.
        if (m_encoding || !field.present || field.text.empty() || layout.pad.size() != 1)
            return false;
        const std::string& text = field.text;
        const char pad = layout.pad[0];
        // A field of spaces only, with a pad other than a space, is not taken as it stands.
        if (pad != ' ' && text.find_first_not_of(' ') == std::string::npos)
            return false;
        if (layout.align == Align::Left)
            return text.back() != pad;
        // With zero fill, a field is unchanged only when it starts with 1 to 9; a leading 0, a
        // sign or any other character goes the long way.
        if (pad == '0')
            return text[0] >= '1' && text[0] <= '9';
        return text[0] != pad;
    }

    // The field as written, before the way back takes its pads off: its pad to its length, a sign
    // in front of zeros; a field the record lacks blank. In the output's encoding.
    std::string written(std::size_t index) const
    {
        const LayoutField& layout = m_layout[index];
        const Field& field = m_fields[index];
        std::string text;
        if (!field.present) {
            // A field the record lacks is blanks of its length, whatever its pad.
            text.assign(static_cast<std::size_t>(layout.length), ' ');
        } else {
            const std::uint64_t width = TextWidth::Measure(field.text, m_unit);
            const std::uint64_t fill = width < layout.length ? layout.length - width : 0;
            std::string pad;
            // The pad is repeated fill times, so a pad of several bytes adds all of them each
            // time.
            for (std::uint64_t i = 0; i < fill; ++i)
                pad += layout.pad;
            std::string_view value = field.text;
            if (layout.align == Align::Left) {
                text = std::string(value) + pad;
            } else if (layout.pad == "0" && !value.empty() && (value[0] == '-' || value[0] == '+')) {
                // Example: right-aligned with pad "0", length 5 and value "-42" give a fill of 2
                // and "-0042", the sign kept ahead of the zeros.
                text = std::string(1, value[0]) + pad + std::string(value.substr(1));
            } else {
                text = pad + std::string(value);
            }
        }
        if (!m_encoding)
            return text;
        std::string encoded;
        // Encoded to the output's encoding before being read back, as the output's own fields are.
        m_encoding->encode(text, encoded, true);
        return encoded;
    }

    Status compare()
    {
        std::string record;
        bool got = false;
        // A read error, or an output that ends before the input, fails at this record's line.
        if (Status status = m_output.next(record, got); !status.ok())
            return failure(m_recordLine, 0, status.message());
        if (!got)
            return failure(m_recordLine, 0, "no record was read back for it");
        // The record read back is split by the whole layout into m_readFields, one value per
        // layout field, indexed as m_layout is.
        if (!FixedRecords::ReadFields(record, m_read, m_readFields))
            return failure(m_recordLine, 0, "the record read back holds bytes its encoding does not allow");
        for (std::size_t index = 0; index < m_layout.size(); ++index) {
            std::string_view want;
            std::string wrote; // outlives want, which may view it
            // A field that unchanged accepts is compared as gathered. Any other is written as the
            // conversion would write it and read back alone, so pads, fills and encoding come off
            // the same way they came off the output.
            if (unchanged(index)) {
                want = m_fields[index].text;
            } else {
                wrote = written(index);
                if (!FixedRecords::ReadFields(wrote, *m_aloneRead[index], m_aloneFields))
                    return failure(m_recordLine, 0, "a field holds bytes its encoding does not allow");
                want = m_aloneFields.values[0];
            }
            const std::string_view read = m_readFields.values[index];
            // The first field that differs fails the record; the message gives the field's own
            // line when it was present, and the record's line otherwise.
            if (want != read) {
                const Field& field = m_fields[index];
                return failure(field.present ? field.line : m_recordLine, columnOf(index),
                               "wrote " + quoted(want) + ", read back " + quoted(read));
            }
        }
        return {};
    }

    // The input column that layout field index takes, from 1.
    std::size_t columnOf(std::size_t index) const
    {
        // Finds the first input column whose chain holds index; a field that no column feeds falls
        // back to index + 1.
        for (std::size_t column = 0; column < m_map.first.size(); ++column) {
            for (std::uint32_t at = m_map.first[column]; at != RecordWriter::FieldMap::kNone;
                 at = m_map.next[at]) {
                if (at == index)
                    return column + 1;
            }
        }
        return index + 1;
    }

    Status failure(std::uint64_t line, std::size_t column, const std::string& what) const
    {
        std::string where = "line " + std::to_string(line);
        // Column 0 means none, so the message gives the line only.
        if (column > 0)
            where += ", column " + std::to_string(column);
        return Status::error("'" + m_name + "' failed its check at " + where + ": " + what);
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
    Status m_status;
};

} // namespace

std::vector<LayoutField> UsedLayout(const ConversionOptions& options,
                                    const std::vector<std::uint64_t>& widths,
                                    const std::vector<std::string>& names)
{
    // A layout given in the options is used as it stands; widths and names build one only when
    // there is none.
    if (!options.layout.empty())
        return options.layout;
    const std::uint64_t separator = TextWidth::Measure(options.separator, layoutUnit(options));
    std::vector<LayoutField> fields;
    std::uint64_t start = 0;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        LayoutField field;
        // Each field takes its column's header name, or the column's number counted from 1.
        field.column = column < names.size() ? names[column] : std::to_string(column + 1);
        field.start = start;
        // A width of 0 still takes one unit, and starts advance by length plus the separator's
        // width: widths {0, 3} with separator " " give fields at 0 and 2.
        field.length = std::max<std::uint64_t>(widths[column], 1);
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
    // With neither a layout nor given widths, only the whole-file layout has one set of widths for
    // every record.
    if (options.layout.empty() && options.widths.empty() && !options.wholeFile)
        return "the check reads the output back by one layout for the whole file: add --whole-file (each "
               "64 KiB block is measured alone)";
    if (const Encoding* encoding = outputEncodingOf(options); encoding && !encoding->singleByte())
        return "the check reads back only single-byte code pages and UTF-8, not " + encoding->name();
    // Records without row ends are cut by bytes. That matches byte widths, including byte widths
    // over a single-byte code page, where layoutUnit reports characters.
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
    // The layout is rebuilt from what the conversion reported: its widths and its header names.
    const std::vector<LayoutField> layout = UsedLayout(options, report.widths, report.names);
    ConversionOptions mapped = options;
    mapped.layout = layout;
    mapped.extraFields = ExtraFields::Ignore; // the conversion told of extra fields
    RecordWriter::FieldMap map;
    // Header names go to MapFields only when the file has a header and a layout was given;
    // otherwise it gets none.
    const bool byName = options.header && !options.layout.empty();
    if (Status status = RecordWriter::MapFields(mapped, byName ? &report.names : nullptr, input.name(), map);
        !status.ok())
        return status;
    std::uint64_t length = 0;
    // length is the end of the furthest field, which is the size of a record without row ends.
    for (const LayoutField& field : layout)
        length = std::max(length, field.start + field.length);
    // A record read back holds its layout's length in the unit: at most four bytes a character.
    OutputRecords output(readBack, options.rowEnd, length, static_cast<std::size_t>(length) * 4 + 64);

    // The input read again as the conversion read it: decoded, after its header row.
    std::optional<DecodedSource> decoded;
    BlockFiles::ByteSource* records = &input;
    if (const Encoding* encoding = options.inputEncoding.get(); encoding && !encoding->isUtf8()) {
        // A non-UTF-8 input is read through DecodedSource, as the conversion read it.
        decoded.emplace(input, *encoding);
        records = &*decoded;
    }
    std::optional<AfterHeader> afterHeader;
    std::uint64_t firstLine = 1;
    if (options.header) {
        afterHeader.emplace(*records);
        // A header that cannot be read fails the check before any record is compared.
        if (Status status = afterHeader->readHeader(options); !status.ok())
            return status;
        records = &*afterHeader;
        firstLine = afterHeader->firstLine();
    }
    RecordReader::RecordParser parser(options, firstLine, !options.header);
    Comparison comparison(options, layout, map, output, input.name());
    comparison.begin(parser);
    RecordReader::PieceReader reader(*records);
    std::uint64_t consumed = 0;
    if (Status status = reader.readAll(
            [&](std::string_view piece) {
                // Returning false stops the reading once a record has failed.
                parser.feed(piece, comparison);
                return comparison.status().ok();
            },
            consumed);
        !status.ok())
        return status;
    // finish is asked only while no record has failed; false is reported as an unterminated field.
    if (comparison.status().ok() && !parser.finish(true, comparison))
        return RecordReader::unterminatedField(input.name(), parser);
    if (!comparison.status().ok())
        return comparison.status();
    std::string extra;
    bool got = false;
    // Another record read back after the input's last one means the output holds records the input
    // does not.
    if (Status status = output.next(extra, got); !status.ok())
        return status;
    if (got)
        return Status::error("'" + input.name() +
                             "' failed its check: more records were read back than it holds");
    return {};
}

void ShiftFirstFieldForTests(bool shift)
{
    g_shiftFirstField = shift;
}

bool FirstFieldShiftedForTests()
{
    return g_shiftFirstField.load(std::memory_order_relaxed);
}

} // namespace padwright::OutputCheck
