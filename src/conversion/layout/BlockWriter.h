#pragma once

// The layouts with widths per block (see conversion/layout/Records.h): each block read once,
// measured and written (see conversion/layout/BlockRecords.h), on the workers where they can.

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"

namespace padwright::Records {

// Converts input into out with each block's own widths. REQUIRES: plan.rightAligned sorted,
// without repeats, and no widths or layout given. Fails as Records::Convert does. transliterated:
// the characters that the reading's transliteration changed.
Status ConvertPerBlock(BlockFiles::ByteSource& input,
                       OutputBuffer& out,
                       const ConversionPlan& plan,
                       FailureWatch& observer,
                       const RecordReader::Start& start,
                       std::uint64_t& transliterated);

} // namespace padwright::Records
