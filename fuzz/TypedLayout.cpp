/*
 * Turns an ordinary layout field into a typed one from two fuzz input bytes, and makes input cells
 * that such a field can read. MakeTyped picks a type from the low bits of kind, sets it up through
 * makeNumber, makeDate or makeConstant, and puts the field back as it was if Typed::Problem still
 * rejects it. FieldsByColumn maps input columns to field indices. MakeCells walks the text and
 * rewrites each cell whose column has a field marked in makesCells, using Cell (dateCell or
 * numberCell). CanonicalReading and QuickWayAgrees serve the checks that follow a conversion.
 */
#include "TypedLayout.h"

#include "conversion/text/TextWidth.h"
#include "conversion/typed/TypedParts.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace padwright::TypedFuzz {
namespace {

// Indexed by kind bits 2-4, so all eight 3-bit values hit an entry.
constexpr const char* kFormats[] = {"YYYYMMDD",   "YYMMDD", "DDMMYYYY",       "YYDDD",
                                    "YYYY-MM-DD", "HHmmss", "YYYYMMDDHHmmss", "HHmm"};
// Custom input patterns; those a format cannot take (a time alone for a date) leave it the default.
constexpr const char* kInputs[] = {"DD.MM.YYYY|YYYY-MM-DD", "YYYYMMDD|DD/MM/YY|YYDDD",
                                   "HH:mm:ss|YYYY-MM-DDTHH:mm|HH:mm"};
// The patterns dateCell chooses from when field.input is empty.
constexpr std::string_view kDefaultInput = "YYYY-MM-DD|YYYY-MM-DDTHH:mm:ss|YYYY-MM-DD HH:mm:ss";
// A record-type code, a version, a wide character, blanks of its own; empty: a filler of pads.
constexpr const char* kConstants[] = {"", "D", "01", "HDR", "\xc3\xa9", "\xe6\x9d\xb1", " x ", "0"};
// Years beyond the plain run 1950-2077: leap centuries and not, the edges of two-digit years, the
// first and last a pattern holds, and none.
constexpr int kYears[] = {1900, 2000, 2100, 1968, 1969, 2068, 2069, 1, 9999, 2024, 2023, 1600, 0};

void makeNumber(LayoutField& field, std::uint8_t kind, std::uint8_t choices)
{
    field.type = FieldType::Number;
    // Values 0-6 are cast to NumberSign as they are, and 7 becomes Minus.
    const unsigned sign = (kind >> 2) & 7u;
    field.sign = sign == 7 ? NumberSign::Minus : static_cast<NumberSign>(sign);
    field.scale = (kind >> 5) & 3u;
    constexpr char kPoints[] = {0, '.', ',', 0};
    // With scale 0 there is no point character; otherwise choices bits 0-1 give none, '.', ',' or
    // none.
    field.point = field.scale == 0 ? 0 : kPoints[choices & 3u];
    field.decimal = choices & 4 ? ',' : '.';
    constexpr Rounding kRoundings[] = {Rounding::Error, Rounding::HalfUp, Rounding::HalfEven,
                                       Rounding::Error};
    field.round = kRoundings[(choices >> 3) & 3u];
    field.overflow = Overflow::Error; // a number is never cut
    // Any pad other than these four single characters is reset to a blank.
    if (field.pad != " " && field.pad != "0" && field.pad != "*" && field.pad != "_")
        field.pad = " ";
    // A zero pad is dropped for left-aligned numbers.
    if (field.pad == "0" && field.align == Align::Left)
        field.pad = " ";
    // Grows the length one step at a time, at most eight times, while the only problem
    // Typed::Problem reports is in "length". Any other problem stops the loop and is left for
    // MakeTyped to catch.
    for (int longer = 0; longer < 8; ++longer) {
        const auto problem = Typed::Problem(field);
        if (!problem || problem->column != "length")
            break;
        ++field.length;
    }
}

void makeDate(LayoutField& field, std::uint8_t kind)
{
    field.type = FieldType::Date;
    field.format = kFormats[(kind >> 2) & 7u];
    // The length is the format's size, so "YYYYMMDD" gives 8 and "HHmm" gives 4.
    field.length = field.format.size();
    const unsigned input = (kind >> 5) & 3u;
    // 0 keeps the default patterns; 1-3 pick kInputs[0]-kInputs[2].
    field.input = input == 0 ? "" : kInputs[input - 1];
    if (const auto problem = Typed::Problem(field); problem && problem->column == "input")
        field.input.clear();
}

void makeConstant(LayoutField& field, std::uint8_t kind)
{
    field.type = FieldType::Constant;
    field.value = kConstants[(kind >> 2) & 7u];
    // The length only widens, to at least the value's width in characters, and never shrinks.
    field.length = std::max(field.length, TextWidth::Measure(field.value, WidthUnit::Chars));
}

// The next byte of a cell, 0 past its end.
struct Bytes
{
    std::string_view bytes;
    std::size_t at = 0;
    // Returning 0 past the end lets a short cell still fill every part of a pattern.
    unsigned next() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0u; }
};

// Pads with leading zeros, or keeps only the last digits when the number is too long; for example,
// 5 with 2 digits gives "05", and 2024 with 2 digits gives "24".
void appendDigits(std::string& out, unsigned number, std::size_t digits)
{
    std::string text = std::to_string(number);
    if (text.size() < digits)
        out.append(digits - text.size(), '0');
    out += text.substr(text.size() > digits ? text.size() - digits : 0);
}

// One part of a date pattern (letter repeated run times) filled from bytes; false when it is none.
bool appendPart(std::string& out, char letter, std::size_t run, Bytes& bytes)
{
    // A day of the year takes two bytes: the first, plus the second's low bit as bit 8, giving
    // 0-511. For example, 0x10 and 0x01 give 272.
    const unsigned b = letter == 'D' && run == 3 ? bytes.next() | (bytes.next() & 1u) << 8 : bytes.next();
    // Bytes below 128 give the years 1950-2077.
    if (letter == 'Y' && run == 4)
        appendDigits(out, b < 128 ? 1950 + b : kYears[b % std::size(kYears)], 4);
    else if (letter == 'Y' && run == 2)
        appendDigits(out, b % 100, 2);
    else if (letter == 'M' && run == 2)
        appendDigits(out, b < 240 ? 1 + b % 12 : b % 16, 2);
    else if (letter == 'D' && run == 2)
        appendDigits(out, b < 248 ? 1 + b % 31 : (b & 1u) * 32, 2); // or 0, or 32
    else if (letter == 'D' && run == 3)
        appendDigits(out, b % 368, 3);
    else if (letter == 'H' && run == 2)
        appendDigits(out, b % 25, 2);
    else if ((letter == 'm' || letter == 's') && run == 2)
        appendDigits(out, b % 61, 2);
    else
        return false;
    // A false return (a run such as "YYY" or a single "M") makes dateCell copy the run as literal
    // text.
    return true;
}

std::string dateCell(const LayoutField& field, std::string_view cell)
{
    // An empty cell stays empty, so no pattern is chosen.
    if (cell.empty())
        return {};
    Bytes bytes{cell};
    const std::string_view patterns = field.input.empty() ? kDefaultInput : std::string_view(field.input);
    // The number of patterns is the number of '|' plus one.
    const auto count = static_cast<unsigned>(std::count(patterns.begin(), patterns.end(), '|') + 1);
    std::string_view pattern = patterns;
    // The first byte chooses a pattern by index modulo the count; with the three default patterns,
    // byte 4 skips one and picks "YYYY-MM-DDTHH:mm:ss".
    for (unsigned skip = bytes.next() % count; skip > 0; --skip)
        pattern.remove_prefix(pattern.find('|') + 1);
    pattern = pattern.substr(0, pattern.find('|'));
    std::string out;
    // Each run of one repeated character is handled as a unit. Runs of Y, M, D, H, m or s are
    // filled by appendPart, while separators such as '-', ':' and 'T' are copied as they are.
    for (std::size_t at = 0; at < pattern.size();) {
        std::size_t run = 1;
        while (at + run < pattern.size() && pattern[at + run] == pattern[at])
            ++run;
        if (std::string_view("YMDHms").find(pattern[at]) == std::string_view::npos ||
            !appendPart(out, pattern[at], run, bytes))
            out.append(pattern.substr(at, run));
        at += run;
    }
    return out;
}

std::string numberCell(const LayoutField& field, std::string_view cell)
{
    const char other = field.decimal == '.' ? ',' : '.';
    std::string out;
    for (const char byte : cell) {
        const auto b = static_cast<unsigned char>(byte);
        // Digits, signs, blanks, apostrophes and bytes from 0xC8 up pass through unchanged.
        if (std::string_view("0123456789-+ '").find(byte) != std::string_view::npos || b >= 0xC8)
            out += byte;
        else if (byte == '.' || byte == ',')
            out += byte == '.' ? field.decimal : other;
        else
            out += b < 0xC0 ? static_cast<char>('0' + (b + 2) % 10) : other;
    }
    return out;
}

} // namespace

bool MakeTyped(LayoutField& field, std::uint8_t kind, std::uint8_t choices)
{
    // Kept so that a rejected field can be restored whole.
    const LayoutField plain = field;
    constexpr EmptyValue kEmpty[] = {EmptyValue::Default, EmptyValue::Zero, EmptyValue::Blank,
                                     EmptyValue::Error};
    switch (kind & 3u) {
    case 0: {
        constexpr LetterCase kCases[] = {LetterCase::AsIs, LetterCase::Upper, LetterCase::Lower,
                                         LetterCase::Upper};
        field.letterCase = kCases[(kind >> 2) & 3u];
        break;
    }
    case 1:
        makeNumber(field, kind, choices);
        // Choices bits 5-6 set what an empty value writes, for numbers and dates alike.
        field.empty = kEmpty[(choices >> 5) & 3u];
        break;
    case 2:
        makeDate(field, kind);
        field.empty = kEmpty[(choices >> 5) & 3u];
        break;
    case 3:
        makeConstant(field, kind);
        break;
    }
    // A text field in a letter case is checked as well; any field still rejected returns as it was
    // given.
    if (Typed::Problem(field)) {
        field = plain;
        return false;
    }
    // Only numbers and dates can ask for made cells, and bit 7 of kind turns that off.
    return (field.type == FieldType::Number || field.type == FieldType::Date) && !(kind & 128);
}

std::string Cell(const LayoutField& field, std::string_view bytes)
{
    // Any field that is not a date goes to numberCell.
    return field.type == FieldType::Date ? dateCell(field, bytes) : numberCell(field, bytes);
}

std::vector<std::vector<std::size_t>> FieldsByColumn(const std::vector<LayoutField>& layout,
                                                     const std::vector<std::string>* names)
{
    // The four-iterator std::equal fails on different lengths, so this only matches names of the
    // same length that differ in ASCII letter case.
    const auto sameLetters = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    };
    // With names there is one slot per name; without names, the list grows as fields are placed.
    std::vector<std::vector<std::size_t>> columns(names ? names->size() : 0);
    // taken counts only the fields that get placed. Without names, the layout [text, constant,
    // number] gives the columns [[0], [2]].
    for (std::size_t index = 0, taken = 0; index < layout.size(); ++index) {
        const std::string& name = layout[index].column;
        // Constants never take a column; with names, neither does a field with no column name.
        if (layout[index].type == FieldType::Constant || (names && name.empty()))
            continue;
        std::size_t column = taken++;
        if (names) {
            column = names->size();
            // An exact match is looked for first, and only then one that ignores letter case;
            // within a pass the first matching name wins.
            for (int loose = 0; loose < 2 && column == names->size(); ++loose) {
                for (std::size_t i = 0; i < names->size() && column == names->size(); ++i) {
                    if (loose ? sameLetters((*names)[i], name) : (*names)[i] == name)
                        column = i;
                }
            }
            if (column == names->size())
                continue; // the conversion fails: the header row lacks the name
        }
        columns.resize(std::max(columns.size(), column + 1));
        columns[column].push_back(index);
    }
    return columns;
}

MadeCells MakeCells(std::string_view text,
                    const std::vector<LayoutField>& layout,
                    const std::vector<bool>& makesCells,
                    const std::vector<std::vector<std::size_t>>& columns,
                    char delimiter,
                    bool quote)
{
    MadeCells made;
    const std::vector<std::size_t> none;
    std::size_t column = 0;
    // Running to text.size() inclusive processes the last cell even without a final line feed; an
    // empty text yields one empty cell.
    for (std::size_t at = 0, start = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '\n' && text[at] != delimiter)
            continue;
        const std::string_view cell = text.substr(start, at - start);
        // A column past the map has no fields, so its cell is copied.
        const std::vector<std::size_t>& fields = column < columns.size() ? columns[column] : none;
        // The first field of the column marked in makesCells decides the made value.
        const auto maker =
            std::find_if(fields.begin(), fields.end(), [&](std::size_t index) { return makesCells[index]; });
        if (maker == fields.end()) {
            made.text += cell;
        } else {
            const std::string value = Cell(layout[*maker], cell);
            // Every field of that column is recorded with the same value, marked or not.
            for (std::size_t index : fields)
                made.values.emplace_back(index, value);
            const bool quoted = quote && value.find(delimiter) != std::string::npos;
            made.text += quoted ? '"' + value + '"' : value; // no quote in a value made
        }
        if (at < text.size())
            made.text += text[at];
        // The column count resets at a line feed and advances at a delimiter.
        column = at < text.size() && text[at] == delimiter ? column + 1 : 0;
        start = at + 1;
    }
    return made;
}

std::vector<LayoutField> CanonicalReading(std::vector<LayoutField> layout)
{
    for (LayoutField& field : layout) {
        // All number fields read '.' as the decimal mark, whatever they write.
        if (field.type == FieldType::Number)
            field.decimal = '.';
        if (field.type != FieldType::Date)
            continue;
        // A format is taken as having a date part if it holds 'Y', a time part if it holds "HH",
        // and seconds if it holds "ss". For example, "YYYYMMDDHHmmss" becomes "YYYY-MM-DD
        // HH:mm:ss", "HHmm" becomes "HH:mm", and "YYDDD" becomes "YYYY-MM-DD".
        const bool date = field.format.find('Y') != std::string::npos;
        const bool time = field.format.find("HH") != std::string::npos;
        const bool seconds = field.format.find("ss") != std::string::npos;
        field.input = std::string(date ? "YYYY-MM-DD" : "") + (date && time ? " " : "") +
                      (time ? (seconds ? "HH:mm:ss" : "HH:mm") : "");
    }
    return layout;
}

bool QuickWayAgrees(const LayoutField& field, std::string_view value, std::string& difference)
{
    // Only numbers and dates have a quick way to compare.
    if (field.type != FieldType::Number && field.type != FieldType::Date)
        return true;
    // Filled with '?' so that any position the quick way leaves unwritten shows in the difference.
    std::string quick(static_cast<std::size_t>(field.length), '?');
    // A value the quick way declines counts as agreement.
    if (!Typed::QuickWrite(field, value, quick.data()))
        return true;
    std::string general, fault;
    const bool written = field.type == FieldType::Number
                             ? Typed::Numbers::Write(field, value, true, general, fault)
                             : Typed::Dates::Write(field, value, true, general, fault);
    if (written && general == quick)
        return true;
    difference = "the quick way wrote '" + quick + "', the general way " +
                 (written ? "'" + general + "'" : "failed: " + fault);
    return false;
}

} // namespace padwright::TypedFuzz
