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
    return {std::move(column), start, length, align, std::move(pad), overflow};
}

} // namespace padwright::test
