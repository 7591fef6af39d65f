#pragma once

// The first pass of a whole-file layout: the widths of every column over the whole file, each
// block measured on the workers and their widths raised into the file's. The classic layout and
// every other layout take their whole-file widths here, so that one rule measures both.

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"

#include <cstdint>
#include <vector>

namespace padwright::WholeFileWidths {

// Measures input's columns into widths, then rewinds input for the second pass. REQUIRES: input
// is seekable. Fails on bad input (a quoted field left open, told with its line), on a record of
// more than kMaxWholeFileColumns fields (naming its line) and on a file that changed while being
// read.
Status Measure(BlockFiles::ByteSource& input,
               const ConversionPlan& plan,
               ConversionObserver& observer,
               const RecordReader::Start& start,
               std::vector<std::uint64_t>& widths);

} // namespace padwright::WholeFileWidths
