#include "batch/LayoutOptions.h"

#include "batch/NumberList.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace padwright::LayoutOptions {
namespace {

using Field = LayoutProblem::Field;

std::string joined(const std::vector<std::uint64_t>& numbers)
{
    std::string text;
    for (std::uint64_t number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

std::string sentence(std::string message)
{
    if (!message.empty() && message.front() >= 'a' && message.front() <= 'z')
        message.front() = static_cast<char>(message.front() - 'a' + 'A');
    return message + ".";
}

// One stored option: its words, in the order of its values.
template <class Value> struct Words
{
    std::string_view key;
    std::initializer_list<std::pair<Value, std::string_view>> words;

    std::string_view word(Value value) const
    {
        for (const auto& [v, w] : words)
            if (v == value)
                return w;
        return words.begin()->second;
    }
    Value value(std::string_view text) const
    {
        for (const auto& [v, w] : words)
            if (SameWord(NumberList::trimBlanks(text), w))
                return v;
        std::string choices;
        for (const auto& [v, w] : words)
            choices += (choices.empty() ? "" : " or ") + std::string(w);
        throw std::invalid_argument("The setting " + std::string(key) + " holds '" + std::string(text) +
                                    "'; it must be " + choices + ".");
    }
};

const Words<bool> kReading{kKeys[0], {{false, "Classic"}, {true, "CSV"}}};
const Words<LayoutChoice::Widths> kWidths{kKeys[2],
                                          {{LayoutChoice::Widths::PerBlock, "PerBlock"},
                                           {LayoutChoice::Widths::WholeFile, "WholeFile"},
                                           {LayoutChoice::Widths::Given, "Given"}}};
const Words<bool> kOverflow{kKeys[4], {{false, "Report"}, {true, "Cut"}}};
const Words<WidthUnit> kWidthUnit{
    kKeys[5],
    {{WidthUnit::Bytes, "Bytes"}, {WidthUnit::Chars, "Characters"}, {WidthUnit::Display, "Columns"}}};
const Words<RowEnd> kRowEnd{kKeys[7], {{RowEnd::CrLf, "CRLF"}, {RowEnd::Lf, "LF"}}};

constexpr std::string_view kTabWord = "Tab";

std::string delimiterText(std::string_view delimiter)
{
    return delimiter == "\t" ? std::string(kTabWord) : std::string(delimiter);
}

std::string storedList(std::string_view key, std::string_view text)
{
    if (!NumberList::parse(text))
        throw std::invalid_argument("The setting " + std::string(key) + " holds '" + std::string(text) +
                                    "'; it must list whole numbers from 1, separated by commas.");
    return std::string(text);
}

} // namespace

std::optional<LayoutProblem> Check(const LayoutChoice& choice)
{
    if (choice.delimiter.empty())
        return LayoutProblem{Field::Delimiter, "Enter the delimiter: one character."};
    if (choice.delimiter.size() != 1)
        return LayoutProblem{Field::Delimiter, "The delimiter must be one character of one byte; '" +
                                                   choice.delimiter + "' is " +
                                                   std::to_string(choice.delimiter.size()) + " bytes."};
    std::string bad;
    if (choice.widths == LayoutChoice::Widths::Given) {
        const auto widths = NumberList::parse(choice.givenWidths, &bad);
        if (!widths)
            return LayoutProblem{Field::GivenWidths, "'" + bad +
                                                         "' is not a width: enter whole numbers from 1, "
                                                         "separated by commas (e.g. 10,30,12)."};
        if (widths->empty())
            return LayoutProblem{Field::GivenWidths, "Enter the widths of the columns (e.g. 10,30,12)."};
    }
    if (!NumberList::parse(choice.rightAligned, &bad))
        return LayoutProblem{Field::RightAligned, "'" + bad +
                                                      "' is not a column number: enter numbers from 1, "
                                                      "separated by commas (e.g. 3,4)."};
    if (const std::optional<OptionsProblem> problem = ValidateOptions(ToConversionOptions(choice))) {
        switch (problem->option) {
        case OptionsProblem::Option::Delimiter:
            return LayoutProblem{Field::Delimiter, sentence(problem->message)};
        case OptionsProblem::Option::RightAligned:
            return LayoutProblem{Field::RightAligned, sentence(problem->message)};
        case OptionsProblem::Option::Widths:
        case OptionsProblem::Option::Overflow:
            return LayoutProblem{Field::GivenWidths, sentence(problem->message)};
        }
    }
    return std::nullopt;
}

ConversionOptions ToConversionOptions(const LayoutChoice& choice)
{
    ConversionOptions options;
    options.reading = choice.csv ? Reading::Csv : Reading::Classic;
    if (choice.delimiter.size() == 1)
        options.delimiter = choice.delimiter.front();
    options.wholeFile = choice.widths == LayoutChoice::Widths::WholeFile;
    if (choice.widths == LayoutChoice::Widths::Given) {
        options.widths = NumberList::parse(choice.givenWidths).value_or(std::vector<std::uint64_t>{});
        options.overflow = choice.cutTooLong ? Overflow::Truncate : Overflow::Error;
    }
    options.widthUnit = choice.widthUnit;
    options.rightAligned = NumberList::columnIndexes(
        NumberList::parse(choice.rightAligned).value_or(std::vector<std::uint64_t>{}));
    options.rowEnd = choice.rowEnd;
    return options;
}

std::string Summary(const LayoutChoice& choice)
{
    std::vector<std::string> parts;
    if (choice.csv)
        parts.emplace_back("CSV");
    if (choice.delimiter == "\t")
        parts.emplace_back("tab");
    else if (choice.delimiter == " ")
        parts.emplace_back("space");
    else if (choice.delimiter != ",")
        parts.push_back(choice.delimiter);
    if (choice.widths == LayoutChoice::Widths::WholeFile) {
        parts.emplace_back("whole file");
    } else if (choice.widths == LayoutChoice::Widths::Given) {
        parts.push_back("widths " +
                        joined(NumberList::parse(choice.givenWidths).value_or(std::vector<std::uint64_t>{})));
        if (choice.cutTooLong)
            parts.emplace_back("cut");
    }
    if (choice.widthUnit == WidthUnit::Chars)
        parts.emplace_back("characters");
    else if (choice.widthUnit == WidthUnit::Display)
        parts.emplace_back("screen columns");
    if (const auto right = NumberList::parse(choice.rightAligned); right && !right->empty())
        parts.push_back("right " + joined(*right));
    if (choice.rowEnd == RowEnd::Lf)
        parts.emplace_back("LF");

    std::string summary;
    for (const std::string& part : parts)
        summary += (summary.empty() ? "" : " \u00b7 ") + part;
    return summary;
}

void Store(Settings& settings, const LayoutChoice& choice)
{
    settings.writeSetting(kReading.key, kReading.word(choice.csv));
    settings.writeSetting(kKeys[1], delimiterText(choice.delimiter));
    settings.writeSetting(kWidths.key, kWidths.word(choice.widths));
    settings.writeSetting(kKeys[3], choice.givenWidths);
    settings.writeSetting(kOverflow.key, kOverflow.word(choice.cutTooLong));
    settings.writeSetting(kWidthUnit.key, kWidthUnit.word(choice.widthUnit));
    settings.writeSetting(kKeys[6], choice.rightAligned);
    settings.writeSetting(kRowEnd.key, kRowEnd.word(choice.rowEnd));
}

LayoutChoice Restore(Settings& settings, Trap& trap, int firstLabel)
{
    const LayoutChoice classic;
    LayoutChoice choice;
    const auto read = [&](std::string_view key, std::string_view defaultValue) {
        return settings.readSetting(key, defaultValue);
    };
    int label = firstLabel;
    trap.step(label, [&] { choice.csv = kReading.value(read(kReading.key, kReading.word(classic.csv))); });
    trap.step(label += 2, [&] {
        const std::string text = read(kKeys[1], delimiterText(classic.delimiter));
        if (SameWord(text, kTabWord))
            choice.delimiter = "\t";
        else if (text.size() == 1)
            choice.delimiter = text;
        else
            throw std::invalid_argument("The setting " + std::string(kKeys[1]) + " holds '" + text +
                                        "'; it must be one character of one byte, or Tab.");
    });
    trap.step(label += 2,
              [&] { choice.widths = kWidths.value(read(kWidths.key, kWidths.word(classic.widths))); });
    trap.step(label += 2, [&] { choice.givenWidths = storedList(kKeys[3], read(kKeys[3], "")); });
    trap.step(label += 2, [&] {
        choice.cutTooLong = kOverflow.value(read(kOverflow.key, kOverflow.word(classic.cutTooLong)));
    });
    trap.step(label += 2, [&] {
        choice.widthUnit = kWidthUnit.value(read(kWidthUnit.key, kWidthUnit.word(classic.widthUnit)));
    });
    trap.step(label += 2, [&] { choice.rightAligned = storedList(kKeys[6], read(kKeys[6], "")); });
    trap.step(label += 2,
              [&] { choice.rowEnd = kRowEnd.value(read(kRowEnd.key, kRowEnd.word(classic.rowEnd))); });
    trap.step(label += 2, [&] {
        if (const std::optional<LayoutProblem> problem = Check(choice)) {
            choice = classic;
            throw std::invalid_argument(
                "The stored layout options cannot be used, so the classic layout is: " + problem->message);
        }
    });
    return choice;
}

} // namespace padwright::LayoutOptions
