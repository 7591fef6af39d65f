#include "conversion/layout/RecordImage.h"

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
        place.pad = field.pad[0];
        place.signFirst = place.right && field.pad == "0";
        place.cut = field.overflow == Overflow::Truncate;
        place.label = field.column;
        std::fill_n(plan.empty.begin() + static_cast<std::ptrdiff_t>(field.start), field.length, place.pad);
        if (place.pad != ' ')
            plan.padded.push_back(index);
    }
    plan.empty.append(RowEndText(options.rowEnd));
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
        place.start = plan.empty.size();
        place.length = widths[column];
        place.column = column;
        place.right = std::binary_search(options.rightAligned.begin(), options.rightAligned.end(), column);
        place.cut = given && options.overflow == Overflow::Truncate;
        plan.empty.append(static_cast<std::size_t>(place.length), ' ');
        plan.empty.append(options.separator);
    }
    const std::size_t length = plan.empty.size();
    plan.empty.append(RowEndText(options.rowEnd));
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
        m_cells[place] = {where.start, 0, where.length, false, where.right};
    }
}

void RecordImage::open()
{
    std::string& text = m_out.text();
    m_recordAt = text.size();
    text.append(m_plan.emptyWithSlack);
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
    std::size_t start = 0; // of the field under way
    std::size_t column = 0;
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
            if (cell.used + length > cell.limit) [[unlikely]] {
                overflow(place, {run, length});
                continue;
            }
#if defined(__SSE2__)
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
        if (out.size() > most) [[unlikely]] {
            full = true;
            m_status = Status::error({});
        }
    };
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
            start += options.reading == Reading::Classic && start < size && data[start] == ' ';
        }
    };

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
    if (finalText && size > 0 && ClassicFinalBlankRow(options))
        endRecordHere(rowHasText, true); // the file's final row, even when it is empty
    else if (rowHasText)
        endRecordHere(true, finalText);
    return lineFeeds;
}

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
