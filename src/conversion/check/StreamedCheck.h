#pragma once

// The check's streamed way, for records longer than the quick way reads at once (see
// QuickCheck.h), or input lines longer than a block: by the same rules (records of a fixed number
// of bytes, each field compared byte for byte with the field as the layout writes it, the gaps not
// read back), but one record at a time and each field in pieces as the input gives its text. The
// output is read at each field's place through a window of a piece; a right-aligned field's text
// is held until its width is known as the writers hold it (FieldHold), so memory stays bounded
// however long a record or a field is. A record that differs, or anything unforeseen, leaves the
// file to the full check (RecordComparison.h), which says what differs.

#include "conversion/check/OutputCheck.h"
#include "conversion/layout/RecordWriter.h"

#include <vector>

namespace padwright::OutputCheck {

// Checks input (read from its start) the streamed way where plan allows it and its records are
// longer than the full check holds in a piece: passed is set when every record was exactly as
// written; otherwise the full check must decide. Fails only when a file cannot be read.
Status CheckStreamed(BlockFiles::ByteSource& input,
                     const ReadBack& readBack,
                     const ConversionPlan& plan,
                     const std::vector<LayoutField>& layout,
                     const RecordWriter::FieldMap& map,
                     bool& passed);

// Whether the full check would hold more than a piece for a record of plan's (see CheckStreamed).
bool LongRecords(const ConversionPlan& plan, const std::vector<LayoutField>& layout);

} // namespace padwright::OutputCheck
