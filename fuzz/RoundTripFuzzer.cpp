// libFuzzer target for record layouts, code pages, the check and the way back. Each input chooses a
// layout and the options around it from its first bytes, and its small CSV text is converted
//   1. forward, from memory (ConvertStream), without the check;
//   2. forward again from a real file into an unnamed output file, through ConvertChecked with
//      the check on (options.verify), wherever the options allow the check (Unchecked);
//   3. back to CSV (FixedRecords::ConvertToCsv, --to-csv's engine) by the same layout, width unit,
//      row end, code page, delimiter and header;
//   4. forward once more from that CSV, read the standard way (the way back writes RFC 4180) with
//      every other option as in 1.
// Rules: nothing crashes, no sanitizer reports, the engine traps no failure; the checked
// conversion succeeds exactly when the unchecked one does (a failed check of a conversion that
// succeeded is a finding), with the same output or the same message; when 1 succeeds, so do 3 and 4,
// and 4 gives 1's output byte for byte, record by record, except in records the way back cannot
// read exactly. Those are, in 1's output:
//   - a text field of blanks alone whose pad is not a blank: the writer leaves a field that a
//     record lacks blank whatever its pad, so the way back reads such a field as empty, which is
//     written as pads;
//   - a field that holds a CR: the classic reading keeps a CR without a LF after it as data, and
//     the standard reading of the way back's CSV makes it a blank;
//   - in display columns, a field whose first character is zero wide: the way back gives it to the
//     character before it, in the field before;
//   - in bytes, a character across a field's edge: bytes that were no UTF-8 in two fields, which
//     together make one character, are read back whole, in one of them;
// and no record at all when, with --header, two fields name one column but differ otherwise than
// in their start (the way back writes a column for each, the way there takes the first of the
// name for both), or when the output is UTF-8 that is not valid (a character split between two
// fields is read back whole, in one of them) or begins with a byte-order mark (which the way back
// drops), or when a code page replaces characters in display columns (see replacedInDisplay). Fields that
// were cut, pads that also end or begin the data (a left-aligned "0" pad after "50", a right-aligned "*"
// before "*a") and zero-filled signed numbers all go round exactly: the way back takes every pad off and the
// way there puts them all back. Where the way back cannot read an output at all (invalid UTF-8, a leading
// mark, a CR kept as data last before a LF row end) or a record as written (a field that begins zero wide),
// the check may fail the conversion and the way back fail: neither is a broken rule.
//
// An input is a short header, then the text; a header byte past the input's end reads as zero.
//   byte 0    bit 0: standard CSV reading; bit 1: --header; bits 2-3: width unit (bytes, chars,
//             display, bytes); bits 4-5: row end (CR LF, LF, none, CR LF); bit 6: --extra-fields
//             ignore; bit 7: --unmappable replace (with a code page)
//   byte 1    bits 0-2: output encoding (UTF-8, ISO-8859-1, ISO-8859-15, CP1252, CP437, IBM037, by
//             the value modulo 6; IBM037 always without row ends); bits 3-4: delimiter (comma,
//             semicolon, tab, blank); bit 5: a byte-order mark before the text; bit 6: the text's
//             line feeds as CR LF; bit 7: two threads (one otherwise)
//   byte 2    bits 0-2: layout fields (1 to 6, the value modulo 6 plus 1); bits 3-5: the first
//             of the header row's names (with --header, the text follows a header row of six of
//             kNames, from this one on, in turn); bit 6: starts from the layout's end backwards
//             bit 7: typed fields
//   then      two bytes for each field: bits 0-3 its length less one; bits 4-5 the gap before it;
//             bit 6 right-aligned; bit 7 overflow cut. Then bits 0-2 its pad (kPads); bits 3-5
//             its column's name (kNames); bits 6-7 the name as it is, in upper case, in lower case
//             (ASCII letters) or empty (a field that takes no column with --header). With typed
//             fields, two more: its type and its type's choices (TypedFuzz::MakeTyped)
//   the rest  the text, at most kMaxText bytes; with typed fields, each cell that a number or a
//             date takes is made a value of its type from its bytes (TypedFuzz::Cell), quoted
//             where the standard reading needs it
//
// Typed fields keep these rules, and add theirs. The way back gives a number or a date in its
// canonical form ('.' as the decimal mark, a date as YYYY-MM-DD), which 4 reads by a layout
// that takes that form (TypedFuzz::CanonicalReading) and writes as 1 did: a typed field's bytes
// go round exactly, blank or not. A value that its type refuses fails the conversion, naming the
// line and a column that a typed field takes. The quick way writes what the general way writes
// for every value made, and a typed layout written as a layout file reads back the same.

#include "FuzzReport.h"
#include "MemoryStreams.h"
#include "TypedLayout.h"
#include "conversion/back/FixedRecords.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/options/ConversionOptions.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"
#include "conversion/typed/TypedValue.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace padwright {
namespace {

using FuzzReport::shown;

constexpr std::size_t kMaxText = 512;
constexpr const char* kEncodings[] = {"UTF-8", "ISO-8859-1", "ISO-8859-15", "CP1252", "CP437", "IBM037"};
constexpr char kDelimiters[] = {',', ';', '\t', ' '};
constexpr const char* kDelimiterWords[] = {"comma", "semicolon", "tab", "space"};
constexpr const char* kPads[] = {" ", "0", "*", "_", ".", "\xc2\xb7", "x", "\xc3\xa9"};
// Header names: plain, mixed case, beyond ASCII (in every code page here, and one that only some
// hold), with a blank inside.
constexpr const char* kNames[] = {"id",  "Name", "citt\xc3\xa0", "Amount",
                                  "x y", "N2",   "\xc3\x84rger", "Preis \xe2\x82\xac"};
constexpr std::size_t kHeaderNames = 6;
constexpr const char* kUnitNames[] = {"bytes", "chars", "display"};

struct Case
{
    ConversionOptions options;
    std::size_t encoding = 0; // in kEncodings
    std::size_t delimiter = 0;
    std::string text;             // as converted: header row, byte-order mark and CR LF included
    std::vector<bool> makesCells; // by layout field: its cells are made values of its type
    // The values made for typed fields: the field's index and the value.
    std::vector<std::pair<std::size_t, std::string>> typedValues;
    std::size_t firstName = 0; // in kNames, of the header row's names
};

const Case* g_case = nullptr;

std::shared_ptr<const Encoding> encodingOf(std::size_t index)
{
    static std::shared_ptr<const Encoding> opened[std::size(kEncodings)];
    if (index > 0 && !opened[index])
        opened[index] = Encoding::Open(kEncodings[index]);
    return opened[index];
}

std::string caseOf(std::string name, unsigned variant)
{
    for (char& c : name) {
        if (variant == 1)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (variant == 2)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return variant == 3 ? std::string() : name;
}

std::vector<LayoutField> parseLayout(const std::uint8_t*& at,
                                     const std::uint8_t* end,
                                     std::uint8_t shape,
                                     std::vector<bool>& makesCells)
{
    auto next = [&]() -> std::uint8_t { return at < end ? *at++ : 0; };
    std::vector<LayoutField> layout(shape % 8 % 6 + 1);
    makesCells.assign(layout.size(), false);
    std::uint64_t position = 0;
    for (std::size_t index = 0; index < layout.size(); ++index) {
        LayoutField& field = layout[index];
        const std::uint8_t form = next();
        const std::uint8_t fill = next();
        field.length = (form & 15u) + 1;
        field.align = form & 64 ? Align::Right : Align::Left;
        field.overflow = form & 128 ? Overflow::Truncate : Overflow::Error;
        field.pad = kPads[fill & 7u];
        field.column = caseOf(kNames[(fill >> 3) & 7u], fill >> 6);
        if (shape & 128) {
            const std::uint8_t kind = next();
            makesCells[index] = TypedFuzz::MakeTyped(field, kind, next());
        }
        position += (form >> 4) & 3u;
        field.start = position;
        position += field.length;
    }
    if (shape & 64) {
        for (LayoutField& field : layout)
            field.start = position - field.start - field.length;
    }
    return layout;
}

// The header row's names, as the delimiter parts them: a blank delimiter parts "x y".
std::vector<std::string> headerNames(const Case& input)
{
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < kHeaderNames; ++i) {
        if (i > 0)
            names.emplace_back();
        for (const char c : std::string_view(kNames[(input.firstName + i) % 8]))
            c == input.options.delimiter ? names.emplace_back() : names.back() += c;
    }
    return names;
}

// The layout fields that take each input column. The layout's names differ from kNames in the
// letter case of ASCII letters alone.
std::vector<std::vector<std::size_t>> fieldsByColumn(const Case& input)
{
    if (!input.options.header)
        return TypedFuzz::FieldsByColumn(input.options.layout, nullptr);
    const std::vector<std::string> names = headerNames(input);
    return TypedFuzz::FieldsByColumn(input.options.layout, &names);
}

Case parse(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* at = data;
    const std::uint8_t* end = data + size;
    auto next = [&]() -> std::uint8_t { return at < end ? *at++ : 0; };
    Case input;
    ConversionOptions& options = input.options;
    const std::uint8_t flags = next();
    const std::uint8_t choices = next();
    const std::uint8_t shape = next();
    options.separator.clear();
    options.reading = flags & 1 ? Reading::Csv : Reading::Classic;
    options.header = flags & 2;
    constexpr WidthUnit kUnits[] = {WidthUnit::Bytes, WidthUnit::Chars, WidthUnit::Display, WidthUnit::Bytes};
    options.widthUnit = kUnits[(flags >> 2) & 3u];
    constexpr RowEnd kRowEnds[] = {RowEnd::CrLf, RowEnd::Lf, RowEnd::None, RowEnd::CrLf};
    options.rowEnd = kRowEnds[(flags >> 4) & 3u];
    options.extraFields = flags & 64 ? ExtraFields::Ignore : ExtraFields::Error;
    input.encoding = (choices & 7u) % std::size(kEncodings);
    options.outputEncoding = encodingOf(input.encoding);
    if (options.outputEncoding && options.outputEncoding->foreignControls())
        options.rowEnd = RowEnd::None;
    options.unmappable = options.outputEncoding && flags & 128 ? Unmappable::Replace : Unmappable::Fail;
    input.delimiter = (choices >> 3) & 3u;
    options.delimiter = kDelimiters[input.delimiter];
    options.threads = choices & 128 ? 2 : 1;
    options.layout = parseLayout(at, end, shape, input.makesCells);
    input.firstName = (shape >> 3) & 7u;

    std::string_view text(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at));
    text = text.substr(0, kMaxText);
    TypedFuzz::MadeCells made;
    if (shape & 128) {
        made = TypedFuzz::MakeCells(text, options.layout, input.makesCells, fieldsByColumn(input),
                                    options.delimiter, options.reading == Reading::Csv);
        text = made.text;
        input.typedValues = std::move(made.values);
    }
    std::string& converted = input.text;
    converted = choices & 32 ? "\xef\xbb\xbf" : "";
    const std::string_view lineEnd = choices & 64 ? "\r\n" : "\n";
    if (options.header) {
        for (std::size_t i = 0; i < kHeaderNames; ++i)
            (converted += i ? std::string(1, options.delimiter) : "") +=
                kNames[(((shape >> 3) & 7u) + i) % 8];
        converted += lineEnd;
    }
    for (const char byte : text)
        byte == '\n' ? converted += lineEnd : converted += byte;
    return input;
}

std::string commandOptions(const Case& input, bool back)
{
    const ConversionOptions& options = input.options;
    std::string words = back ? "--to-csv" : options.reading == Reading::Csv ? "--csv" : "";
    words += std::string(" -d ") + kDelimiterWords[input.delimiter] + (options.header ? " --header" : "");
    words +=
        " --layout layout.csv --width-unit " + std::string(kUnitNames[static_cast<int>(options.widthUnit)]);
    words += options.rowEnd == RowEnd::CrLf ? " --eol crlf"
             : options.rowEnd == RowEnd::Lf ? " --eol lf"
                                            : " --eol none";
    if (options.outputEncoding)
        words += std::string(" --encoding ") + kEncodings[input.encoding];
    if (!back) {
        words += options.unmappable == Unmappable::Replace ? " --unmappable replace" : "";
        words += options.extraFields == ExtraFields::Ignore ? " --extra-fields ignore" : "";
        words += " --threads " + std::to_string(options.threads);
    }
    return words;
}

std::string describe(const Case& input)
{
    std::string text = "layout.csv:\n" + LayoutFile::Write(input.options.layout);
    text += "in.csv (" + std::to_string(input.text.size()) + " bytes): " + shown(input.text, kMaxText * 2);
    text += "\npadwright-cli " + commandOptions(input, false) + " --verify -o out/ in.csv";
    text += "\npadwright-cli " + commandOptions(input, true) + " -o back/ out/in.txt";
    if (std::none_of(input.options.layout.begin(), input.options.layout.end(), Typed::IsTyped))
        return text + "\n(then the first command again with --csv on back/in.csv)";
    return text + "\n(then the first command again with --csv on back/in.csv, by the layout\n" +
           LayoutFile::Write(TypedFuzz::CanonicalReading(input.options.layout)) + ")";
}

[[noreturn]] void fail(const std::string& what)
{
    FuzzReport::Broken(what, g_case ? describe(*g_case) : std::string());
}

// A folder of this process's own for the checked conversion's files, removed at its end.
const std::filesystem::path& fileFolder()
{
    static const std::filesystem::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/padwright-roundtrip-XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail("cannot make a temporary folder for the checked conversion");
        std::atexit([] { std::filesystem::remove_all(fileFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

struct Converted
{
    Status status;
    std::string output;
};

Converted forward(std::string_view text, const ConversionOptions& options)
{
    test::MemorySource source(text);
    source.fileName = (fileFolder() / "in.csv").string();
    test::StringSink sink;
    FuzzReport::CheckingObserver observer(fail);
    Converted result{ConvertStream(source, sink, options, observer), std::move(sink.text)};
    return result;
}

// Converts text from a file into an unnamed output file, checked, as ConvertFile does; reads the
// output back without committing it.
Converted forwardChecked(std::string_view text, const ConversionOptions& options)
{
    const std::filesystem::path input = fileFolder() / "in.csv";
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
        fail("cannot write " + input.string());
    BlockFiles::InputFile in;
    BlockFiles::OutputFile out;
    if (Status status = in.open(input); !status.ok())
        fail(status.message());
    if (Status status = out.create(fileFolder() / "in.txt"); !status.ok())
        fail(status.message());
    FuzzReport::CheckingObserver observer(fail);
    ConversionReport report;
    Converted result{ConvertChecked(in, out, out, options, observer, report), {}};
    char buffer[4096];
    std::size_t got = 0;
    while (result.status.ok()) {
        if (Status status = out.readBack(result.output.size(), buffer, sizeof buffer, got); !status.ok())
            fail(status.message());
        if (got == 0)
            break;
        result.output.append(buffer, got);
    }
    out.discard();
    return result;
}

Converted back(std::string_view fixed, const Case& input)
{
    const ConversionOptions& options = input.options;
    FixedRecords::Options toCsv;
    toCsv.layout = options.layout;
    toCsv.widthUnit = options.widthUnit;
    toCsv.rowEnd = options.rowEnd;
    toCsv.delimiter = options.delimiter;
    toCsv.header = options.header;
    toCsv.encoding = options.outputEncoding.get();
    test::MemorySource source(fixed);
    source.fileName = "in.txt";
    test::StringSink sink;
    FuzzReport::CheckingObserver observer(fail);
    Converted result{FixedRecords::ConvertToCsv(source, sink, toCsv, observer), std::move(sink.text)};
    return result;
}

// One character of an output: its bytes there, its text in UTF-8 and its width in the unit.
struct Character
{
    std::string_view bytes;
    std::string text;
    std::uint64_t width = 0;
};

// The characters of an output, read plainly: one byte each in a single-byte code page, else UTF-8
// sequences (a byte of none is a character of its own).
std::vector<Character> charactersOf(std::string_view output, const Case& input)
{
    const Encoding* encoding = input.options.outputEncoding.get();
    const WidthUnit unit = input.options.widthUnit;
    std::vector<Character> characters;
    for (std::size_t at = 0; at < output.size();) {
        Character character;
        std::size_t length = 1;
        if (encoding) {
            std::unique_ptr<Encoding::Decoder> decoder = encoding->decoder();
            if (!decoder->decode(output.substr(at, 1), character.text) || !decoder->finish(character.text))
                fail("the output holds a byte that " + std::string(kEncodings[input.encoding]) +
                     " does not allow, at byte " + std::to_string(at));
        } else {
            char32_t codePoint = 0;
            const auto* p = reinterpret_cast<const unsigned char*>(output.data()) + at;
            length = static_cast<std::size_t>(
                std::max(1, TextWidth::Utf8Sequence(p, p + (output.size() - at), codePoint)));
            character.text = output.substr(at, length);
        }
        character.bytes = output.substr(at, length);
        character.width = unit == WidthUnit::Bytes ? length : TextWidth::Measure(character.text, unit);
        characters.push_back(std::move(character));
        at += length;
    }
    return characters;
}

// An output's records, each as its characters with its row end.
std::vector<std::vector<Character>> recordsOf(std::string_view output, const Case& input)
{
    const std::uint64_t length = LayoutLength(input.options.layout);
    std::vector<std::vector<Character>> records(1);
    std::uint64_t width = 0;
    for (Character& character : charactersOf(output, input)) {
        const bool lineFeed = character.text == "\n";
        width += character.width;
        records.back().push_back(std::move(character));
        if (input.options.rowEnd == RowEnd::None ? width >= length : lineFeed) {
            records.emplace_back();
            width = 0;
        }
    }
    if (records.back().empty())
        records.pop_back();
    return records;
}

std::string bytesOf(const std::vector<Character>& record)
{
    std::string bytes;
    for (const Character& character : record)
        bytes += character.bytes;
    return bytes;
}

// Whether the way back cannot read a record exactly (see the rules atop this file); zeroWide:
// only for a field that begins with a zero-wide character.
bool unreadable(const std::vector<Character>& record, const Case& input, bool zeroWide = false)
{
    const std::vector<LayoutField>& layout = input.options.layout;
    std::vector<std::string> fields(layout.size());
    std::vector<bool> zeroWideFirst(layout.size());
    std::uint64_t position = 0;
    bool across = false; // a character across a field's edge
    for (const Character& character : record) {
        for (std::size_t i = 0; i < layout.size(); ++i) {
            for (const std::uint64_t edge : {layout[i].start, layout[i].start + layout[i].length})
                across = across || (position < edge && edge < position + character.width);
            if (position < layout[i].start || position >= layout[i].start + layout[i].length)
                continue;
            if (fields[i].empty() && character.width == 0)
                zeroWideFirst[i] = true;
            fields[i] += character.text;
        }
        position += character.width;
    }
    if (across && !zeroWide && input.options.widthUnit == WidthUnit::Bytes)
        return true;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const bool blanks =
            fields[i].find_first_not_of(' ') == std::string::npos && layout[i].type == FieldType::Text;
        const bool carriageReturn = fields[i].find('\r') != std::string::npos;
        if ((layout[i].pad != " " && blanks && !zeroWide) || (carriageReturn && !zeroWide) ||
            (zeroWideFirst[i] && input.options.widthUnit == WidthUnit::Display))
            return true;
    }
    return false;
}

bool validUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    for (char32_t codePoint = 0; p < end;) {
        const int length = TextWidth::Utf8Sequence(p, end, codePoint);
        if (length <= 0)
            return false;
        p += length;
    }
    return true;
}

// Display columns are counted before a code page's replacement, which may be wider or narrower
// than the character it replaces (a zero-wide mark, a wide ideogram): a record then has another
// width than its layout's, and without row ends the records after it lose their places.
bool replacedInDisplay(const Case& input)
{
    return input.options.widthUnit == WidthUnit::Display && input.options.outputEncoding &&
           input.options.unmappable == Unmappable::Replace;
}

// Whether the way back cannot read an output at all (invalid UTF-8, a leading byte-order mark),
// or some record of it as written, whatever was asked of it: the check, which reads by the way
// back's rules, may then fail it, and the way back fail too.
// A second byte-order mark right after the first is data that the way back writes first in its CSV,
// where the next reading takes it for the file's mark.
bool twoMarksFirst(const Case& input)
{
    return input.text.starts_with("\xef\xbb\xbf\xef\xbb\xbf");
}

bool backCannotRead(const std::string& output, const Case& input)
{
    if (!input.options.outputEncoding && (!validUtf8(output) || output.starts_with("\xef\xbb\xbf")))
        return true;
    // Records without row ends counted in characters of a text that is not UTF-8: a byte of none
    // counts as a character where it is written, and may join the next record's first byte when read.
    if (input.options.rowEnd == RowEnd::None && input.options.widthUnit != WidthUnit::Bytes &&
        !validUtf8(input.text))
        return true;
    if (replacedInDisplay(input))
        return true;
    if (twoMarksFirst(input))
        return true;
    // A text put in a letter case in a code page is cased in UTF-8 and encoded as it is written: a
    // byte that is no part of UTF-8 there is measured as a character of its own and replaced by
    // the code page, which the check foresees otherwise when bytes join around it.
    const auto& layout = input.options.layout;
    if (input.options.outputEncoding && !validUtf8(input.text) &&
        std::any_of(layout.begin(), layout.end(),
                    [](const LayoutField& field) { return field.letterCase != LetterCase::AsIs; }))
        return true;
    // A CR that the classic reading keeps as data, written last before a LF: the way back takes it
    // for a part of the row end.
    const RowEnd rowEnd = input.options.rowEnd;
    if ((rowEnd == RowEnd::Lf && output.find("\r\n") != std::string::npos) ||
        (rowEnd == RowEnd::CrLf && output.find("\r\r\n") != std::string::npos))
        return true;
    if (input.options.widthUnit != WidthUnit::Display)
        return false;
    for (const std::vector<Character>& record : recordsOf(output, input)) {
        if (unreadable(record, input, true))
            return true;
        // Zero-wide characters and controls where a field is cut or ends may go with either field:
        // the writer's cut and the way back's span do not yet agree on them.
        for (const Character& character : record) {
            const bool rowEnd = character.text == "\r" || character.text == "\n";
            const bool control =
                character.text.size() == 1 && static_cast<unsigned char>(character.text[0]) < 0x20;
            if (!rowEnd && (character.width == 0 || control))
                return true;
        }
    }
    return false;
}

// Whether two fields take one column by the same name but may read back differently: the way back
// writes both, and the way there takes the first column of that name for both. Constants take none.
bool columnTakenTwice(const Case& input)
{
    const std::vector<LayoutField>& layout = input.options.layout;
    for (std::size_t i = 0; i < layout.size() && input.options.header; ++i) {
        for (std::size_t j = i + 1; j < layout.size(); ++j) {
            LayoutField a = layout[i];
            const LayoutField& b = layout[j];
            a.start = b.start;
            if (!a.column.empty() && a.column == b.column && a != b && a.type != FieldType::Constant &&
                b.type != FieldType::Constant)
                return true;
        }
    }
    return false;
}

// 4 gives 1's records, where the way back reads 1's output exactly.
void checkRoundTrip(const std::string& first, const std::string& csv, const Case& input)
{
    if (!input.options.outputEncoding && (!validUtf8(first) || first.starts_with("\xef\xbb\xbf")))
        return;
    if (columnTakenTwice(input) || replacedInDisplay(input) || twoMarksFirst(input))
        return;
    const std::vector<std::vector<Character>> records = recordsOf(first, input);
    bool exact = true;
    for (const std::vector<Character>& record : records)
        exact = exact && !unreadable(record, input);
    ConversionOptions again = input.options;
    again.reading = Reading::Csv;
    again.layout = TypedFuzz::CanonicalReading(again.layout);
    const Converted second = forward(csv, again);
    const std::string where = "\n  the way back gave: " + shown(csv, 600);
    if (!second.status.ok()) {
        if (exact)
            fail("the way back's CSV failed to convert: " + second.status.message() + where);
        return;
    }
    if (exact && second.output != first)
        fail("converted there, back and there again: " + FuzzReport::difference(second.output, first) +
             where);
    const std::vector<std::vector<Character>> secondRecords = recordsOf(second.output, input);
    if (secondRecords.size() != records.size())
        fail("converted there, back and there again: " + std::to_string(secondRecords.size()) +
             " records, not " + std::to_string(records.size()) + where);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!unreadable(records[i], input) && bytesOf(records[i]) != bytesOf(secondRecords[i]))
            fail("converted there, back and there again, record " + std::to_string(i + 1) + " differs: " +
                 FuzzReport::difference(bytesOf(secondRecords[i]), bytesOf(records[i])) + where);
    }
}

// The rules of typed fields besides the round trip: the quick way writes what the general way writes,
// the layout reads back the same from a layout file (unless its first field starts at 1, which
// reads as starts counted from 1), and a value its type refuses fails the conversion naming its
// line and a column that a typed field takes.
void checkTyped(const Case& input, const Status& first)
{
    const std::vector<LayoutField>& layout = input.options.layout;
    if (std::none_of(layout.begin(), layout.end(), Typed::IsTyped))
        return;
    for (const auto& [index, value] : input.typedValues) {
        if (std::string difference; !TypedFuzz::QuickWayAgrees(layout[index], value, difference))
            fail("for " + shown(value) + " in field " + std::to_string(index + 1) + ", " + difference);
    }
    if (layout.front().start != 1) {
        const std::string file = LayoutFile::Write(layout);
        const auto parsed = LayoutFile::Parse(file, WidthUnit::Chars);
        if (const auto* problem = std::get_if<LayoutFile::Problem>(&parsed))
            fail("the layout written as a layout file cannot be read: " + problem->message);
        if (std::get<std::vector<LayoutField>>(parsed) != layout)
            fail("the layout written as a layout file reads back otherwise: " +
                 LayoutFile::Write(std::get<std::vector<LayoutField>>(parsed)));
    }
    const Fault* fault = first.fault();
    if (!fault || fault->kind != Fault::Kind::BadValue)
        return;
    const auto lines = static_cast<std::uint64_t>(std::count(input.text.begin(), input.text.end(), '\n') + 1);
    const std::vector<std::vector<std::size_t>> columns = fieldsByColumn(input);
    const bool typedColumn = fault->column >= 1 && fault->column <= columns.size() &&
                             std::any_of(columns[fault->column - 1].begin(), columns[fault->column - 1].end(),
                                         [&](std::size_t index) { return Typed::IsTyped(layout[index]); });
    const std::string place =
        " on line " + std::to_string(fault->line) + ", column " + std::to_string(fault->column) + ":";
    if (fault->line < 1 || fault->line > lines || !typedColumn ||
        first.message().find(place) == std::string::npos)
        fail("a refused value's failure names no typed field's place: " + shown(first.message(), 400));
}

} // namespace
} // namespace padwright

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace padwright;
    const Case input = parse(data, size);
    g_case = &input;
    const Converted first = forward(input.text, input.options);
    checkTyped(input, first.status);
    if (!Unchecked(input.options)) {
        ConversionOptions checkedOptions = input.options;
        checkedOptions.verify = true;
        const Converted checked = forwardChecked(input.text, checkedOptions);
        if (first.status.ok() && !checked.status.ok() && !backCannotRead(first.output, input))
            fail("the check failed a conversion that succeeded: " + checked.status.message());
        if (!first.status.ok() && checked.status.ok())
            fail("converted with the check, though it fails without: " + first.status.message());
        if (!first.status.ok() && checked.status.message() != first.status.message())
            fail("failed with the check as \"" + checked.status.message() + "\", without as \"" +
                 first.status.message() + "\"");
        if (checked.status.ok() && checked.output != first.output)
            fail("with the check, the output differs: " +
                 FuzzReport::difference(checked.output, first.output));
    }
    if (first.status.ok()) {
        const Converted csv = back(first.output, input);
        if (!csv.status.ok() && !backCannotRead(first.output, input))
            fail("the way back failed on the output: " + csv.status.message() +
                 "\n  output: " + shown(first.output, 600));
        if (csv.status.ok())
            checkRoundTrip(first.output, csv.output, input);
    }
    g_case = nullptr;
    return 0;
}
