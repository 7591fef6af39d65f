#pragma once

// A layout field in one call, as a layout file's row gives it, for the engine's tests.

#include "conversion/options/ConversionOptions.h"

#include <cstdint>
#include <string>

namespace padwright::test {

inline LayoutField field(std::string column,
                         std::uint64_t start,
                         std::uint64_t length,
                         Align align = Align::Left,
                         std::string pad = " ",
                         Overflow overflow = Overflow::Error)
{
    LayoutField field;
    field.column = std::move(column);
    field.start = start;
    field.length = length;
    field.align = align;
    field.pad = std::move(pad);
    field.overflow = overflow;
    return field;
}

} // namespace padwright::test
