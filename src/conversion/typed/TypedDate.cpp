// Dates and times are read and written by patterns walked piece by piece: a run of one of the
// pattern letters is a part of a fixed number of digits, any other character stands for itself.
// An input is matched against each input pattern in turn, digit for digit, into a moment; the
// first pattern that gives a real moment is taken (so DD/MM/YYYY|MM/DD/YYYY reads 01/13/2024 by
// the second). The moment is written by the field's format and read back by it. Patterns are
// walked where they are, without being stored, so a value costs no allocation for its patterns.

#include "conversion/typed/TypedParts.h"

#include <cstdint>
#include <string>

namespace padwright::Typed::Dates {
namespace {

constexpr std::string_view kDefaultInput = "YYYY-MM-DD|YYYY-MM-DDTHH:mm:ss|YYYY-MM-DD HH:mm:ss";
constexpr std::string_view kPartNames = "YYYY, YY, MM, DD, DDD, HH, mm, ss";
// Two-digit years: 69-99 are 19xx, 00-68 are 20xx, as POSIX reads them.
constexpr int kFirstShortYear = 1969;
constexpr int kLastShortYear = 2068;

enum Part : unsigned
{
    kLiteral = 0,
    kYear = 1u << 0,
    kShortYear = 1u << 1,
    kMonth = 1u << 2,
    kDay = 1u << 3,
    kDayOfYear = 1u << 4,
    kHour = 1u << 5,
    kMinute = 1u << 6,
    kSecond = 1u << 7,
};

struct Piece
{
    Part part = kLiteral;
    std::string_view text; // as the pattern writes it
};

struct Moment
{
    int year = 0, month = 0, day = 0, dayOfYear = 0, hour = 0, minute = 0, second = 0;
};

// Takes the piece at pattern's start off it. False for a run of a pattern letter that makes no
// part (YYY, M, DDDD).
bool NextPiece(std::string_view& pattern, Piece& piece)
{
    const char letter = pattern.front();
    std::size_t run = 1;
    while (run < pattern.size() && pattern[run] == letter)
        ++run;
    piece.part = kLiteral;
    switch (letter) {
    case 'Y':
        piece.part = run == 4 ? kYear : run == 2 ? kShortYear : kLiteral;
        break;
    case 'D':
        piece.part = run == 2 ? kDay : run == 3 ? kDayOfYear : kLiteral;
        break;
    case 'M':
    case 'H':
    case 'm':
    case 's': {
        const Part twoDigits = letter == 'M'   ? kMonth
                               : letter == 'H' ? kHour
                               : letter == 'm' ? kMinute
                                               : kSecond;
        piece.part = run == 2 ? twoDigits : kLiteral;
        break;
    }
    default:
        run = 1;
    }
    piece.text = pattern.substr(0, run);
    pattern.remove_prefix(run);
    return piece.part != kLiteral || run == 1;
}

std::size_t Digits(Part part)
{
    return part == kYear ? 4 : part == kDayOfYear ? 3 : 2;
}

// The parts of a pattern (one NextPiece accepts whole).
unsigned PartsOf(std::string_view pattern)
{
    unsigned parts = 0;
    Piece piece;
    while (!pattern.empty() && NextPiece(pattern, piece))
        parts |= piece.part;
    return parts;
}

// How much of a date parts hold: 3 the day, 2 the month, 1 the year, 0 none.
int DateLevel(unsigned parts)
{
    return parts & (kDay | kDayOfYear) ? 3 : parts & kMonth ? 2 : parts & (kYear | kShortYear) ? 1 : 0;
}

// Why pattern is no pattern, in words that follow "the format 'YYMMDD' " (named); nothing when it is
// one. Its parts make a date (a year; a year and month; a year, month and day; a year and a day of
// the year), a time (hours and minutes, with or without seconds), or both; each part once.
std::optional<std::string> PatternProblem(std::string_view pattern)
{
    unsigned parts = 0;
    Piece piece;
    for (std::string_view rest = pattern; !rest.empty();) {
        if (!NextPiece(rest, piece))
            return "has '" + std::string(piece.text) + "', which is no part of a date or a time (" +
                   std::string(kPartNames) + ")";
        if (piece.part != kLiteral &&
            (parts & piece.part || (piece.part & (kYear | kShortYear) && parts & (kYear | kShortYear))))
            return "has the " +
                   (piece.part & (kYear | kShortYear) ? std::string("year") : std::string(piece.text)) +
                   " twice";
        parts |= piece.part;
    }
    const bool year = parts & (kYear | kShortYear);
    if (parts == 0)
        return "has no part of a date or a time (" + std::string(kPartNames) + ")";
    if (parts & kDayOfYear && parts & (kMonth | kDay))
        return "has a day of the year (DDD) beside a month or a day";
    if ((parts & (kMonth | kDayOfYear)) && !year)
        return "has no year for its month or day";
    if (parts & kDay && !(parts & kMonth))
        return "has a day but no month";
    const bool hours = parts & kHour, minutes = parts & kMinute;
    if ((parts & kSecond && !minutes) || hours != minutes)
        return "has a time without its hours and minutes (HH and mm)";
    return std::nullopt;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int DayOfYear(const Moment& moment)
{
    int day = moment.day;
    for (int month = 1; month < moment.month; ++month)
        day += DaysIn(moment.year, month);
    return day;
}

// Reads text by pattern, digit for digit, into moment. False when its shape differs.
bool Match(std::string_view pattern, std::string_view text, Moment& moment)
{
    moment = Moment{};
    Piece piece;
    while (!pattern.empty()) {
        if (!NextPiece(pattern, piece))
            return false;
        const std::size_t width = piece.part == kLiteral ? piece.text.size() : Digits(piece.part);
        if (text.size() < width)
            return false;
        if (piece.part == kLiteral) {
            if (!text.starts_with(piece.text))
                return false;
            text.remove_prefix(width);
            continue;
        }
        int number = 0;
        for (char digit : text.substr(0, width)) {
            if (digit < '0' || digit > '9')
                return false;
            number = number * 10 + (digit - '0');
        }
        text.remove_prefix(width);
        switch (piece.part) {
        case kYear:
            moment.year = number;
            break;
        case kShortYear:
            moment.year = number + (number + 1900 >= kFirstShortYear ? 1900 : 2000);
            break;
        case kMonth:
            moment.month = number;
            break;
        case kDay:
            moment.day = number;
            break;
        case kDayOfYear:
            moment.dayOfYear = number;
            break;
        case kHour:
            moment.hour = number;
            break;
        case kMinute:
            moment.minute = number;
            break;
        case kSecond:
            moment.second = number;
            break;
        case kLiteral:
            break;
        }
    }
    return text.empty();
}

// Whether moment, read by a pattern of parts, is a real date and time: a day of the year is
// turned into its month and day.
bool IsReal(unsigned parts, Moment& moment)
{
    if (parts & (kYear | kShortYear) && moment.year < 1)
        return false;
    if (parts & kMonth && (moment.month < 1 || moment.month > 12))
        return false;
    if (parts & kDay && (moment.day < 1 || moment.day > DaysIn(moment.year, moment.month)))
        return false;
    if (parts & kDayOfYear) {
        if (moment.dayOfYear < 1 || moment.dayOfYear > (IsLeapYear(moment.year) ? 366 : 365))
            return false;
        moment.month = 1;
        moment.day = moment.dayOfYear;
        while (moment.day > DaysIn(moment.year, moment.month))
            moment.day -= DaysIn(moment.year, moment.month++);
    }
    return moment.hour <= 23 && moment.minute <= 59 && moment.second <= 59;
}

void AppendDigits(std::string& out, int number, std::size_t width)
{
    std::string digits = std::to_string(number);
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

// moment written by format; zeros: every digit place '0'.
std::string Render(std::string_view format, const Moment& moment, bool zeros)
{
    std::string out;
    Piece piece;
    while (!format.empty() && NextPiece(format, piece)) {
        if (piece.part == kLiteral) {
            out += piece.text;
            continue;
        }
        if (zeros) {
            out.append(Digits(piece.part), '0');
            continue;
        }
        const int number = piece.part == kYear        ? moment.year
                           : piece.part == kShortYear ? moment.year % 100
                           : piece.part == kMonth     ? moment.month
                           : piece.part == kDay       ? moment.day
                           : piece.part == kDayOfYear ? DayOfYear(moment)
                           : piece.part == kHour      ? moment.hour
                           : piece.part == kMinute    ? moment.minute
                                                      : moment.second;
        AppendDigits(out, number, Digits(piece.part));
    }
    return out;
}

// moment as the way back gives it, by what format holds.
std::string CanonicalText(std::string_view format, const Moment& moment)
{
    const unsigned parts = PartsOf(format);
    const int level = DateLevel(parts);
    std::string out;
    if (level >= 1)
        AppendDigits(out, moment.year, 4);
    for (int part = 2; part <= level; ++part) {
        out += '-';
        AppendDigits(out, part == 2 ? moment.month : moment.day, 2);
    }
    if (parts & kMinute) {
        if (!out.empty())
            out += ' ';
        AppendDigits(out, moment.hour, 2);
        out += ':';
        AppendDigits(out, moment.minute, 2);
        if (parts & kSecond) {
            out += ':';
            AppendDigits(out, moment.second, 2);
        }
    }
    return out;
}

std::string_view InputPatterns(const LayoutField& field)
{
    return field.input.empty() ? kDefaultInput : std::string_view(field.input);
}

// The patterns of a '|' list, for a fault: "A, B or C".
std::string Listed(std::string_view patterns)
{
    std::string out;
    const std::size_t last = patterns.rfind('|');
    for (std::size_t at = 0; at < patterns.size(); ++at) {
        if (patterns[at] != '|')
            out += patterns[at];
        else
            out += at == last ? " or " : ", ";
    }
    return out;
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// input read by the field's input patterns into moment, as the format needs it; fault when no
// pattern gives a real moment, or the one that does lacks the date the format writes.
bool Prepare(const LayoutField& field, std::string_view input, Moment& moment, std::string& fault)
{
    const std::string_view value = Trimmed(input);
    const std::string_view patterns = InputPatterns(field);
    const int needed = DateLevel(PartsOf(field.format));
    std::string shaped; // the patterns whose shape the value has, but not as a real moment
    for (std::size_t start = 0; start <= patterns.size();) {
        const std::size_t bar = std::min(patterns.find('|', start), patterns.size());
        const std::string_view pattern = patterns.substr(start, bar - start);
        start = bar + 1;
        const unsigned parts = PartsOf(pattern);
        if (pattern.empty() || DateLevel(parts) < needed || !Match(pattern, value, moment))
            continue;
        if (IsReal(parts, moment)) {
            if ((PartsOf(field.format) & kShortYear) &&
                (moment.year < kFirstShortYear || moment.year > kLastShortYear)) {
                fault = Quoted(input) + " has a year that YY cannot hold: only " +
                        std::to_string(kFirstShortYear) + " to " + std::to_string(kLastShortYear) +
                        " read back";
                return false;
            }
            return true;
        }
        shaped += (shaped.empty() ? "" : "|") + std::string(pattern);
    }
    fault = shaped.empty() ? Quoted(input) + " is no date by " + Listed(patterns)
                           : Quoted(input) + " is no real date by " + Listed(shaped);
    return false;
}

// Zeros in every digit place of format, read by it: a real moment where the format holds a time
// alone (000000 is midnight) or a two-digit year alone, else none, and then the way an empty value
// is written. So zeros read back as empty exactly where they can be no moment.
std::optional<std::string> ZerosRead(std::string_view format)
{
    Moment moment;
    if (!Match(format, Render(format, Moment{}, true), moment) || !IsReal(PartsOf(format), moment))
        return std::nullopt;
    return CanonicalText(format, moment);
}

} // namespace

int Level(std::string_view pattern)
{
    return DateLevel(PartsOf(pattern));
}

bool IsIsoDate(std::string_view text)
{
    constexpr std::string_view kIso = "YYYY-MM-DD";
    Moment moment;
    return Match(kIso, text, moment) && IsReal(PartsOf(kIso), moment);
}

std::optional<FieldProblem> Problem(const LayoutField& field)
{
    const std::string format = "the format '" + field.format + "' ";
    if (field.format.empty())
        return FieldProblem{"format", "a date needs a format, such as YYYYMMDD"};
    if (auto problem = PatternProblem(field.format))
        return FieldProblem{"format", format + *problem};
    for (char c : field.format) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return FieldProblem{"format", format + "has a character that is not ASCII"};
    }
    if (field.format.size() != field.length)
        return FieldProblem{"format", format + "is " + std::to_string(field.format.size()) +
                                          " characters long, not the field's " +
                                          std::to_string(field.length)};
    const std::string_view patterns = InputPatterns(field);
    const int needed = DateLevel(PartsOf(field.format));
    static constexpr const char* kLevels[] = {"", "year", "month", "day"};
    for (std::size_t start = 0; start <= patterns.size();) {
        const std::size_t bar = std::min(patterns.find('|', start), patterns.size());
        const std::string pattern(patterns.substr(start, bar - start));
        start = bar + 1;
        if (pattern.empty())
            return FieldProblem{"input", "the input patterns '" + field.input + "' have an empty one"};
        if (auto problem = PatternProblem(pattern))
            return FieldProblem{"input", "the input pattern '" + pattern + "' " + *problem};
        if (DateLevel(PartsOf(pattern)) < needed)
            return FieldProblem{"input", "the input pattern '" + pattern + "' gives no " + kLevels[needed] +
                                             ", which " + format + "writes"};
    }
    return std::nullopt;
}

bool Write(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault)
{
    if (!present || Trimmed(input).empty()) {
        if (field.empty == EmptyValue::Error) {
            fault = "the value is empty, and the field needs a date";
            return false;
        }
        if (field.empty == EmptyValue::Zero)
            out = Render(field.format, Moment{}, true);
        else
            out.assign(field.length, ' ');
        return true;
    }
    Moment moment;
    if (!Prepare(field, input, moment, fault))
        return false;
    out = Render(field.format, moment, false);
    return true;
}

bool Canonical(
    const LayoutField& field, std::string_view input, bool present, std::string& out, std::string& fault)
{
    if (!present || Trimmed(input).empty()) {
        if (field.empty == EmptyValue::Error) {
            fault = "the value is empty, and the field needs a date";
            return false;
        }
        const std::optional<std::string> zeros =
            field.empty == EmptyValue::Zero ? ZerosRead(field.format) : std::nullopt;
        out = zeros.value_or(std::string());
        return true;
    }
    Moment moment;
    if (!Prepare(field, input, moment, fault))
        return false;
    out = CanonicalText(field.format, moment);
    return true;
}

bool Read(const LayoutField& field, std::string_view written, std::string& out, std::string& fault)
{
    if (written.find_first_not_of(' ') == std::string_view::npos) {
        out.clear();
        return true;
    }
    Moment moment;
    if (!Match(field.format, written, moment) || !IsReal(PartsOf(field.format), moment)) {
        if (written == Render(field.format, Moment{}, true)) { // zeros that are no moment: empty
            out.clear();
            return true;
        }
        fault = Quoted(written) + " is no date by " + field.format;
        return false;
    }
    out = CanonicalText(field.format, moment);
    return true;
}

} // namespace padwright::Typed::Dates
