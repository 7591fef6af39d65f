// Each record is cut where the layout's fields lie: in UTF-8 bytes by their offsets alone, moved
// only where a cut would split a character; in characters and display columns by one walk over the
// record in the order of the fields' starts; in another encoding's bytes by its own bytes, each
// field decoded alone. Pads go last, most often a left-aligned field's trailing blanks, which are
// dropped a word at a time.

#include "conversion/back/FieldReading.h"

#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::FixedRecords {
namespace {

bool continuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the character at the start of text (not empty): a valid UTF-8 sequence, else one.
std::size_t firstCharacter(std::string_view text)
{
    return TextWidth::Prefix(text, WidthUnit::Chars, 1).bytes;
}

// A cut at byte at of text, moved past the valid UTF-8 character that begins before it and runs
// over it, if there is one. REQUIRES: at < text.size().
std::size_t characterBoundary(std::string_view text, std::size_t at)
{
    if (!continuationByte(text[at]))
        return at;
    const std::size_t lead = TextWidth::Prefix(text, WidthUnit::Bytes, at).bytes;
    return lead == at ? at : lead + firstCharacter(text.substr(lead));
}

// value without the blanks at its end, sixteen bytes at a time when the sixteen before its end may
// be read (kSlack: sixteen readable bytes precede the record), else eight.
template <bool kSlack> std::string_view dropTrailingBlanks(std::string_view value)
{
    std::size_t end = value.size();
#if defined(__SSE2__)
    if constexpr (kSlack) {
        const __m128i blanks = _mm_set1_epi8(' ');
        for (;; end -= 16) {
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + end - 16));
            const auto found = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(last, blanks)));
            const auto run = static_cast<std::size_t>(std::countl_one(found)); // its high bits end it
            if (run < 16 || end <= 16)
                return value.substr(0, end - std::min(run, end));
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kBlanks = 0x2020202020202020;
        for (; end >= 8; end -= 8) {
            std::uint64_t word;
            std::memcpy(&word, value.data() + end - 8, 8);
            if (word != kBlanks) // the bytes at the end are the word's high ones
                return value.substr(0, end - static_cast<std::size_t>(std::countl_zero(word ^ kBlanks) / 8));
        }
    }
    while (end > 0 && value[end - 1] == ' ')
        --end;
    return value.substr(0, end);
}

bool onlyBlanks(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// A zero-filled number without the zeros after its sign, keeping one when no digit would follow
// them: a view into value, or into text (which value may view, whole).
std::string_view dropZeros(std::string_view value, std::string& text)
{
    const std::size_t signs = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    std::size_t at = signs;
    while (at < value.size() && value[at] == '0')
        ++at;
    if (at > signs && (at == value.size() || value[at] < '0' || value[at] > '9'))
        --at;
    if (at == signs)
        return value; // no zero to drop: a sign stays
    if (signs == 0)
        return value.substr(at);
    if (!text.empty() && value.data() == text.data() && value.size() == text.size()) {
        text.erase(1, at - 1); // the sign stays in front
        return text;
    }
    text.assign(1, value[0]);
    text.append(value.substr(at));
    return text;
}

// The field's value without its pads.
std::string_view dropPads(std::string_view value, const RecordLayout::Cut& cut, std::string& text)
{
    if (cut.whole) [[unlikely]]
        return value;
    if (cut.padByte != ' ' || cut.pad.size() != 1) {
        if (onlyBlanks(value))
            return {}; // a field the record lacked
        if (cut.zeroFill)
            return dropZeros(value, text);
    }
    if (cut.pad.size() == 1) {
        const char pad = cut.padByte;
        if (cut.right) {
            std::size_t at = 0;
            while (at < value.size() && value[at] == pad)
                ++at;
            return value.substr(at);
        }
        std::size_t end = value.size();
        while (end > 0 && value[end - 1] == pad)
            --end;
        return value.substr(0, end);
    }
    if (cut.right) {
        while (value.starts_with(cut.pad))
            value.remove_prefix(cut.pad.size());
    } else {
        while (value.ends_with(cut.pad))
            value.remove_suffix(cut.pad.size());
    }
    return value;
}

// Cuts a UTF-8 record in bytes. kSlack: sixteen readable bytes precede the record.
template <bool kSlack>
void cutBytes(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    const std::size_t size = record.size();
    const std::vector<RecordLayout::Cut>& cuts = layout.cuts();
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const RecordLayout::Cut& cut = cuts[i];
        std::size_t begin = cut.start < size ? static_cast<std::size_t>(cut.start) : size;
        std::size_t end = cut.end < size ? static_cast<std::size_t>(cut.end) : size;
        if (begin < size && continuationByte(record[begin])) [[unlikely]]
            begin = characterBoundary(record, begin);
        if (end < size && continuationByte(record[end])) [[unlikely]]
            end = characterBoundary(record, end);
        const std::string_view value = record.substr(begin, std::max(begin, end) - begin);
        fields.values[i] =
            cut.blankLeft ? dropTrailingBlanks<kSlack>(value) : dropPads(value, cut, fields.texts[i]);
    }
    fields.width = std::min<std::uint64_t>(size, layout.length());
}

// Cuts a UTF-8 record in characters or display columns, walking it once in the order of the
// fields' starts.
void cutCharacters(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    const WidthUnit unit = layout.unit();
    std::uint64_t position = 0; // in the unit
    std::size_t at = 0;         // in bytes
    // Steps over the record's next span of width units.
    auto span = [&](std::uint64_t width) {
        std::uint64_t spanWidth = 0;
        bool reachesEnd = false;
        const std::size_t bytes = SpanOf(record.substr(at), unit, width, spanWidth, reachesEnd);
        at += bytes;
        position += spanWidth;
        return bytes;
    };
    for (std::uint32_t index : layout.byStart()) {
        const RecordLayout::Cut& cut = layout.cuts()[index];
        if (position < cut.start && at < record.size())
            span(cut.start - position); // the gap, and a character that runs over the field's start
        std::string_view value;
        if (position < cut.end && at < record.size()) {
            const std::size_t from = at;
            value = record.substr(from, span(cut.end - position));
        }
        fields.values[index] = dropPads(value, cut, fields.texts[index]);
    }
    fields.width = at < record.size() ? layout.length() : std::min(position, layout.length());
}

// Cuts a record of another encoding in its own bytes, and decodes each field.
bool cutEncodedBytes(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    const std::size_t size = record.size();
    const std::vector<RecordLayout::Cut>& cuts = layout.cuts();
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const RecordLayout::Cut& cut = cuts[i];
        const std::size_t begin = cut.start < size ? static_cast<std::size_t>(cut.start) : size;
        const std::size_t end = cut.end < size ? static_cast<std::size_t>(cut.end) : size;
        std::size_t invalidAt = 0;
        if (!Decode(*layout.encoding(), record.substr(begin, end - begin), fields.texts[i], invalidAt,
                    false)) {
            fields.invalidAt = begin + invalidAt;
            return false;
        }
        fields.values[i] = dropPads(fields.texts[i], cut, fields.texts[i]);
    }
    fields.width = std::min<std::uint64_t>(size, layout.length());
    return true;
}

} // namespace

bool Decode(
    const Encoding& encoding, std::string_view bytes, std::string& out, std::size_t& invalidAt, bool cutAtEnd)
{
    out.clear();
    const std::unique_ptr<Encoding::Decoder> decoder = encoding.decoder();
    if (!decoder->decode(bytes, out)) {
        invalidAt = static_cast<std::size_t>(decoder->invalidAt());
        return false;
    }
    if (!decoder->finish(out) && !cutAtEnd) {
        invalidAt = bytes.empty() ? 0 : bytes.size() - 1;
        return false;
    }
    return true;
}

std::size_t
SpanOf(std::string_view text, WidthUnit unit, std::uint64_t width, std::uint64_t& spanWidth, bool& reachesEnd)
{
    const TextWidth::Fit fit = TextWidth::Prefix(text, unit, width);
    std::size_t bytes = fit.bytes;
    spanWidth = fit.width;
    if (!fit.whole && fit.width < width) {
        const std::size_t character = firstCharacter(text.substr(bytes));
        spanWidth += TextWidth::Measure(text.substr(bytes, character), unit);
        bytes += character;
        bytes += TextWidth::Prefix(text.substr(bytes), unit, 0).bytes;
    }
    reachesEnd = bytes == text.size();
    return bytes;
}

template <bool kSlack>
bool ReadRecordFields(std::string_view record,
                      const RecordLayout& layout,
                      RecordFields& fields,
                      bool cutAtEnd)
{
    const std::size_t count = layout.fields().size();
    fields.values.resize(count);
    fields.texts.resize(count);
    fields.invalidAt = 0;
    if (layout.encoding()) {
        if (layout.unit() == WidthUnit::Bytes)
            return cutEncodedBytes(record, layout, fields);
        if (!Decode(*layout.encoding(), record, fields.decoded, fields.invalidAt, cutAtEnd))
            return false;
        record = fields.decoded;
    }
    if (layout.unit() == WidthUnit::Bytes)
        cutBytes<kSlack>(record, layout, fields);
    else
        cutCharacters(record, layout, fields);
    return true;
}

template bool ReadRecordFields<true>(std::string_view, const RecordLayout&, RecordFields&, bool);
template bool ReadRecordFields<false>(std::string_view, const RecordLayout&, RecordFields&, bool);

RecordLayout::RecordLayout(const std::vector<LayoutField>& layout, WidthUnit unit, const Encoding* encoding)
    : m_layout(layout)
    , m_unit(unit)
    , m_encoding(OtherThanUtf8(encoding))
{
    for (const LayoutField& field : layout) {
        Cut cut;
        cut.start = field.start;
        cut.end = field.start + field.length;
        cut.right = field.align == Align::Right;
        cut.zeroFill = cut.right && field.pad == "0";
        cut.blankLeft = !cut.right && field.pad == " ";
        cut.pad = field.pad;
        cut.padByte = field.pad.size() == 1 ? field.pad[0] : '\0';
        cut.whole = field.type != FieldType::Text;
        cut.blankLeft = cut.blankLeft && !cut.whole;
        m_typed = m_typed || cut.whole;
        m_constants = m_constants || field.type == FieldType::Constant;
        m_cuts.push_back(cut);
        m_length = std::max(m_length, cut.end);
        m_byStart.push_back(static_cast<std::uint32_t>(m_byStart.size()));
    }
    std::stable_sort(m_byStart.begin(), m_byStart.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m_cuts[a].start < m_cuts[b].start; });
}

bool ReadFields(std::string_view record, const RecordLayout& layout, RecordFields& fields)
{
    return ReadRecordFields<false>(record, layout, fields, false);
}

bool ReadTypedFields(const RecordLayout& layout, RecordFields& fields, std::size_t& field, std::string& fault)
{
    std::string written;
    for (std::size_t index = 0; index < layout.cuts().size(); ++index) {
        if (!layout.cuts()[index].whole || fields.values[index].empty())
            continue;
        written.assign(fields.values[index]); // which may view the text it is read into
        if (!Typed::Read(layout.fields()[index], written, fields.texts[index], fault)) {
            field = index;
            return false;
        }
        fields.values[index] = fields.texts[index];
    }
    return true;
}

} // namespace padwright::FixedRecords
