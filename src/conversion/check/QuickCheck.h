#pragma once

// The quick way of the check, run beside the conversion or before the full check (see
// RecordComparison.h), for records of a fixed number of bytes (widths in bytes, in UTF-8 or
// in a single-byte code page that keeps ASCII): the input's blocks are checked side by side, each
// against the output's records it gave, which lie at their number times the record's bytes. Each
// record is compared byte for byte with the fields as the layout writes them (see WrittenField);
// a record that differs, or anything unforeseen, leaves the file to the full check, which reads
// every field back and says what differs. So this way only ever passes a file whose every field
// is exactly where the full check would find it.

#include "conversion/check/OutputCheck.h"
#include "conversion/layout/RecordWriter.h"

#include <vector>

namespace padwright::OutputCheck {

// Checks input (read from its start) the quick way where plan allows it: passed is set when
// every record was exactly as written; otherwise the full check must decide. Fails only when a
// file cannot be read.
Status CheckQuickly(BlockFiles::ByteSource& input,
                    const ReadBack& readBack,
                    const ConversionPlan& plan,
                    const std::vector<LayoutField>& layout,
                    const RecordWriter::FieldMap& map,
                    bool& passed);

} // namespace padwright::OutputCheck
