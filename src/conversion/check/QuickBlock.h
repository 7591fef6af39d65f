#pragma once

#include "conversion/blocks/Pipeline.h"
#include "conversion/check/OutputCheck.h"
#include "conversion/check/QuickPlan.h"

#include <string_view>

namespace padwright::OutputCheck {

// Whether one block's records (numbered by records) are exactly as written: matched. text: the
// block, readable: text and the bytes after it that may be read; final: the file's last block;
// fileStart: the block starts the file. Fails only when the output cannot be read.
Status MatchBlock(const QuickPlan& plan,
                  const ReadBack& readBack,
                  std::string_view text,
                  std::string_view readable,
                  bool final,
                  bool fileStart,
                  Pipeline::RecordSpan records,
                  bool& matched);

} // namespace padwright::OutputCheck
