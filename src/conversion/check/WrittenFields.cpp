#include "conversion/check/WrittenFields.h"

#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

namespace padwright::OutputCheck {

const Encoding* OutputEncoding(const ConversionOptions& options)
{
    return OtherThanUtf8(options.outputEncoding.get());
}

WidthUnit LayoutUnit(const ConversionOptions& options)
{
    const auto planned = Plan(options);
    const ConversionPlan* plan = std::get_if<ConversionPlan>(&planned);
    return plan ? plan->unit : options.widthUnit;
}

bool ShortFinalRow(const ConversionOptions& options)
{
    const auto planned = Plan(options);
    const ConversionPlan* plan = std::get_if<ConversionPlan>(&planned);
    return plan && plan->shortFinalRow;
}

std::uint64_t RecordLength(const ConversionOptions& options, const std::vector<LayoutField>& layout)
{
    std::uint64_t length = LayoutLength(layout);
    if (options.layout.empty())
        length += TextWidth::Measure(options.separator, LayoutUnit(options));
    return length;
}

std::string ShortFinalRowText(std::vector<WrittenField> fields, std::string_view separator)
{
    std::string row;
    for (WrittenField& field : fields) {
        if (&field == &fields.back()) {
            if (field.padsAfter > 0)
                --field.padsAfter;
            else if (field.padsBefore > 0)
                --field.padsBefore;
        }
        row += field.text();
        row += separator;
    }
    return row;
}

} // namespace padwright::OutputCheck
