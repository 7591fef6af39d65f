#pragma once

// The check after writing (--verify): the output is read back through its layout by the way
// back's rules (conversion/back/FixedRecords.h), not by the code that wrote it, and every field is
// compared with the input's field as the layout changes it: cut where it is cut, its pads taken off
// as the way back takes them, CR and LF inside it blanks, and through the output's encoding.

#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace padwright::OutputCheck {

// The layout that a conversion with plan used: plan's own, or fields in the widths (given,
// or measured over the whole file), each after the separator of the one before, named by names
// (the header's) and else 1, 2, ... A column empty throughout is 0 long: it takes no place in
// the records (LayoutFile::Write leaves it out).
std::vector<LayoutField> UsedLayout(const ConversionPlan& plan,
                                    const std::vector<std::uint64_t>& widths,
                                    const std::vector<std::string>& names);

// The layout as --save-layout writes it: UsedLayout, and for records without row ends whose fields
// each end in a separator, a last field that holds the separator after the last column, so that
// the layout's length is the records' (its column is empty; its pad is the separator's character
// where the separator is one character repeated, so that the way back reads it as empty).
std::vector<LayoutField> SavedLayout(const ConversionPlan& plan,
                                     const std::vector<std::uint64_t>& widths,
                                     const std::vector<std::string>& names);

// Why plan allows no check, or nothing.
std::optional<std::string> Unchecked(const ConversionPlan& plan);

// Reads bytes of the output at an offset, as BlockFiles::OutputFile::readBack.
using ReadBack =
    std::function<Status(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)>;

// Checks the output that readBack reads against input (at its start), converted with plan;
// report: what the conversion found out (its widths and names). A difference fails with "'NAME'
// failed its check at line N, column C: wrote 'a', read back 'b'", NAME being input's.
// REQUIRES: Unchecked(plan) finds nothing.
Status Check(BlockFiles::ByteSource& input,
             const ReadBack& readBack,
             const ConversionPlan& plan,
             const ConversionReport& report);

// Whether the check may run beside the conversion (see CheckAlongside): its layout is known before
// the output is written.
bool CheckableAlongside(const ConversionPlan& plan);

// The check's quick way, run while the output is written: input (a seekable file, which is read
// at positions of its own, beside the conversion's reading) is compared with the output that
// readBack reads, which waits for each record until it is written or the writing ends. passed is
// set when every record was exactly as written; otherwise, or when it fails, Check must decide
// once the output is written. REQUIRES: CheckableAlongside(plan), Unchecked(plan) finds
// nothing.
Status CheckAlongside(BlockFiles::ByteSource& input,
                      const ReadBack& readBack,
                      const ConversionPlan& plan,
                      bool& passed);

} // namespace padwright::OutputCheck
