#include "conversion/check/RecordComparison.h"

#include "conversion/back/FixedRecords.h"
#include "conversion/check/OutputRecords.h"
#include "conversion/check/WrittenFields.h"
#include "conversion/csv/HeaderRow.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"
#include "conversion/text/Transliteration.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <memory>

namespace padwright::OutputCheck {
namespace {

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
    Comparison(const ConversionPlan& plan,
               const std::vector<LayoutField>& layout,
               const RecordWriter::FieldMap& map,
               OutputRecords& output,
               const std::string& name)
        : m_plan(plan)
        , m_layout(layout)
        , m_map(map)
        , m_output(output)
        , m_name(name)
        , m_encoding(plan.encodeTo)
        , m_unit(plan.unit)
        , m_read(layout, plan.widthUnit, m_encoding)
        , m_fields(layout.size())
        , m_shortFinalRow(plan.shortFinalRow)
    {
        const std::vector<std::size_t> columns = RecordWriter::FieldColumns(map, layout.size());
        for (std::size_t column : columns)
            m_fillers.push_back(column == SIZE_MAX);
        m_alone.resize(layout.size());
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
            if (Typed::IsTyped(m_layout[index])) [[unlikely]] {
                // Its value is read from its whole text, as the writer holds it.
                const std::size_t most = Typed::HeldBytes(length);
                field.text.append(run.substr(0, most - std::min(most, field.text.size())));
                continue;
            }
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

    // Text in the output's encoding, as the conversion encodes what it writes: the fields come
    // transliterated already, and what the encoding still cannot hold is written one character for
    // one, or as its replacement.
    std::string inOutput(std::string text) const
    {
        if (!m_encoding)
            return text;
        std::string encoded;
        if (const Transliteration* transliteration = m_plan.transliteration.get()) {
            std::uint64_t changed = 0;
            transliteration->encodeOneForOne(text, encoded, changed);
        } else {
            m_encoding->encode(text, encoded, true);
        }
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
        const std::string want = inOutput(ShortFinalRowText(std::move(fields), m_plan.separator));
        if (record == want)
            return {};
        return difference(m_recordLine, 0, shown(want), shown(record));
    }

    Status compare()
    {
        std::string record;
        if (Status status = readRecord(record); !status.ok())
            return status;
        if (!FixedRecords::ReadFields(record, m_read, m_readFields))
            return failure(m_recordLine, 0, "the record read back holds bytes its encoding does not allow");
        if (m_read.typed()) {
            std::size_t index = 0;
            std::string fault;
            if (!FixedRecords::ReadTypedFields(m_read, m_readFields, index, fault))
                return failure(m_recordLine, columnOf(index), "read back, " + fault);
        }
        for (std::size_t index = 0; index < m_layout.size(); ++index) {
            std::string_view want;
            std::string wrote; // outlives want, which may view it
            const LayoutField& layout = m_layout[index];
            if (layout.type == FieldType::Constant)
                continue; // read back as the constant, or it failed above
            // A field without a column is written blank, whatever its type: a number or a date
            // reads back empty.
            if (Typed::IsTyped(layout) && !m_fillers[index]) [[unlikely]] {
                std::string fault;
                Field& field = m_fields[index];
                if (!Typed::Canonical(layout, field.text, field.present, wrote, fault))
                    return failure(field.present ? field.line : m_recordLine, columnOf(index), fault);
                if (layout.type == FieldType::Text) // in a letter case: then as any text
                    fitText(index, std::move(wrote));
            }
            if (layout.type != FieldType::Text) {
                want = wrote;
            } else if (unchanged(index)) {
                want = m_fields[index].text;
            } else {
                wrote = inOutput(writtenField(index).text());
                if (!FixedRecords::ReadFields(wrote, alone(index), m_aloneFields))
                    return failure(m_recordLine, 0, "a field holds bytes its encoding does not allow");
                want = m_aloneFields.values[0];
            }
            const std::string_view read = m_readFields.values[index];
            if (want != read) {
                const Field& field = m_fields[index];
                return difference(field.present ? field.line : m_recordLine, columnOf(index), shown(want),
                                  shown(read));
            }
        }
        return {};
    }

    // A text mapped to its letter case, kept as the writer keeps it: its first length units.
    void fitText(std::size_t index, std::string text)
    {
        Field& field = m_fields[index];
        const TextWidth::Fit fit = TextWidth::Prefix(text, m_unit, m_layout[index].length);
        text.resize(fit.bytes);
        field.text = std::move(text);
        field.width = fit.width;
        field.cut = !fit.whole;
    }

    // The input column that layout field index takes, from 1.
    std::size_t columnOf(std::size_t index) const
    {
        const std::size_t column = RecordWriter::FieldColumns(m_map, index + 1)[index];
        return column == SIZE_MAX ? index + 1 : column + 1;
    }

    // wrote and readBack: quoted as shown() quotes them, when the failure is a difference.
    Status failure(std::uint64_t line,
                   std::size_t column,
                   const std::string& what,
                   std::string wrote = {},
                   std::string readBack = {}) const
    {
        Fault fault{Fault::Kind::CheckFailed};
        fault.line = line;
        fault.column = column;
        fault.what = what;
        fault.written = std::move(wrote);
        fault.readBack = std::move(readBack);
        std::string where = "line " + std::to_string(line);
        if (column > 0)
            where += ", column " + std::to_string(column);
        return Status::dataFault("'" + m_name + "' failed its check at " + where + ": " + what, fault);
    }
    Status difference(std::uint64_t line, std::size_t column, std::string wrote, std::string readBack) const
    {
        const std::string what = "wrote " + wrote + ", read back " + readBack;
        return failure(line, column, what, std::move(wrote), std::move(readBack));
    }

    const ConversionPlan& m_plan;
    const std::vector<LayoutField>& m_layout;
    const RecordWriter::FieldMap& m_map;
    OutputRecords& m_output;
    const std::string& m_name;
    const Encoding* m_encoding;
    WidthUnit m_unit;
    FixedRecords::RecordLayout m_read;
    FixedRecords::RecordFields m_readFields;
    // Each field alone, from 0, to take a written field's pads off as the output's are: made when
    // a field first needs it (a layout may hold a million fields, most of them unchanged).
    struct Alone
    {
        std::vector<LayoutField> field;
        FixedRecords::RecordLayout read;
        Alone(const LayoutField& layout, WidthUnit unit, const Encoding* encoding)
            : field{atStart(layout)}
            , read(field, unit, encoding)
        {
        }
        static LayoutField atStart(LayoutField layout)
        {
            layout.start = 0;
            return layout;
        }
    };
    const FixedRecords::RecordLayout& alone(std::size_t index)
    {
        if (!m_alone[index])
            m_alone[index] = std::make_unique<Alone>(m_layout[index], m_plan.widthUnit, m_encoding);
        return m_alone[index]->read;
    }
    std::vector<std::unique_ptr<Alone>> m_alone;
    FixedRecords::RecordFields m_aloneFields;
    std::vector<Field> m_fields;
    std::vector<bool> m_fillers; // by layout field: it takes no column
    const RecordReader::RecordParser* m_parser = nullptr;
    std::size_t m_column = 0;
    bool m_started = false;
    std::uint64_t m_recordLine = 1;
    bool m_shortFinalRow; // the final row is written one pad short (see ConversionPlan::shortFinalRow)
    Status m_status;
};

} // namespace

Status CompareRecords(BlockFiles::ByteSource& input,
                      const ReadBack& readBack,
                      const ConversionPlan& plan,
                      const std::vector<LayoutField>& layout,
                      const RecordWriter::FieldMap& map)
{
    const std::uint64_t length = RecordLength(plan, layout);
    // A record read back holds its layout's length in the unit: at most four bytes a character.
    // In a single-byte code page characters are bytes.
    const WidthUnit unit = plan.encodeTo && plan.unit == WidthUnit::Chars ? WidthUnit::Bytes : plan.unit;
    OutputRecords output(readBack, plan.rowEnd, length, static_cast<std::size_t>(length) * 4 + 64, unit,
                         plan.encodeTo);

    // The input read again as the conversion read it: decoded, after its header row.
    RecordSource source;
    if (Status status = source.open(input, plan); !status.ok())
        return status;
    BlockFiles::ByteSource* records = source.records;
    RecordReader::RecordParser parser(plan, source.start.line, source.start.fileStart);
    Comparison comparison(plan, layout, map, output, input.name());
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

} // namespace padwright::OutputCheck
