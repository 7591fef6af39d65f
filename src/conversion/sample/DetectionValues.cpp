/*
 * Sorts a sample field into a kind (empty, number, date or time, plain text, or other) and reduces
 * text to a shape. Each byte first gets one bit from a 256-entry table built at compile time, and
 * kindOf ORs those bits together. That union rules out whole kinds cheaply before isNumber or
 * isDateOrTime parses the trimmed text. Text is tried as a number first, then as a date, and
 * whatever is left is judged by where its commas, semicolons and colons stand.
 */
#include "conversion/sample/DetectionValues.h"

#include <array>

namespace padwright::DetectionValues {
namespace {

// What a byte is, for telling values apart at a glance.
enum CharClass : std::uint16_t
{
    kDigit = 1,
    kLetter = 2, // ASCII letters and every byte of a UTF-8 sequence
    kBlank = 4,  // space
    kSign = 8,   // + -
    kPoint = 16, // .
    kComma = 32, // ,
    kColon = 64, // :
    kSemicolon = 128,
    kSlash = 256,    // /
    kWordMark = 512, // punctuation that plain text holds: ' ( ) & # @ ! ? % * $ _ = ~ ^ [ ] < > { } \ `
    kBad = 1024,     // control characters, tab, pipe, ": in no plain value
};

// Every byte starts as kBad, and only the listed ones are reclassed. So tab, DEL, control bytes,
// '"' and '|' stay kBad, and bytes 0x80 and up count as letters.
constexpr std::array<std::uint16_t, 256> makeClasses()
{
    std::array<std::uint16_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        std::uint16_t cls = kBad;
        if (c >= '0' && c <= '9')
            cls = kDigit;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80)
            cls = kLetter;
        else if (c == ' ')
            cls = kBlank;
        else if (c == '+' || c == '-')
            cls = kSign;
        else if (c == '.')
            cls = kPoint;
        else if (c == ',')
            cls = kComma;
        else if (c == ':')
            cls = kColon;
        else if (c == ';')
            cls = kSemicolon;
        else if (c == '/')
            cls = kSlash;
        else if (c != '"' && c != '|' && c > 0x20 && c < 0x7F)
            cls = kWordMark;
        classes[static_cast<std::size_t>(c)] = cls;
    }
    return classes;
}

constexpr std::array<std::uint16_t, 256> kClasses = makeClasses();

std::uint16_t classOf(char c)
{
    // The cast keeps a negative char, such as a UTF-8 byte, from indexing below the table.
    return kClasses[static_cast<unsigned char>(c)];
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from text's start, at most most of them; how many.
std::size_t digitsAt(std::string_view text, std::size_t at, std::size_t most = 64)
{
    std::size_t count = 0;
    while (at + count < text.size() && count < most && isDigit(text[at + count]))
        ++count;
    return count;
}

// A number: a sign, digits with single separators (. , ' or a blank between digit groups) and one
// decimal mark, an exponent, a percent sign: "-1.5", "1,5", "1.234,56", "3e-7", "12%".
bool isNumber(std::string_view text)
{
    text = trimmed(text);
    // Allows at most one sign and then one leading point, so "-.5" passes but "+-5" does not.
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    if (at < text.size() && text[at] == '.')
        ++at; // ".5"
    bool digits = false;
    bool separatorLast = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            digits = true;
            separatorLast = false;
        } else if ((c == '.' || c == ',' || c == '\'') && digits && !separatorLast) {
            separatorLast = true;
        } else {
            break;
        }
    }
    // This rejects a number that ends on a separator, such as "12,", and one with no digits at
    // all, such as "-".
    if (!digits || separatorLast)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        // The exponent needs one to four digits, so "3e" and "3e-" are not numbers.
        const std::size_t exponent = digitsAt(text, at, 4);
        if (exponent == 0)
            return false;
        at += exponent;
    }
    if (at < text.size() && text[at] == '%')
        ++at;
    return at == text.size();
}

// A time of day at text[at]: "9:30", "09:30:00", "09:30:00.123", with an optional zone ("Z",
// "+01:00") or "AM"/"PM"; at moves past it.
bool readTime(std::string_view text, std::size_t& at)
{
    std::size_t hours = digitsAt(text, at, 2);
    // One or two hour digits must be followed by a colon, so "930" is not a time.
    if (hours == 0 || at + hours >= text.size() || text[at + hours] != ':')
        return false;
    at += hours + 1;
    if (digitsAt(text, at, 2) != 2)
        return false;
    at += 2;
    if (at < text.size() && text[at] == ':') {
        if (digitsAt(text, at + 1, 2) != 2)
            return false;
        at += 3;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            const std::size_t fraction = digitsAt(text, at + 1, 9);
            if (fraction == 0)
                return false;
            at += 1 + fraction;
        }
    }
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const std::size_t zone = digitsAt(text, at + 1, 4);
        if (zone != 2 && zone != 4)
            return false;
        at += 1 + zone;
        if (zone == 2 && at < text.size() && text[at] == ':') {
            if (digitsAt(text, at + 1, 2) != 2)
                return false;
            at += 3;
        }
    } else if (text.substr(at) == " AM" || text.substr(at) == " PM") {
        at += 3;
    }
    // True only means a time was read up to at; callers still demand that at reached the end.
    return true;
}

// A date, a time, or both: "2024-03-01", "01/03/2024", "1.3.2024", "2024-03-01T09:30:00Z",
// "2024-03-01 09:30", "09:30:15".
bool isDateOrTime(std::string_view text)
{
    text = trimmed(text);
    std::size_t at = 0;
    const std::size_t first = digitsAt(text, 0, 4);
    if (first == 0)
        return false;
    // One or two digits then a colon means a plain time such as "9:30", with no date part.
    if (first <= 2 && first < text.size() && text[first] == ':')
        return readTime(text, at) && at == text.size();
    if (first >= text.size())
        return false;
    const char separator = text[first];
    if (separator != '-' && separator != '/' && separator != '.')
        return false;
    const std::size_t second = digitsAt(text, first + 1, 2);
    if (second == 0 || first + 1 + second >= text.size() || text[first + 1 + second] != separator)
        return false;
    at = first + 2 + second;
    const std::size_t third = digitsAt(text, at, 4);
    // A four-digit first group is a year, so the last group has one or two digits ("2024-03-01").
    // Otherwise the year comes last as two or four digits: "01/03/2024" passes, "01/03/202" fails.
    if (third == 0 || (first != 4 && third != 4 && third != 2) || (first == 4 && third > 2))
        return false;
    at += third;
    if (at == text.size())
        return true;
    if (text[at] != 'T' && text[at] != ' ')
        return false;
    ++at;
    return readTime(text, at) && at == text.size();
}

// Plain text: letters, digits, blanks and the punctuation of prose; a comma, semicolon or colon
// only before a blank ("Paris, France", "Note: late"), and a colon before a slash too, as a web
// address has it; a slash, sign or point anywhere.
bool isPlainText(std::string_view text, std::uint16_t seen)
{
    if (seen & kBad)
        return false;
    // With no comma, semicolon or colon, having no kBad byte is enough.
    if (!(seen & (kComma | kSemicolon | kColon)))
        return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint16_t cls = classOf(text[i]);
        if (!(cls & (kComma | kSemicolon | kColon)))
            continue;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // "Paris, France" passes and "a,b" fails, so a field still holding the other delimiter
        // reads as Other.
        if (next != ' ' && !(cls == kColon && next == '/'))
            return false;
    }
    return true;
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

Kind kindOf(std::string_view text)
{
    std::uint16_t seen = 0;
    for (char c : text)
        seen |= classOf(c);
    // An empty field and one of blanks alone both count as Empty.
    if (seen == 0 || seen == kBlank)
        return Kind::Empty;
    constexpr std::uint16_t kNumberClasses = kDigit | kSign | kPoint | kComma | kBlank | kWordMark | kLetter;
    // The class union screens out texts with bytes a number cannot hold before isNumber parses
    // them. Letters and word marks stay allowed for the exponent, the apostrophe and the percent
    // sign.
    if ((seen & kDigit) && !(seen & ~kNumberClasses) && isNumber(text))
        return Kind::Number;
    constexpr std::uint16_t kDateClasses = kDigit | kSign | kPoint | kSlash | kColon | kBlank | kLetter;
    if ((seen & kDigit) && !(seen & ~kDateClasses) && isDateOrTime(text))
        return Kind::Date;
    return isPlainText(text, seen) ? Kind::Text : Kind::Other;
}

std::string shapeOf(std::string_view text)
{
    std::string shape;
    for (char c : text) {
        char sign = c;
        if (c >= 'A' && c <= 'Z')
            sign = 'A';
        else if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80)
            sign = 'a';
        else if (isDigit(c))
            sign = '9';
        // Only runs of capitals, small letters and digits collapse. Each punctuation mark stays as
        // itself, so "--" keeps both marks and "2024-03" becomes "9-9".
        if (shape.empty() || shape.back() != sign || (sign != 'A' && sign != 'a' && sign != '9'))
            shape += sign;
    }
    return shape;
}

std::optional<std::int64_t> wholeNumberOf(std::string_view text)
{
    text = trimmed(text);
    // Eighteen digits at most keep the value below the int64 limit, and empty text after trimming
    // gives nullopt.
    if (text.empty() || text.size() > 18 || digitsAt(text, 0) != text.size())
        return std::nullopt;
    std::int64_t number = 0;
    for (char c : text)
        number = number * 10 + (c - '0');
    return number;
}

} // namespace padwright::DetectionValues
