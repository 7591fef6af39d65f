/*
 * Derives two things the check compares against: a record's length from the layout and plan, and
 * the text of a final row written one pad short, built from copies of the written fields.
 */
#include "conversion/check/WrittenFields.h"

#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/TextWidth.h"

namespace padwright::OutputCheck {

std::uint64_t RecordLength(const ConversionPlan& conversion, const std::vector<LayoutField>& layout)
{
    std::uint64_t length = LayoutLength(layout);
    // With no layout of its own, the plan's record also holds the separator after the last field,
    // measured in the plan's unit.
    if (conversion.layout.empty())
        length += TextWidth::Measure(conversion.separator, conversion.unit);
    return length;
}

std::string ShortFinalRowText(std::vector<WrittenField> fields, std::string_view separator)
{
    std::string row;
    for (WrittenField& field : fields) {
        // Only the last field loses a pad: one from after its value if it has any, else one from
        // before; with neither it stays whole.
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
