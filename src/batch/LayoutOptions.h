#pragma once

// The rules behind the "Layout Options" dialog: which choices it accepts, the engine's options
// they make, their stored form in the settings, the label that names what is not classic, and the
// preview of a file with them.

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "conversion/core/Failure.h"
#include "conversion/options/ConversionOptions.h"
#include "conversion/sample/Preview.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::LayoutOptions {

// The settings keys, in the order they are restored.
inline constexpr std::string_view kKeys[] = {
    "LayoutReading",  "LayoutDelimiter", "LayoutWidths",       "LayoutGivenWidths",
    "LayoutOverflow", "LayoutWidthUnit", "LayoutRightAligned", "LayoutRowEnd",
    "LayoutHeader",   "LayoutFile",      "LayoutEncoding",     "LayoutUnmappable",
    "LayoutVerify",   "LayoutSkipLines", "LayoutComment",      "LayoutTrailingDelimiter",
};

// Everything that keeps choice from being used, each beside its field: a delimiter of one byte
// that can separate fields, given widths as a list of whole numbers from 1 (only when widths are
// given), a layout file that can be read (only when one is used), right-aligned columns as such a
// list within the given widths, an encoding iconv knows, row ends that the widths allow, a check
// that the layout allows, a comment mark of one byte that can start a line. Empty when choice may
// be used.
std::vector<LayoutProblem> Check(const LayoutChoice& choice);

// The engine's options for choice, with the default separator (the run sets its own); the layout
// file is read, the encoding opened. What cannot be used is left at its default and, when problems
// is given, added to it.
ConversionOptions ToConversionOptions(const LayoutChoice& choice,
                                      std::vector<LayoutProblem>* problems = nullptr);

// What is not classic in choice, in a few words joined by " · " ("CSV · ; · whole file");
// empty when everything is classic.
std::string Summary(const LayoutChoice& choice);

// Whether anything in choice reads or lays out a file otherwise than the classic layout, other than
// the widths themselves: with such a choice the widths are measured over the whole file unless
// the user asks for blocks (as on the command line).
bool BeyondClassic(const LayoutChoice& choice);

// Writes every key. Throws std::runtime_error when the store cannot be written.
void Store(Settings& settings, const LayoutChoice& choice);

// Reads every key as one numbered step of trap, from firstLabel on in steps of 2, and then checks
// the whole choice as one more step. A store that cannot be read fails its step. A stored value that
// cannot be used leaves its option at the classic choice and adds a sentence to notes that names
// the key, the value and the choice used instead; a choice that fails Check is replaced by the
// classic layout, with a sentence that says why.
LayoutChoice Restore(Settings& settings, Trap& trap, int firstLabel, std::vector<std::string>& notes);

// The preview of sample with choice. A choice that cannot be used shows no records: its problem
// says why.
Preview::View PreviewOf(const LayoutChoice& choice, const Preview::Sample& sample);

// The view of sample converted with options; detect: the delimiter, quotes and header are found in
// the sample first (see Detection), as the run finds them for each file. Options that cannot be
// used show no records, only the reason, in the engine's words.
Preview::View PreviewWith(const Preview::Sample& sample, ConversionOptions options, bool detect);

// Writes the layout a conversion with choice gives the whole file at input to the layout file
// output (as padwright-cli --save-layout does).
Status SaveLayout(const LayoutChoice& choice,
                  const std::filesystem::path& input,
                  const std::filesystem::path& output);

// text with the window's name for each width unit: the engine says "display columns", the window
// "screen columns".
std::string WindowWords(std::string text);

} // namespace padwright::LayoutOptions
