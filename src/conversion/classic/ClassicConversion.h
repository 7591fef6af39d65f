#pragma once

// The classic layout over a whole input (see conversion/classic/ClassicLayout.h): every block with its own
// widths, or every block with the widths of the whole file, measured in a first pass. Blocks go
// through the pipeline's workers; a line longer than a block is read in pieces, so memory stays
// bounded whatever the input.

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"

namespace padwright::ClassicConversion {

// Lays out input's blocks into out, each with its own widths. A failure the layout reports goes
// to observer and stops the conversion at that block (Status::reported()); a write that fails, or
// a file that changed while being read, fails it. report (may be null) learns where the widths
// first change from one block to the next (ConversionReport::widthsChangeLine).
Status ConvertBlocks(BlockFiles::ByteSource& input,
                     OutputBuffer& out,
                     const ConversionPlan& plan,
                     FailureWatch& observer,
                     ConversionReport* report = nullptr);

// As ConvertBlocks, with the widths of the whole file: the input is read twice, and a line that no
// longer fits the widths of the first reading fails the file as changed. A line of more than
// kMaxWholeFileColumns fields fails it too, naming the line. REQUIRES: input is seekable.
// report (may be null) learns the widths.
Status ConvertWholeFile(BlockFiles::ByteSource& input,
                        OutputBuffer& out,
                        const ConversionPlan& plan,
                        FailureWatch& observer,
                        ConversionReport* report = nullptr);

} // namespace padwright::ClassicConversion
