#include "conversion/layoutfile/LayoutRows.h"

#include "conversion/csv/CsvWriting.h"
#include "conversion/derived/DerivedValue.h"
#include "conversion/text/TextWidth.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <tuple>
#include <type_traits>

// Reading a layout file takes four steps, each over the whole (small) text: split it into rows of
// cells, checking the UTF-8 on the way; find the named columns in the header row; read each further
// row into a field; check that no two fields overlap. The first problem found ends the reading.
//
// The CSV reading is the lenient one of common CSV tools: a quote opens a quoted cell only at the
// cell's start, text after a closing quote belongs to the cell, and a CR that no LF follows is text.
// Unlike the engine's record reading, line breaks inside quotes are kept as they are: they may be part
// of a column's name.

namespace padwright::LayoutFile {
namespace {

// Bytes of the valid UTF-8 character at text[at], or 0 when none starts there.
std::size_t characterLength(std::string_view text, std::size_t at, char32_t& codePoint)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const int length = TextWidth::Utf8Sequence(p, p + (text.size() - at), codePoint);
    return length < 0 ? 0 : static_cast<std::size_t>(length);
}

std::string hexByte(unsigned char byte)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

// The file's rows, without those that hold no byte at all. Every line feed, inside quotes too,
// starts a new line of the file.
std::variant<std::vector<Row>, Problem> splitRows(std::string_view text)
{
    std::vector<Row> rows;
    std::uint64_t line = 1;
    std::size_t at = 0;
    auto atRowEnd = [&] {
        return text[at] == '\n' || (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
    };
    auto skipRowEnd = [&] {
        at += text[at] == '\r' ? 2 : 1;
        ++line;
    };
    // Moves the character at `at` into cell; a problem when it is not valid UTF-8.
    auto takeCharacter = [&](std::string& cell, std::size_t column) -> std::optional<Problem> {
        char32_t codePoint;
        const std::size_t length = characterLength(text, at, codePoint);
        if (length == 0)
            return Problem{line, column,
                           "the file is not valid UTF-8 (byte " +
                               hexByte(static_cast<unsigned char>(text[at])) + ")"};
        cell.append(text.substr(at, length));
        if (text[at] == '\n')
            ++line;
        at += length;
        return std::nullopt;
    };

    while (at < text.size()) {
        if (atRowEnd()) {
            skipRowEnd();
            continue;
        }
        Row row{line, {}};
        for (;;) {
            const std::size_t column = row.cells.size() + 1;
            std::string cell;
            if (at < text.size() && text[at] == '"') {
                const std::uint64_t openingLine = line;
                ++at;
                for (;;) {
                    if (at == text.size())
                        return Problem{openingLine, column, "the quote that opens this cell is never closed"};
                    if (text[at] == '"') {
                        ++at;
                        if (at == text.size() || text[at] != '"')
                            break;
                        cell += '"';
                        ++at;
                        continue;
                    }
                    if (auto problem = takeCharacter(cell, column))
                        return *problem;
                }
            }
            while (at < text.size() && text[at] != ',' && !atRowEnd()) {
                if (auto problem = takeCharacter(cell, column))
                    return *problem;
            }
            row.cells.push_back(std::move(cell));
            if (at == text.size() || text[at] != ',')
                break;
            ++at;
        }
        if (at < text.size())
            skipRowEnd();
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// Why a cell cannot be read, for the caller to place.
struct Refusal
{
    std::string message;
};

// A start or a length: decimal digits, blanks around them allowed. what: "start" or "length".
std::variant<std::uint64_t, Refusal> readWholeNumber(std::string_view cell, std::string_view what)
{
    const std::string_view digits = trimBlanks(cell);
    if (digits.empty())
        return Refusal{"the " + std::string(what) + " is empty"};
    std::uint64_t number = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9')
            return Refusal{"the " + std::string(what) + " '" + std::string(digits) +
                           "' is not a whole number"};
        const auto value = static_cast<std::uint64_t>(digit - '0');
        if (number > (std::numeric_limits<std::uint64_t>::max() - value) / 10)
            return Refusal{"the " + std::string(what) + " '" + std::string(digits) + "' is too large"};
        number = number * 10 + value;
    }
    return number;
}

std::variant<Align, Refusal> readAlign(std::string_view cell)
{
    const std::string word = lowerAscii(trimBlanks(cell));
    if (word.empty() || word == "left")
        return Align::Left;
    if (word == "right")
        return Align::Right;
    return Refusal{"the align '" + std::string(cell) + "' is not left or right"};
}

std::variant<Overflow, Refusal> readOverflow(std::string_view cell)
{
    const std::string word = lowerAscii(trimBlanks(cell));
    if (word.empty() || word == "error")
        return Overflow::Error;
    if (word == "cut")
        return Overflow::Truncate;
    return Refusal{"the overflow '" + std::string(cell) + "' is not error or cut"};
}

// A pad is used as it is, blanks included: " " is the default pad, not an empty cell. The file is
// valid UTF-8 by now.
std::variant<std::string, Refusal> readPad(std::string_view cell, WidthUnit unit)
{
    if (cell.empty())
        return std::string(" ");
    char32_t codePoint;
    if (characterLength(cell, 0, codePoint) != cell.size())
        return Refusal{"the pad '" + std::string(cell) + "' is not one character"};
    if (codePoint < 0x20 || codePoint == 0x7F)
        return Refusal{"the pad is the control character " + hexByte(static_cast<unsigned char>(codePoint)) +
                       ", which does not show as one place of text"};
    if (unit == WidthUnit::Bytes && cell.size() != 1)
        return Refusal{"the pad '" + std::string(cell) + "' takes " + std::to_string(cell.size()) +
                       " bytes (with widths in bytes it must be an ASCII character)"};
    if (unit == WidthUnit::Display) {
        const std::uint64_t cells = TextWidth::Measure(cell, unit);
        if (cells != 1)
            return Refusal{"the pad '" + std::string(cell) + "' is " + std::to_string(cells) +
                           " terminal cells wide (with widths in terminal cells it must be 1 wide)"};
    }
    return std::string(cell);
}
// default, index 0).
std::variant<std::size_t, Refusal>
readWord(std::string_view cell, std::string_view what, std::initializer_list<std::string_view> words)
{
    const std::string word = lowerAscii(trimBlanks(cell));
    if (word.empty())
        return std::size_t{0};
    std::size_t index = 0;
    std::string known;
    for (std::string_view each : words) {
        if (word == each)
            return index;
        if (!each.empty())
            known += (known.empty() ? "" : ", ") + std::string(each);
        ++index;
    }
    return Refusal{"the " + std::string(what) + " '" + std::string(trimBlanks(cell)) + "' is not one of " +
                   known};
}

// A point or a decimal mark: '.' or ','; point also "implied" (0).
std::variant<char, Refusal> readMark(std::string_view cell, std::string_view what, char otherwise)
{
    const std::string word = lowerAscii(trimBlanks(cell));
    if (word.empty())
        return otherwise;
    if (word == "." || word == ",")
        return word[0];
    if (otherwise == 0 && word == "implied")
        return char{0};
    return Refusal{"the " + std::string(what) + " '" + std::string(trimBlanks(cell)) + "' is not " +
                   (otherwise == 0 ? "implied, " : "") + "'.' or ','"};
}

// A row's cell in the named column; empty where the header row does not name it or the row is short.
std::string_view cellOf(const Row& row, const FieldReading& reading, Named named)
{
    const std::optional<std::size_t>& index = reading.columns[named];
    return !index || *index >= row.cells.size() ? std::string_view{} : row.cells[*index];
}

// A problem at the row's cell in the named column (column 0 where the header row does not name it).
Problem problemAt(const Row& row, const FieldReading& reading, Named named, std::string message)
{
    const std::optional<std::size_t>& index = reading.columns[named];
    return Problem{row.line, index ? *index + 1 : 0, std::move(message)};
}

// A typed field read from its row, checked against its type. A number is right-aligned and
// zero-filled unless its align and pad cells say otherwise.
std::optional<Problem> checkTyped(const Row& row, const FieldReading& reading, LayoutField& field)
{
    auto cellOf = [&](Named named) { return LayoutFile::cellOf(row, reading, named); };
    auto problemAt = [&](Named named, std::string message) {
        return LayoutFile::problemAt(row, reading, named, std::move(message));
    };
    if (field.type == FieldType::Number) {
        if (trimBlanks(cellOf(kAlign)).empty())
            field.align = Align::Right;
        if (cellOf(kPad).empty())
            field.pad = "0";
        if (field.overflow == Overflow::Truncate)
            return problemAt(kOverflow, "a number is never cut: its overflow must be error");
    }
    if (auto problem = Typed::Problem(field)) {
        const auto named = std::find(kHeaderWords.begin(), kHeaderWords.end(), problem->column);
        return problemAt(named == kHeaderWords.end() || !reading.columns[named - kHeaderWords.begin()]
                             ? kType
                             : static_cast<Named>(named - kHeaderWords.begin()),
                         std::move(problem->message));
    }
    // Its pads fill the length in the unit: in bytes of UTF-8, an 'é' takes two places.
    if (const std::uint64_t width = TextWidth::Measure(field.value, reading.unit);
        field.type == FieldType::Constant && width > field.length)
        return problemAt(kValue, "the constant '" + field.value + "' is " + std::to_string(width) + " " +
                                     TextWidth::UnitName(reading.unit) + " wide, wider than the field's " +
                                     std::to_string(field.length));
    return std::nullopt;
}

// The typed fields' columns of a row: what they say, checked against the type. An empty cell, or a
// column the header row does not name, is the default. Where the reading takes derived values, a
// value starting with '=' on a field of any type but a constant is one.
std::variant<FieldRow, Problem> readTyped(const Row& row, const FieldReading& reading, LayoutField field)
{
    auto cellOf = [&](Named named) { return LayoutFile::cellOf(row, reading, named); };
    auto problemAt = [&](Named named, std::string message) {
        return LayoutFile::problemAt(row, reading, named, std::move(message));
    };
    // Sets into to the word's index among words; a problem when the cell names none of them.
    auto choose = [&](Named named, std::initializer_list<std::string_view> words,
                      auto& into) -> std::optional<Problem> {
        auto read = readWord(cellOf(named), kHeaderWords[named], words);
        if (auto* refusal = std::get_if<Refusal>(&read))
            return problemAt(named, std::move(refusal->message));
        into = static_cast<std::remove_reference_t<decltype(into)>>(std::get<std::size_t>(read));
        return std::nullopt;
    };
    for (auto problem :
         {choose(kType, {"text", "number", "date", "constant"}, field.type),
          choose(kSign, {"minus", "leading", "trailing", "zoned", "zoned-ascii", "zoned-leading", "none"},
                 field.sign),
          choose(kRound, {"error", "half-up", "half-even"}, field.round),
          choose(kEmpty, {"", "zero", "blank", "error"}, field.empty),
          choose(kCase, {"", "upper", "lower"}, field.letterCase)}) {
        if (problem)
            return std::move(*problem);
    }

    if (!trimBlanks(cellOf(kScale)).empty()) {
        auto scale = readWholeNumber(cellOf(kScale), "scale");
        if (auto* refusal = std::get_if<Refusal>(&scale))
            return problemAt(kScale, std::move(refusal->message));
        if (std::get<std::uint64_t>(scale) > field.length)
            return problemAt(kScale, "the scale " + std::to_string(std::get<std::uint64_t>(scale)) +
                                         " is more digits than the field's length of " +
                                         std::to_string(field.length));
        field.scale = static_cast<std::uint32_t>(std::get<std::uint64_t>(scale));
    }
    for (auto [named, into, otherwise] :
         {std::tuple{kPoint, &field.point, char{0}}, std::tuple{kDecimal, &field.decimal, '.'}}) {
        auto mark = readMark(cellOf(named), kHeaderWords[named], otherwise);
        if (auto* refusal = std::get_if<Refusal>(&mark))
            return problemAt(named, std::move(refusal->message));
        *into = std::get<char>(mark);
    }
    field.format = std::string(trimBlanks(cellOf(kFormat)));
    field.input = std::string(trimBlanks(cellOf(kInput)));
    field.value = std::string(cellOf(kValue)); // as it is: a constant's blanks are its own
    std::optional<DerivedValue> derived;
    if (reading.derivedValues && field.type != FieldType::Constant &&
        trimBlanks(field.value).starts_with('=')) {
        auto parsed = Derived::Parse(field.value);
        if (auto* refusal = std::get_if<std::string>(&parsed))
            return problemAt(kValue, std::move(*refusal));
        derived = std::move(std::get<DerivedValue>(parsed));
        field.value.clear(); // worked out, not placed: to its type, a field that takes no value
    }
    if (auto problem = checkTyped(row, reading, field))
        return std::move(*problem);
    return FieldRow{std::move(field), std::move(derived)};
}

} // namespace

std::variant<HeaderColumns, Problem> readHeader(const Row& header)
{
    HeaderColumns columns;
    for (std::size_t index = 0; index < header.cells.size(); ++index) {
        const std::string name = lowerAscii(trimBlanks(header.cells[index]));
        const auto word = std::find(kHeaderWords.begin(), kHeaderWords.end(), name);
        if (word == kHeaderWords.end())
            continue; // a column the reading does not use
        std::optional<std::size_t>& column = columns[word - kHeaderWords.begin()];
        if (column)
            return Problem{header.line, index + 1,
                           "the header row names the '" + name + "' column twice (also in column " +
                               std::to_string(*column + 1) + ")"};
        column = index;
    }
    for (Named required : {kColumn, kStart, kLength}) {
        if (!columns[required])
            return Problem{header.line, 0,
                           "the header row has no '" + std::string(kHeaderWords[required]) +
                               "' column (it needs column, start and length)"};
    }
    return columns;
}

std::variant<FieldRow, Problem> readField(const Row& row, FieldReading& reading)
{
    auto cellOf = [&](Named named) -> std::string_view {
        const std::optional<std::size_t>& index = reading.columns[named];
        if (!index || *index >= row.cells.size())
            return {}; // a short row's missing cells are empty
        return row.cells[*index];
    };
    auto problemAt = [&](Named named, std::string message) {
        return Problem{row.line, *reading.columns[named] + 1, std::move(message)};
    };

    LayoutField field;
    field.column = std::string(cellOf(kColumn));

    auto start = readWholeNumber(cellOf(kStart), "start");
    if (auto* refusal = std::get_if<Refusal>(&start))
        return problemAt(kStart, std::move(refusal->message));
    field.start = std::get<std::uint64_t>(start);
    if (reading.first)
        reading.fromOne = field.start == 1;
    reading.first = false;
    if (reading.fromOne) {
        if (field.start == 0)
            return problemAt(kStart, "a start of 0 is not allowed: the first field starts at 1, so "
                                     "starts count from 1");
        --field.start;
    }

    auto length = readWholeNumber(cellOf(kLength), "length");
    if (auto* refusal = std::get_if<Refusal>(&length))
        return problemAt(kLength, std::move(refusal->message));
    field.length = std::get<std::uint64_t>(length);
    if (field.length == 0)
        return problemAt(kLength, "a length must be at least 1");
    // Compared without adding them: either may be as large as a whole number of 64 bits.
    if (field.length > kLongestRecord || field.start > kLongestRecord - field.length)
        return problemAt(field.length > kLongestRecord ? kLength : kStart,
                         "the field ends past the longest record a layout may describe (" +
                             std::to_string(kLongestRecord) + " " + TextWidth::UnitName(reading.unit) + ")");

    // An optional column that the header row does not name reads as empty cells: the defaults.
    auto align = readAlign(cellOf(kAlign));
    if (auto* refusal = std::get_if<Refusal>(&align))
        return problemAt(kAlign, std::move(refusal->message));
    field.align = std::get<Align>(align);

    auto pad = readPad(cellOf(kPad), reading.unit);
    if (auto* refusal = std::get_if<Refusal>(&pad))
        return problemAt(kPad, std::move(refusal->message));
    field.pad = std::move(std::get<std::string>(pad));

    auto overflow = readOverflow(cellOf(kOverflow));
    if (auto* refusal = std::get_if<Refusal>(&overflow))
        return problemAt(kOverflow, std::move(refusal->message));
    field.overflow = std::get<Overflow>(overflow);
    return readTyped(row, reading, std::move(field));
}

namespace {

std::string describeField(const LayoutField& field, std::uint64_t line)
{
    const std::string where = " (line " + std::to_string(line) + ")";
    return field.column.empty() ? "an unnamed field" + where : "field '" + field.column + "'" + where;
}

// Fields sorted by start, then by line: two overlap somewhere exactly when two neighbours do. The
} // namespace

// problem lies with the later of the two in the file.
std::optional<Problem> findOverlap(const std::vector<LayoutField>& fields,
                                   const std::vector<std::uint64_t>& lines,
                                   std::size_t startColumn)
{
    std::vector<std::size_t> order(fields.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return fields[a].start < fields[b].start; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const LayoutField& before = fields[order[i - 1]];
        const LayoutField& next = fields[order[i]];
        if (before.start + before.length <= next.start)
            continue;
        const std::size_t earlier = std::min(order[i - 1], order[i]);
        const std::size_t later = std::max(order[i - 1], order[i]);
        return Problem{lines[later], startColumn,
                       describeField(fields[later], lines[later]) + " overlaps " +
                           describeField(fields[earlier], lines[earlier])};
    }
    return std::nullopt;
}

// A cell with a blank at either end is quoted too, so that it survives tools that trim cells.
void appendCell(std::string& out, std::string_view cell)
{
    CsvWriting::AppendField(out, cell, ',', !cell.empty() && (isBlank(cell.front()) || isBlank(cell.back())));
}

// The typed columns' cells of field, each after a comma; a text's are empty.
void appendTyped(std::string& out, const LayoutField& field)
{
    constexpr std::string_view kTypes[] = {"text", "number", "date", "constant"};
    constexpr std::string_view kSigns[] = {"minus",       "leading",       "trailing", "zoned",
                                           "zoned-ascii", "zoned-leading", "none"};
    constexpr std::string_view kRounds[] = {"error", "half-up", "half-even"};
    constexpr std::string_view kEmpties[] = {"", "zero", "blank", "error"};
    constexpr std::string_view kCases[] = {"", "upper", "lower"};
    const bool number = field.type == FieldType::Number;
    out += ',';
    out += kTypes[static_cast<std::size_t>(field.type)];
    out += ',' + (number ? std::to_string(field.scale) : std::string()) + ',';
    if (number) // a point or a decimal mark may be the comma, which is quoted
        appendCell(out, field.point == 0 ? std::string("implied") : std::string(1, field.point));
    out += ',' + std::string(number ? kSigns[static_cast<std::size_t>(field.sign)] : "") + ',';
    if (number)
        appendCell(out, std::string(1, field.decimal));
    out += ',' + std::string(number ? kRounds[static_cast<std::size_t>(field.round)] : "");
    out += ',' + std::string(kEmpties[static_cast<std::size_t>(field.empty)]) + ',';
    appendCell(out, field.format);
    out += ',';
    appendCell(out, field.input);
    out += ',';
    appendCell(out, field.value);
    out += ',' + std::string(kCases[static_cast<std::size_t>(field.letterCase)]);
}

} // namespace padwright::LayoutFile
