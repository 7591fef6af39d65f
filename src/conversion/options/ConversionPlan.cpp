#include "conversion/options/ConversionPlan.h"

#include "conversion/options/ConversionOptions.h"
#include "conversion/text/Encoding.h"

#include <algorithm>

namespace padwright {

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
    plan.replaceUnmappable = options.replaceUnmappable;
    plan.workers = WorkerCount(options);
    plan.verify = options.verify;

    plan.encodeTo = OtherThanUtf8(options.outputEncoding.get());
    plan.readIn = plan.encodeTo && AsciiSingleByte(*plan.encodeTo) ? plan.encodeTo : nullptr;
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

ConversionPlan Forgiving(ConversionPlan plan)
{
    // Only given widths take a cut; a layout says it for each field, and measured widths fit.
    if (!plan.widths.empty())
        plan.overflow = Overflow::Truncate;
    for (LayoutField& field : plan.layout)
        field.overflow = Overflow::Truncate;
    plan.extraFields = ExtraFields::Ignore;
    plan.replaceUnmappable = true;
    plan.verify = false;
    plan.workers = 1;
    return plan;
}

Status LaidOut(ConversionPlan& plan, const std::string& name)
{
    if (!plan.readIn) {
        plan.widthUnit = plan.unit;
        return {};
    }
    // Delimiters, quotes and row ends are where they are in UTF-8; the separator and the pads become
    // the code page's bytes.
    const Encoding& encoding = *plan.readIn;
    auto encode = [&](std::string& text, const char* what) {
        std::string encoded;
        if (encoding.encode(text, encoded) != std::string_view::npos)
            return Refused(name, encoding.name() + " cannot hold " + what + " '" + text + "'");
        text = std::move(encoded);
        return Status{};
    };
    if (Status status = encode(plan.separator, "the separator"); !status.ok())
        return status;
    for (LayoutField& field : plan.layout) {
        if (Status status = encode(field.pad, "the pad"); !status.ok())
            return status;
    }
    return {};
}

} // namespace padwright
