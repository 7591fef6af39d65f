#pragma once

// The rules behind the "Layout Options" dialog: which choices it accepts, the engine's options
// they make, their stored form in the settings, and the label that names what is not classic.

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "conversion/ConversionOptions.h"
#include "conversion/Failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace padwright::LayoutOptions {

// The settings keys, in the order they are restored.
inline constexpr std::string_view kKeys[] = {
    "LayoutReading",  "LayoutDelimiter", "LayoutWidths",       "LayoutGivenWidths",
    "LayoutOverflow", "LayoutWidthUnit", "LayoutRightAligned", "LayoutRowEnd",
};

// Whether the dialog may accept choice: a delimiter of one byte that can separate fields, given
// widths as a list of whole numbers from 1 (only when widths are given), right-aligned columns as
// such a list (empty: none) within the given widths. The problem names the field and the reason.
std::optional<LayoutProblem> Check(const LayoutChoice& choice);

// The engine's options for choice, with the default separator (the run sets its own).
// REQUIRES: Check(choice) finds no problem.
ConversionOptions ToConversionOptions(const LayoutChoice& choice);

// What is not classic in choice, in a few words joined by " · " ("CSV · ; · whole file");
// empty when everything is classic.
std::string Summary(const LayoutChoice& choice);

// Writes every key. Throws std::runtime_error when the store cannot be written.
void Store(Settings& settings, const LayoutChoice& choice);

// Reads every key as one numbered step of trap, from firstLabel on in steps of 2, and then checks
// the whole choice as one more step. A stored value that cannot be read fails its step, and that
// option keeps its default; a choice that fails Check fails the last step, and the classic layout
// is used.
LayoutChoice Restore(Settings& settings, Trap& trap, int firstLabel);

} // namespace padwright::LayoutOptions
