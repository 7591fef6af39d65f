/*
 * Turns read CSV fields into records whose fields lie at fixed positions, from a layout or from
 * column widths. MapFields links each layout field to an input column, by header name when names
 * are given, as chains in a FieldMap: first[column] names the column's first field and next[field]
 * the one after it. LayoutWriter gathers one record's cells and writes them in start order, while
 * LayoutPlan and WidthsPlan build an ImagePlan whose empty record RecordImage copies for each
 * record and then fills in place, through text, endField and endRecord or straight from a whole
 * text in readClassic. FieldHold keeps a right-aligned field's text in memory and moves it into an
 * unnamed temporary file once it reaches kPieceSize; RowLayout and BlankRow write rows of widths.
 * Every writer keeps its first failure in its Status and ignores later ones.
 */
#include "conversion/layout/RecordWriter.h"

#include "conversion/core/PieceSize.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <utf8proc.h>

namespace padwright::RecordWriter {
namespace {

// How the width unit reads in a message.
const char* unitName(WidthUnit unit)
{
    return TextWidth::UnitName(unit);
}

// A name as header cells are matched to it when they differ from it: letter case and surrounding
// blanks ignored.
std::string looseName(std::string_view name)
{
    // Blanks, tabs, CRs and LFs are trimmed from both ends; a name of blanks alone becomes the
    // empty string, so any two all-blank names match loosely.
    const std::size_t first = name.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot return npos here, because first found a non-blank byte; "  Id \t"
    // becomes "Id".
    name = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
    utf8proc_uint8_t* folded = nullptr;
    // utf8proc allocates folded, which the caller frees; composing first and then case folding
    // lets a name written with decomposed accents and a capital match the composed lower-case
    // form. A negative size is an error code, and folded is then not used.
    const utf8proc_ssize_t size = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(name.data()), static_cast<utf8proc_ssize_t>(name.size()),
        &folded, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
    if (size < 0) { // not valid UTF-8: ASCII letters folded only
        std::string lower(name);
        for (char& c : lower)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return lower;
    }
    // size is the folded text's length in bytes; the text is copied before folded is freed.
    std::string result(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(size));
    std::free(folded);
    return result;
}

// The input column that name picks among names: the one equal to it, else the first equal to it
// with letter case and surrounding blanks ignored.
std::optional<std::size_t> columnNamed(const std::string& name, const std::vector<std::string>& names)
{
    // An exact match wins over any loose one: for names {"id", "ID"} the name "ID" picks column 1,
    // not column 0.
    if (auto exact = std::find(names.begin(), names.end(), name); exact != names.end())
        return static_cast<std::size_t>(exact - names.begin());
    const std::string loose = looseName(name);
    // Each call folds every header name again; the first loose match in column order is taken.
    for (std::size_t column = 0; column < names.size(); ++column) {
        if (looseName(names[column]) == loose)
            return column;
    }
    return std::nullopt;
}

} // namespace

// Without names, field i takes column i and there are as many columns as layout fields; with
// names, there is one column per header cell. The first layout field with no header column ends
// the call with a HeaderMismatch fault and leaves map partly filled. Several fields may take one
// column; they are chained in layout order.
Status MapFields(const ConversionOptions& options,
                 const std::vector<std::string>* names,
                 const std::string& name,
                 FieldMap& map)
{
    const std::vector<LayoutField>& layout = options.layout;
    const std::size_t columns = names ? names->size() : layout.size();
    // Both arrays are reset, so a map can be filled again; kNone ends a chain and marks a column
    // no field takes.
    map.first.assign(columns, FieldMap::kNone);
    map.next.assign(layout.size(), FieldMap::kNone);
    // Kept for the message given when a record has more fields than there are columns.
    map.extraText = names ? "the header's " + std::to_string(columns) + " columns"
                          : "the layout's " + std::to_string(columns) + " fields";
    // last holds the tail of each column's chain so that each field is appended in layout order:
    // if fields 0 and 2 take column 1, first[1] = 0, next[0] = 2 and next[2] = kNone.
    std::vector<std::uint32_t> last(columns, FieldMap::kNone);
    for (std::uint32_t field = 0; field < layout.size(); ++field) {
        std::size_t column = field;
        if (names) {
            const std::optional<std::size_t> found = columnNamed(layout[field].column, *names);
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

// Cells are indexed like the layout's fields; m_order lists those fields by start, so writeRecord
// emits them left to right whatever their order in the layout.
LayoutWriter::LayoutWriter(const ConversionOptions& options,
                           const FieldMap& map,
                           const std::string& name,
                           OutputBuffer& out)
    : m_options(options)
    , m_map(map)
    , m_name(name)
    , m_out(out)
    , m_unit(options.widthUnit)
    , m_columns(map.first.size())
    , m_cells(options.layout.size())
    , m_order(options.layout.size())
    , m_rowEnd(RowEndText(options.rowEnd))
{
    for (std::size_t field = 0; field < m_cells.size(); ++field) {
        m_cells[field].length = options.layout[field].length;
        m_cells[field].cut = options.layout[field].overflow == Overflow::Truncate;
    }
    std::iota(m_order.begin(), m_order.end(), 0u);
    std::sort(m_order.begin(), m_order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return options.layout[a].start < options.layout[b].start;
    });
}

// A one-byte pad is repeated count times, through appendBlanks when it is a blank; a longer pad
// string is appended whole count times, so a two-byte pad with count 3 adds six bytes.
void LayoutWriter::appendPad(const std::string& pad, std::uint64_t count)
{
    if (pad.size() == 1) {
        if (pad[0] == ' ')
            m_out.appendBlanks(count);
        else
            m_out.text().append(static_cast<std::size_t>(count), pad[0]);
        return;
    }
    for (std::uint64_t i = 0; i < count; ++i)
        m_out.text().append(pad);
}

// at is the end of the last field written; the bytes between it and the next field's start become
// blanks. A field the record lacks is all blanks, whatever its pad. A present field gets fill =
// length - width when its text is narrower than its place, else no fill.
void LayoutWriter::writeRecord()
{
    std::uint64_t at = 0;
    for (std::uint32_t index : m_order) {
        const LayoutField& field = m_options.layout[index];
        Cell& cell = m_cells[index];
        m_out.appendBlanks(field.start - at);
        at = field.start + field.length;
        if (!cell.present) {
            m_out.appendBlanks(field.length);
        } else {
            // Left-aligned "abc" in a place of 6 with pad "." gives fill 3 and "abc...".
            const std::uint64_t fill = cell.width < field.length ? field.length - cell.width : 0;
            std::string_view text = cell.text;
            if (field.align == Align::Left) {
                m_out.text().append(text);
                appendPad(field.pad, fill);
            } else {
                // The sign counts in width, so the record's length stays the same once the sign is
                // moved in front of the zeros.
                if (field.pad == "0" && !text.empty() && (text[0] == '-' || text[0] == '+')) {
                    m_out.text().push_back(text[0]); // -12 in 6: -00012
                    text.remove_prefix(1);
                }
                appendPad(field.pad, fill);
                m_out.text().append(text);
            }
        }
        // Every cell is cleared as it is written, so the next record starts from empty cells.
        cell.text.clear();
        cell.width = 0;
        cell.present = cell.dropping = cell.over = false;
    }
    m_out.text().append(m_rowEnd);
    m_out.maybeFlush();
}

// Inverts the map: for each field index below fields, the column whose chain holds it; a field
// that no chain holds stays SIZE_MAX.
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

// Only the first failure is kept; the message's field number counts from 1 (m_column + 1), and
// m_parser must be set.
void LayoutWriter::extra()
{
    if (m_options.extraFields == ExtraFields::Ignore || !m_status.ok())
        return;
    m_status = RecordReader::badInput(m_name, RecordReader::moreThanLayout(m_map.extraText),
                                      m_parser->fieldLine(), m_column + 1);
}

// The message gives the field's width in the writer's unit and the layout's column name for the
// field.
void LayoutWriter::tooLong(std::uint32_t field)
{
    if (!m_status.ok())
        return;
    const LayoutField& layout = m_options.layout[field];
    m_status = RecordReader::badInput(
        m_name, RecordReader::tooLong(m_cells[field].width, layout.length, unitName(m_unit), layout.column),
        m_parser->fieldLine(), m_column + 1);
}

namespace {

// Read with relaxed order: it is a lone flag, and no other data is published along with it.
std::atomic<bool> g_shiftFirstField{false};

// A fault for the check after writing to find, in tests only: the first place one byte on.
void shiftForTests(ImagePlan& plan, std::size_t recordLength)
{
    // Only the place with the smallest start moves, and only while its end stays inside the
    // record's length; the empty record, built earlier, is left as it was.
    if (!g_shiftFirstField.load(std::memory_order_relaxed) || plan.places.empty())
        return;
    ImagePlan::Place& first =
        *std::min_element(plan.places.begin(), plan.places.end(),
                          [](const auto& a, const auto& b) { return a.start < b.start; });
    if (first.start + first.length < recordLength)
        ++first.start;
}

} // namespace

// The record's length is the largest start + length, not a sum: fields (0, 3) and (5, 2) give 7
// bytes, with bytes 3 and 4 left blank. Places are indexed like the layout's fields and take their
// columns from the map's chains.
ImagePlan LayoutPlan(const ConversionOptions& options, const FieldMap& map)
{
    ImagePlan plan;
    plan.source = ImagePlan::Source::Layout;
    plan.map = map;
    plan.dropExtra = options.extraFields == ExtraFields::Ignore;
    std::uint64_t length = 0;
    for (const LayoutField& field : options.layout)
        length = std::max(length, field.start + field.length);
    plan.empty.assign(static_cast<std::size_t>(length), ' ');
    plan.places.resize(options.layout.size());
    for (std::size_t column = 0; column < map.first.size(); ++column) {
        for (std::uint32_t place = map.first[column]; place != FieldMap::kNone; place = map.next[place])
            plan.places[place].column = column;
    }
    for (std::uint32_t index = 0; index < options.layout.size(); ++index) {
        const LayoutField& field = options.layout[index];
        ImagePlan::Place& place = plan.places[index];
        place.start = field.start;
        place.length = field.length;
        place.right = field.align == Align::Right;
        // The place keeps only the pad's first byte, so field.pad must hold at least one byte.
        place.pad = field.pad[0];
        place.signFirst = place.right && field.pad == "0";
        place.cut = field.overflow == Overflow::Truncate;
        place.label = field.column;
        // The empty record already holds each field's pad, so a short left-aligned field needs no
        // padding of its own; a right-aligned one is moved by alignRight.
        std::fill_n(plan.empty.begin() + static_cast<std::ptrdiff_t>(field.start), field.length, place.pad);
        // close() blanks these places when a record lacks their field, since a missing field must
        // not show a pad other than blanks.
        if (place.pad != ' ')
            plan.padded.push_back(index);
    }
    plan.empty.append(RowEndText(options.rowEnd));
    // The 32 blanks after the record keep a 16-byte store at a place's end, and the read of the
    // empty record at that same end, inside the buffer.
    plan.emptyWithSlack = plan.empty + std::string(ImagePlan::kSlack, ' ');
    shiftForTests(plan, static_cast<std::size_t>(length));
    std::vector<std::uint32_t> byStart(plan.places.size());
    std::iota(byStart.begin(), byStart.end(), 0u);
    std::sort(byStart.begin(), byStart.end(),
              [&](std::uint32_t a, std::uint32_t b) { return plan.places[a].start < plan.places[b].start; });
    // ordered is false when a column feeds more than one place, or when, in start order, a place's
    // column is not above the previous one's. Example: column 0 at byte 10 and column 1 at byte 0;
    // column 1 is written second, and its 16-byte copy would put empty bytes back over column 0's
    // text.
    for (std::size_t i = 0; i < byStart.size(); ++i) {
        if (map.next[byStart[i]] != FieldMap::kNone ||
            (i > 0 && plan.places[byStart[i]].column <= plan.places[byStart[i - 1]].column))
            plan.ordered = false;
    }
    return plan;
}

// Places lie end to end, each followed by the separator, and column i takes place i. Only given
// widths under Truncate cut fields or drop extra ones; measured widths do neither, so a longer or
// extra field fails the file.
ImagePlan WidthsPlan(const ConversionOptions& options, const std::vector<std::uint64_t>& widths, bool given)
{
    ImagePlan plan;
    plan.source = given ? ImagePlan::Source::GivenWidths : ImagePlan::Source::MeasuredWidths;
    plan.dropExtra = given && options.overflow == Overflow::Truncate;
    plan.shortFinalRow = !given && options.reading == Reading::Classic && options.rowEnd != RowEnd::None;
    plan.map.first.resize(widths.size());
    plan.map.next.assign(widths.size(), FieldMap::kNone);
    std::iota(plan.map.first.begin(), plan.map.first.end(), 0u);
    plan.places.resize(widths.size());
    for (std::size_t column = 0; column < widths.size(); ++column) {
        ImagePlan::Place& place = plan.places[column];
        // Each place starts where the record so far ends: widths {3, 2} with separator "|" give
        // places at 0 and 4 and "   |  |".
        place.start = plan.empty.size();
        place.length = widths[column];
        place.column = column;
        // binary_search requires rightAligned to be sorted.
        place.right = std::binary_search(options.rightAligned.begin(), options.rightAligned.end(), column);
        place.cut = given && options.overflow == Overflow::Truncate;
        plan.empty.append(static_cast<std::size_t>(place.length), ' ');
        plan.empty.append(options.separator);
    }
    // The length without the row end, so the test shift cannot push the first place into the row
    // end.
    const std::size_t length = plan.empty.size();
    plan.empty.append(RowEndText(options.rowEnd));
    plan.emptyWithSlack = plan.empty + std::string(ImagePlan::kSlack, ' ');
    shiftForTests(plan, length);
    return plan;
}

// Each cell takes its start, its length as its limit, and its alignment from its place; m_first,
// m_next and m_empty point into plan, which must stay unchanged while this writer is used.
RecordImage::RecordImage(const ImagePlan& plan, const std::string& name, OutputBuffer& out)
    : m_plan(plan)
    , m_name(name)
    , m_out(out)
    , m_columns(plan.map.first.size())
    , m_first(plan.map.first.data())
    , m_next(plan.map.next.data())
    , m_cells(plan.places.size())
    , m_empty(plan.emptyWithSlack.data())
{
    for (std::size_t place = 0; place < m_cells.size(); ++place) {
        const ImagePlan::Place& where = plan.places[place];
        m_cells[place] = {where.start, 0, where.length, false, where.right};
    }
}

void RecordImage::open()
{
    // The empty record and its slack are appended to the output text, and fields are written over
    // it in place; m_image points into that string, so anything else appended to it could move the
    // buffer away from m_image.
    std::string& text = m_out.text();
    m_recordAt = text.size();
    text.append(m_plan.emptyWithSlack);
    m_image = text.data() + m_recordAt;
}

// A padded place whose column the record never reached (column >= m_column) is blanked: with three
// columns and a record of two fields, m_column is 2 and a padded place on column 2 turns to
// blanks.
void RecordImage::close(bool finalRow)
{
    // Fields the record lacks are blank, whatever their pad.
    for (std::uint32_t place : m_plan.padded) {
        const ImagePlan::Place& where = m_plan.places[place];
        if (where.column >= m_column)
            std::memset(m_image + where.start, ' ', static_cast<std::size_t>(where.length));
    }
    // The resize drops the slack so that only the record and its row end remain.
    m_out.text().resize(m_recordAt + m_plan.empty.size()); // the slack
    // When the last place is not full, one byte goes: the first byte for a right-aligned place,
    // the last for a left-aligned one, so "ab" in 5 becomes "ab  ". A record that never reached
    // the last column counts as having used 0 bytes.
    if (finalRow && m_plan.shortFinalRow && !m_plan.places.empty()) {
        // Its last cell loses one pad blank, when it has one.
        const ImagePlan::Place& last = m_plan.places.back();
        const std::uint64_t used = last.column < m_column ? m_cells.back().used : 0;
        if (used < last.length) {
            std::string& text = m_out.text();
            text.erase(m_recordAt +
                           static_cast<std::size_t>(last.right ? last.start : last.start + last.length - 1),
                       1);
        }
    }
    // limit goes back to the length, because overflow sets it to 0 for a cut or over-long field.
    for (std::size_t place = 0; place < m_cells.size(); ++place) {
        Cell& cell = m_cells[place];
        cell.used = 0;
        cell.limit = m_plan.places[place].length;
        cell.over = false;
    }
    m_limited = false;
    m_image = nullptr;
    m_column = 0;
    m_out.maybeFlush();
}

std::uint64_t RecordImage::readClassic(std::string_view text,
                                       const ConversionOptions& options,
                                       bool finalText,
                                       std::size_t most)
{
    // With no column feeding two places, the loop reads first[column] alone and never follows
    // next.
    const bool single = std::all_of(m_plan.map.next.begin(), m_plan.map.next.end(),
                                    [](std::uint32_t n) { return n == FieldMap::kNone; });
    if (single)
        return readClassicText<true>(text, options, finalText, most);
    return readClassicText<false>(text, options, finalText, most);
}

template <bool kSingle>
std::uint64_t RecordImage::readClassicText(std::string_view text,
                                           const ConversionOptions& options,
                                           bool finalText,
                                           std::size_t most)
{
    // What the loop touches is held in locals: the bytes it writes may alias any member.
    const char* const data = text.data();
    const std::size_t size = text.size();
    const char delimiter = options.delimiter;
    const bool sixteen = m_sixteen;
    const char* const empty = m_empty;
    const std::uint32_t* const first = m_first;
    const std::uint32_t* const next = m_next;
    const std::size_t columns = m_columns;
    Cell* const cells = m_cells.data();
    const std::size_t cellCount = m_cells.size();
    // start is the offset in text of the first byte of the field under way.
    std::size_t start = 0; // of the field under way
    std::size_t column = 0;
    // A line feed ends a record even when rowHasText is false, so an empty line gives an empty
    // record but ends no field.
    bool rowHasText = false;
    std::uint64_t lineFeeds = 0;
    char* image = nullptr;

    // As text(), endField() and endRecord().
    auto textRun = [&](const char* run, std::size_t length) __attribute__((always_inline))
    {
        if (!image) {
            open();
            image = m_image;
        }
        if (column >= columns) [[unlikely]] {
            m_column = column;
            extra();
            return;
        }
        for (std::uint32_t place = first[column]; place != FieldMap::kNone;
             place = kSingle ? FieldMap::kNone : next[place]) {
            Cell& cell = cells[place];
            char* const to = image + cell.start + cell.used;
            // Once a cell is cut or over, its limit is 0, so each later run of that field goes to
            // overflow.
            if (cell.used + length > cell.limit) [[unlikely]] {
                overflow(place, {run, length});
                continue;
            }
#if defined(__SSE2__)
            // The second store puts the empty record's 16 bytes back from the field's new end on,
            // undoing what the first store wrote past it. Example: a place at 4 of length 8 and
            // run "abc" store bytes 4 to 19, then restore 7 to 22. Loading 16 bytes from run
            // relies on the 16 readable bytes that follow text.
            if (sixteen && length <= 16) [[likely]] {
                const std::size_t end = cell.start + cell.used + length;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(run)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(image + end),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(empty + end)));
                cell.used += length;
                continue;
            }
#endif
            CopyBytes(to, run, length);
            cell.used += length;
        }
    };
    // endCell runs only when a place of the column is over or right-aligned; it goes over every
    // place of the column itself, hence the break.
    auto endFieldHere = [&]() __attribute__((always_inline))
    {
        if (!image) {
            open();
            image = m_image;
        }
        if (column >= columns) [[unlikely]] {
            m_column = column;
            extra();
        } else {
            for (std::uint32_t place = first[column]; place != FieldMap::kNone;
                 place = kSingle ? FieldMap::kNone : next[place]) {
                const Cell& cell = cells[place];
                if (cell.over || cell.right) [[unlikely]] {
                    m_column = column;
                    endCell();
                    break;
                }
            }
        }
        ++column;
    };
    bool full = false; // the output holds more than most: the rest of the text is not read
    // A record without fields to blank, nor a final row to shorten, ends here, the rest in close().
    const bool plainEnds = m_plan.padded.empty();
    const std::size_t recordBytes = m_plan.empty.size();
    std::string& out = m_out.text();
    auto endRecordHere = [&](bool lastField, bool finalRow) __attribute__((always_inline))
    {
        if (lastField)
            endFieldHere();
        if (!image) {
            open();
            image = m_image;
        }
        // Only cell.used needs resetting here: when m_limited is false, no limit was set to 0 in
        // this record.
        if (plainEnds && !finalRow && !m_limited) [[likely]] {
            out.resize(m_recordAt + recordBytes); // the slack off
            for (std::size_t place = 0; place < cellCount; ++place)
                cells[place].used = 0;
            m_image = nullptr;
            m_out.maybeFlush();
        } else {
            m_column = column;
            close(finalRow);
        }
        image = nullptr;
        column = 0;
        // The check runs after each record, so the output may pass most by up to one record; the
        // error has no message, and lineFeeds counts only the lines read so far.
        if (out.size() > most) [[unlikely]] {
            full = true;
            m_status = Status::error({});
        }
    };
    // When the delimiter is a blank, the blank that was skipped after a delimiter is itself found:
    // for "a  b", the delimiter at 1 ends "a" and start becomes 3, the one at 2 is ignored, and
    // "b" follows.
    auto found = [&](std::size_t at, bool lineFeed) __attribute__((always_inline))
    {
        // The blank after a delimiter is dropped (the delimiter may be a blank too); a full
        // output reads no further.
        if (at < start || full)
            return;
        if (at > start) {
            rowHasText = true;
            textRun(data + start, at - start);
        }
        start = at + 1;
        if (lineFeed) {
            ++lineFeeds;
            endRecordHere(rowHasText, false);
            rowHasText = false;
        } else {
            rowHasText = true;
            endFieldHere();
            // Only the classic reading drops one blank after a delimiter, and only when a byte
            // remains.
            start += options.reading == Reading::Classic && start < size && data[start] == ' ';
        }
    };

    // The callback returns false to stop the scan once the output is full.
    RecordReader::ForEachDelimiter(
        data, size, delimiter, [&](std::size_t at, bool lineFeed) __attribute__((always_inline)) {
            found(at, lineFeed);
            return !full;
        });
    if (full)
        return lineFeeds;
    // The text after the last line feed, ended as RecordParser::finish ends it.
    if (size > start) {
        rowHasText = true;
        textRun(data + start, size - start);
    }
    // With ClassicFinalBlankRow, a final text holding any bytes always ends a record marked as the
    // final row; otherwise a record ends only when text or a delimiter followed the last line
    // feed.
    if (finalText && size > 0 && ClassicFinalBlankRow(options))
        endRecordHere(rowHasText, true); // the file's final row, even when it is empty
    else if (rowHasText)
        endRecordHere(true, finalText);
    return lineFeeds;
}

// An over-long field only keeps counting bytes, for the message; a cut field whose limit is 0
// drops its runs. The first overflow of an uncut field marks it over; for a cut field it writes
// the part that fits, then sets the limit to 0. Example: length 5, used 3, run "wxyz" writes "wx"
// and used becomes 5. m_limited sends the record's end through close(), which restores the limits.
void RecordImage::overflow(std::uint32_t place, std::string_view run)
{
    m_limited = true;
    Cell& cell = m_cells[place];
    const ImagePlan::Place& where = m_plan.places[place];
    if (cell.over) {
        cell.used += run.size();
        return;
    }
    if (cell.limit == 0 && where.cut)
        return; // the rest of a cut field
    if (!where.cut) {
        cell.over = true;
        cell.used += run.size();
        cell.limit = 0;
        return;
    }
    const TextWidth::Fit fit = TextWidth::Prefix(run, WidthUnit::Bytes, where.length - cell.used);
    std::memcpy(m_image + where.start + cell.used, run.data(), fit.bytes);
    cell.used += fit.bytes;
    cell.limit = 0;
}

// "12" in 5 with pad '0': the two bytes move to the end and the three in front become '0', giving
// "00012". The sign swap works because cell[0] is pad after the fill.
void RecordImage::alignRight(const ImagePlan::Place& where, std::uint64_t used)
{
    if (used >= where.length)
        return;
    char* const cell = m_image + where.start;
    const auto fill = static_cast<std::size_t>(where.length - used);
    std::memmove(cell + fill, cell, static_cast<std::size_t>(used));
    std::memset(cell, where.pad, fill);
    if (where.signFirst && used > 0 && (cell[fill] == '-' || cell[fill] == '+'))
        std::swap(cell[0], cell[fill]); // -12 in 6: -00012
}

// With measured widths an extra field means the file changed after it was measured, so an empty
// fault is passed, which fail turns into ChangedWhileConverting.
void RecordImage::extra()
{
    if (m_plan.dropExtra)
        return;
    switch (m_plan.source) {
    case ImagePlan::Source::Layout:
        fail(RecordReader::moreThanLayout(m_plan.map.extraText));
        break;
    case ImagePlan::Source::GivenWidths:
        fail(RecordReader::moreThanWidths(m_columns));
        break;
    case ImagePlan::Source::MeasuredWidths:
        fail({});
        break;
    }
}

// used counts every byte of an over-long field, since overflow keeps counting, so the message
// gives the field's whole length.
void RecordImage::tooLong(std::uint32_t place)
{
    const ImagePlan::Place& where = m_plan.places[place];
    const std::uint64_t used = m_cells[place].used;
    switch (m_plan.source) {
    case ImagePlan::Source::Layout:
        fail(RecordReader::tooLong(used, where.length, "bytes", where.label));
        break;
    case ImagePlan::Source::GivenWidths:
        fail(RecordReader::tooWide(used, where.length, "bytes"));
        break;
    case ImagePlan::Source::MeasuredWidths:
        fail({});
        break;
    }
}

// Only the first failure is kept. Without a parser, a fault with words gives an error without a
// message, while a changed file still gets its own message.
void RecordImage::fail(Fault fault)
{
    if (!m_status.ok())
        return;
    const bool changed = fault.what.empty();
    if (!m_parser && !changed)
        m_status = Status::error({}); // told when the text is read again through a parser
    else
        m_status =
            changed ? ChangedWhileConverting(m_name)
                    : RecordReader::badInput(m_name, std::move(fault), m_parser->fieldLine(), m_column + 1);
}

// Text stays in memory until it reaches kPieceSize, then all of it goes to the spill file and
// memory is cleared; the file is made on first need. Rewinding when nothing is spilled lets a
// reused hold write its file again from the start.
Status FieldHold::append(std::string_view run)
{
    m_text.append(run);
    if (m_text.size() < kPieceSize)
        return {};
    if (!m_spill.isOpen()) {
        if (std::error_code error = platform::createUnnamedFile(platform::temporaryFolder(), m_spill))
            return failure(error);
    }
    if (m_spilled == 0) {
        if (std::error_code error = m_spill.rewind())
            return failure(error);
    }
    if (std::error_code error = m_spill.write(m_text))
        return failure(error);
    m_spilled += m_text.size();
    m_text.clear();
    return {};
}

Status FieldHold::writeTo(OutputBuffer& out)
{
    // Spilled bytes come back in pieces of up to kPieceSize, read straight into the output's text,
    // and the bytes still in memory follow them.
    for (std::uint64_t at = 0; at < m_spilled;) {
        std::string& text = out.text();
        const std::size_t before = text.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, m_spilled - at));
        text.resize(before + want);
        std::size_t got = 0;
        const std::error_code error = m_spill.readAt(at, text.data() + before, want, got);
        // Shrinking to the bytes read drops the room left unread after a short or failed read.
        text.resize(before + got);
        if (error)
            return failure(error);
        if (got == 0)
            return failure(std::make_error_code(std::errc::io_error)); // the file was cut short
        at += got;
        out.maybeFlush();
    }
    // Clearing m_spilled and m_text readies the hold for the next field.
    m_spilled = 0;
    out.text().append(m_text);
    m_text.clear();
    return {};
}

Status FieldHold::failure(const std::error_code& error) const
{
    const std::string what = "cannot hold a right-aligned field of '" + m_name + "' until its width is known";
    const std::string folder = "'" + platform::temporaryFolder().string() + "'";
    // A full disk gets its own message, which points to TMPDIR.
    if (platform::isDiskFull(error))
        return Status::error(what + ": the temporary folder " + folder +
                             " is full (TMPDIR may name a folder with more room)");
    return Status::error(what + ": a temporary file in " + folder + " failed: " + error.message());
}

RowLayout::RowLayout(const ConversionOptions& options, const std::string& name, OutputBuffer& out)
    : m_options(options)
    , m_name(name)
    , m_out(out)
    , m_hold(name)
    , m_rowEnd(RowEndText(options.rowEnd))
    , m_right(options.rightAligned)
{
    // The assertion holds when rightAligned is strictly increasing, since greater_equal finds any
    // pair that is not; binary searches on it depend on this.
    assert(std::adjacent_find(m_right.begin(), m_right.end(), std::greater_equal<>()) == m_right.end());
}

// Without widths there are no columns; only given widths under Truncate drop what does not fit.
void RowLayout::begin(const std::vector<std::uint64_t>* widths,
                      bool given,
                      const RecordReader::RecordParser& parser)
{
    m_widths = widths;
    m_columns = widths ? widths->size() : 0;
    m_given = given;
    m_truncate = given && m_options.overflow == Overflow::Truncate;
    m_parser = &parser;
    startField(0);
}

void RowLayout::tooWide(std::uint64_t width)
{
    fail(RecordReader::tooWide(m_field, width, unitName(m_options.widthUnit)));
}

// With truncate, the record's remaining fields are dropped; otherwise given widths fail with their
// count and measured widths fail as a changed file.
void RowLayout::surplus()
{
    if (m_truncate)
        m_dropping = true;
    else
        fail(m_given ? RecordReader::moreThanWidths(m_columns) : Fault{});
}

void RowLayout::fail(Fault fault)
{
    if (!m_status.ok())
        return;
    if (fault.what.empty()) {
        m_status = ChangedWhileConverting(m_name);
        return;
    }
    m_status = RecordReader::badInput(m_name, std::move(fault), m_parser->fieldLine(), m_column + 1);
}

void BlankRow::text(std::string_view run)
{
    // Widths of runs add up in the width unit until the field ends.
    m_field += RecordMeasure::widthOf(run, m_options.widthUnit);
}

void BlankRow::endField()
{
    m_out.appendBlanks(m_field);
    m_out.text().append(m_options.separator);
    m_field = 0;
}

// The last field gets one blank less than its width, and none when its width is 0: width 4 gives 3
// blanks, then the separator.
void BlankRow::endRecord(bool lastField, bool)
{
    if (lastField) {
        m_out.appendBlanks(m_field > 0 ? m_field - 1 : 0);
        m_out.text().append(m_options.separator);
    }
    m_out.text().append(RowEndText(m_options.rowEnd));
    m_out.maybeFlush();
}

// Plans built after this call read the flag; plans built before it stay as they are.
void ShiftFirstFieldForTests(bool shift)
{
    g_shiftFirstField = shift;
}

} // namespace padwright::RecordWriter
