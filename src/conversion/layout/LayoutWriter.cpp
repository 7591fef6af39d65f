/*
 * Matches a record layout's fields to input columns and writes each parsed record as one
 * fixed-width row. MapFields builds a FieldMap in which each input column heads a chain of the
 * fields that take it; LayoutWriter turns those chains back into per-field columns and places
 * fields in order of their start position. choosePath sends a left-aligned field straight to out
 * only when it is the next one due to be placed; other fields wait in m_holds, or in m_typed for
 * typed fields, until writeEnded or writeRecord writes them in start order. Only the first failure
 * is kept in m_status, and typed fields written after it become blanks.
 */
#include "conversion/layout/LayoutWriter.h"

#include "conversion/text/Encoding.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <cassert>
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
    // Blanks are spaces, tabs, carriage returns and line feeds; an all-blank name folds to the
    // empty string, so it matches any other all-blank cell.
    const std::size_t first = name.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    name = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    // utf8proc_map allocates the folded text, which is freed once it is copied into the result.
    // Composing comes before case folding, so two encodings of one accented letter compare equal,
    // and "  NAME " becomes "name".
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
    // An exact match wins even over an earlier loose match: names ["id", "ID"] with name "ID" give
    // column 1.
    if (auto exact = std::find(names.begin(), names.end(), name); exact != names.end())
        return static_cast<std::size_t>(exact - names.begin());
    const std::string loose = looseName(name);
    // Every header cell is folded again on each call.
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (looseName(names[column]) == loose)
            return column;
    }
    return std::nullopt;
}

} // namespace

Status MapFields(const std::vector<LayoutField>& layout,
                 const std::vector<std::string>* names,
                 const std::string& name,
                 FieldMap& map)
{
    // A constant takes no input column: without names, the input's fields fill the others in order.
    auto constant = [](const LayoutField& field) { return field.type == FieldType::Constant; };
    // Without names, layout [a, constant, b] takes 2 columns; with a header, the count is the
    // header's size.
    const std::size_t columns =
        names
            ? names->size()
            : layout.size() - static_cast<std::size_t>(std::count_if(layout.begin(), layout.end(), constant));
    // first[column] is the first field that takes the column and next[field] is the following one,
    // each chain ending in kNone; last holds each chain's tail, so appends keep layout order.
    map.first.assign(columns, FieldMap::kNone);
    map.next.assign(layout.size(), FieldMap::kNone);
    map.extraText = names ? "the header's " + std::to_string(columns) + " columns"
                          : "the layout's " + std::to_string(columns) + " fields";
    std::vector<std::uint32_t> last(columns, FieldMap::kNone);
    std::size_t taken = 0; // without names: the columns taken so far
    for (std::uint32_t field = 0; field < layout.size(); ++field) {
        if (constant(layout[field]))
            continue;
        // Without names, non-constant fields take columns 0, 1, 2… in layout order; with names
        // this count goes unused.
        std::size_t column = taken++;
        if (names) {
            if (layout[field].column.empty())
                continue; // a filler: it takes no column, and is blank
            const std::optional<std::size_t> found = columnNamed(layout[field].column, *names);
            // A name that matches no header cell stops the conversion with a HeaderMismatch fault
            // that names the field.
            if (!found) {
                Fault fault{Fault::Kind::HeaderMismatch};
                fault.layoutField = layout[field].column;
                fault.what =
                    "its header row has no column '" + fault.layoutField + "', which the layout names";
                return Status::dataFault("'" + name + "' is not converted: " + fault.what, fault);
            }
            column = *found;
        }
        // Several fields may take one column: layout [a, b, a] on header [a, b] gives first = [0,
        // 1] and next[0] = 2.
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
    , m_rank(plan.layout.size())
    , m_rowEnd(RowEndText(plan.rowEnd))
{
    // What every held field may keep in memory: together about kHeldInMemory, each at least
    // kLeastHeld (fewer temporary files for layouts of many fields) and at most kPieceSize.
    constexpr std::size_t kHeldInMemory = std::size_t{4} << 20;
    constexpr std::size_t kLeastHeld = std::size_t{16} << 10;
    // With 8 fields each field gets 512 KiB, or kPieceSize if that is smaller; with 1000 fields
    // each would get 4194 bytes, raised to 16 KiB. The max with 1 keeps an empty layout from
    // dividing by zero.
    const std::size_t heldLimit =
        std::clamp(kHeldInMemory / std::max<std::size_t>(m_cells.size(), 1), kLeastHeld, kPieceSize);
    m_holds.reserve(m_cells.size());
    for (std::size_t field = 0; field < m_cells.size(); ++field) {
        const LayoutField& layout = plan.layout[field];
        Cell& cell = m_cells[field];
        cell.length = layout.length;
        cell.cut = layout.overflow == Overflow::Truncate;
        cell.right = layout.align == Align::Right;
        // Only a right-aligned field padded with "0" moves a leading sign in front of its padding.
        cell.signFirst = cell.right && layout.pad == "0";
        if (cell.right)
            m_holds.emplace_back(name, "a right-aligned field", "its width is known", heldLimit);
        else
            m_holds.emplace_back(name, "a field", "the fields before it are written", heldLimit);
    }
    // m_order lists the fields by start position, and m_rank is its inverse, giving each field's
    // place in that order.
    std::iota(m_order.begin(), m_order.end(), 0u);
    std::sort(m_order.begin(), m_order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return plan.layout[a].start < plan.layout[b].start; });
    for (std::uint32_t rank = 0; rank < m_order.size(); ++rank)
        m_rank[m_order[rank]] = rank;
    const std::vector<std::size_t> columns = FieldColumns(map, m_cells.size());
    for (std::size_t field = 0; field < m_cells.size(); ++field) {
        // FieldColumns gives SIZE_MAX to a field that no input column reaches, which makes it a
        // filler.
        m_cells[field].filler = columns[field] == SIZE_MAX;
        // A field without a column is blank whatever its type, but for a constant.
        m_cells[field].typed = Typed::IsTyped(plan.layout[field]) &&
                               (!m_cells[field].filler || plan.layout[field].type == FieldType::Constant);
    }
    // With no typed cell the constructor stops here: m_typed stays empty and no UTF-8 pads are
    // made.
    if (std::none_of(m_cells.begin(), m_cells.end(), [](const Cell& cell) { return cell.typed; }))
        return;
    m_typed.resize(m_cells.size());
    m_typedFields = &plan.layout;
    if (plan.readIn) { // its pads were put in the code page's bytes: typed values are UTF-8
        m_decoder = plan.readIn->decoder();
        m_utf8Pads = plan.layout;
        for (LayoutField& field : m_utf8Pads) {
            std::string pad;
            // A pad that does not decode keeps its original bytes.
            if (m_decoder->decode(field.pad, pad))
                field.pad = std::move(pad);
        }
        m_typedFields = &m_utf8Pads;
    }
}

void LayoutWriter::holdTyped(std::uint32_t field, std::string_view run)
{
    TypedText& typed = m_typed[field];
    // Text beyond Typed::HeldBytes is dropped and over is set: with 10 bytes allowed and 8 held, a
    // 5-byte run keeps 2. The min keeps the kept length at 0 once the held text is already full.
    const std::size_t most = Typed::HeldBytes(m_cells[field].length);
    if (typed.text.size() + run.size() > most) {
        run = run.substr(0, most - std::min(most, typed.text.size()));
        typed.over = true;
    }
    typed.text.append(run);
}

void LayoutWriter::badValue(std::uint32_t index, const std::string& what)
{
    // Only the first failure is kept.
    if (!m_status.ok())
        return;
    const LayoutField& field = m_plan.layout[index];
    Fault fault{Fault::Kind::BadValue};
    fault.layoutField = field.column;
    fault.what = what + (field.column.empty() ? std::string() : " (field '" + field.column + "')");
    // Columns are computed only for the fields up to index, which is enough to find this one; the
    // column is told 1-based, or 0 when the field has none.
    const std::vector<std::size_t> columns = FieldColumns(m_map, index + 1);
    // The line saved with the typed text when it was held, else the parser's current field line,
    // else 0 when there is no parser.
    const std::uint64_t line = m_typed[index].line ? m_typed[index].line
                               : m_parser          ? m_parser->fieldLine()
                                                   : 0;
    m_status = RecordReader::badInput(m_name, std::move(fault), line,
                                      columns[index] == SIZE_MAX ? 0 : columns[index] + 1);
}

void LayoutWriter::writeTyped(std::uint32_t index)
{
    const LayoutField& field = (*m_typedFields)[index];
    Cell& cell = m_cells[index];
    TypedText& typed = m_typed[index];
    std::string_view input = typed.text;
    // With a code page, the held bytes are decoded to UTF-8 first, since typed values and
    // m_utf8Pads are UTF-8.
    if (m_plan.readIn && !typed.text.empty()) {
        m_scratch.clear();
        m_decoder->decode(typed.text, m_scratch); // single-byte: every byte is a character, none waits
        input = m_scratch;
    }
    std::string written;
    std::string fault;
    // A constant ignores the input; its text is built from the layout's value, measured in the
    // plan's unit.
    if (field.type == FieldType::Constant) {
        written = Typed::ConstantText(field, TextWidth::Measure(field.value, m_plan.unit));
    } else if (typed.over && field.type != FieldType::Text) {
        badValue(index, "a value of more than " + std::to_string(typed.text.size()) +
                            " bytes, too long for its field");
    } else if (!Typed::Write(field, input, cell.present, written, fault)) {
        badValue(index, fault);
    } else if (field.type == FieldType::Text) {
        // A text in a letter case (read in UTF-8, never in a code page): fitted and padded as any
        // text, from its mapped characters.
        std::uint64_t width = TextWidth::Measure(written, m_plan.unit);
        // When the text is too wide and the field does not truncate, tooLong reports the measured
        // width; either way the text is cut to at most field.length units by TextWidth::Prefix.
        if (width > field.length) {
            if (field.overflow != Overflow::Truncate) {
                cell.width = width;
                tooLong(index);
            }
            const TextWidth::Fit fit = TextWidth::Prefix(written, m_plan.unit, field.length);
            written.resize(fit.bytes);
            width = fit.width;
        }
        // fill counts width units, each of which gets one copy of pad: width 3 in a length of 6
        // with pad "0" adds "000".
        const std::uint64_t fill = field.length - width;
        std::string padded;
        // Right-aligned and zero-padded, a leading sign stays in front: "-12" in a length of 6
        // becomes "-00012".
        const bool signFirst = cell.signFirst && !written.empty() && (written[0] == '-' || written[0] == '+');
        if (field.align == Align::Left) {
            padded = written;
            for (std::uint64_t i = 0; i < fill; ++i)
                padded += field.pad;
        } else {
            if (signFirst)
                padded += written[0];
            for (std::uint64_t i = 0; i < fill; ++i)
                padded += field.pad;
            padded.append(written, signFirst ? 1 : 0);
        }
        written = std::move(padded);
    }
    // Once any failure is kept, the field is written as blanks of its length instead of its value.
    if (!m_status.ok()) {
        m_out.appendBlanks(field.length);
    } else if (m_plan.readIn) {
        std::string encoded;
        // encode returns npos when every character maps; otherwise the value is reported, and the
        // encoded text is still appended.
        if (m_plan.readIn->encode(written, encoded, m_plan.unmappable == Unmappable::Replace) !=
            std::string_view::npos)
            badValue(index, "a value that " + m_plan.readIn->name() + " cannot hold: '" + written + "'");
        m_out.text().append(encoded);
    } else {
        m_out.text().append(written);
    }
    // Cleared, so the next record's value starts empty.
    typed.text.clear();
    typed.over = false;
    typed.line = 0;
}

void LayoutWriter::choosePath(std::uint32_t field)
{
    writeEnded(); // fillers placed before it, which wait for nothing
    Cell& cell = m_cells[field];
    // A right-aligned field waits until its full width is known, and any field that is not next in
    // start order waits for the fields before it.
    if (cell.right || m_rank[field] != m_written) {
        cell.path = Path::Held;
        return;
    }
    cell.path = Path::Direct;
    const std::uint64_t start = m_plan.layout[field].start;
    // Blanks fill from the end of the last written field to this start: m_at 5 and start 8 give 3
    // blanks.
    m_out.appendBlanks(start - m_at);
    m_at = start;
}

void LayoutWriter::hold(std::uint32_t field, std::string_view run)
{
    Cell& cell = m_cells[field];
    // The sign is taken only from the cell's first kept text, so a later '-' stays in the value.
    if (cell.signFirst && !cell.kept && !run.empty()) {
        if (run[0] == '-' || run[0] == '+') { // -12 in 6: -00012
            cell.sign = run[0];
            run.remove_prefix(1);
        }
    }
    // kept is set once a sign or any text has arrived, so later runs are not checked for a sign.
    cell.kept = cell.kept || cell.sign != 0 || !run.empty();
    if (Status status = m_holds[field].append(run); !status.ok() && m_status.ok())
        m_status = std::move(status);
}

void LayoutWriter::writeEnded()
{
    // Fields are written in start order while the next one is complete or a filler; a field still
    // being read stops the loop.
    while (m_written < m_order.size() &&
           (m_cells[m_order[m_written]].present || m_cells[m_order[m_written]].filler)) {
        writeField(m_order[m_written]);
        ++m_written;
    }
}

void LayoutWriter::writeField(std::uint32_t index)
{
    const LayoutField& field = m_plan.layout[index];
    Cell& cell = m_cells[index];
    // A field goes straight out only once it has text, and then it ends before the record does.
    assert(cell.present || cell.path == Path::Waiting);
    // A direct field had its leading blanks written in choosePath already.
    if (cell.path != Path::Direct)
        m_out.appendBlanks(field.start - m_at);
    // A text that the record lacks is blank, in a letter case too; a number, a date or a constant
    // writes its own.
    if (cell.typed && (cell.present || field.type != FieldType::Text)) [[unlikely]] {
        writeTyped(index);
    } else if (!cell.present) {
        m_out.appendBlanks(field.length);
    } else {
        // fill is 0 when the text is at least as wide as the field.
        const std::uint64_t fill = cell.width < field.length ? field.length - cell.width : 0;
        if (!cell.right) {
            if (Status status = m_holds[index].writeTo(m_out); !status.ok() && m_status.ok())
                m_status = std::move(status);
            m_out.appendRepeated(field.pad, fill);
        } else {
            // The held sign goes before the padding and the digits after it.
            if (cell.sign != 0)
                m_out.text().push_back(cell.sign);
            m_out.appendRepeated(field.pad, fill);
            if (Status status = m_holds[index].writeTo(m_out); !status.ok() && m_status.ok())
                m_status = std::move(status);
        }
    }
    // m_at moves to this field's end, and the cell is reset for the next record.
    m_at = field.start + field.length;
    cell.width = 0;
    cell.path = Path::Waiting;
    cell.present = cell.dropping = cell.over = cell.kept = false;
    cell.sign = 0;
    m_out.maybeFlush();
}

void LayoutWriter::writeRecord()
{
    // Fields not yet written go out now in start order; absent ones become blanks.
    for (; m_written < m_order.size(); ++m_written)
        writeField(m_order[m_written]);
    // Resets the position so that the next record starts at column 0.
    m_written = 0;
    m_at = 0;
    m_out.text().append(m_rowEnd);
    m_out.maybeFlush();
}

std::vector<std::size_t> FieldColumns(const FieldMap& map, std::size_t fields)
{
    // Inverts the map: every field starts at SIZE_MAX and each chain writes its column into its
    // fields; fields at or past the fields count are skipped.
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
    // Extra fields are an error only when they are not ignored, and only when no failure is kept
    // yet; the column is told 1-based.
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
    // Reports the measured width, the allowed length and the unit's name, at the parser's current
    // line and the current column.
    m_status = RecordReader::badInput(m_name,
                                      RecordReader::tooLong(m_cells[field].width, layout.length,
                                                            TextWidth::UnitName(m_unit), layout.column),
                                      m_parser->fieldLine(), m_column + 1);
}

} // namespace padwright::RecordWriter
