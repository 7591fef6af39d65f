#include "conversion/layout/LayoutWriter.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <utf8proc.h>

namespace padwright::RecordWriter {
namespace {

// A name as header cells are matched to it when they differ from it: letter case and surrounding
// blanks ignored.
std::string looseName(std::string_view name)
{
    const std::size_t first = name.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    name = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    utf8proc_uint8_t* folded = nullptr;
    const utf8proc_ssize_t size = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(name.data()), static_cast<utf8proc_ssize_t>(name.size()),
        &folded, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    if (size < 0) { // not valid UTF-8: ASCII letters folded only
        std::string lower(name);
        for (char& c : lower)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return lower;
    }
    std::string result(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(size));
    std::free(folded);
    return result;
}

// The input column that name picks among names: the one equal to it, else the first equal to it
// with letter case and surrounding blanks ignored.
std::optional<std::size_t> columnNamed(const std::string& name, const std::vector<std::string>& names)
{
    if (auto exact = std::find(names.begin(), names.end(), name); exact != names.end())
        return static_cast<std::size_t>(exact - names.begin());
    const std::string loose = looseName(name);
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (looseName(names[column]) == loose)
            return column;
    }
    return std::nullopt;
}

} // namespace

Status MapFields(const ConversionPlan& plan,
                 const std::vector<std::string>* names,
                 const std::string& name,
                 FieldMap& map)
{
    const std::vector<LayoutField>& layout = plan.layout;
    const std::size_t columns = names ? names->size() : layout.size();
    map.first.assign(columns, FieldMap::kNone);
    map.next.assign(layout.size(), FieldMap::kNone);
    map.extraText = names ? "the header's " + std::to_string(columns) + " columns"
                          : "the layout's " + std::to_string(columns) + " fields";
    std::vector<std::uint32_t> last(columns, FieldMap::kNone);
    for (std::uint32_t field = 0; field < layout.size(); ++field) {
        std::size_t column = field;
        if (names) {
            const std::optional<std::size_t> found = columnNamed(layout[field].column, *names);
            if (!found && layout[field].column.empty())
                continue; // a filler: it takes no column, and is blank
            if (!found) {
                Fault fault{Fault::Kind::HeaderMismatch};
                fault.layoutField = layout[field].column;
                fault.what =
                    "its header row has no column '" + fault.layoutField + "', which the layout names";
                return Status::dataFault("'" + name + "' is not converted: " + fault.what, fault);
            }
            column = *found;
        }
        if (last[column] == FieldMap::kNone)
            map.first[column] = field;
        else
            map.next[last[column]] = field;
        last[column] = field;
    }
    return {};
}

LayoutWriter::LayoutWriter(const ConversionPlan& plan,
                           const FieldMap& map,
                           const std::string& name,
                           OutputBuffer& out)
    : m_plan(plan)
    , m_map(map)
    , m_name(name)
    , m_out(out)
    , m_unit(plan.widthUnit)
    , m_columns(map.first.size())
    , m_cells(plan.layout.size())
    , m_order(plan.layout.size())
    , m_rowEnd(RowEndText(plan.rowEnd))
{
    for (std::size_t field = 0; field < m_cells.size(); ++field) {
        m_cells[field].length = plan.layout[field].length;
        m_cells[field].cut = plan.layout[field].overflow == Overflow::Truncate;
    }
    std::iota(m_order.begin(), m_order.end(), 0u);
    std::sort(m_order.begin(), m_order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return plan.layout[a].start < plan.layout[b].start; });
}

void LayoutWriter::writeRecord()
{
    std::uint64_t at = 0;
    for (std::uint32_t index : m_order) {
        const LayoutField& field = m_plan.layout[index];
        Cell& cell = m_cells[index];
        m_out.appendBlanks(field.start - at);
        at = field.start + field.length;
        if (!cell.present) {
            m_out.appendBlanks(field.length);
        } else {
            const std::uint64_t fill = cell.width < field.length ? field.length - cell.width : 0;
            std::string_view text = cell.text;
            if (field.align == Align::Left) {
                m_out.text().append(text);
                m_out.appendRepeated(field.pad, fill);
            } else {
                if (field.pad == "0" && !text.empty() && (text[0] == '-' || text[0] == '+')) {
                    m_out.text().push_back(text[0]); // -12 in 6: -00012
                    text.remove_prefix(1);
                }
                m_out.appendRepeated(field.pad, fill);
                m_out.text().append(text);
            }
        }
        cell.text.clear();
        cell.width = 0;
        cell.present = cell.dropping = cell.over = false;
    }
    m_out.text().append(m_rowEnd);
    m_out.maybeFlush();
}

std::vector<std::size_t> FieldColumns(const FieldMap& map, std::size_t fields)
{
    std::vector<std::size_t> columns(fields, SIZE_MAX);
    for (std::size_t column = 0; column < map.first.size(); ++column) {
        for (std::uint32_t at = map.first[column]; at != FieldMap::kNone; at = map.next[at]) {
            if (at < fields)
                columns[at] = column;
        }
    }
    return columns;
}

void LayoutWriter::extra()
{
    if (m_plan.extraFields == ExtraFields::Ignore || !m_status.ok())
        return;
    m_status = RecordReader::badInput(m_name, RecordReader::moreThanLayout(m_map.extraText),
                                      m_parser->fieldLine(), m_column + 1);
}

void LayoutWriter::tooLong(std::uint32_t field)
{
    if (!m_status.ok())
        return;
    const LayoutField& layout = m_plan.layout[field];
    m_status = RecordReader::badInput(m_name,
                                      RecordReader::tooLong(m_cells[field].width, layout.length,
                                                            TextWidth::UnitName(m_unit), layout.column),
                                      m_parser->fieldLine(), m_column + 1);
}

} // namespace padwright::RecordWriter
