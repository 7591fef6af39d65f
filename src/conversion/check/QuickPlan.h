#pragma once

#include "conversion/core/PieceSize.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/options/ConversionPlan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace padwright::OutputCheck {

// What the quick way (see QuickCheck.h) compares each record by, for records of a fixed number of
// bytes. Holds conversion, layout and map by reference.
struct QuickPlan
{
    QuickPlan(const ConversionPlan& conversion,
              const std::vector<LayoutField>& layout,
              const RecordWriter::FieldMap& map,
              const Encoding* codePage)
        : conversion(conversion)
        , layout(layout)
        , map(map)
        , codePage(codePage)
    {
    }

    const ConversionPlan& conversion;
    const std::vector<LayoutField>& layout;
    const RecordWriter::FieldMap& map;
    const Encoding* codePage; // the records are read in its bytes; null: UTF-8
    // By field, what its comparison reads most often, side by side.
    struct Place
    {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        char pad = ' ';              // in the output's bytes
        bool quick = false;          // left-aligned, at most 16 bytes long, and its column's only field
        std::array<char, 16> pads{}; // the pad, 16 times
    };
    std::vector<Place> places;
    std::string rowEnd;
    std::string separator;           // in the output's bytes
    std::uint64_t recordBytes = 0;   // with its row end
    bool shortFinalRow = false;      // see ConversionPlan::shortFinalRow
    std::uint64_t recordsAtOnce = 0; // read back together
};

// The plan for conversion, or none when their records are not all of one length in bytes (widths
// in bytes, in UTF-8 or in a single-byte code page that keeps ASCII, pads of one byte), are
// longer than mostBytes with their row end, or hold transliterated fields.
std::optional<QuickPlan> PlanQuickCheck(const ConversionPlan& conversion,
                                        const std::vector<LayoutField>& layout,
                                        const RecordWriter::FieldMap& map,
                                        std::uint64_t mostBytes = kPieceSize);

} // namespace padwright::OutputCheck
