/*
 * Builds the plan for the quick check from a conversion, its layout and field map, or gives none
 * when the output's records cannot be compared byte for byte at fixed offsets. Each layout field
 * becomes a place holding its single pad byte in the output's encoding, sixteen copies of it and
 * whether it may take the 16-byte comparison. Fields sharing an input column lose that path. The
 * record's byte count includes the row end and sets how many records are read back at once.
 */
#include "conversion/check/QuickPlan.h"

#include "conversion/check/WrittenFields.h"
#include "conversion/text/Encoding.h"

#include <algorithm>

namespace padwright::OutputCheck {

std::optional<QuickPlan> PlanQuickCheck(const ConversionPlan& conversion,
                                        const std::vector<LayoutField>& layout,
                                        const RecordWriter::FieldMap& map,
                                        std::uint64_t mostBytes)
{
    const Encoding* encoding = conversion.encodeTo;
    // Comment lines and a trailing delimiter are read by the record parser alone, and so is a
    // transliteration, which needs the text in UTF-8: such a file is compared record by record.
    if (conversion.widthUnit != WidthUnit::Bytes || layout.empty() ||
        (encoding && !AsciiSingleByte(*encoding)) || conversion.comment || conversion.trailingDelimiter ||
        conversion.transliteration)
        return std::nullopt;
    QuickPlan plan(conversion, layout, map, encoding);
    plan.shortFinalRow = conversion.shortFinalRow;
    auto inOutput = [&](const std::string& text) {
        std::string bytes;
        // A result other than npos means part of the text could not be encoded, so the text is
        // dropped and the plan with it.
        if (encoding && encoding->encode(text, bytes) != std::string_view::npos)
            return std::optional<std::string>();
        return std::optional<std::string>(encoding ? bytes : text);
    };
    for (const LayoutField& field : layout) {
        std::optional<std::string> pad = inOutput(field.pad);
        // A pad that encodes to no byte or to several breaks the fixed offsets the comparison
        // relies on.
        if (!pad || pad->size() != 1)
            return std::nullopt;
        QuickPlan::Place place{field.start, field.length, (*pad)[0],
                               field.align == Align::Left && field.length <= 16};
        place.pads.fill(place.pad);
        plan.places.push_back(place);
    }
    // A column of two fields has them compared one after the other.
    for (std::uint32_t next : map.next) {
        if (next != RecordWriter::FieldMap::kNone)
            plan.places[next].quick = false;
    }
    // A column's first field also loses the quick path when a further field follows it, so every
    // field of a shared column goes through writtenAt.
    for (std::uint32_t first : map.first) {
        if (first != RecordWriter::FieldMap::kNone && map.next[first] != RecordWriter::FieldMap::kNone)
            plan.places[first].quick = false;
    }
    plan.rowEnd = RowEndText(conversion.rowEnd);
    // For example, 10 bytes of fields with a row end of "\r\n" give 12.
    plan.recordBytes = RecordLength(conversion, layout) + plan.rowEnd.size();
    if (plan.recordBytes == 0 || plan.recordBytes > mostBytes)
        return std::nullopt;
    std::optional<std::string> separator = inOutput(conversion.separator);
    if (!separator)
        return std::nullopt;
    plan.separator = *separator;
    // At least one record, even when mostBytes lets a record exceed kPieceSize.
    plan.recordsAtOnce = std::max<std::uint64_t>(1, kPieceSize / plan.recordBytes);
    return plan;
}

} // namespace padwright::OutputCheck
