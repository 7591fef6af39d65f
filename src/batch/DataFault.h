#pragma once

// The faults of a file's data that a conversion stops at (a field too long for its width, an
// unterminated quote, a character the encoding cannot hold, bytes the input's encoding does not
// allow, an output that failed its check), told to the user as what to change rather than as an
// unexpected failure.

#include "conversion/ConversionOptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

struct DataFault
{
    enum class Kind
    {
        TooLong,      // a field wider than its given width
        TooLongField, // a field longer than the layout file's field
        ExtraFields,  // more fields than given widths
        ExtraLayout,  // more fields than the layout places
        Unterminated, // a quoted field never closed
        Unmappable,   // a character the output's encoding cannot hold
        InvalidBytes, // bytes that are no text in the input's encoding
        CheckFailed,  // the output read back differs from what was written
        Other,
    };
    Kind kind = Kind::Other;
    std::uint64_t line = 0;
    std::size_t column = 0;
    std::string what;         // the engine's words for the fault, without the file and place
    std::uint64_t needed = 0; // TooLong, TooLongField: the field's width
    std::uint64_t given = 0;  // and the width the layout gives it
    std::string unit;         // of both, in the engine's words
    std::string layoutField;  // TooLongField: the layout's name for the field
};

// The fault that a conversion's failure message tells, or nullopt when it tells a failure of
// another kind (a file that cannot be read or written, memory).
std::optional<DataFault> ParseDataFault(std::string_view message);

// "'x.csv', line 12, column 3: 'Saint-Rémy-de-Provence' needs 23 bytes; the layout gives 20. Widen
// the column or choose Cut." file: the input's name; field: the text of the field at fault, when
// known.
std::string
DataFaultMessage(const DataFault& fault, std::string_view file, const std::optional<std::string>& field);

} // namespace padwright
