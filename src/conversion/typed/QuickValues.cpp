// The common values written the quick way, beside the general one in TypedNumber.cpp and
// TypedDate.cpp: a plain decimal number ([-]digits[.digits], no more decimals than the scale) into
// a field right-aligned with zeros, and an ISO date into YYYYMMDD by the
// default input patterns. Anything else, faults included, is left to the general way, whose
// output these give byte for byte (the tests compare them).

#include "conversion/typed/TypedParts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace padwright::Typed {
namespace {

constexpr bool isDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// Digit d (0-9) carrying a sign, as zoned decimal writes it in text.
constexpr char overpunched(unsigned d, bool negative)
{
    return negative ? (d == 0 ? '}' : static_cast<char>('J' + d - 1))
                    : (d == 0 ? '{' : static_cast<char>('A' + d - 1));
}

} // namespace

bool QuickNumber(const LayoutField& field, std::string_view input, char* const first)
{
    if (field.align != Align::Right || field.pad.size() != 1 || field.pad[0] != '0' || input.empty())
        return false;
    const char* const begin = input.data();
    const char* const end = begin + input.size();
    const bool minus = *begin == '-';
    // One pass: every byte after the sign a digit but one decimal mark at most.
    const char* mark = end;
    unsigned others = 0;
    for (const char* p = begin + minus; p < end; ++p) {
        const bool digit = isDigit(*p);
        const bool isMark = *p == field.decimal;
        mark = isMark ? p : mark;
        others += !digit;
        (void)isMark;
    }
    if (others > (mark != end) || (mark != end && (*mark != field.decimal || mark + 1 == end)))
        return false;
    const char* const integer = begin + minus;
    const char* const integerEnd = mark;
    const char* const fraction = mark == end ? end : mark + 1;
    const auto decimals = static_cast<std::size_t>(end - fraction);
    if (integer == integerEnd || decimals > field.scale)
        return false;
    const char* significant = integer; // the integer's digits without leading zeros
    while (significant < integerEnd && *significant == '0')
        ++significant;
    const auto whole = static_cast<std::size_t>(integerEnd - significant);
    bool zero = whole == 0;
    for (const char* digit = fraction; zero && digit < end; ++digit)
        zero = *digit == '0';
    const bool negative = minus && !zero; // a negative zero is zero
    if (negative && field.sign == NumberSign::None)
        return false; // the general way says why
    const bool separate = field.sign == NumberSign::Leading || field.sign == NumberSign::Trailing ||
                          (field.sign == NumberSign::Minus && negative);
    const std::size_t places = std::max<std::size_t>(whole, 1) + field.scale + (field.point != 0) + separate;
    if (places > field.length)
        return false; // too many digits: the general way says so

    std::memset(first, '0', static_cast<std::size_t>(field.length));
    char* const last = first + field.length - 1;
    if (field.sign == NumberSign::Trailing)
        *last = negative ? '-' : '+';
    else if (separate)
        *first = negative ? '-' : '+';
    // The decimals given, zeros after them up to the scale; the point; the integer's digits.
    char* to = (field.sign == NumberSign::Trailing ? last : last + 1) - field.scale;
    for (std::size_t at = 0; at < decimals; ++at) // short: no call to copy them
        to[at] = fraction[at];
    if (field.point != 0)
        *--to = field.point;
    to -= whole;
    for (std::size_t at = 0; at < whole; ++at)
        to[at] = significant[at];

    switch (field.sign) {
    case NumberSign::Zoned:
        *last = overpunched(static_cast<unsigned>(*last - '0'), negative);
        break;
    case NumberSign::ZonedAscii:
        if (negative)
            *last = static_cast<char>(*last + 0x40);
        break;
    case NumberSign::ZonedLeading:
        *first = overpunched(static_cast<unsigned>(*first - '0'), negative);
        break;
    default:
        break;
    }
    return true;
}

bool QuickDate(const LayoutField& field, std::string_view input, char* const to)
{
    if (field.format != "YYYYMMDD" || !field.input.empty() || input.size() != 10 || input[4] != '-' ||
        input[7] != '-')
        return false;
    for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(input[at]))
            return false;
    }
    auto number = [&](std::size_t from, std::size_t digits) {
        unsigned value = 0;
        for (std::size_t at = from; at < from + digits; ++at)
            value = value * 10 + static_cast<unsigned>(input[at] - '0');
        return value;
    };
    const unsigned year = number(0, 4);
    const unsigned month = number(5, 2);
    const unsigned day = number(8, 2);
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (year == 0 || month == 0 || month > 12 || day == 0 || day > kDays[month - 1] + (month == 2 && leap))
        return false; // the general way says why, or takes it

    std::memcpy(to, input.data(), 4);
    std::memcpy(to + 4, input.data() + 5, 2);
    std::memcpy(to + 6, input.data() + 8, 2);
    return true;
}

bool QuickWrite(const LayoutField& field, std::string_view input, char* to)
{
    return field.type == FieldType::Number ? QuickNumber(field, input, to)
                                           : field.type == FieldType::Date && QuickDate(field, input, to);
}

} // namespace padwright::Typed
