#include "conversion/options/ConversionPlan.h"

#include "conversion/text/Encoding.h"

#include <algorithm>

namespace padwright {

ConversionPlan Forgiving(ConversionPlan plan)
{
    // Only given widths take a cut; a layout says it for each field, and measured widths fit.
    if (!plan.widths.empty())
        plan.overflow = Overflow::Truncate;
    for (LayoutField& field : plan.layout)
        field.overflow = Overflow::Truncate;
    plan.extraFields = ExtraFields::Ignore;
    if (plan.unmappable == Unmappable::Fail)
        plan.unmappable = Unmappable::Replace;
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
