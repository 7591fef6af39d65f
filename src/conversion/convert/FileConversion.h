#pragma once

// Converts whole files: opens the input, lays it out by the options (the classic layout through
// conversion/classic/ClassicConversion.h, every other layout through conversion/layout/Records.h) and
// replaces the output file only when the conversion is complete.

#include "conversion/classic/ClassicLayout.h"
#include "conversion/core/ConversionObserver.h"
#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/io/FileWriting.h"
#include "conversion/options/ConversionOptions.h"
#include "conversion/options/ConversionPlan.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace padwright {

// The output's file name for an input's file name (no folder): its last extension replaced by
// ".txt", or ".txt" added when it has none. A dot at the start of the name is no extension.
std::string OutputFileName(std::string_view fileName);

// Converts input into output. The output appears only when the whole file has converted; on a
// failure any earlier output file stays as it was. An output that is the input itself is refused.
// special: whether a pipe named as input is read (only regular files by default). report (may be
// null): what the conversion found out (see ConversionReport).
Status ConvertFile(const std::filesystem::path& input,
                   const std::filesystem::path& output,
                   const ConversionOptions& options,
                   ConversionObserver& observer,
                   BlockFiles::SpecialFiles special = BlockFiles::SpecialFiles::Refuse,
                   ConversionReport* report = nullptr);

// Converts file into target, and with options.verify checks what was written: beside the
// conversion where it can (each record read back once written), else, or when that did not settle
// it, once the whole output is written. The bytes go to target through sink: target itself, or a
// sink that passes them on (and may refuse them). Nothing is committed: the caller commits target
// when this succeeds.
Status ConvertChecked(BlockFiles::InputFile& file,
                      ByteSink& sink,
                      BlockFiles::OutputFile& target,
                      const ConversionOptions& options,
                      ConversionObserver& observer,
                      ConversionReport& report);

// Converts an open input into sink. Any failure that the engine reports to observer during the
// conversion fails it (Status::reported()), and so does bad input under options other than the
// classic layout's (see conversion/layout/Records.h), or options that ValidateOptions refuses. A source
// that cannot be read twice is spooled first when the layout needs two passes.
Status ConvertStream(BlockFiles::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer,
                     ConversionReport* report = nullptr);

// ConvertStream by a plan made already (see conversion/options/ConversionPlan.h).
Status ConvertPlanned(BlockFiles::ByteSource& input,
                      ByteSink& sink,
                      const ConversionPlan& plan,
                      ConversionObserver& observer,
                      ConversionReport* report = nullptr);

// Why options allow no check of the output (--verify), or nothing; options that cannot be used are
// refused first, and get nothing here.
std::optional<std::string> Unchecked(const ConversionOptions& options);

// The layout file --save-layout writes for a conversion with options: the options' own layout, or
// fields in the widths it reported (given, or measured over the whole file), named by the header's
// names (see OutputCheck::SavedLayout).
std::vector<LayoutField> SavedLayout(const ConversionOptions& options,
                                     const std::vector<std::uint64_t>& widths,
                                     const std::vector<std::string>& names);

} // namespace padwright
