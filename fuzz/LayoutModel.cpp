#include "LayoutModel.h"

#include <algorithm>
#include <utf8proc.h>
#include <vector>

namespace padwright::LayoutModel {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct Field
{
    std::string text; // as it is written: quotes taken off, CR and LF in CSV fields made blanks
    std::uint64_t line = 0;
};

struct Record
{
    std::vector<Field> fields; // none for a line without any byte
    bool final = false;        // the classic reading's final row, the one after the last line feed
};

struct Records
{
    std::vector<Record> records;
    bool open = false; // the last record's last field is a quoted field still open at the end
};

// Rows at line feeds, fields at every delimiter; one blank after a delimiter is dropped. A
// non-empty text has one row more than it has line feeds.
Records classicRecords(std::string_view text, char delimiter)
{
    Records parsed;
    if (text.empty())
        return parsed;
    std::uint64_t line = 1;
    for (std::size_t start = 0;; ++line) {
        const std::size_t lineFeed = text.find('\n', start);
        const std::string_view row =
            text.substr(start, lineFeed == std::string_view::npos ? lineFeed : lineFeed - start);
        Record record;
        record.final = lineFeed == std::string_view::npos;
        for (std::size_t at = 0; !row.empty();) {
            const std::size_t end = row.find(delimiter, at);
            record.fields.push_back({std::string(row.substr(at, end - at)), line});
            if (end == std::string_view::npos)
                break;
            at = end + 1;
            if (at < row.size() && row[at] == ' ')
                ++at;
        }
        parsed.records.push_back(std::move(record));
        if (lineFeed == std::string_view::npos)
            return parsed;
        start = lineFeed + 1;
    }
}

// Standard CSV, a byte at a time.
Records csvRecords(std::string_view text, char delimiter)
{
    Records parsed;
    std::size_t at = text.starts_with(kByteOrderMark) ? 3 : 0;
    const std::size_t size = text.size();
    auto recordEndAt = [&](std::size_t i) {
        return text[i] == '\n' || (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n');
    };
    std::uint64_t line = 1;
    while (at < size) {
        Record record;
        if (recordEndAt(at)) { // an empty line: a row of blank cells
            at += text[at] == '\r' ? 2 : 1;
            ++line;
            parsed.records.push_back(std::move(record));
            continue;
        }
        for (bool nextField = true; nextField;) {
            Field field{"", line};
            if (at < size && text[at] == '"') {
                for (++at;;) {
                    if (at == size) {
                        record.fields.push_back(std::move(field));
                        parsed.records.push_back(std::move(record));
                        parsed.open = true;
                        return parsed;
                    }
                    const char c = text[at++];
                    if (c == '"' && at < size && text[at] == '"') {
                        field.text += '"';
                        ++at;
                    } else if (c == '"') {
                        break;
                    } else {
                        line += c == '\n';
                        field.text += c == '\n' || c == '\r' ? ' ' : c;
                    }
                }
            }
            // Unquoted text, or what follows the closing quote; a lone CR is text, made a blank.
            for (; at < size && text[at] != delimiter && !recordEndAt(at); ++at)
                field.text += text[at] == '\r' ? ' ' : text[at];
            record.fields.push_back(std::move(field));
            nextField = at < size && text[at] == delimiter;
            if (nextField) {
                ++at; // a delimiter at the very end leaves an empty field after it
            } else if (at < size) {
                at += text[at] == '\r' ? 2 : 1;
                ++line;
            }
        }
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

// The well-formed UTF-8 sequences (The Unicode Standard, table 3-7): the lead bytes, the range of
// the second byte, the length. Every later byte is 80 to BF.
struct Form
{
    unsigned char leadLow, leadHigh, secondLow, secondHigh;
    std::size_t length;
};
constexpr Form kForms[] = {
    {0x00, 0x7F, 0x00, 0x00, 1}, {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
    {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// The length of the well-formed sequence at text[at], and its code point; 0 where none starts.
std::size_t sequenceAt(std::string_view text, std::size_t at, std::int32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    for (const Form& form : kForms) {
        if (byte(0) < form.leadLow || byte(0) > form.leadHigh)
            continue;
        if (text.size() - at < form.length)
            return 0;
        codePoint = form.length == 1 ? byte(0) : byte(0) & (0x7F >> form.length);
        for (std::size_t i = 1; i < form.length; ++i) {
            const unsigned char low = i == 1 ? form.secondLow : 0x80;
            const unsigned char high = i == 1 ? form.secondHigh : 0xBF;
            if (byte(i) < low || byte(i) > high)
                return 0;
            codePoint = codePoint << 6 | (byte(i) & 0x3F);
        }
        return form.length;
    }
    return 0;
}

struct Character
{
    std::size_t bytes;
    std::uint64_t width;
};

// A field's characters: each well-formed sequence one, each other byte one of width 1. No cut
// falls inside a character, in any unit.
std::vector<Character> charactersOf(std::string_view text, WidthUnit unit)
{
    std::vector<Character> characters;
    for (std::size_t at = 0; at < text.size();) {
        std::int32_t codePoint = 0;
        const std::size_t length = sequenceAt(text, at, codePoint);
        if (length == 0) {
            characters.push_back({1, 1});
            ++at;
            continue;
        }
        std::uint64_t width = 1;
        if (unit == WidthUnit::Bytes)
            width = length;
        else if (unit == WidthUnit::Display && utf8proc_category(codePoint) != UTF8PROC_CATEGORY_CC)
            width = static_cast<std::uint64_t>(utf8proc_charwidth(codePoint));
        characters.push_back({length, width});
        at += length;
    }
    return characters;
}

std::uint64_t widthOf(std::string_view text, WidthUnit unit)
{
    std::uint64_t width = 0;
    for (const Character& character : charactersOf(text, unit))
        width += character.width;
    return width;
}

// The start of text that fits in width, in whole characters; width: what it takes.
std::string_view cut(std::string_view text, WidthUnit unit, std::uint64_t& width)
{
    const std::uint64_t room = width;
    std::size_t bytes = 0;
    width = 0;
    for (const Character& character : charactersOf(text, unit)) {
        if (width + character.width > room)
            break;
        bytes += character.bytes;
        width += character.width;
    }
    return text.substr(0, bytes);
}

// Each column's widest field.
std::vector<std::uint64_t> measuredWidths(const Records& parsed, WidthUnit unit)
{
    std::vector<std::uint64_t> widths;
    for (const Record& record : parsed.records) {
        if (widths.size() < record.fields.size())
            widths.resize(record.fields.size(), 0);
        for (std::size_t column = 0; column < record.fields.size(); ++column)
            widths[column] = std::max(widths[column], widthOf(record.fields[column].text, unit));
    }
    return widths;
}

Result failure(std::string what, std::uint64_t line, std::size_t column)
{
    Result result;
    result.ok = false;
    result.what = std::move(what);
    result.line = line;
    result.column = column;
    return result;
}

} // namespace

Result layOut(std::string_view text, const ConversionOptions& options, std::uint64_t maxOutput)
{
    Records parsed = options.reading == Reading::Csv ? csvRecords(text, options.delimiter)
                                                     : classicRecords(text, options.delimiter);
    const WidthUnit unit = options.widthUnit;
    const bool given = !options.widths.empty();
    // With given widths the text after the last line feed is a row only when it holds any byte.
    if (given && options.reading == Reading::Classic && !parsed.records.empty() &&
        parsed.records.back().final && parsed.records.back().fields.empty() && text.ends_with('\n'))
        parsed.records.pop_back();
    const bool truncate = given && options.overflow == Overflow::Truncate;
    const auto unterminated = [&] {
        const Record& last = parsed.records.back();
        return failure("unterminated quoted field starting", last.fields.back().line, last.fields.size());
    };
    if (parsed.open && !given)
        return unterminated();

    std::vector<std::uint64_t> widths = given ? options.widths : measuredWidths(parsed, unit);
    const std::string_view rowEnd = options.rowEnd == RowEnd::CrLf ? "\r\n" : "\n";
    std::uint64_t rowBytes = rowEnd.size() + widths.size() * options.separator.size();
    for (std::uint64_t width : widths)
        rowBytes += width;
    if (parsed.records.size() * rowBytes + text.size() > maxOutput) {
        Result result;
        result.tooLarge = true;
        return result;
    }
    std::vector<bool> right(widths.size(), false);
    for (std::size_t column : options.rightAligned) {
        if (column < right.size())
            right[column] = true;
    }

    Result result;
    for (std::size_t row = 0; row < parsed.records.size(); ++row) {
        const Record& record = parsed.records[row];
        const bool openRecord = parsed.open && row + 1 == parsed.records.size();
        for (std::size_t column = 0; column < std::max(widths.size(), record.fields.size()); ++column) {
            const Field blank;
            const Field& field = column < record.fields.size() ? record.fields[column] : blank;
            // A quoted field left open is bad input, unless it broke a rule before the end.
            const bool openField = openRecord && column + 1 == record.fields.size();
            if (column >= widths.size()) {
                if (!truncate && (!openField || !field.text.empty()))
                    return failure("more fields than the " + std::to_string(widths.size()) + " given widths",
                                   field.line, column + 1);
                continue;
            }
            std::string_view kept = field.text;
            std::uint64_t width = widthOf(kept, unit);
            if (given && width > widths[column]) {
                // A field is measured to its end before it fails: one left open never ends.
                if (!truncate && openField)
                    return unterminated();
                if (!truncate) {
                    const std::string unitName = unit == WidthUnit::Bytes   ? "bytes"
                                                 : unit == WidthUnit::Chars ? "characters"
                                                                            : "display columns";
                    return failure("a field " + std::to_string(width) + " " + unitName +
                                       " wide, wider than its given width of " +
                                       std::to_string(widths[column]) + " " + unitName,
                                   field.line, column + 1);
                }
                width = widths[column];
                kept = cut(kept, unit, width);
            }
            std::uint64_t pad = widths[column] - width;
            // Only the classic reading's final row, with measured widths, ends one pad blank short.
            if (options.reading == Reading::Classic && !given && record.final &&
                column + 1 == widths.size() && pad > 0)
                --pad;
            if (!right[column])
                result.output += kept;
            result.output.append(pad, ' ');
            if (right[column])
                result.output += kept;
            result.output += options.separator;
        }
        if (openRecord)
            return unterminated();
        result.output += rowEnd;
    }
    result.widths = std::move(widths);
    return result;
}

} // namespace padwright::LayoutModel
