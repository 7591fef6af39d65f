/*
 * Turns the choices of the layout options dialog into the engine's ConversionOptions, and checks
 * them field by field. It stores and restores them as words in the settings, summarises what
 * differs from the classic layout, and drives the preview and the saving of a measured layout.
 * ToConversionOptions is the common base: Check, PreviewOf and SaveLayout all start from it.
 * ValidateOptions runs only when no field of the choice has a problem of its own. Restore reads
 * the keys in kKeys order as numbered steps of a Trap, then runs Check on the whole choice.
 */
#include "batch/LayoutOptions.h"

#include "batch/NumberList.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/text/Encoding.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <variant>
#include <vector>

namespace padwright::LayoutOptions {
namespace {

using Field = LayoutProblem::Field;
using Widths = LayoutChoice::Widths;

// Numbers separated by bare commas, with no spaces: {10,30,12} gives "10,30,12", and an empty list
// gives "".
std::string joined(const std::vector<std::uint64_t>& numbers)
{
    std::string text;
    for (std::uint64_t number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

// Upper-cases a leading ASCII lower-case letter and appends a period: "file not found" becomes
// "File not found.".
std::string sentence(std::string message)
{
    if (!message.empty() && message.front() >= 'a' && message.front() <= 'z')
        message.front() = static_cast<char>(message.front() - 'a' + 'A');
    return message + ".";
}

// The sentence that tells the user, at start-up, of a stored value that is not used.
std::string
unusable(std::string_view key, std::string_view text, std::string_view must, std::string_view instead)
{
    return "The setting " + std::string(key) + " holds '" + std::string(text) + "', which cannot be used (" +
           std::string(must) + "), so the classic choice, " + std::string(instead) + ", is used.";
}

// One stored option: its words, in the order of its values; the first is the classic choice.
template <class Value> struct Words
{
    std::string_view key;
    std::initializer_list<std::pair<Value, std::string_view>> words;

    // A value missing from words is written as the first, classic word.
    std::string_view word(Value value) const
    {
        for (const auto& [v, w] : words)
            if (v == value)
                return w;
        return words.begin()->second;
    }
    // Blanks around the stored text are trimmed before it is compared. Text matching no word
    // throws std::invalid_argument, which names every choice. For kWidthUnit the choices read
    // "Bytes, Characters or Columns", and for a two-word option such as kReading, "Classic or
    // CSV".
    Value value(std::string_view text) const
    {
        for (const auto& [v, w] : words)
            if (SameWord(NumberList::trimBlanks(text), w))
                return v;
        std::string choices;
        for (auto it = words.begin(); it != words.end(); ++it)
            choices += (it == words.begin()            ? ""
                        : std::next(it) == words.end() ? " or "
                                                       : ", ") +
                       std::string(it->second);
        throw std::invalid_argument(unusable(key, text, "it must be " + choices, words.begin()->second));
    }
};

// Each table takes its key from kKeys by index, so the indexes must follow the order of kKeys in
// the header.
const Words<bool> kReading{kKeys[0], {{false, "Classic"}, {true, "CSV"}}};
const Words<Widths> kWidths{kKeys[2],
                            {{Widths::PerBlock, "PerBlock"},
                             {Widths::WholeFile, "WholeFile"},
                             {Widths::Given, "Given"},
                             {Widths::LayoutFile, "LayoutFile"}}};
const Words<bool> kOverflow{kKeys[4], {{false, "Report"}, {true, "Cut"}}};
// "Columns" is what the settings have always held for screen columns.
const Words<WidthUnit> kWidthUnit{
    kKeys[5],
    {{WidthUnit::Bytes, "Bytes"}, {WidthUnit::Chars, "Characters"}, {WidthUnit::Display, "Columns"}}};
const Words<RowEnd> kRowEnd{kKeys[7], {{RowEnd::CrLf, "CRLF"}, {RowEnd::Lf, "LF"}, {RowEnd::None, "None"}}};
const Words<bool> kHeader{kKeys[8], {{false, "False"}, {true, "True"}}};
const Words<Unmappable> kUnmappable{kKeys[11],
                                    {{Unmappable::Fail, "Fail"},
                                     {Unmappable::Replace, "Replace"},
                                     {Unmappable::Transliterate, "Transliterate"}}};
const Words<bool> kVerify{kKeys[12], {{false, "False"}, {true, "True"}}};
const Words<bool> kTrailingDelimiter{kKeys[15], {{false, "False"}, {true, "True"}}};

constexpr std::string_view kTabWord = "Tab";
constexpr std::string_view kDetectWord = "Detect";

// Detect is stored in place of the delimiter, and a tab as the word "Tab", so the stored value
// stays visible text.
std::string delimiterText(const LayoutChoice& choice)
{
    if (choice.detect)
        return std::string(kDetectWord);
    return choice.delimiter == "\t" ? std::string(kTabWord) : choice.delimiter;
}

// Only checks the list; the stored text itself is kept, not the parsed numbers.
std::string storedList(std::string_view key, std::string_view text)
{
    if (!NumberList::parse(text))
        throw std::invalid_argument(
            unusable(key, text, "it must list whole numbers from 1, separated by commas", "none"));
    return std::string(text);
}

// The layout file's fields, for widths in unit; a problem when it cannot be read or used.
std::variant<std::vector<LayoutField>, std::string> readLayoutFile(const std::string& path, WidthUnit unit)
{
    // The cap is checked after each block is appended, so a file is rejected once it goes past 16
    // MiB, having read at most one block beyond that.
    constexpr std::size_t kMaxLayoutBytes = std::size_t{16} << 20;
    BlockFiles::InputFile file;
    if (Status status = file.open(path); !status.ok())
        return sentence(status.message());
    std::string text;
    for (;;) {
        const std::size_t at = text.size();
        // Grows the buffer by a whole block, reads into its tail, then shrinks it to the bytes
        // actually read. got == 0 marks the end of the file.
        text.resize(at + BlockFiles::kBlockSize);
        std::size_t got = 0;
        if (Status status = file.read(text.data() + at, BlockFiles::kBlockSize, got); !status.ok())
            return sentence(status.message());
        text.resize(at + got);
        if (got == 0)
            break;
        if (text.size() > kMaxLayoutBytes)
            return "'" + path + "' is larger than 16 MiB: it is no layout file.";
    }
    auto parsed = LayoutFile::Parse(text, unit);
    if (auto* problem = std::get_if<LayoutFile::Problem>(&parsed)) {
        std::string where = "'" + std::filesystem::path(path).filename().string() + "', line " +
                            std::to_string(problem->line);
        if (problem->column > 0)
            where += ", column " + std::to_string(problem->column);
        return where + ": " + sentence(problem->message);
    }
    return std::get<std::vector<LayoutField>>(std::move(parsed));
}

// Maps an engine option to the dialog field where its problem is shown. Width and overflow
// problems belong to the layout file when one is used, since it then holds the widths. The last
// return covers values outside the listed cases.
Field fieldOf(OptionsProblem::Option option, const LayoutChoice& choice)
{
    switch (option) {
    case OptionsProblem::Option::Delimiter:
        return Field::Delimiter;
    case OptionsProblem::Option::RightAligned:
        return Field::RightAligned;
    case OptionsProblem::Option::Widths:
    case OptionsProblem::Option::Overflow:
        return choice.widths == Widths::LayoutFile ? Field::LayoutFile : Field::GivenWidths;
    case OptionsProblem::Option::Layout:
        return Field::LayoutFile;
    case OptionsProblem::Option::RowEnd:
        return Field::RowEnd;
    case OptionsProblem::Option::Encoding:
        return Field::Encoding;
    case OptionsProblem::Option::Comment:
        return Field::Comment;
    }
    return Field::Delimiter;
}

// Reads the lines to skip, the comment mark and the trailing delimiter into choice, each as one
// step of Restore.
template <class Step, class Read>
void restoreSkipping(const Step& step, const Read& read, LayoutChoice& choice)
{
    step([&] {
        const std::string text = read(kKeys[13], "0");
        const std::string_view number = NumberList::trimBlanks(text);
        // At most nine digits and nothing but digits, so signs and spaces inside are rejected, and
        // std::stoull always fits: the range is 0 to 999999999.
        if (number.empty() || number.size() > 9 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw std::invalid_argument(
                unusable(kKeys[13], text, "it must be a whole number from 0 to 999999999", "0"));
        choice.skipLines = std::stoull(std::string(number));
    });
    step([&] {
        const std::string text = read(kKeys[14], "");
        // Length is counted in bytes, so one multi-byte character is refused here as well; an
        // empty text means no comment mark.
        if (text.size() > 1)
            throw std::invalid_argument(
                unusable(kKeys[14], text, "it must be one character of one byte, or nothing", "none"));
        choice.comment = text;
    });
    step([&] {
        choice.trailingDelimiter =
            kTrailingDelimiter.value(read(kTrailingDelimiter.key, kTrailingDelimiter.word(false)));
    });
}

} // namespace

ConversionOptions ToConversionOptions(const LayoutChoice& choice, std::vector<LayoutProblem>* problems)
{
    // Every check below reports and continues, so one call collects all field problems. Without a
    // problems vector they are dropped, and the affected option keeps its default.
    const auto problem = [&](Field field, std::string message) {
        if (problems)
            problems->push_back({field, std::move(message)});
    };
    ConversionOptions options;
    options.reading = choice.csv ? Reading::Csv : Reading::Classic;
    // With detection on, the delimiter is found per file, so the typed delimiter is neither
    // checked nor used.
    if (!choice.detect) {
        if (choice.delimiter.empty())
            problem(Field::Delimiter, "Enter the delimiter: one character.");
        else if (choice.delimiter.size() != 1)
            problem(Field::Delimiter, "The delimiter must be one character of one byte; '" +
                                          choice.delimiter + "' is " +
                                          std::to_string(choice.delimiter.size()) + " bytes.");
        else
            options.delimiter = choice.delimiter.front();
    }
    options.header = choice.header;
    options.skipLines = choice.skipLines;
    if (choice.comment.size() > 1)
        problem(Field::Comment, "The comment mark must be one character of one byte; '" + choice.comment +
                                    "' is " + std::to_string(choice.comment.size()) + " bytes.");
    else if (!choice.comment.empty())
        options.comment = choice.comment.front();
    options.trailingDelimiter = choice.trailingDelimiter;
    options.wholeFile = choice.widths == Widths::WholeFile;
    std::string bad;
    if (choice.widths == Widths::Given) {
        const auto widths = NumberList::parse(choice.givenWidths, &bad);
        if (!widths)
            problem(Field::GivenWidths, "'" + bad +
                                            "' is not a width: enter whole numbers from 1, separated by "
                                            "commas (e.g. 10,30,12).");
        else if (widths->empty())
            problem(Field::GivenWidths, "Enter the widths of the columns (e.g. 10,30,12).");
        else
            options.widths = *widths;
        // The overflow choice applies only to given widths; in the other modes options.overflow
        // keeps its default.
        options.overflow = choice.cutTooLong ? Overflow::Truncate : Overflow::Error;
    }
    options.widthUnit = choice.widthUnit;
    // With a layout file, its fields set the alignment, so the right-aligned list is neither
    // parsed nor reported.
    if (choice.widths != Widths::LayoutFile) {
        if (const auto right = NumberList::parse(choice.rightAligned, &bad))
            options.rightAligned = NumberList::columnIndexes(*right);
        else
            problem(Field::RightAligned, "'" + bad +
                                             "' is not a column number: enter numbers from 1, separated by "
                                             "commas (e.g. 3,4).");
    }
    options.rowEnd = choice.rowEnd;
    // An empty encoding name leaves outputEncoding unset, and the unmappable choice is then not
    // applied either.
    if (!choice.encoding.empty()) {
        options.outputEncoding = Encoding::Open(choice.encoding);
        if (!options.outputEncoding)
            problem(Field::Encoding, "The system knows no encoding '" + choice.encoding +
                                         "': enter a name such as ISO-8859-1, CP1252 or CP437.");
        options.unmappable = choice.unmappable;
    }
    options.verify = choice.verify;
    if (choice.widths == Widths::LayoutFile) {
        if (choice.layoutFile.empty()) {
            problem(Field::LayoutFile, "Choose the layout file.");
        } else {
            // The layout file is read only after the encoding is opened, because the unit depends
            // on it: when CharactersAreBytes holds for the output encoding, widths are read as
            // characters, otherwise in the chosen width unit.
            const WidthUnit unit =
                CharactersAreBytes(options.outputEncoding.get()) ? WidthUnit::Chars : options.widthUnit;
            auto read = readLayoutFile(choice.layoutFile, unit);
            if (auto* fields = std::get_if<std::vector<LayoutField>>(&read))
                options.layout = std::move(*fields);
            else
                problem(Field::LayoutFile, std::get<std::string>(read));
        }
    }
    return options;
}

std::vector<LayoutProblem> Check(const LayoutChoice& choice)
{
    std::vector<LayoutProblem> problems;
    const ConversionOptions options = ToConversionOptions(choice, &problems);
    const auto has = [&](Field field) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const LayoutProblem& problem) { return problem.field == field; });
    };
    // Without row ends, records are told apart only by a single fixed length, which per-block
    // widths cannot give.
    if (choice.rowEnd == RowEnd::None && choice.widths == Widths::PerBlock)
        problems.push_back({Field::RowEnd, "Rows without row ends need one length for the whole file: "
                                           "measure the widths over the whole file, or give them."});
    // What the engine refuses, once each field's own text can be used.
    if (problems.empty()) {
        // The engine is asked only when every field parsed. Otherwise it would judge the defaults
        // left in place of the bad text.
        if (const std::optional<OptionsProblem> problem = ValidateOptions(options))
            problems.push_back({fieldOf(problem->option, choice), sentence(problem->message)});
    }
    // A bad encoding or layout file leaves it out of options, so asking whether these options can
    // be checked would answer for other options.
    if (choice.verify && !has(Field::Encoding) && !has(Field::LayoutFile)) {
        if (const std::optional<std::string> why = Unchecked(options))
            problems.push_back({Field::Verify, "No check with these options: " + sentence(*why)});
    }
    for (LayoutProblem& problem : problems)
        problem.message = WindowWords(std::move(problem.message));
    return problems;
}

bool BeyondClassic(const LayoutChoice& choice)
{
    // A default-constructed LayoutChoice is the classic one. Widths, given widths, overflow,
    // layout file, encoding, unmappable handling and verify are not compared.
    const LayoutChoice classic;
    return choice.csv != classic.csv || choice.delimiter != classic.delimiter || choice.detect ||
           choice.header || choice.skipLines > 0 || !choice.comment.empty() || choice.trailingDelimiter ||
           choice.widthUnit != classic.widthUnit || !choice.rightAligned.empty() ||
           choice.rowEnd != classic.rowEnd;
}

std::string Summary(const LayoutChoice& choice)
{
    std::vector<std::string> parts;
    if (choice.csv)
        parts.emplace_back("CSV");
    // Detection wins over the delimiter. Tab and space are named in words, and a comma is left
    // out, so a plain CSV choice shows just "CSV".
    if (choice.detect)
        parts.emplace_back("detect");
    else if (choice.delimiter == "\t")
        parts.emplace_back("tab");
    else if (choice.delimiter == " ")
        parts.emplace_back("space");
    else if (choice.delimiter != ",")
        parts.push_back(choice.delimiter);
    if (choice.skipLines > 0)
        parts.push_back("skip " + std::to_string(choice.skipLines) +
                        (choice.skipLines == 1 ? " line" : " lines"));
    if (!choice.comment.empty())
        parts.push_back("comments " + choice.comment);
    if (choice.trailingDelimiter)
        parts.emplace_back("trailing delimiter");
    if (choice.header)
        parts.emplace_back("header");
    if (choice.widths == Widths::WholeFile) {
        parts.emplace_back("whole file");
    } else if (choice.widths == Widths::Given) {
        // The widths are parsed again, so spacing in the typed text does not show. Text that does
        // not parse leaves just "widths ".
        parts.push_back("widths " +
                        joined(NumberList::parse(choice.givenWidths).value_or(std::vector<std::uint64_t>{})));
        if (choice.cutTooLong)
            parts.emplace_back("cut");
    } else if (choice.widths == Widths::LayoutFile) {
        parts.push_back("layout " + std::filesystem::path(choice.layoutFile).filename().string());
    }
    if (choice.widthUnit == WidthUnit::Chars)
        parts.emplace_back("characters");
    else if (choice.widthUnit == WidthUnit::Display)
        parts.emplace_back("screen columns");
    // Right-aligned columns are shown only where ToConversionOptions uses them, which is not with
    // a layout file.
    if (choice.widths != Widths::LayoutFile) {
        if (const auto right = NumberList::parse(choice.rightAligned); right && !right->empty())
            parts.push_back("right " + joined(*right));
    }
    if (choice.rowEnd == RowEnd::Lf)
        parts.emplace_back("LF");
    else if (choice.rowEnd == RowEnd::None)
        parts.emplace_back("no row ends");
    if (!choice.encoding.empty()) {
        parts.push_back(choice.encoding);
        if (choice.unmappable == Unmappable::Replace)
            parts.emplace_back("replace");
        else if (choice.unmappable == Unmappable::Transliterate)
            parts.emplace_back("transliterate");
    }
    if (choice.verify)
        parts.emplace_back("check");

    std::string summary;
    for (const std::string& part : parts)
        summary += (summary.empty() ? "" : " \u00b7 ") + part;
    return summary;
}

// Every option is written on each call, as words Restore reads back. Given widths, right-aligned
// columns, the layout file and the encoding are written as their text.
void Store(Settings& settings, const LayoutChoice& choice)
{
    settings.writeSetting(kReading.key, kReading.word(choice.csv));
    settings.writeSetting(kKeys[1], delimiterText(choice));
    settings.writeSetting(kWidths.key, kWidths.word(choice.widths));
    settings.writeSetting(kKeys[3], choice.givenWidths);
    settings.writeSetting(kOverflow.key, kOverflow.word(choice.cutTooLong));
    settings.writeSetting(kWidthUnit.key, kWidthUnit.word(choice.widthUnit));
    settings.writeSetting(kKeys[6], choice.rightAligned);
    settings.writeSetting(kRowEnd.key, kRowEnd.word(choice.rowEnd));
    settings.writeSetting(kHeader.key, kHeader.word(choice.header));
    settings.writeSetting(kKeys[9], choice.layoutFile);
    settings.writeSetting(kKeys[10], choice.encoding);
    settings.writeSetting(kUnmappable.key, kUnmappable.word(choice.unmappable));
    settings.writeSetting(kVerify.key, kVerify.word(choice.verify));
    settings.writeSetting(kKeys[13], std::to_string(choice.skipLines));
    settings.writeSetting(kKeys[14], choice.comment);
    settings.writeSetting(kTrailingDelimiter.key, kTrailingDelimiter.word(choice.trailingDelimiter));
}

LayoutChoice Restore(Settings& settings, Trap& trap, int firstLabel, std::vector<std::string>& notes)
{
    const LayoutChoice classic;
    LayoutChoice choice;
    // Each read passes the classic value's stored form as its default, so a missing key restores
    // the classic choice.
    const auto read = [&](std::string_view key, std::string_view defaultValue) {
        return settings.readSetting(key, defaultValue);
    };
    // A value that cannot be used is told, and its option keeps the classic choice; a store that
    // cannot be read fails the step.
    int label = firstLabel;
    // Runs body as one numbered trap step. An unusable value (std::invalid_argument) becomes a
    // note, and the option keeps what choice already holds; any other exception leaves the step to
    // the trap. Labels advance by 2: with firstLabel 10, the sixteen key steps take 10 to 40.
    const auto step = [&](auto&& body) {
        trap.step(label, [&] {
            try {
                body();
            } catch (const std::invalid_argument& e) {
                notes.emplace_back(e.what());
            }
        });
        label += 2;
    };
    step([&] { choice.csv = kReading.value(read(kReading.key, kReading.word(classic.csv))); });
    step([&] {
        const std::string text = read(kKeys[1], delimiterText(classic));
        // The words "Tab" and "Detect" are tested first. Any other text must be exactly one byte,
        // with no trimming. Detect leaves the delimiter at its classic value.
        if (SameWord(text, kTabWord))
            choice.delimiter = "\t";
        else if (SameWord(text, kDetectWord))
            choice.detect = true;
        else if (text.size() == 1)
            choice.delimiter = text;
        else
            throw std::invalid_argument(
                unusable(kKeys[1], text, "it must be one character of one byte, Tab or Detect", "a comma"));
    });
    step([&] { choice.widths = kWidths.value(read(kWidths.key, kWidths.word(classic.widths))); });
    step([&] { choice.givenWidths = storedList(kKeys[3], read(kKeys[3], "")); });
    step([&] {
        choice.cutTooLong = kOverflow.value(read(kOverflow.key, kOverflow.word(classic.cutTooLong)));
    });
    step([&] {
        choice.widthUnit = kWidthUnit.value(read(kWidthUnit.key, kWidthUnit.word(classic.widthUnit)));
    });
    step([&] { choice.rightAligned = storedList(kKeys[6], read(kKeys[6], "")); });
    step([&] { choice.rowEnd = kRowEnd.value(read(kRowEnd.key, kRowEnd.word(classic.rowEnd))); });
    step([&] { choice.header = kHeader.value(read(kHeader.key, kHeader.word(classic.header))); });
    step([&] { choice.layoutFile = read(kKeys[9], ""); });
    step([&] { choice.encoding = read(kKeys[10], ""); });
    step([&] {
        choice.unmappable = kUnmappable.value(read(kUnmappable.key, kUnmappable.word(classic.unmappable)));
    });
    step([&] { choice.verify = kVerify.value(read(kVerify.key, kVerify.word(classic.verify))); });
    restoreSkipping(step, read, choice);
    // Runs as the step after the last key (firstLabel + 32). A choice that fails Check is replaced
    // whole by the classic one, not just the fields at fault.
    trap.step(label, [&] {
        const std::vector<LayoutProblem> problems = Check(choice);
        if (!problems.empty()) {
            choice = classic;
            std::string message = problems.front().message;
            // The first problem's final period is dropped so that the problem reads inside the
            // parentheses of the note.
            if (!message.empty() && message.back() == '.')
                message.pop_back();
            notes.push_back("The stored layout options cannot be used together (" + message +
                            "), so the classic layout is used.");
        }
    });
    return choice;
}

Preview::View PreviewOf(const LayoutChoice& choice, const Preview::Sample& sample)
{
    std::vector<LayoutProblem> problems;
    ConversionOptions options = ToConversionOptions(choice, &problems);
    // Gated as in Check, but without the row-end rule or the verify check.
    if (problems.empty()) {
        if (std::optional<OptionsProblem> problem = ValidateOptions(options))
            problems.push_back({fieldOf(problem->option, choice), sentence(problem->message)});
    }
    if (!problems.empty()) {
        Preview::View view;
        // All problems are joined into one text, separated by spaces.
        for (const LayoutProblem& problem : problems)
            view.problem += (view.problem.empty() ? "" : " ") + problem.message;
        view.problem = WindowWords(std::move(view.problem));
        return view;
    }
    Preview::View view = PreviewWith(sample, options, choice.detect);
    view.problem = WindowWords(std::move(view.problem));
    view.summary = WindowWords(std::move(view.summary));
    return view;
}

Preview::View PreviewWith(const Preview::Sample& sample, ConversionOptions options, bool detect)
{
    std::optional<Detection::Dialect> dialect;
    if (detect) {
        // The dialect found in the sample replaces the reading options, and is passed on so the
        // view can show what was found.
        dialect = Detection::Detect(sample.text, sample.complete);
        options = Detection::ReadWith(options, *dialect);
    }
    const std::variant<ConversionPlan, OptionsProblem> planned = Plan(options);
    if (const auto* problem = std::get_if<OptionsProblem>(&planned))
        return Preview::Refused(sample, problem->message, options.widthUnit, options.rowEnd, dialect);
    return Preview::Make(sample, std::get<ConversionPlan>(planned), dialect);
}

Status SaveLayout(const LayoutChoice& choice,
                  const std::filesystem::path& input,
                  const std::filesystem::path& output)
{
    std::vector<LayoutProblem> problems;
    ConversionOptions options = ToConversionOptions(choice, &problems);
    // Only the first problem is returned.
    if (!problems.empty())
        return Status::error(problems.front().message);
    // With detection on, the dialect is found in a sample read from the input itself, as a run
    // would find it.
    if (choice.detect) {
        Preview::Sample sample;
        if (Status status = Preview::ReadSample(input, sample); !status.ok())
            return status;
        options = Detection::ReadWith(options, Detection::Detect(sample.text, sample.complete));
    }
    // Without a layout file or given widths, the layout is measured over the whole file.
    if (options.layout.empty() && options.widths.empty())
        options.wholeFile = true; // one layout for the whole file
    const std::variant<ConversionPlan, OptionsProblem> planned = Plan(options);
    if (const auto* problem = std::get_if<OptionsProblem>(&planned))
        return Refused(input.string(), problem->message);
    std::string layout;
    if (Status status = Preview::MeasureLayout(input, std::get<ConversionPlan>(planned), layout);
        !status.ok())
        return status;
    BlockFiles::OutputFile file;
    // The output is created with permissions taken from the input and written in full; commit
    // comes last.
    if (Status status = file.create(output, BlockFiles::RegularFilePermissions(input)); !status.ok())
        return status;
    if (Status status = file.write(layout); !status.ok())
        return status;
    return file.commit();
}

std::string WindowWords(std::string text)
{
    constexpr std::string_view kEngine = "display column";
    constexpr std::string_view kWindow = "screen column";
    // Searching resumes past each inserted "screen column", so no text is scanned twice. A
    // trailing "s" stays, so "display columns" becomes "screen columns".
    for (std::size_t at = 0; (at = text.find(kEngine, at)) != std::string::npos; at += kWindow.size())
        text.replace(at, kEngine.size(), kWindow);
    return text;
}

} // namespace padwright::LayoutOptions
