// Numbers are digit strings from input to output: an input is read into its sign, its integer's
// digits and its fraction's digits, the fraction is brought to the field's scale (by adding zeros,
// dropping zeros or rounding on the strings), and the digits are laid out with the sign and the
// point the field asks for. So no value is ever rounded by a binary fraction, whatever its length.
// The way back reads the same parts off the written field and prints them in one canonical form,
// which Canonical prints straight from the prepared input, without writing it.

#include "conversion/typed/TypedParts.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace padwright::Typed::Numbers {
namespace {

// The last digit's zone for +0..+9 and -0..-9, as zoned decimal reads in text.
constexpr std::string_view kPositiveZones = "{ABCDEFGHI";
constexpr std::string_view kNegativeZones = "}JKLMNOPQR";
// The negative last digit 0..9 of the ASCII zoned form.
constexpr char kAsciiNegativeZero = 'p';

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), IsDigit);
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void StripLeadingZeros(std::string& digits)
{
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
}

// The bytes of the group separator at text's start: the other decimal mark, a blank (also the
// no-break and the narrow no-break space) or an apostrophe; 0 when none starts there.
std::size_t SeparatorAt(std::string_view text, char decimal)
{
    const char other = decimal == '.' ? ',' : '.';
    if (text[0] == other || text[0] == ' ' || text[0] == '\'')
        return 1;
    for (std::string_view wide : {std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF")}) {
        if (text.starts_with(wide))
            return wide.size();
    }
    return 0;
}

// The digits of a number's integer part, in which one kind of separator may part groups of three:
// 1 to 3 digits first, not led by a zero (0,123 is more likely a decimal mark than a thousand),
// then groups of exactly three.
bool IntegerDigits(std::string_view text, char decimal, std::string& digits)
{
    digits.clear();
    std::string_view separator;
    std::size_t group = 0; // the digits since the last separator
    for (std::size_t at = 0; at < text.size();) {
        if (IsDigit(text[at])) {
            digits.push_back(text[at++]);
            ++group;
            continue;
        }
        const std::size_t length = SeparatorAt(text.substr(at), decimal);
        const std::string_view found = text.substr(at, length);
        if (length == 0 || (!separator.empty() && found != separator))
            return false;
        if (separator.empty() ? group == 0 || group > 3 || digits[0] == '0' : group != 3)
            return false;
        separator = found;
        group = 0;
        at += length;
    }
    return separator.empty() || group == 3;
}

// Adds one in number's last place (the fraction's last digit, or the integer's without one).
void AddOneInLastPlace(Decimal& number)
{
    for (std::string* digits : {&number.fraction, &number.integer}) {
        for (auto digit = digits->rbegin(); digit != digits->rend(); ++digit) {
            if (*digit != '9') {
                ++*digit;
                return;
            }
            *digit = '0';
        }
    }
    number.integer.insert(number.integer.begin(), '1');
}

bool IsZero(const Decimal& number)
{
    return number.integer.empty() && number.fraction.find_first_not_of('0') == std::string::npos;
}

// Brings number's fraction to exactly scale digits: zeros beyond it are dropped, other digits are
// rounded as round says. False when digits would be lost. A negative zero becomes zero.
bool ToScale(Decimal& number, std::uint32_t scale, Rounding round)
{
    std::string& fraction = number.fraction;
    if (fraction.size() <= scale) {
        fraction.append(scale - fraction.size(), '0');
    } else {
        const std::string dropped = fraction.substr(scale);
        fraction.resize(scale);
        if (dropped.find_first_not_of('0') != std::string::npos) {
            if (round == Rounding::Error)
                return false;
            const bool beyondHalf =
                dropped[0] > '5' ||
                (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string::npos);
            const char kept = !fraction.empty()        ? fraction.back()
                              : number.integer.empty() ? '0'
                                                       : number.integer.back();
            const bool half = dropped[0] == '5' && !beyondHalf;
            if (beyondHalf || (half && (round == Rounding::HalfUp || (kept - '0') % 2 == 1)))
                AddOneInLastPlace(number);
        }
    }
    if (IsZero(number))
        number.negative = false;
    return true;
}

char PadOf(const LayoutField& field)
{
    return field.pad.size() == 1 ? field.pad[0] : ' ';
}

bool ZeroFilled(const LayoutField& field)
{
    return PadOf(field) == '0' && field.align == Align::Right;
}

// The places the sign takes beside the digits.
std::size_t SignPlaces(NumberSign sign, bool negative)
{
    return sign == NumberSign::Leading || sign == NumberSign::Trailing ? 1
           : sign == NumberSign::Minus                                 ? (negative ? 1 : 0)
                                                                       : 0;
}

// The digits as written, before any fill or sign: the point implied or written.
std::string Body(const LayoutField& field, const Decimal& number)
{
    std::string body = number.integer;
    if (field.point != 0) {
        if (body.empty())
            body = "0";
        body += field.point;
        body += number.fraction;
    } else {
        body += number.fraction;
        if (body.empty())
            body = "0";
    }
    return body;
}

std::string Places(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " place" : " places");
}

// input as the field's number, at its scale, with the digits it writes; fault when it is none or
// does not fit. An empty input is the callers'.
bool Prepare(
    const LayoutField& field, std::string_view input, Decimal& number, std::string& body, std::string& fault)
{
    if (!Parse(input, field.decimal, number)) {
        fault = Quoted(input) + " is not a number with the decimal mark '" + field.decimal + "'";
        return false;
    }
    if (!ToScale(number, field.scale, field.round)) {
        fault = Quoted(input) + (field.scale == 0
                                     ? " has decimals, and the field holds whole numbers without rounding"
                                     : " has more than the field's " + std::to_string(field.scale) +
                                           " decimals, and the field does not round");
        return false;
    }
    if (number.negative && field.sign == NumberSign::None) {
        fault = Quoted(input) + " is negative, and the field's numbers have no sign";
        return false;
    }
    body = Body(field, number);
    if (SignPlaces(field.sign, number.negative) + body.size() > field.length) {
        fault = Quoted(input) + " has too many digits for a number of " + Places(field.length);
        return false;
    }
    return true;
}

// The value of an empty input as the field has it: false with fault when it fails, true with
// blank set when it is written as blanks, else true with number and body set to zero.
bool PrepareEmpty(
    const LayoutField& field, Decimal& number, std::string& body, bool& blank, std::string& fault)
{
    blank = field.empty == EmptyValue::Blank;
    if (field.empty == EmptyValue::Error) {
        fault = "the value is empty, and the field needs a number";
        return false;
    }
    number = Decimal{};
    number.fraction.assign(field.scale, '0');
    body = Body(field, number);
    return true;
}

void Overpunch(NumberSign sign, bool negative, std::string& digits)
{
    const std::string_view zones = negative ? kNegativeZones : kPositiveZones;
    if (sign == NumberSign::Zoned)
        digits.back() = zones[digits.back() - '0'];
    else if (sign == NumberSign::ZonedLeading)
        digits.front() = zones[digits.front() - '0'];
    else if (sign == NumberSign::ZonedAscii && negative)
        digits.back() = static_cast<char>(kAsciiNegativeZero + (digits.back() - '0'));
}

void Lay(const LayoutField& field, bool negative, std::string body, std::string& out)
{
    std::string_view lead, trail;
    if (field.sign == NumberSign::Leading || (field.sign == NumberSign::Minus && negative))
        lead = negative ? "-" : "+";
    else if (field.sign == NumberSign::Trailing)
        trail = negative ? "-" : "+";
    std::size_t fill = field.length - (lead.size() + body.size() + trail.size());
    if (ZeroFilled(field)) {
        body.insert(0, fill, '0');
        fill = 0;
    }
    Overpunch(field.sign, negative, body);
    out.clear();
    if (field.align == Align::Right)
        out.append(fill, PadOf(field));
    out += lead;
    out += body;
    out += trail;
    if (field.align == Align::Left)
        out.append(fill, PadOf(field));
}

std::string CanonicalText(const Decimal& number)
{
    std::string text = number.negative ? "-" : "";
    text += number.integer.empty() ? "0" : number.integer;
    if (!number.fraction.empty())
        text += "." + number.fraction;
    return text;
}

// Takes the sign off written digits as the field writes it, the zoned digit restored. False when
// they carry no sign of the field's kind. An unsigned digit where a zoned sign goes reads as
// positive, as zoned decimal's unsigned zone does.
bool TakeSign(NumberSign sign, std::string& digits, bool& negative)
{
    negative = false;
    if (digits.empty())
        return false;
    char& first = digits.front();
    char& last = digits.back();
    const auto unzone = [&negative](char& digit) {
        if (IsDigit(digit))
            return true;
        if (const std::size_t at = kPositiveZones.find(digit); at != std::string_view::npos) {
            digit = static_cast<char>('0' + at);
            return true;
        }
        const std::size_t at = kNegativeZones.find(digit);
        if (at == std::string_view::npos)
            return false;
        negative = true;
        digit = static_cast<char>('0' + at);
        return true;
    };
    switch (sign) {
    case NumberSign::Minus:
        if (first == '-') {
            negative = true;
            digits.erase(0, 1);
        }
        return true;
    case NumberSign::Leading:
    case NumberSign::Trailing: {
        const char mark = sign == NumberSign::Leading ? first : last;
        if (mark != '+' && mark != '-')
            return false;
        negative = mark == '-';
        digits.erase(sign == NumberSign::Leading ? 0 : digits.size() - 1, 1);
        return true;
    }
    case NumberSign::Zoned:
        return unzone(last);
    case NumberSign::ZonedLeading:
        return unzone(first);
    case NumberSign::ZonedAscii:
        if (last >= kAsciiNegativeZero && last <= kAsciiNegativeZero + 9) {
            negative = true;
            last = static_cast<char>('0' + (last - kAsciiNegativeZero));
        }
        return true;
    case NumberSign::None:
        return true;
    }
    return false;
}

// How the field writes its numbers, for a fault about a written field.
std::string WrittenAs(const LayoutField& field)
{
    static constexpr const char* kSigns[] = {"",
                                             " with a leading sign",
                                             " with a trailing sign",
                                             " with a zoned sign",
                                             " with an ASCII zoned sign",
                                             " with a leading zoned sign",
                                             " without a sign"};
    std::string words = kSigns[static_cast<int>(field.sign)];
    if (field.point != 0)
        words += std::string(words.empty() ? " with" : " and") + " the point '" + field.point + "' before " +
                 std::to_string(field.scale) + (field.scale == 1 ? " decimal" : " decimals");
    return words;
}

// The digits of a written field, its sign and pads taken off, split at its point.
bool SplitWritten(const LayoutField& field, std::string_view digits, Decimal& number)
{
    if (field.point != 0) {
        const std::size_t at = digits.find(field.point);
        if (at == std::string_view::npos || digits.size() - at - 1 != field.scale)
            return false;
        number.integer = digits.substr(0, at);
        number.fraction = digits.substr(at + 1);
    } else {
        if (digits.empty())
            return false;
        std::string all(field.scale > digits.size() ? field.scale - digits.size() : 0, '0');
        all += digits;
        number.integer = all.substr(0, all.size() - field.scale);
        number.fraction = all.substr(all.size() - field.scale);
    }
    return AllDigits(number.integer) && AllDigits(number.fraction);
}

} // namespace

bool Parse(std::string_view text, char decimal, Decimal& number)
{
    text = Trimmed(text);
    number.negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    } else if (!text.empty() && text.back() == '-') {
        number.negative = true;
        text.remove_suffix(1);
    }
    const std::size_t mark = text.find(decimal);
    const std::string_view fraction = mark == std::string_view::npos ? "" : text.substr(mark + 1);
    if (!AllDigits(fraction) || !IntegerDigits(text.substr(0, mark), decimal, number.integer))
        return false;
    if (number.integer.empty() && fraction.empty())
        return false;
    number.integerWritten = number.integer.size();
    StripLeadingZeros(number.integer);
    number.fraction = fraction;
    return true;
}

std::optional<FieldProblem> Problem(const LayoutField& field)
{
    const std::string point(1, field.point);
    if (field.point != 0 && field.point != '.' && field.point != ',')
        return FieldProblem{"point",
                            "a number's point is written as '.' or ',', or implied; not '" + point + "'"};
    if (field.point != 0 && field.scale == 0)
        return FieldProblem{"point",
                            "the point '" + point + "' is written only before decimals, and the scale is 0"};
    if (field.decimal != '.' && field.decimal != ',')
        return FieldProblem{"decimal", "the input's decimal mark is '.' or ',', not '" +
                                           std::string(1, field.decimal) + "'"};
    const char pad = PadOf(field);
    if (field.pad.size() != 1)
        return FieldProblem{"pad", "a number's pad is one ASCII character, not '" + field.pad + "'"};
    if (pad == '0' && field.align == Align::Left)
        return FieldProblem{"pad", "a number aligned left cannot be filled with '0': the zeros would count; "
                                   "pad it with blanks or align it right"};
    if (static_cast<unsigned char>(pad) >= 0x80)
        return FieldProblem{"pad", "a number's pad is one ASCII character, not '" + field.pad + "'"};
    const bool letter = (pad | 0x20) >= 'a' && (pad | 0x20) <= 'z';
    if (pad != '0' &&
        (IsDigit(pad) || letter || std::string_view("+-.,{}").find(pad) != std::string_view::npos))
        return FieldProblem{"pad", "the pad '" + field.pad + "' would read as part of the number"};
    std::vector<std::string> room;
    if (field.sign == NumberSign::Leading || field.sign == NumberSign::Trailing)
        room.push_back(field.sign == NumberSign::Leading ? "a leading sign" : "a trailing sign");
    if (field.point != 0)
        room.insert(room.end(), {"a digit before the point", "the point"});
    if (field.scale > 0)
        room.push_back(std::to_string(field.scale) + (field.scale == 1 ? " decimal" : " decimals"));
    else if (field.point == 0)
        room.push_back("a digit");
    const std::size_t needed = SignPlaces(field.sign, false) + (field.point != 0 ? 2 : 0) +
                               std::max<std::size_t>(field.scale, field.point != 0 ? 0 : 1);
    if (needed <= field.length)
        return std::nullopt;
    std::string list = room.front();
    for (std::size_t at = 1; at < room.size(); ++at)
        list += (at + 1 == room.size() ? " and " : ", ") + room[at];
    return FieldProblem{"length", "a number of " + Places(field.length) + " has no room for " + list};
}

namespace {

// The number input gives, ready to lay out: body, or blank; or the fault.
bool PrepareInput(const LayoutField& field,
                  std::string_view input,
                  bool present,
                  Decimal& number,
                  std::string& body,
                  bool& blank,
                  std::string& fault)
{
    const bool empty = !present || Trimmed(input).empty();
    return empty ? PrepareEmpty(field, number, body, blank, fault)
                 : Prepare(field, input, number, body, fault);
}

} // namespace

bool Write(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault)
{
    Decimal number;
    std::string body;
    bool blank = false;
    if (!PrepareInput(field, input, present, number, body, blank, fault))
        return false;
    if (blank)
        out.assign(field.length, ' ');
    else
        Lay(field, number.negative, std::move(body), out);
    return true;
}

bool Canonical(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault)
{
    Decimal number;
    std::string body;
    bool blank = false;
    if (!PrepareInput(field, input, present, number, body, blank, fault))
        return false;
    out = blank ? std::string() : CanonicalText(number);
    return true;
}

bool Read(const LayoutField& field, std::string_view written, std::string& out, std::string& fault)
{
    if (written.find_first_not_of(' ') == std::string_view::npos) {
        out.clear();
        return true;
    }
    std::string_view text = written;
    if (!ZeroFilled(field)) {
        const char pad = PadOf(field);
        if (field.align == Align::Right)
            text.remove_prefix(std::min(text.find_first_not_of(pad), text.size()));
        else
            text.remove_suffix(text.size() - (text.find_last_not_of(pad) + 1));
    }
    std::string digits(text);
    Decimal number;
    if (!TakeSign(field.sign, digits, number.negative) || !SplitWritten(field, digits, number)) {
        fault = Quoted(written) + " is not a number" + WrittenAs(field);
        return false;
    }
    StripLeadingZeros(number.integer);
    if (IsZero(number))
        number.negative = false;
    out = CanonicalText(number);
    return true;
}

} // namespace padwright::Typed::Numbers
