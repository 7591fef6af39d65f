#include "conversion/sample/Preview.h"

#include "conversion/check/OutputCheck.h"
#include "conversion/check/WrittenFields.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/csv/RecordMeasure.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

#include <algorithm>
#include <cstring>

namespace padwright::Preview {
namespace {

// The sample, read like a file.
class TextSource final : public BlockFiles::ByteSource
{
public:
    TextSource(std::string_view text, std::string name)
        : m_text(text)
        , m_name(std::move(name))
    {
    }
    Status read(char* buffer, std::size_t size, std::size_t& got) override
    {
        Status status = readAt(m_position, buffer, size, got);
        m_position += got;
        return status;
    }
    bool seekable() const override { return true; }
    Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        got = offset >= m_text.size() ? 0 : std::min<std::size_t>(size, m_text.size() - offset);
        if (got > 0)
            std::memcpy(buffer, m_text.data() + offset, got);
        return {};
    }
    Status rewind() override
    {
        m_position = 0;
        return {};
    }
    const std::string& name() const override { return m_name; }

private:
    std::string_view m_text;
    std::string m_name;
    std::uint64_t m_position = 0;
};

// Keeps what the conversion writes; it refuses the rest once it holds enough records, so that
// a large sample stops early.
// The start of the output, up to limit bytes: the rest is written past.
class KeptOutput final : public ByteSink
{
public:
    explicit KeptOutput(std::uint64_t limit)
        : m_limit(limit)
    {
    }
    Status write(std::string_view bytes) override
    {
        const std::uint64_t room = m_limit - std::min<std::uint64_t>(m_limit, text.size());
        text.append(bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()))));
        cut = cut || bytes.size() > room;
        return {};
    }
    std::string text;
    bool cut = false; // more was written than kept

private:
    std::uint64_t m_limit;
};

struct Discard final : ByteSink
{
    Status write(std::string_view) override { return {}; }
};

// The records of a text as the reading splits them: each field's text as it is to be written.
struct FieldCollector
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t keep = SIZE_MAX;
    std::uint64_t count = 0; // of the records, kept or not

    void text(std::string_view run)
    {
        if (records.size() < keep)
            field.append(run);
    }
    void endField()
    {
        if (records.size() < keep)
            record.push_back(std::move(field));
        field.clear();
    }
    void endRecord(bool lastField, bool)
    {
        ++count;
        if (records.size() < keep) {
            if (lastField)
                record.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        field.clear();
        record.clear();
    }
};

FieldCollector readFields(std::string_view text, const ReadingPlan& reading, bool finalText)
{
    FieldCollector fields;
    std::uint64_t left = reading.skipLines;
    const bool fileStart = RecordReader::SkipLines(text, left) == 0;
    RecordReader::RecordParser parser(reading, 1 + reading.skipLines, fileStart);
    parser.feed(text, fields);
    static_cast<void>(parser.finish(finalText, fields));
    return fields;
}

// The sample up to its last record end, so that no record shows cut; all of it when it is the
// whole file, or when the widths are measured per block, whose first block is these very bytes.
std::string_view wholeRecords(const Sample& sample, const ConversionPlan& plan)
{
    if (sample.complete || (plan.perBlock && plan.reading == Reading::Classic))
        return sample.text;
    if (plan.reading == Reading::Csv) {
        // The skipped lines are cut whole, quotes and all.
        std::string_view records = sample.text;
        std::uint64_t left = plan.skipLines;
        const std::size_t skipped = RecordReader::SkipLines(records, left);
        return std::string_view(sample.text)
            .substr(
                0, skipped +
                       RecordReader::CsvRecordEnds(plan.delimiter, skipped == 0, plan.comment).last(records));
    }
    const std::size_t lineFeed = sample.text.rfind('\n');
    return std::string_view(sample.text).substr(0, lineFeed == std::string::npos ? 0 : lineFeed + 1);
}

// Decodes bytes written in encoding (null: UTF-8) for showing.
std::string shown(std::string_view bytes, const Encoding* encoding)
{
    if (!encoding || encoding->isUtf8())
        return std::string(bytes);
    std::string text;
    auto decoder = encoding->decoder();
    if (!decoder->decode(bytes, text) || !decoder->finish(text))
        text.append("\xEF\xBF\xBD"); // the rest cannot be shown
    return text;
}

// The next width units of text from at (a whole character at least, so that the walk moves on).
std::string_view take(std::string_view text, std::size_t& at, std::uint64_t units, WidthUnit unit)
{
    const std::string_view rest = text.substr(at);
    std::size_t bytes = TextWidth::Prefix(rest, unit, units).bytes;
    if (units > 0 && bytes == 0 && !rest.empty())
        bytes = 1;
    at += bytes;
    return rest.substr(0, bytes);
}

std::string thousands(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string summaryOf(const View& view, bool measured, RowEnd rowEnd)
{
    std::string text =
        (view.estimated ? "About " : "") + thousands(view.fileRows) + (view.fileRows == 1 ? " row" : " rows");
    if (!view.widths.empty()) {
        text += measured && view.estimated ? " \u00b7 widths so far " : " \u00b7 widths ";
        for (std::size_t i = 0; i < view.widths.size(); ++i)
            text += (i == 0 ? "" : ", ") + std::to_string(view.widths[i]);
    }
    text += " \u00b7 records of " + std::to_string(view.recordLength) + " " + TextWidth::UnitName(view.unit);
    if (rowEnd != RowEnd::None)
        text += rowEnd == RowEnd::CrLf ? " and CR LF" : " and LF";
    if (view.perBlock)
        text += " \u00b7 widths may change every 64 KiB";
    return text;
}

} // namespace

Status ReadSample(const std::filesystem::path& path, Sample& sample)
{
    BlockFiles::InputFile file;
    if (Status status = file.open(path); !status.ok())
        return status;
    sample.name = path.filename().string();
    sample.text.assign(kSampleSize, '\0');
    std::size_t held = 0;
    sample.complete = false;
    while (held < kSampleSize) {
        std::size_t got = 0;
        if (Status status = file.read(sample.text.data() + held, kSampleSize - held, got); !status.ok())
            return status;
        if (got == 0)
            break;
        held += got;
    }
    sample.text.resize(held);
    std::error_code error;
    sample.fileSize = std::filesystem::file_size(path, error);
    if (error)
        sample.fileSize = held;
    sample.complete = held < kSampleSize || sample.fileSize <= held;
    return {};
}

std::string DialectText(const Detection::Dialect& dialect)
{
    std::string text = Detection::DelimiterWord(dialect.delimiter);
    if (text.size() == 1)
        text = "'" + text + "'";
    text += dialect.quoted ? ", quoted fields" : ", no quotes";
    text += dialect.header ? ", a header row" : ", no header row";
    if (dialect.skipLines > 0)
        text += ", " + std::to_string(dialect.skipLines) + (dialect.skipLines == 1 ? " line" : " lines") +
                " skipped";
    if (dialect.comment)
        text += ", comment lines (" + std::string(1, *dialect.comment) + ")";
    if (dialect.trailingDelimiter)
        text += ", a trailing delimiter";
    return text;
}

namespace {

// The bytes the conversion writes for text; when it fails, the bytes it would write with the
// failure's cause forgiven (none when nothing can be forgiven), and the reason in view.problem.
// The most bytes of output the preview keeps: its records, as long as the plan makes them (in
// the most bytes a unit may take) with their row ends, and one more, where the records end.
std::uint64_t keptBytes(const ConversionPlan& plan, std::string_view text)
{
    std::uint64_t units = 0;
    if (!plan.layout.empty()) {
        units = LayoutLength(plan.layout);
    } else {
        // Measured widths are no wider than the text; a separator follows each column.
        for (std::uint64_t width : plan.widths)
            units += width;
        const std::uint64_t columns = plan.widths.empty() ? text.size() + 1 : plan.widths.size();
        units += (plan.widths.empty() ? text.size() : 0) + columns * plan.separator.size();
    }
    const bool oneByte = plan.unit == WidthUnit::Bytes || (plan.encodeTo && plan.encodeTo->singleByte());
    const std::uint64_t record = std::min<std::uint64_t>(units, UINT64_MAX / 64) * (oneByte ? 1 : 4) + 8;
    return std::min<std::uint64_t>(record, UINT64_MAX / (kRecords + 2)) * (kRecords + 1);
}

std::string writtenBytes(std::string_view text,
                         const std::string& name,
                         const ConversionPlan& plan,
                         View& view,
                         ConversionReport& report,
                         bool& cut)
{
    KeptOutput output(keptBytes(plan, text));
    TextSource source(text, name);
    NullObserver observer;
    const Status status = ConvertPlanned(source, output, plan, observer, &report);
    if (!status.ok()) {
        view.problem = status.message();
        output.text.clear();
        report = {};
        TextSource again(text, name);
        if (!ConvertPlanned(again, output, Forgiving(plan), observer, &report).ok())
            output.text.clear();
    }
    cut = output.cut;
    return std::move(output.text);
}

// The fields as the records place them, and the input column each takes.
struct Placed
{
    std::vector<LayoutField> used;
    std::vector<std::size_t> columnOf; // SIZE_MAX: none
};

// The fields placed in the records written from fields (the header's names taken out), with the
// widths and the record length they come to in view.
Placed placeFields(const ConversionPlan& plan,
                   const ConversionReport& report,
                   FieldCollector& fields,
                   const std::string& name,
                   View& view)
{
    std::vector<std::string> names;
    if (plan.header && !fields.records.empty()) {
        names = fields.records.front();
        fields.records.erase(fields.records.begin());
    }
    std::vector<std::uint64_t> widths = report.widths;
    if (widths.empty() && plan.layout.empty()) {
        for (const auto& record : fields.records) {
            if (widths.size() < record.size())
                widths.resize(record.size(), 0);
            for (std::size_t i = 0; i < record.size(); ++i)
                widths[i] = std::max(widths[i], RecordMeasure::widthOf(record[i], plan.widthUnit));
        }
    }
    if (!report.names.empty())
        names = report.names;
    Placed placed{OutputCheck::UsedLayout(plan, widths, names), {}};
    const std::vector<LayoutField>& used = placed.used;
    view.widths.reserve(used.size());
    for (const LayoutField& field : used)
        view.widths.push_back(field.length);
    if (!used.empty())
        view.recordLength = OutputCheck::RecordLength(plan, used);

    placed.columnOf.resize(used.size());
    for (std::size_t i = 0; i < used.size(); ++i)
        placed.columnOf[i] = i;
    if (!plan.layout.empty()) {
        // Matched to the header as the conversion matches them; constants take no column.
        RecordWriter::FieldMap map;
        if (RecordWriter::MapFields(plan.layout, plan.header ? &names : nullptr, name, map).ok())
            placed.columnOf = RecordWriter::FieldColumns(map, used.size());
        else
            placed.columnOf.assign(used.size(), SIZE_MAX);
    }
    return placed;
}

// One written record (line, without its row end) cut into its fields and what lies between them;
// read: its fields as read, when known. recordEnd: where the record ends in line.
Record cutRecord(std::string_view line,
                 const Placed& placed,
                 const std::vector<std::string>* read,
                 const ConversionPlan& plan,
                 const View& view,
                 std::size_t& recordEnd)
{
    const std::vector<LayoutField>& used = placed.used;
    std::size_t position = 0;
    std::uint64_t units = 0;
    Record record;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i].start > units)
            record.cells.push_back({std::string(take(line, position, used[i].start - units, view.unit))});
        Cell cell{std::string(take(line, position, used[i].length, view.unit)), true};
        units = used[i].start + used[i].length;
        if (read && placed.columnOf[i] < read->size()) {
            const std::uint64_t width = RecordMeasure::widthOf((*read)[placed.columnOf[i]], plan.widthUnit);
            const bool typedValue = !plan.layout.empty() && plan.layout[i].type != FieldType::Text;
            if (width > used[i].length && !typedValue) { // a typed value is written by its type
                const Overflow overflow = plan.layout.empty() ? plan.overflow : plan.layout[i].overflow;
                (overflow == Overflow::Truncate ? cell.cut : cell.tooLong) = true;
            }
        }
        record.cells.push_back(std::move(cell));
    }
    recordEnd = line.size();
    if (plan.rowEnd == RowEnd::None && !used.empty()) {
        std::size_t end = position;
        take(line, end, view.recordLength - units, view.unit);
        recordEnd = end;
    }
    if (position < recordEnd)
        record.cells.push_back({std::string(line.substr(position, recordEnd - position))});
    return record;
}

// Cuts written (shown text) into view's records, and counts its rows. Returns the bytes of the
// records kept.
std::size_t cutRecords(const std::string& written,
                       const Placed& placed,
                       const FieldCollector& fields,
                       const ConversionPlan& plan,
                       View& view)
{
    const std::string_view rowEnd = RowEndText(plan.rowEnd);
    std::size_t at = 0;
    std::size_t kept = 0;
    for (std::size_t row = 0; at < written.size(); ++row) {
        std::size_t end = written.size();
        if (!rowEnd.empty()) {
            const std::size_t found = written.find(rowEnd, at);
            end = found == std::string::npos ? written.size() : found;
        }
        const std::string_view line = std::string_view(written).substr(at, end - at);
        std::size_t recordEnd = 0;
        Record record = cutRecord(line, placed, row < fields.records.size() ? &fields.records[row] : nullptr,
                                  plan, view, recordEnd);
        at += recordEnd + (rowEnd.empty() ? 0 : std::min(rowEnd.size(), written.size() - end));
        ++view.rows;
        if (view.records.size() < kRecords) {
            view.records.push_back(std::move(record));
            kept = at;
        }
    }
    return kept;
}

} // namespace

View Refused(const Sample& sample,
             const std::string& why,
             WidthUnit unit,
             RowEnd rowEnd,
             const std::optional<Detection::Dialect>& dialect)
{
    View view;
    view.dialect = dialect;
    if (dialect)
        view.detected = DialectText(*dialect);
    view.problem = padwright::Refused(sample.name, why).message();
    view.unit = unit;
    view.summary = summaryOf(view, false, rowEnd);
    return view;
}

View Make(const Sample& sample, const ConversionPlan& given, const std::optional<Detection::Dialect>& dialect)
{
    View view;
    view.dialect = dialect;
    if (dialect)
        view.detected = DialectText(*dialect);
    ConversionPlan planned = given;
    planned.verify = false;
    planned.workers = 1;
    view.unit = planned.unit;
    view.perBlock = planned.perBlock;
    const std::string_view text = wholeRecords(sample, planned);

    ConversionReport report;
    bool cut = false;
    const std::string output = writtenBytes(text, sample.name, planned, view, report, cut);
    // The fields as read, for the widths measured here and the fields that do not fit.
    FieldCollector fields = readFields(text, planned, sample.complete || view.perBlock);
    const Placed placed = placeFields(planned, report, fields, sample.name, view);
    const std::string written = shown(output, planned.encodeTo);
    const std::size_t kept = cutRecords(written, placed, fields, planned, view);
    // The bytes of the records shown, in the output's encoding.
    if (!planned.encodeTo)
        view.written = written.substr(0, kept);
    else
        view.written = output.substr(0, std::min(output.size(), kept));

    if (cut) // the rows past those kept: one a record read
        view.rows = fields.count - (planned.header && fields.count > 0 ? 1 : 0);
    view.fileRows = view.rows;
    view.estimated = !sample.complete && !text.empty();
    if (view.estimated)
        view.fileRows =
            static_cast<std::uint64_t>(static_cast<double>(view.rows) * static_cast<double>(sample.fileSize) /
                                       static_cast<double>(text.size()));
    view.summary = summaryOf(view, planned.layout.empty() && planned.widths.empty(), planned.rowEnd);
    return view;
}

std::optional<std::string>
FieldAt(BlockFiles::ByteSource& input, const ReadingPlan& reading, std::uint64_t line, std::size_t column)
{
    struct Finder
    {
        const RecordReader::RecordParser* parser = nullptr;
        std::uint64_t line = 0;
        std::size_t column = 0;
        std::size_t at = 1;
        std::string field;
        std::uint64_t fieldLine = 0;
        std::optional<std::string> found;

        void text(std::string_view run)
        {
            if (field.empty())
                fieldLine = parser->fieldLine();
            if (field.size() < 4096)
                field.append(run);
        }
        void endField() { end(); }
        void endRecord(bool lastField, bool)
        {
            if (lastField)
                end();
            at = 1;
            field.clear();
        }
        void end()
        {
            if (!found && at == column && fieldLine == line)
                found = field;
            ++at;
            field.clear();
            fieldLine = parser->line();
        }
    };
    RecordReader::RecordParser parser(reading, 1 + reading.skipLines, reading.skipLines == 0);
    std::uint64_t skipLeft = reading.skipLines;
    Finder finder;
    finder.parser = &parser;
    finder.line = line;
    finder.column = column;
    finder.fieldLine = 1 + reading.skipLines;
    std::string piece(BlockFiles::kBlockSize, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!input.read(piece.data(), piece.size(), got).ok())
            return std::nullopt;
        if (got == 0)
            break;
        std::string_view text(piece.data(), got);
        RecordReader::SkipLines(text, skipLeft);
        parser.feed(text, finder);
        if (finder.found || parser.line() > line + 1)
            return finder.found;
    }
    static_cast<void>(parser.finish(true, finder));
    return finder.found;
}

Status MeasureLayout(const std::filesystem::path& path, const ConversionPlan& given, std::string& layoutText)
{
    BlockFiles::InputFile file;
    if (Status status = file.open(path); !status.ok())
        return status;
    ConversionPlan plan = given;
    plan.verify = false;
    if (plan.layout.empty() && plan.widths.empty()) { // one layout for the whole file
        plan.wholeFile = true;
        plan.perBlock = false;
    }
    Discard nowhere;
    NullObserver observer;
    ConversionReport report;
    if (Status status = ConvertPlanned(file, nowhere, plan, observer, &report); !status.ok())
        return status;
    layoutText = LayoutFile::Write(OutputCheck::SavedLayout(plan, report.widths, report.names));
    return {};
}

} // namespace padwright::Preview
