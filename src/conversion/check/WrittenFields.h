#pragma once

// What the check foresees of the output: the rules by which the conversion's layout wrote each
// field and record, as derived from the plan, for comparing them with what is read back.

#include "conversion/options/ConversionPlan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::OutputCheck {

// A record's bytes before its row end, in the layout's unit: the end of the field that ends last,
// and in columns of widths the separator after the last column.
std::uint64_t RecordLength(const ConversionPlan& plan, const std::vector<LayoutField>& layout);

// A field as the layout writes it: a sign, pads, the value, pads, so many of each (pads count
// in the unit, one pad each). A field that a record lacks is blank, whatever its pad.
struct WrittenField
{
    std::string_view sign;
    std::uint64_t padsBefore = 0;
    std::string_view value;
    std::uint64_t padsAfter = 0;
    std::string_view pad = " ";

    // text: the field's text as far as it was written (a cut field cut), width: its width.
    WrittenField(const LayoutField& layout, std::string_view text, std::uint64_t width, bool present)
    {
        if (!present) {
            padsAfter = layout.length;
            return;
        }
        pad = layout.pad;
        const std::uint64_t fill = width < layout.length ? layout.length - width : 0;
        value = text;
        if (layout.align == Align::Left) {
            padsAfter = fill;
            return;
        }
        padsBefore = fill;
        if (layout.pad == "0" && !text.empty() && (text[0] == '-' || text[0] == '+')) {
            sign = text.substr(0, 1); // a sign stays in front of zeros
            value = text.substr(1);
        }
    }

    std::string text() const
    {
        std::string text(sign);
        for (std::uint64_t i = 0; i < padsBefore; ++i)
            text += pad;
        text += value;
        for (std::uint64_t i = 0; i < padsAfter; ++i)
            text += pad;
        return text;
    }

    // Writes it at at, whose room it fills. REQUIRES: the pad is one byte.
    void writeTo(char* at) const
    {
        at = std::copy(sign.begin(), sign.end(), at); // an empty view may have no data
        std::memset(at, pad[0], static_cast<std::size_t>(padsBefore));
        at += padsBefore;
        at = std::copy(value.begin(), value.end(), at);
        std::memset(at, pad[0], static_cast<std::size_t>(padsAfter));
    }
};

// A final row written one pad short (see ShortFinalRow), without its row end: fields in their
// columns, each followed by the separator, the last one pad short when it has one.
std::string ShortFinalRowText(std::vector<WrittenField> fields, std::string_view separator);

} // namespace padwright::OutputCheck
