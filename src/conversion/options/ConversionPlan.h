#pragma once

// The user's options turned into a plan, once (by Plan, beside the options): every rule that
// follows from more than one option (the unit widths count in, whether the input is read in the
// output's code page, the classic reading's final row, the workers) is worked out there. The plan
// comes in parts, and each stage takes the part it works on: the reader its ReadingPlan, the cells
// their CellPlan; a stage that lays whole records out takes the plan.

#include "conversion/core/Status.h"
#include "conversion/options/Choices.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace padwright {

class Encoding;
class Transliteration;

// How records are cut out of the input.
struct ReadingPlan
{
    Reading reading = Reading::Classic;
    char delimiter = ',';
    // The first record holds the column names: it is neither written nor measured.
    bool header = false;
    // The classic reading's final row: the text after the last line feed is a row even when empty.
    bool finalBlankRow = true;
    // A byte-order mark at the file's start is no data, and a CR before a LF belongs to the row's
    // end: in the standard CSV reading, and in the classic one with a layout, whose fields are
    // placed by name or position and never measured, or with a trailing delimiter, which stands
    // before the row's end. Else they are data, as the classic layout has always written them.
    bool markAndCrLfEnd = false;
    // The input's encoding; null: UTF-8.
    std::shared_ptr<const Encoding> inputEncoding;
    // The file's first lines, skipped before the header row or the data (see RecordSource).
    std::uint64_t skipLines = 0;
    // Lines that start with this character at a record's start are skipped (see RecordParser).
    std::optional<char> comment;
    // The empty field after a record's last delimiter is no field.
    bool trailingDelimiter = false;
    // Field text that the output's encoding cannot hold becomes the closest text it can as it is
    // read (--unmappable transliterate), so that widths are measured after it; null: as it is. The
    // header's names and the lines skipped are read as they are.
    std::shared_ptr<const Transliteration> transliteration;
};

// Where the widths come from: given, a layout's fields, or measured per block or over the whole
// file.
struct WidthPlan
{
    std::vector<std::uint64_t> widths;
    std::vector<LayoutField> layout;
    ExtraFields extraFields = ExtraFields::Error;
    bool wholeFile = false;
    // Widths measured again for every block.
    bool perBlock = true;
};

// How each cell and row is written.
struct CellPlan
{
    std::string separator = " ";
    // The unit as the user gave it; the stages that lay text out are given a plan whose unit is the
    // one they count in (see OutputPlan::unit).
    WidthUnit widthUnit = WidthUnit::Bytes;
    // Columns padded on the left, counted from 0: sorted, each once.
    std::vector<std::size_t> rightAligned;
    RowEnd rowEnd = RowEnd::CrLf;
    Overflow overflow = Overflow::Error;
    // With row ends, the classic reading's final row is written one pad short.
    bool shortFinalRow = true;
};

// What the output is encoded in.
struct OutputPlan
{
    // As given; null: UTF-8.
    std::shared_ptr<const Encoding> outputEncoding;
    // The output's encoding when it is not UTF-8; null otherwise.
    const Encoding* encodeTo = nullptr;
    // encodeTo when it is a single-byte code page that keeps ASCII: the input is read in it and laid
    // out as its bytes, on the quick ways of bytes. Null otherwise, and when the fields are
    // transliterated (which the reading must see as UTF-8): the text is laid out in UTF-8 and encoded
    // as it is written.
    const Encoding* readIn = nullptr;
    // The unit widths count in over the UTF-8 text: a byte of a single-byte code page is one
    // character.
    WidthUnit unit = WidthUnit::Bytes;
    // What a character the encoding cannot hold becomes. With Transliterate, the fields come
    // transliterated (ReadingPlan::transliteration); the output's own texts that it cannot hold
    // (separator, pads) are written one character for one (Transliteration::encodeOneForOne).
    Unmappable unmappable = Unmappable::Fail;
};

// How the run goes: it changes the speed, never the output.
struct RunPlan
{
    // Threads that lay one file's blocks out side by side.
    unsigned workers = 1;
    // The output is read back before it takes its name.
    bool verify = false;
};

struct ConversionPlan : ReadingPlan, WidthPlan, CellPlan, OutputPlan, RunPlan
{
    // The classic layout, which takes its own fast way.
    bool classic = true;
};

// The plan a preview lays a failing file out with, so that its records show beside the reason: a
// field too long is cut where a cut can be chosen, surplus fields of a layout dropped, a character
// the encoding cannot hold replaced (unless they are transliterated); one worker, no check. Always a plan
// validation would give.
ConversionPlan Forgiving(ConversionPlan plan);

// plan as laid out in the code page it reads the input in (OutputPlan::readIn), or over UTF-8 text
// in the unit it counts there: the separator and the pads become the code page's bytes. A
// separator or pad the code page cannot hold fails, naming the file.
Status LaidOut(ConversionPlan& plan, const std::string& name);

} // namespace padwright
