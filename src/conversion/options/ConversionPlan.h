#pragma once

// The user's options turned into a plan, once: every rule that follows from more than one option
// (the unit widths count in, whether the input is read in the output's code page, the classic
// reading's final row) is worked out here, and the stages take it from the plan.

#include "conversion/options/ConversionOptions.h"

#include <variant>

namespace padwright {

struct ConversionPlan
{
    ConversionOptions options; // as given: valid

    // The output's encoding when it is not UTF-8; null otherwise.
    const Encoding* encodeTo = nullptr;
    // encodeTo when it is a single-byte code page that keeps ASCII: the input is read in it and
    // laid out as its bytes, on the quick ways of bytes. Null otherwise: the text is laid out in
    // UTF-8 and encoded as it is written.
    const Encoding* readIn = nullptr;
    // The unit widths count in over the UTF-8 text: a byte of a single-byte code page is one
    // character.
    WidthUnit unit = WidthUnit::Bytes;
    // The classic layout, which takes its own fast way.
    bool classic = true;
    // Widths measured again for every block.
    bool perBlock = true;
    // The classic reading's final row: the text after the last line feed is a row even when empty,
    // and with row ends, it is written one pad short.
    bool finalBlankRow = true;
    bool shortFinalRow = true;
};

// Whether the text after a file's last line feed is a row even when it is empty (the classic
// reading's blank final row). With given widths or a layout it is not: each record's output then
// depends on that record alone, so that pieces of a file cut at record ends join into the whole's.
inline bool ClassicFinalBlankRow(const ConversionOptions& options)
{
    return options.reading == Reading::Classic && options.widths.empty() && options.layout.empty();
}

// The plan for options, or what is wrong with them.
std::variant<ConversionPlan, OptionsProblem> Plan(const ConversionOptions& options);

// The options a preview lays a failing file out with, so that its records show beside the reason:
// a field too long is cut where a cut can be chosen, surplus fields of a layout dropped, a
// character the encoding cannot hold replaced; one thread, no check. Always a valid plan's.
ConversionOptions Forgiving(const ConversionPlan& plan);

} // namespace padwright
