#include "conversion/options/ConversionPlan.h"

#include "conversion/text/Encoding.h"

namespace padwright {

std::variant<ConversionPlan, OptionsProblem> Plan(const ConversionOptions& options)
{
    if (std::optional<OptionsProblem> problem = ValidateOptions(options))
        return *std::move(problem);
    ConversionPlan plan;
    plan.options = options;
    const Encoding* encoding = options.outputEncoding.get();
    plan.encodeTo = OtherThanUtf8(encoding);
    plan.readIn = plan.encodeTo && AsciiSingleByte(*plan.encodeTo) ? plan.encodeTo : nullptr;
    // Widths in bytes of another encoding than UTF-8 are valid for single-byte ones only.
    plan.unit = plan.encodeTo && options.widthUnit == WidthUnit::Bytes ? WidthUnit::Chars : options.widthUnit;
    // Text laid out in UTF-8 and encoded as it is written counts in characters: not the classic way.
    plan.classic = IsClassicLayout(options) && (!plan.encodeTo || plan.readIn);
    plan.perBlock = options.layout.empty() && options.widths.empty() && !options.wholeFile;
    plan.finalBlankRow = ClassicFinalBlankRow(options);
    plan.shortFinalRow = plan.finalBlankRow && options.rowEnd != RowEnd::None;
    return plan;
}

ConversionOptions Forgiving(const ConversionPlan& plan)
{
    ConversionOptions options = plan.options;
    // Only given widths take a cut; a layout says it for each field, and measured widths fit.
    if (!options.widths.empty())
        options.overflow = Overflow::Truncate;
    for (LayoutField& field : options.layout)
        field.overflow = Overflow::Truncate;
    options.extraFields = ExtraFields::Ignore;
    options.replaceUnmappable = true;
    options.verify = false;
    options.threads = 1;
    return options;
}

} // namespace padwright
