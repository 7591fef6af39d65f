#include "conversion/layout/RecordImage.h"

#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace padwright::RecordWriter {

namespace {

std::atomic<bool> g_shiftFirstField{false};

// A fault for the check after writing to find, in tests only: the first place one byte on.
void shiftForTests(ImagePlan& plan, std::size_t recordLength)
{
    if (!g_shiftFirstField.load(std::memory_order_relaxed) || plan.places.empty())
        return;
    ImagePlan::Place& first =
        *std::min_element(plan.places.begin(), plan.places.end(),
                          [](const auto& a, const auto& b) { return a.start < b.start; });
    if (first.start + first.length < recordLength)
        ++first.start;
}

} // namespace

ImagePlan LayoutPlan(const ConversionPlan& conversion, const FieldMap& map)
{
    ImagePlan plan;
    plan.source = ImagePlan::Source::Layout;
    plan.map = map;
    plan.dropExtra = conversion.extraFields == ExtraFields::Ignore;
    std::uint64_t length = 0;
    for (const LayoutField& field : conversion.layout)
        length = std::max(length, field.start + field.length);
    plan.empty.assign(static_cast<std::size_t>(length), ' ');
    // A field that takes no column (a filler) keeps SIZE_MAX: it is blank, as a field the record lacks.
    plan.places.resize(conversion.layout.size());
    for (ImagePlan::Place& place : plan.places)
        place.column = SIZE_MAX;
    for (std::size_t column = 0; column < map.first.size(); ++column) {
        for (std::uint32_t place = map.first[column]; place != FieldMap::kNone; place = map.next[place])
            plan.places[place].column = column;
    }
    for (std::uint32_t index = 0; index < conversion.layout.size(); ++index) {
        const LayoutField& field = conversion.layout[index];
        ImagePlan::Place& place = plan.places[index];
        place.start = field.start;
        place.length = field.length;
        place.right = field.align == Align::Right;
        place.pad = field.pad[0];
        place.signFirst = place.right && field.pad == "0";
        place.cut = field.overflow == Overflow::Truncate;
        place.label = field.column;
        if (field.type == FieldType::Constant) { // the same in every record, in UTF-8 bytes
            const std::string value = Typed::ConstantText(field, field.value.size());
            plan.empty.replace(static_cast<std::size_t>(field.start), value.size(), value);
            continue;
        }
        if (place.column == SIZE_MAX)
            continue;
        if (field.type != FieldType::Text) {
            // Written whole when it ends: every run of it goes past its limit.
            place.typed = &field;
            place.right = true;
            plan.typed.push_back(index);
            continue;
        }
        std::fill_n(plan.empty.begin() + static_cast<std::ptrdiff_t>(field.start), field.length, place.pad);
        if (place.pad != ' ')
            plan.padded.push_back(index);
    }
    plan.empty.append(RowEndText(conversion.rowEnd));
    plan.emptyWithSlack = plan.empty + std::string(ImagePlan::kSlack, ' ');
    shiftForTests(plan, static_cast<std::size_t>(length));
    std::vector<std::uint32_t> byStart(plan.places.size());
    std::iota(byStart.begin(), byStart.end(), 0u);
    std::sort(byStart.begin(), byStart.end(),
              [&](std::uint32_t a, std::uint32_t b) { return plan.places[a].start < plan.places[b].start; });
    for (std::size_t i = 0; i < byStart.size(); ++i) {
        if (map.next[byStart[i]] != FieldMap::kNone ||
            (i > 0 && plan.places[byStart[i]].column <= plan.places[byStart[i - 1]].column))
            plan.ordered = false;
    }
    return plan;
}

bool ImageTakesTypes(const ConversionPlan& conversion)
{
    // Typed values are UTF-8: with the input read in a code page, no field may be typed.
    return std::none_of(conversion.layout.begin(), conversion.layout.end(), [&](const LayoutField& field) {
        return conversion.readIn ? Typed::IsTyped(field) : field.letterCase != LetterCase::AsIs;
    });
}

ImagePlan WidthsPlan(const ConversionPlan& conversion, const std::vector<std::uint64_t>& widths, bool given)
{
    ImagePlan plan;
    plan.source = given ? ImagePlan::Source::GivenWidths : ImagePlan::Source::MeasuredWidths;
    plan.dropExtra = given && conversion.overflow == Overflow::Truncate;
    plan.shortFinalRow =
        !given && conversion.reading == Reading::Classic && conversion.rowEnd != RowEnd::None;
    plan.map.first.resize(widths.size());
    plan.map.next.assign(widths.size(), FieldMap::kNone);
    std::iota(plan.map.first.begin(), plan.map.first.end(), 0u);
    plan.places.resize(widths.size());
    for (std::size_t column = 0; column < widths.size(); ++column) {
        ImagePlan::Place& place = plan.places[column];
        place.start = plan.empty.size();
        place.length = widths[column];
        place.column = column;
        place.right =
            std::binary_search(conversion.rightAligned.begin(), conversion.rightAligned.end(), column);
        place.cut = given && conversion.overflow == Overflow::Truncate;
        plan.empty.append(static_cast<std::size_t>(place.length), ' ');
        plan.empty.append(conversion.separator);
    }
    const std::size_t length = plan.empty.size();
    plan.empty.append(RowEndText(conversion.rowEnd));
    plan.emptyWithSlack = plan.empty + std::string(ImagePlan::kSlack, ' ');
    shiftForTests(plan, length);
    return plan;
}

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
        m_cells[place] = {where.start, 0, where.typed ? 0 : where.length, false, where.right};
    }
    if (!plan.typed.empty()) {
        m_typedText.resize(m_cells.size());
        m_typedView.resize(m_cells.size());
    }
}

void RecordImage::open()
{
    std::string& text = m_out.text();
    if (!m_out.status().ok()) [[unlikely]] {
        // A write has failed, and nothing more will be written: each record is laid out over the
        // one before, without the empty record's bytes copied for it.
        m_recordAt = 0;
        text.resize(m_plan.emptyWithSlack.size());
    } else {
        m_recordAt = text.size();
        text.append(m_plan.emptyWithSlack);
    }
    m_image = text.data() + m_recordAt;
}

void RecordImage::close(bool finalRow)
{
    // Fields the record lacks are blank, whatever their pad.
    for (std::uint32_t place : m_plan.padded) {
        const ImagePlan::Place& where = m_plan.places[place];
        if (where.column >= m_column)
            std::memset(m_image + where.start, ' ', static_cast<std::size_t>(where.length));
    }
    for (std::uint32_t place : m_plan.typed) {
        if (m_plan.places[place].column >= m_column)
            writeTyped(place, false);
    }
    m_out.text().resize(m_recordAt + m_plan.empty.size()); // the slack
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
    for (std::size_t place = 0; place < m_cells.size(); ++place) {
        Cell& cell = m_cells[place];
        cell.used = 0;
        cell.limit = m_plan.places[place].typed ? 0 : m_plan.places[place].length;
        cell.over = false;
    }
    m_limited = false;
    m_image = nullptr;
    m_column = 0;
    m_out.maybeFlush();
}

std::uint64_t RecordImage::readClassic(std::string_view text,
                                       const ConversionPlan& conversion,
                                       bool finalText,
                                       std::size_t most)
{
    const bool single = std::all_of(m_plan.map.next.begin(), m_plan.map.next.end(),
                                    [](std::uint32_t n) { return n == FieldMap::kNone; });
    if (single)
        return readClassicText<true>(text, conversion, finalText, most);
    return readClassicText<false>(text, conversion, finalText, most);
}

// One classic reading of a whole text into records, for readClassicText: its steps, each inlined
// into the loop over the text's delimiters. What the loop touches is held here, not read through the
// image's members: the bytes it writes may alias any of them. Every step is inlined, finish() too,
// so that no call sees this object's address and its members stay in registers. The steps are those
// of text(), endField() and endRecord(), with the record's columns and cells in hand.
template <bool kSingle> class RecordImage::ClassicReading
{
public:
    [[gnu::always_inline]] ClassicReading(RecordImage& writer,
                                          std::string_view text,
                                          const ConversionPlan& conversion,
                                          std::size_t most)
        : m_writer(writer)
        , m_data(text.data())
        , m_size(text.size())
        , m_dropBlank(conversion.reading == Reading::Classic)
        , m_finalBlankRow(conversion.finalBlankRow)
        , m_sixteen(writer.m_sixteen)
        , m_empty(writer.m_empty)
        , m_first(writer.m_first)
        , m_next(writer.m_next)
        , m_columns(writer.m_columns)
        , m_cells(writer.m_cells.data())
        , m_cellCount(writer.m_cells.size())
        , m_plainEnds(writer.m_plan.padded.empty() && writer.m_plan.typed.empty())
        , m_recordBytes(writer.m_plan.empty.size())
        , m_out(writer.m_out.text())
        , m_most(most)
    {
    }

    // A delimiter or line feed at at; false once the output is full: the rest of the text is not
    // read, and found is not called again.
    [[gnu::always_inline]] bool found(std::size_t at, bool lineFeed)
    {
        if (at < m_start)
            return true; // the blank dropped after a delimiter, itself a delimiter (a blank)
        if (at > m_start) {
            m_rowHasText = true;
            textRun(m_data + m_start, at - m_start);
        }
        m_start = at + 1;
        if (lineFeed) {
            ++m_lineFeeds;
            endRecord(m_rowHasText, false);
            m_rowHasText = false;
        } else {
            m_rowHasText = true;
            endField();
            if (m_dropBlank)
                m_start = RecordReader::SkipBlankAfterDelimiter(m_data, m_start, m_size);
        }
        return !m_full;
    }

    // Ends the text after its last delimiter, as RecordParser::finish ends it; finalText: it ends
    // the file. Returns the text's line feeds.
    [[gnu::always_inline]] std::uint64_t finish(bool finalText)
    {
        if (m_full)
            return m_lineFeeds;
        if (m_size > m_start) {
            m_rowHasText = true;
            textRun(m_data + m_start, m_size - m_start);
        }
        if (finalText && m_size > 0 && m_finalBlankRow)
            endRecord(m_rowHasText, true); // the file's final row, even when it is empty
        else if (m_rowHasText)
            endRecord(true, finalText);
        return m_lineFeeds;
    }

private:
    // The record under way, begun when it is not yet.
    [[gnu::always_inline]] char* record()
    {
        if (!m_record) {
            m_writer.open();
            m_record = m_writer.m_image;
        }
        return m_record;
    }

    [[gnu::always_inline]] void textRun(const char* run, std::size_t length)
    {
        char* const record = this->record();
        if (m_column >= m_columns) [[unlikely]] {
            m_writer.m_column = m_column;
            m_writer.extra();
            return;
        }
        for (std::uint32_t place = m_first[m_column]; place != FieldMap::kNone;
             place = kSingle ? FieldMap::kNone : m_next[place]) {
            Cell& cell = m_cells[place];
            char* const to = record + cell.start + cell.used;
            if (cell.used + length > cell.limit) [[unlikely]] {
                m_writer.overflow(place, {run, length}, true);
                continue;
            }
#if defined(__SSE2__)
            if (m_sixteen && length <= 16) [[likely]] {
                const std::size_t end = cell.start + cell.used + length;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(run)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(record + end),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_empty + end)));
                cell.used += length;
                continue;
            }
#endif
            CopyBytes(to, run, length);
            cell.used += length;
        }
    }

    [[gnu::always_inline]] void endField()
    {
        record();
        if (m_column >= m_columns) [[unlikely]] {
            m_writer.m_column = m_column;
            m_writer.extra();
        } else {
            for (std::uint32_t place = m_first[m_column]; place != FieldMap::kNone;
                 place = kSingle ? FieldMap::kNone : m_next[place]) {
                const Cell& cell = m_cells[place];
                if (cell.over || cell.right) [[unlikely]] {
                    m_writer.m_column = m_column;
                    m_writer.endCell();
                    break;
                }
            }
        }
        ++m_column;
    }

    // A record without fields to blank, nor a final row to shorten, ends here, the rest in close().
    [[gnu::always_inline]] void endRecord(bool lastField, bool finalRow)
    {
        if (lastField)
            endField();
        record();
        if (m_plainEnds && !finalRow && !m_writer.m_limited) [[likely]] {
            m_out.resize(m_writer.m_recordAt + m_recordBytes); // the slack off
            for (std::size_t place = 0; place < m_cellCount; ++place)
                m_cells[place].used = 0;
            m_writer.m_image = nullptr;
            m_writer.m_out.maybeFlush();
        } else {
            m_writer.m_column = m_column;
            m_writer.close(finalRow);
        }
        m_record = nullptr;
        m_column = 0;
        if (m_out.size() > m_most) [[unlikely]] {
            m_full = true;
            m_writer.m_status = Status::error({});
        }
    }

    RecordImage& m_writer;
    const char* const m_data;
    const std::size_t m_size;
    const bool m_dropBlank;
    const bool m_finalBlankRow; // see ClassicFinalBlankRow
    const bool m_sixteen;
    const char* const m_empty;
    const std::uint32_t* const m_first;
    const std::uint32_t* const m_next;
    const std::size_t m_columns;
    Cell* const m_cells;
    const std::size_t m_cellCount;
    const bool m_plainEnds;
    const std::size_t m_recordBytes;
    std::string& m_out;
    const std::size_t m_most;
    std::size_t m_start = 0; // of the field under way
    std::size_t m_column = 0;
    bool m_rowHasText = false;
    bool m_full = false; // the output holds more than most: the rest of the text is not read
    std::uint64_t m_lineFeeds = 0;
    char* m_record = nullptr;
};

template <bool kSingle>
std::uint64_t RecordImage::readClassicText(std::string_view text,
                                           const ConversionPlan& conversion,
                                           bool finalText,
                                           std::size_t most)
{
    ClassicReading<kSingle> reading(*this, text, conversion, most);
    RecordReader::ForEachDelimiter(
        text.data(), text.size(),
        conversion.delimiter, [&](std::size_t at, bool lineFeed) __attribute__((always_inline)) {
            return reading.found(at, lineFeed);
        });
    const std::uint64_t lineFeeds = reading.finish(finalText);
    if (!m_typedView.empty())
        keepTypedViews(); // of a record that goes on in the next text
    return lineFeeds;
}

void RecordImage::overflow(std::uint32_t place, std::string_view run, bool lasting)
{
    m_limited = true;
    Cell& cell = m_cells[place];
    const ImagePlan::Place& where = m_plan.places[place];
    if (where.typed) {
        std::string& text = m_typedText[place];
        std::string_view& view = m_typedView[place];
        if (lasting && text.empty() && view.empty()) {
            view = run; // most often the whole value
            return;
        }
        if (!view.empty()) {
            text.assign(view);
            view = {};
        }
        const std::size_t most = Typed::HeldBytes(where.length);
        text.append(run.substr(0, most - std::min(most, text.size())));
        return;
    }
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

void RecordImage::keepTypedViews()
{
    for (std::size_t place = 0; place < m_typedView.size(); ++place) {
        if (!m_typedView[place].empty()) {
            m_typedText[place].assign(m_typedView[place]);
            m_typedView[place] = {};
        }
    }
}

void RecordImage::writeTyped(std::uint32_t place, bool present)
{
    const ImagePlan::Place& where = m_plan.places[place];
    std::string& text = m_typedText[place];
    if (std::string_view& view = m_typedView[place]; !view.empty()) [[likely]] {
        const std::string_view value = view;
        view = {};
        if (present && Typed::QuickWrite(*where.typed, value, m_image + where.start)) [[likely]]
            return;
        text.assign(value);
    }
    if (present && Typed::QuickWrite(*where.typed, text, m_image + where.start)) {
        text.clear();
        return;
    }
    bool written = false;
    if (text.size() == Typed::HeldBytes(where.length)) // no value of the field is that long
        m_typedFault =
            "a value of more than " + std::to_string(text.size()) + " bytes, too long for its field";
    else
        written = Typed::Write(*where.typed, text, present, m_typedValue, m_typedFault);
    if (written) [[likely]] {
        std::memcpy(m_image + where.start, m_typedValue.data(), m_typedValue.size());
    } else if (m_status.ok()) {
        Fault fault{Fault::Kind::BadValue};
        fault.layoutField = where.label;
        fault.what = m_typedFault + (where.label.empty() ? std::string() : " (field '" + where.label + "')");
        m_status = m_parser ? RecordReader::badInput(m_name, std::move(fault), m_parser->fieldLine(),
                                                     where.column + 1)
                            : Status::error({}); // told when the text is read again through a parser
    }
    text.clear();
}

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
void ShiftFirstFieldForTests(bool shift)
{
    g_shiftFirstField = shift;
}

} // namespace padwright::RecordWriter
