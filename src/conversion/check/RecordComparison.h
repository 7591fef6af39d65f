#pragma once

// The full check: every record of the input, field by field as the layout takes it, compared with
// the record read back from the output by the way back's rules, which says what differs.

#include "conversion/check/OutputCheck.h"
#include "conversion/layout/RecordWriter.h"

#include <vector>

namespace padwright::OutputCheck {

// Compares input, read from its start as the conversion read it (decoded, after its header row),
// with the output that readBack reads, laid out by layout, whose fields take the input's columns
// by map. A difference fails with a Fault of kind CheckFailed at its line and column, as
// OutputCheck::Check says; so do a record missing or one too many.
Status CompareRecords(BlockFiles::ByteSource& input,
                      const ReadBack& readBack,
                      const ConversionPlan& plan,
                      const std::vector<LayoutField>& layout,
                      const RecordWriter::FieldMap& map);

} // namespace padwright::OutputCheck
