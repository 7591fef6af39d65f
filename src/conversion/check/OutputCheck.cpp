#include "conversion/check/OutputCheck.h"

#include "conversion/check/QuickCheck.h"
#include "conversion/check/RecordComparison.h"
#include "conversion/check/StreamedCheck.h"
#include "conversion/check/WrittenFields.h"
#include "conversion/csv/HeaderRow.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>

namespace padwright::OutputCheck {
namespace {

// The layout the check reads the output back by, and which input column each of its fields takes.
Status checkedLayout(const ConversionPlan& plan,
                     const ConversionReport& report,
                     const std::string& name,
                     std::vector<LayoutField>& layout,
                     RecordWriter::FieldMap& map)
{
    layout = UsedLayout(plan, report.widths, report.names);
    const bool byName = plan.header && !plan.layout.empty();
    return RecordWriter::MapFields(layout, byName ? &report.names : nullptr, name, map);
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

// The pad of the field that holds the trailing separator: the separator's one character when it is
// made of it alone and a layout file can hold it as a pad in unit, else a blank.
std::string separatorPad(const std::string& separator, WidthUnit unit)
{
    const std::uint64_t characters = TextWidth::Measure(separator, WidthUnit::Chars);
    if (characters == 0 || separator.size() % characters != 0)
        return " ";
    const std::string character = separator.substr(0, separator.size() / characters);
    for (std::size_t at = 0; at < separator.size(); at += character.size()) {
        if (separator.compare(at, character.size(), character) != 0)
            return " ";
    }
    const auto first = static_cast<unsigned char>(character[0]);
    const bool control = first < 0x20 || first == 0x7F;
    const bool oneByteInBytes = unit != WidthUnit::Bytes || first < 0x80;
    return !control && oneByteInBytes && TextWidth::Measure(character, unit) == 1 ? character : " ";
}

} // namespace

std::vector<LayoutField> UsedLayout(const ConversionPlan& plan,
                                    const std::vector<std::uint64_t>& widths,
                                    const std::vector<std::string>& names)
{
    if (!plan.layout.empty())
        return plan.layout;
    const std::uint64_t separator = TextWidth::Measure(plan.separator, plan.unit);
    std::vector<LayoutField> fields;
    std::uint64_t start = 0;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        LayoutField field;
        field.column = column < names.size() ? names[column] : std::to_string(column + 1);
        field.start = start;
        field.length = widths[column];
        const auto& right = plan.rightAligned;
        field.align =
            std::find(right.begin(), right.end(), column) != right.end() ? Align::Right : Align::Left;
        field.overflow = plan.overflow;
        fields.push_back(std::move(field));
        start += fields.back().length + separator;
    }
    return fields;
}

std::vector<LayoutField> SavedLayout(const ConversionPlan& plan,
                                     const std::vector<std::uint64_t>& widths,
                                     const std::vector<std::string>& names)
{
    std::vector<LayoutField> fields = UsedLayout(plan, widths, names);
    if (!plan.layout.empty() || fields.empty() || plan.rowEnd != RowEnd::None)
        return fields; // row ends mark the records: what follows the last field is not read
    LayoutField filler;
    filler.start = fields.back().start + fields.back().length;
    filler.length = TextWidth::Measure(plan.separator, plan.unit);
    filler.pad = separatorPad(plan.separator, plan.unit);
    filler.overflow = plan.overflow;
    if (filler.length > 0)
        fields.push_back(std::move(filler));
    return fields;
}

std::optional<std::string> Unchecked(const ConversionPlan& plan)
{
    if (plan.layout.empty() && plan.widths.empty() && !plan.wholeFile)
        return "the check reads the output back by one layout for the whole file: add --whole-file (each "
               "64 KiB block is measured alone)";
    if (const Encoding* encoding = plan.encodeTo; encoding && !encoding->singleByte())
        return "the check reads back only single-byte code pages and UTF-8, not " + encoding->name();
    return std::nullopt;
}

Status Check(BlockFiles::ByteSource& input,
             const ReadBack& readBack,
             const ConversionPlan& plan,
             const ConversionReport& report)
{
    std::vector<LayoutField> layout;
    RecordWriter::FieldMap map;
    if (Status status = checkedLayout(plan, report, input.name(), layout, map); !status.ok())
        return status;
    // Typed values are compared as values: only the comparison reads them through their types.
    if (std::any_of(layout.begin(), layout.end(), Typed::IsTyped))
        return CompareRecords(input, readBack, plan, layout, map);
    bool passed = false;
    if (Status status = CheckQuickly(input, readBack, plan, layout, map, passed); !status.ok() || passed)
        return status;
    if (LongRecords(plan, layout)) {
        if (Status status = input.rewind(); !status.ok())
            return status;
        if (Status status = CheckStreamed(input, readBack, plan, layout, map, passed); !status.ok() || passed)
            return status;
    }
    if (Status status = input.rewind(); !status.ok())
        return status;
    return CompareRecords(input, readBack, plan, layout, map);
}

bool CheckableAlongside(const ConversionPlan& plan)
{
    // Widths measured over the whole file are known only once it is read; typed values are
    // compared by the check that follows the writing.
    return (!plan.layout.empty() && std::none_of(plan.layout.begin(), plan.layout.end(), Typed::IsTyped)) ||
           !plan.widths.empty();
}

Status CheckAlongside(BlockFiles::ByteSource& input,
                      const ReadBack& readBack,
                      const ConversionPlan& plan,
                      bool& passed)
{
    passed = false;
    OwnPosition records(input);
    ConversionReport report;
    if (plan.header) { // the names a layout takes its columns by
        AfterHeader header(records);
        if (Status status = header.readHeader(plan); !status.ok())
            return {}; // the conversion tells
        report.names = header.names();
    }
    report.widths = plan.widths;
    std::vector<LayoutField> layout;
    RecordWriter::FieldMap map;
    if (!checkedLayout(plan, report, input.name(), layout, map).ok() || !records.rewind().ok())
        return {};
    return CheckQuickly(records, readBack, plan, layout, map, passed);
}

} // namespace padwright::OutputCheck
