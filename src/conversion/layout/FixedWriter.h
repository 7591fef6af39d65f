#pragma once

// The layouts whose rows do not depend on the text (see conversion/layout/Records.h): given widths,
// widths measured over the whole file beforehand, or a record layout. Each record is laid out on
// its own, the blocks through the workers, each parsed once; in bytes, a record up to
// kMaxRecordImage long goes through a record image (RecordWriter::RecordImage).

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/options/ConversionPlan.h"

#include <cstdint>
#include <vector>

namespace padwright::Records {

// Converts input into out in columns of widths (given: plan.widths, with their overflow rule;
// else measured). REQUIRES: plan.rightAligned sorted, without repeats. Fails as
// Records::Convert does. transliterated: the characters that the reading's transliteration changed.
Status ConvertInWidths(BlockFiles::ByteSource& input,
                       OutputBuffer& out,
                       const ConversionPlan& plan,
                       const std::vector<std::uint64_t>& widths,
                       bool given,
                       FailureWatch& observer,
                       const RecordReader::Start& start,
                       std::uint64_t& transliterated);

// Converts input into out by plan.layout, mapped to the input's columns by map; transliterated as
// ConvertInWidths.
Status ConvertByLayout(BlockFiles::ByteSource& input,
                       OutputBuffer& out,
                       const ConversionPlan& plan,
                       const RecordWriter::FieldMap& map,
                       FailureWatch& observer,
                       const RecordReader::Start& start,
                       std::uint64_t& transliterated);

} // namespace padwright::Records
