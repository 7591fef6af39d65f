#pragma once

// The way back's loop: the records of an input found and read one after the other, each written
// out as a CSV row.

#include "conversion/back/FixedRecords.h"

namespace padwright::FixedRecords {

// ConvertToCsv once its options are known to be good: fails on a short record (unless
// options.shortRecords is Pad), bytes that the encoding does not allow, a record too long to be
// held, and a failure to read or write. REQUIRES: options passed ConvertToCsv's checks.
Status ConvertRecords(BlockFiles::ByteSource& input,
                      ByteSink& sink,
                      const Options& options,
                      ConversionObserver& observer);

} // namespace padwright::FixedRecords
