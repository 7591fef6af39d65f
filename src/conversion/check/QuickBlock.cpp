#include "conversion/check/QuickBlock.h"

#include "conversion/check/QuickRecords.h"
#include "conversion/csv/RecordReader.h"

namespace padwright::OutputCheck {
namespace {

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
            m_plan.conversion.delimiter, [&](std::size_t at, bool lineFeed) __attribute__((always_inline)) {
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
                    start = RecordReader::SkipBlankAfterDelimiter(data, start, size);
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
            const std::string want = ShortFinalRowText(std::move(fields), m_plan.separator) + m_plan.rowEnd;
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

} // namespace

Status MatchBlock(const QuickPlan& plan,
                  const ReadBack& readBack,
                  std::string_view text,
                  std::string_view readable,
                  bool final,
                  bool fileStart,
                  Pipeline::RecordSpan records,
                  bool& matched)
{
    const bool classic = plan.conversion.reading == Reading::Classic &&
                         RecordReader::PlainClassicText(text, plan.conversion, fileStart);
    if (classic && !(final && plan.shortFinalRow)) {
        ClassicComparison comparison(plan, readBack, records, readable);
        if (final)
            RecordReader::ReadClassicText(text, plan.conversion, final, comparison);
        else
            comparison.lines(text);
        matched = comparison.matched();
        return comparison.status();
    }
    FieldsComparison comparison(plan, readBack, records, readable);
    bool closed = true; // no quoted field is left open
    if (classic) {
        RecordReader::ReadClassicText(text, plan.conversion, final, comparison);
    } else {
        RecordReader::RecordParser parser(plan.conversion, 1, fileStart);
        parser.feed(text, comparison);
        closed = parser.finish(final, comparison);
    }
    matched = closed && comparison.matched();
    return comparison.status();
}

} // namespace padwright::OutputCheck
