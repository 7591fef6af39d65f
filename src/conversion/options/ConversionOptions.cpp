#include "conversion/options/ConversionOptions.h"

#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"
#include "conversion/text/Transliteration.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

namespace padwright {

bool IsClassicLayout(const ConversionOptions& options)
{
    return options.reading == Reading::Classic && options.delimiter == ',' && options.widths.empty() &&
           options.widthUnit == WidthUnit::Bytes && options.rightAligned.empty() &&
           options.rowEnd == RowEnd::CrLf && !options.header && options.layout.empty() &&
           options.skipLines == 0 && !options.comment && !options.trailingDelimiter;
}

// Each worker holds its slots, about a megabyte; with this many at most, a conversion's peak stays
// under 16 MB on a machine of any size. More would gain little: the system writes one output a
// thread at a time, and that bounds the gain of a second thread already.
constexpr unsigned kMaxWorkers = 4;

std::optional<OptionsProblem>
LayoutFieldsProblem(const std::vector<LayoutField>& layout, WidthUnit unit, WidthUnit padUnit)
{
    using Option = OptionsProblem::Option;
    std::vector<const LayoutField*> byStart;
    for (const LayoutField& field : layout) {
        if (field.length == 0)
            return OptionsProblem{Option::Layout,
                                  "the layout's field '" + field.column + "' has a length of 0"};
        if (field.length > kLongestRecord || field.start > kLongestRecord - field.length)
            return OptionsProblem{Option::Layout, "the layout's field '" + field.column +
                                                      "' ends past the longest record a layout may "
                                                      "describe (" +
                                                      std::to_string(kLongestRecord) + " " +
                                                      TextWidth::UnitName(unit) + ")"};
        if (field.pad.empty() || TextWidth::Measure(field.pad, WidthUnit::Chars) != 1 ||
            TextWidth::Measure(field.pad, padUnit) != 1)
            return OptionsProblem{Option::Layout, "the layout's field '" + field.column +
                                                      "' needs a pad of one character, one unit wide"};
        if (const std::uint64_t width = TextWidth::Measure(field.value, padUnit);
            field.type == FieldType::Constant && width > field.length)
            return OptionsProblem{Option::Layout,
                                  "the layout's constant '" + field.value + "' (field '" + field.column +
                                      "') is " + std::to_string(width) + " " + TextWidth::UnitName(padUnit) +
                                      " wide, wider than its length of " + std::to_string(field.length)};
        byStart.push_back(&field);
    }
    std::sort(byStart.begin(), byStart.end(), [](auto a, auto b) { return a->start < b->start; });
    for (std::size_t i = 1; i < byStart.size(); ++i) {
        if (byStart[i]->start < byStart[i - 1]->start + byStart[i - 1]->length)
            return OptionsProblem{Option::Layout, "the layout's fields '" + byStart[i - 1]->column +
                                                      "' and '" + byStart[i]->column + "' overlap"};
    }
    return std::nullopt;
}

std::optional<OptionsProblem> DelimiterProblem(char delimiter)
{
    if (delimiter == '\r' || delimiter == '\n' || delimiter == '"')
        return OptionsProblem{OptionsProblem::Option::Delimiter,
                              "the delimiter cannot be a carriage return, a line feed or \""};
    return std::nullopt;
}

std::optional<OptionsProblem> CommentProblem(char comment, char delimiter)
{
    if (static_cast<unsigned char>(comment) >= 0x80 || comment == '\0')
        return OptionsProblem{OptionsProblem::Option::Comment,
                              "the comment mark must be one ASCII character"};
    if (comment == '\r' || comment == '\n' || comment == '"' || comment == delimiter)
        return OptionsProblem{
            OptionsProblem::Option::Comment,
            "the comment mark cannot be a carriage return, a line feed, \" or the delimiter"};
    return std::nullopt;
}

unsigned WorkerCount(const ConversionOptions& options)
{
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    return options.threads != 0 ? std::min(options.threads, cores) : cores;
}

std::optional<OptionsProblem> ValidateOptions(const ConversionOptions& options)
{
    using Option = OptionsProblem::Option;
    if (auto problem = DelimiterProblem(options.delimiter))
        return problem;
    if (options.comment) {
        if (auto problem = CommentProblem(*options.comment, options.delimiter))
            return problem;
    }
    if (!options.widths.empty() && options.wholeFile)
        return OptionsProblem{Option::Widths, "given widths cannot be combined with whole-file widths"};
    for (std::uint64_t width : options.widths) {
        if (width == 0)
            return OptionsProblem{Option::Widths, "a given width must be at least 1"};
    }
    if (options.overflow == Overflow::Truncate && options.widths.empty())
        return OptionsProblem{Option::Overflow, "truncation needs given widths"};
    for (std::size_t column : options.rightAligned) {
        if (!options.widths.empty() && column >= options.widths.size())
            return OptionsProblem{Option::RightAligned,
                                  "column " + std::to_string(column + 1) + " is beyond the " +
                                      std::to_string(options.widths.size()) + " given widths"};
    }
    if (!options.layout.empty()) {
        if (!options.widths.empty())
            return OptionsProblem{Option::Layout,
                                  "a layout places the fields itself: it takes no given widths"};
        if (options.wholeFile)
            return OptionsProblem{Option::Layout,
                                  "a layout gives the widths itself: it takes no whole-file widths"};
        if (!options.rightAligned.empty())
            return OptionsProblem{Option::Layout, "a layout aligns each field itself (its align column)"};
        if (options.overflow != Overflow::Error)
            return OptionsProblem{Option::Layout,
                                  "a layout says itself what a longer field does (its overflow column)"};
        // In bytes of a single-byte code page, a pad is one of its bytes, whatever it takes in UTF-8.
        const WidthUnit padUnit =
            CharactersAreBytes(options.outputEncoding.get()) ? WidthUnit::Chars : options.widthUnit;
        if (auto problem = LayoutFieldsProblem(options.layout, options.widthUnit, padUnit))
            return problem;
    }
    if (const Encoding* encoding = options.outputEncoding.get(); encoding && !encoding->isUtf8()) {
        std::string lineFeed;
        const bool textRows = encoding->encode("\n", lineFeed) == std::string_view::npos &&
                              (lineFeed == "\n" || lineFeed.size() > 1); // ASCII's, or as wide as a character
        if (!textRows && options.rowEnd != RowEnd::None)
            return OptionsProblem{Option::Encoding,
                                  encoding->name() + " has other bytes for the line feed and the carriage "
                                                     "return than text files: it needs records without row "
                                                     "ends (--eol none)"};
        // A constant is the layout's own text, as a pad is: one the encoding cannot hold is refused
        // rather than replaced in every record, where no check or way back could read it.
        for (const LayoutField& field : options.layout) {
            std::string encoded;
            if (field.type == FieldType::Constant &&
                encoding->encode(field.value, encoded) != std::string_view::npos)
                return OptionsProblem{Option::Encoding, encoding->name() + " cannot hold the constant '" +
                                                            field.value + "' of the layout's field '" +
                                                            field.column + "'"};
        }
        if (options.widthUnit == WidthUnit::Bytes && !encoding->singleByte())
            return OptionsProblem{Option::Encoding,
                                  "widths in bytes of " + encoding->name() +
                                      ", whose characters take more than one byte, are not counted yet: give "
                                      "them in characters (--width-unit chars)"};
    }
    if (options.rowEnd == RowEnd::None && options.layout.empty() && options.widths.empty() &&
        !options.wholeFile)
        return OptionsProblem{
            Option::RowEnd, "records without row ends need the same length in every record: a layout, given "
                            "widths or whole-file widths"};
    return std::nullopt;
}

std::variant<ConversionPlan, OptionsProblem> Plan(const ConversionOptions& options)
{
    if (std::optional<OptionsProblem> problem = ValidateOptions(options))
        return *std::move(problem);
    ConversionPlan plan;
    plan.reading = options.reading;
    plan.delimiter = options.delimiter;
    plan.header = options.header;
    plan.inputEncoding = options.inputEncoding;
    plan.skipLines = options.skipLines;
    plan.comment = options.comment;
    plan.trailingDelimiter = options.trailingDelimiter;
    // A trailing delimiter stands before the row's end, CR LF too.
    plan.markAndCrLfEnd =
        options.reading == Reading::Csv || !options.layout.empty() || options.trailingDelimiter;
    plan.widths = options.widths;
    plan.layout = options.layout;
    plan.extraFields = options.extraFields;
    plan.wholeFile = options.wholeFile;
    plan.separator = options.separator;
    plan.widthUnit = options.widthUnit;
    // Laid out in order, field by field: sorted, each column once.
    plan.rightAligned = options.rightAligned;
    std::sort(plan.rightAligned.begin(), plan.rightAligned.end());
    plan.rightAligned.erase(std::unique(plan.rightAligned.begin(), plan.rightAligned.end()),
                            plan.rightAligned.end());
    plan.rowEnd = options.rowEnd;
    plan.overflow = options.overflow;
    plan.outputEncoding = options.outputEncoding;
    plan.unmappable = options.unmappable;
    plan.workers = WorkerCount(options);
    plan.verify = options.verify;

    plan.encodeTo = OtherThanUtf8(options.outputEncoding.get());
    if (plan.encodeTo && options.unmappable == Unmappable::Transliterate)
        plan.transliteration = std::make_shared<Transliteration>(options.outputEncoding);
    // Transliterated fields, and texts put in a letter case, are read in UTF-8, whose characters
    // alone say what each becomes (ς is no character of CP437, its capital Σ is).
    const bool cased =
        std::any_of(options.layout.begin(), options.layout.end(),
                    [](const LayoutField& field) { return field.letterCase != LetterCase::AsIs; });
    plan.readIn = plan.encodeTo && AsciiSingleByte(*plan.encodeTo) && !plan.transliteration && !cased
                      ? plan.encodeTo
                      : nullptr;
    // Widths in bytes of another encoding than UTF-8 are valid for single-byte ones only.
    plan.unit = plan.encodeTo && options.widthUnit == WidthUnit::Bytes ? WidthUnit::Chars : options.widthUnit;
    // Text laid out in UTF-8 and encoded as it is written counts in characters: not the classic way.
    plan.classic = IsClassicLayout(options) && (!plan.encodeTo || plan.readIn);
    plan.perBlock = options.layout.empty() && options.widths.empty() && !options.wholeFile;
    // With given widths or a layout, each record's output depends on that record alone, so that
    // pieces of a file cut at record ends join into the whole's: no blank final row then.
    plan.finalBlankRow =
        options.reading == Reading::Classic && options.widths.empty() && options.layout.empty();
    plan.shortFinalRow = plan.finalBlankRow && options.rowEnd != RowEnd::None;
    return plan;
}

} // namespace padwright
