#pragma once

// The faults of a file's data that a conversion stops at (a field too long for its width, an
// unterminated quote, a character the encoding cannot hold, bytes the input's encoding does not
// allow, a header row without a column the layout names, an output that failed its check), told
// to the user as what to change rather than as an unexpected failure.

#include "conversion/core/Status.h"

#include <optional>
#include <string>
#include <string_view>

namespace padwright {

// "'x.csv', line 12, column 3: 'Saint-Rémy-de-Provence' needs 23 bytes; the layout gives 20. Widen
// the column or choose Cut." file: the input's name; field: the text of the field at fault, when
// known.
std::string
DataFaultMessage(const Fault& fault, std::string_view file, const std::optional<std::string>& field);

} // namespace padwright
