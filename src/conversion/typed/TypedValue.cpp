/*
 * Sends each typed-field call to the code for the field's type, and holds what every type shares.
 * Problem checks the pad and the members a type doesn't use, then hands over to the number or date
 * checks, or checks a constant's length. Write tries the quick way for numbers and dates before
 * the general way, writes constants through ConstantText, and cases texts. Canonical and Read
 * follow the same switch. TypeGuess is fed values one by one through see and then turned into a
 * field's settings by applied.
 */
#include "conversion/typed/TypedValue.h"

#include "conversion/text/TextWidth.h"
#include "conversion/text/Utf8Bytes.h"
#include "conversion/typed/TypedParts.h"

#include <algorithm>
#include <limits>
#include <utf8proc.h>

namespace padwright::Typed {
namespace {

// The longest stretch of a value a fault quotes, in characters.
constexpr std::uint64_t kQuotedLength = 40;

std::string TypeName(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return "a text";
    case FieldType::Number:
        return "a number";
    case FieldType::Date:
        return "a date";
    case FieldType::Constant:
        return "a constant";
    }
    return {};
}

// text in a letter case, a character at a time by Unicode's simple case mapping; bytes that are
// no UTF-8 pass as they are.
std::string Cased(std::string_view text, LetterCase letterCase)
{
    if (letterCase == LetterCase::AsIs)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t character = 0;
        const int length = TextWidth::Utf8Sequence(p, end, character);
        // A byte that starts no sequence is copied alone, and the walk goes on from the next byte,
        // so bytes that are not UTF-8 come out unchanged.
        if (length <= 0) {
            out += static_cast<char>(*p++);
            continue;
        }
        // The simple mappings give one code point for one, so the output has as many characters as
        // the input, though its byte count can differ; the reserve is only a hint.
        const utf8proc_int32_t mapped = letterCase == LetterCase::Upper
                                            ? utf8proc_toupper(static_cast<utf8proc_int32_t>(character))
                                            : utf8proc_tolower(static_cast<utf8proc_int32_t>(character));
        char bytes[4];
        out.append(bytes, Utf8Bytes::Write(static_cast<char32_t>(mapped), bytes));
        p += length;
    }
    return out;
}

// The constant as its field writes it in characters.
bool WriteConstant(const LayoutField& field, std::string& out, std::string& fault)
{
    // Counted in characters, not bytes: a constant of 2 characters and 3 bytes fits a field of
    // length 2.
    const std::uint64_t length = TextWidth::Measure(field.value, WidthUnit::Chars);
    if (length > field.length) {
        fault = "the constant " + Quoted(field.value) + " is longer than the field's " +
                std::to_string(field.length) + " characters";
        return false;
    }
    // ConstantText gets the measured width, so it adds one pad for each character the value is
    // short of the field's length.
    out = ConstantText(field, length);
    return true;
}

// Whether written is the constant as its field writes it in some unit: its value, and pads alone
// on the side its alignment puts them. The field is cut at its length in that unit, which fixes
// the pads' count.
bool IsConstant(const LayoutField& field, std::string_view written)
{
    const bool left = field.align == Align::Left;
    // An empty value always matches here, so the whole of written must then be pads.
    if (!(left ? written.starts_with(field.value) : written.ends_with(field.value)))
        return false;
    std::string_view pads =
        left ? written.substr(field.value.size()) : written.substr(0, written.size() - field.value.size());
    // Pads are taken off in whole copies of field.pad, and their count isn't checked:
    // right-aligned "AB" with pad "*" accepts both "***AB" and "AB". Without the empty check, an
    // empty pad would be taken off forever.
    while (!field.pad.empty() && pads.starts_with(field.pad))
        pads.remove_prefix(field.pad.size());
    return pads.empty();
}

// What a field of another type than those that use it has in the members of numbers, dates and
// constants.
std::optional<FieldProblem> ForeignMemberProblem(const LayoutField& field)
{
    const std::string forThis = ", not for " + TypeName(field.type);
    if (field.letterCase != LetterCase::AsIs && field.type != FieldType::Text)
        return FieldProblem{"case", "a letter case is for texts" + forThis};
    if (field.type != FieldType::Number) {
        if (field.scale != 0)
            return FieldProblem{"scale", "a scale is for numbers" + forThis};
        if (field.point != 0)
            return FieldProblem{"point", "a point is for numbers" + forThis};
        // These are the values a field that is not a number must keep, so any other value means
        // the member was set.
        if (field.sign != NumberSign::Minus)
            return FieldProblem{"sign", "a sign is for numbers" + forThis};
        if (field.round != Rounding::Error)
            return FieldProblem{"round", "rounding is for numbers" + forThis};
        if (field.decimal != '.')
            return FieldProblem{"decimal", "a decimal mark is for numbers" + forThis};
    }
    if (field.empty != EmptyValue::Default && field.type != FieldType::Number &&
        field.type != FieldType::Date)
        return FieldProblem{"empty", "what an empty value writes is for numbers and dates" + forThis};
    if (field.type != FieldType::Date && !field.format.empty())
        return FieldProblem{"format", "a format is for dates" + forThis};
    if (field.type != FieldType::Date && !field.input.empty())
        return FieldProblem{"input", "input patterns are for dates" + forThis};
    if (field.type != FieldType::Constant && !field.value.empty()) {
        // A value starting with '=' gets its own message rather than the constant one.
        if (field.value.front() == '=')
            return FieldProblem{"value",
                                "the value " + Quoted(field.value) +
                                    " would be worked out from other fields, which is not known yet"};
        return FieldProblem{"value", "the value " + Quoted(field.value) + " is placed only by a constant; " +
                                         TypeName(field.type) + " takes its value from its input"};
    }
    return std::nullopt;
}

} // namespace

std::string Quoted(std::string_view value)
{
    // At most kQuotedLength characters are kept, cut at a character's bytes; a value of 50
    // characters shows its first 40 and then "...".
    const TextWidth::Fit fit = TextWidth::Prefix(value, WidthUnit::Chars, kQuotedLength);
    return "'" + std::string(value.substr(0, fit.bytes)) + (fit.whole ? "'" : "...'");
}

std::string ConstantText(const LayoutField& field, std::uint64_t valueWidth)
{
    std::string out;
    if (field.align == Align::Left)
        out += field.value;
    // No pads are added when the value is as wide as the field or wider.
    for (std::uint64_t fill = valueWidth; fill < field.length; ++fill)
        out += field.pad;
    if (field.align == Align::Right)
        out += field.value;
    return out;
}

std::optional<FieldProblem> Problem(const LayoutField& field)
{
    // Checked for every type first, because ConstantText and IsConstant repeat the pad once per
    // missing character.
    if (field.pad.empty() || TextWidth::Measure(field.pad, WidthUnit::Chars) != 1)
        return FieldProblem{"pad", "the pad '" + field.pad + "' is not one character"};
    if (auto problem = ForeignMemberProblem(field))
        return problem;
    switch (field.type) {
    case FieldType::Text:
        return std::nullopt;
    case FieldType::Number:
        return Numbers::Problem(field);
    case FieldType::Date:
        return Dates::Problem(field);
    case FieldType::Constant:
        if (const std::uint64_t length = TextWidth::Measure(field.value, WidthUnit::Chars);
            length > field.length)
            return FieldProblem{
                "value", "the constant " + Quoted(field.value) + " is " + std::to_string(length) +
                             " characters long, longer than the field's " + std::to_string(field.length)};
        return std::nullopt;
    }
    return std::nullopt;
}

bool Write(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault)
{
    switch (field.type) {
    case FieldType::Text:
        break;
    case FieldType::Number:
    case FieldType::Date:
        // The quick buffer holds 64 bytes, so only fields up to that length try the quick way; an
        // absent input always takes the general way, which applies the field's empty-value rules.
        if (present && field.length <= 64) { // the quick way, into a place of its own
            char quick[64];
            if (QuickWrite(field, input, quick)) {
                // A quick result is taken as exactly field.length bytes of the buffer.
                out.assign(quick, static_cast<std::size_t>(field.length));
                return true;
            }
        }
        return field.type == FieldType::Number ? Numbers::Write(field, input, present, out, fault)
                                               : Dates::Write(field, input, present, out, fault);
    case FieldType::Constant:
        return WriteConstant(field, out, fault);
    }
    // An absent text is written as an empty string; nothing here pads it or cuts it to the field's
    // length.
    out = Cased(present ? input : std::string_view(), field.letterCase);
    return true;
}

bool Canonical(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault)
{
    switch (field.type) {
    case FieldType::Text:
        break;
    case FieldType::Number:
        return Numbers::Canonical(field, input, present, out, fault);
    case FieldType::Date:
        return Dates::Canonical(field, input, present, out, fault);
    case FieldType::Constant:
        // The constant is written only to check that it fits; its canonical form is the bare value
        // without pads.
        if (std::string written; !WriteConstant(field, written, fault))
            return false;
        out = field.value;
        return true;
    }
    out = Cased(present ? input : std::string_view(), field.letterCase);
    return true;
}

LayoutField CanonicalReading(LayoutField field)
{
    // The number code prints canonical numbers with '.', and dates get input patterns listed from
    // the longest form down to a year or a time alone.
    if (field.type == FieldType::Number)
        field.decimal = '.';
    else if (field.type == FieldType::Date)
        field.input = "YYYY-MM-DD HH:mm:ss|YYYY-MM-DD HH:mm|YYYY-MM-DD|YYYY-MM|YYYY|HH:mm:ss|HH:mm";
    return field;
}

int DateLevel(const LayoutField& field)
{
    return field.type == FieldType::Date ? Dates::Level(field.format) : 0;
}

bool Read(const LayoutField& field, std::string_view written, std::string& out, std::string& fault)
{
    switch (field.type) {
    case FieldType::Text:
        break;
    case FieldType::Number:
        return Numbers::Read(field, written, out, fault);
    case FieldType::Date:
        return Dates::Read(field, written, out, fault);
    case FieldType::Constant: {
        if (!IsConstant(field, written)) {
            fault = "holds " + Quoted(written) + ", not " +
                    (field.value.empty() ? "only its pad '" + field.pad + "'"
                                         : "the constant " + Quoted(field.value));
            return false;
        }
        out = field.value;
        return true;
    }
    }
    // A text reads back as written, pads included.
    out = written;
    return true;
}

void TypeGuess::see(std::string_view value)
{
    // Blank values are skipped without setting m_any, so they rule out neither numbers nor dates.
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return;
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    m_any = true;
    if (m_number) {
        Numbers::Decimal number;
        // Once one value fails, m_number stays false for all later values, because this parse is
        // skipped from then on.
        m_number = Numbers::Parse(value, '.', number);
        if (m_number) {
            // The widest fraction seen, held to the uint32 range: "1.5" and "2.25" give 2.
            m_scale = static_cast<std::uint32_t>(
                std::min<std::size_t>(std::max<std::size_t>(m_scale, number.fraction.size()),
                                      std::numeric_limits<std::uint32_t>::max()));
            // integerWritten counts leading zeros, so "007" asks for 3 integer places.
            m_integerDigits = std::max<std::uint64_t>(m_integerDigits, number.integerWritten);
            const bool zero =
                number.integer.empty() && number.fraction.find_first_not_of('0') == std::string::npos;
            // A negative zero such as "-0.00" does not count, because writing turns it into an
            // unsigned zero that needs no sign place.
            m_negative = m_negative || (number.negative && !zero);
        }
    }
    if (m_date)
        m_date = Dates::IsIsoDate(value);
}

LayoutField TypeGuess::applied(LayoutField field) const
{
    if (!m_any)
        return field;
    // When every value reads both as a number and as a date, the number wins.
    if (m_number) {
        field.type = FieldType::Number;
        field.scale = m_scale;
        field.sign = NumberSign::Minus;
        field.point = 0;
        field.decimal = '.';
        field.align = Align::Right;
        field.pad = "0";
        // For "-12.5" and "3.75" the length is 2 + 2 + 1 = 5: these write as "-1250" and "00375",
        // because of the zero pad, right alignment and an implied point.
        field.length = m_integerDigits + m_scale + (m_negative ? 1 : 0);
    } else if (m_date) {
        field.type = FieldType::Date;
        field.format = "YYYYMMDD";
        field.length = 8;
    }
    return field;
}

} // namespace padwright::Typed
