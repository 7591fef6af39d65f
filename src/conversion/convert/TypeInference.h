#pragma once

// Types proposed for a layout from the data (--save-layout --infer-types): each column's values
// read once more, and each field of the layout that takes a column typed as they suggest
// (Typed::TypeGuess), its length what the type needs; the fields after it move by what it grew or
// shrank, so that the layout stays without overlaps and keeps its gaps.

#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionOptions.h"

#include <vector>

namespace padwright {

// Reads input (from its start) as options read it, and types layout's fields: field i takes column
// i, as a layout saved from widths does (a field beyond the columns stays as it is). Fails as the
// reading fails (bad bytes, an unterminated quote), naming input.
Status
InferTypes(BlockFiles::ByteSource& input, const ConversionOptions& options, std::vector<LayoutField>& layout);

} // namespace padwright
