#pragma once

// Lays out comma-separated text in fixed-width columns.
//
// The text is split into rows at line feeds and each row into fields at commas, after one blank
// following a comma has been dropped (", " reads as ","). A carriage return before a line feed
// stays in the row's last field. The number of columns is the most fields of any row; every field
// is padded with blanks to its column's widest field and followed by the separator (the last
// column's too); a row with fewer fields gets blank cells for the rest; every row ends in CR LF.
//
// A text is laid out either whole or as one block of a file. An empty text has no rows. The text
// after the last line feed is a row of its own: at the end of a file always, even when it is empty
// (a file that ends in a line feed ends in a blank row); in a block that is not the file's last
// only when it holds any byte, and then it is a full row like any other, ending in CR LF. So a
// non-empty file has one row more than it has line feeds. Only the file's final row ends one pad
// blank short: its last cell loses one pad blank when it has one.
//
// Widths from a first pass (whole-file layout) must hold every field of the text; a text that
// does not fit them has changed since that pass and is never laid out with them (see below).
//
// ClassicLayout does no I/O: texts arrive whole or in pieces, and output goes to an OutputBuffer.

#include "conversion/classic/ClassicPieces.h"
#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace padwright::ClassicLayout {

// A block's own column widths and line feeds, as its layout measures them, for a caller that
// compares the blocks of a file. The widths are appended.
struct OwnWidths
{
    std::vector<std::uint64_t>& widths;
    std::uint64_t lineFeeds = 0;
};

// Shown in the error report and quoted by users in support requests: keep as it is.
inline constexpr std::string_view kLocation = "in Padwright2021/08/31.Fixed.CSVStringToFixedLengthString3 ";
inline constexpr int kMeasureLabel = 128; // widths of every column
inline constexpr int kJoinLabel = 160;    // padding and joining the cells
inline constexpr Step kJoinStep{kLocation, kJoinLabel};
inline constexpr std::string_view kInputChanged = "the input changed while being converted";

// Converts one text held whole. finalBlock: the text ends the file (see above). Appends to out.
// widths: the column widths of a larger text that holds this one (see measureColumns), or null to
// measure this text alone. When text does not fit widths (a wider field, more columns), a failure
// described as kInputChanged is reported under kJoinLabel and nothing is appended. Never throws:
// a failure is reported to the observer and the output built so far is kept. Safe to call from
// several threads at once; nothing of one call carries over to the next. own (may be null) gets
// text's own widths and line feeds, unless a failure is reported.
void layOutBlock(std::string_view text,
                 std::string_view separator,
                 bool finalBlock,
                 ConversionObserver& observer,
                 OutputBuffer& out,
                 const std::vector<std::uint64_t>* widths = nullptr,
                 OwnWidths* own = nullptr);

// The held part of layOutBlock: lays text out when its output is at most maxHeld
// bytes and returns true (also when a failure was reported); otherwise appends nothing, reports
// nothing and returns false, and the text needs layOutBlock, which streams it. own (may be null)
// gets text's own widths and line feeds either way, unless a failure is reported.
bool layOutHeld(std::string_view text,
                std::string_view separator,
                bool finalBlock,
                ConversionObserver& observer,
                OutputBuffer& out,
                const std::vector<std::uint64_t>* widths,
                std::uint64_t maxHeld,
                OwnWidths* own = nullptr);

// Lays out a block of the standard CSV reading for which RecordReader::PlainCsvText holds, in its
// own widths, fields split at commas: as layOutHeld lays out the classic reading, but the blank
// after a comma is kept, and the file's final row is neither blank nor short. Reports no progress.
// Returns false, having appended nothing, when the output would be more than maxHeld bytes. own
// gets the block's widths and line feeds.
bool layOutPlainCsv(std::string_view text,
                    std::string_view separator,
                    bool finalBlock,
                    OutputBuffer& out,
                    std::uint64_t maxHeld,
                    OwnWidths& own);

// Raises widths to at least other's, column by column: the widths of two texts measured apart
// give those of both.
void raiseWidths(std::vector<std::uint64_t>& widths, std::span<const std::uint64_t> other);

// Raises widths to the widths of text's columns, so that the texts of a file, measured one after
// another, give the widths of the whole file.
void measureColumns(std::string_view text, bool finalBlock, std::vector<std::uint64_t>& widths);

// Converts a whole file's text.
std::string layOutText(std::string_view text, std::string_view separator, ConversionObserver& observer);

} // namespace padwright::ClassicLayout
