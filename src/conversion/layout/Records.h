#pragma once

// Every layout but the classic one: standard CSV reading, another delimiter, widths in characters
// or terminal cells, given widths, right-aligned columns, LF row ends (see ConversionPlan).
//
// The classic reading keeps ClassicLayout's rules: rows at line feeds, the carriage return of CR LF in
// the row's last field, one blank after a delimiter dropped, a blank final row after a final line
// feed and, with measured widths, the file's final row one pad blank short (given widths keep every
// row full). The standard CSV reading:
// - Fields are split at the delimiter. A field that begins with " is quoted: it runs to the next "
//   that is not doubled, "" inside it stands for one ", and delimiters, CR and LF inside it are
//   text. Text between the closing quote and the next delimiter or record end is kept. A " inside
//   an unquoted field is text.
// - A record ends at LF or CR LF outside quotes. A lone CR outside quotes is text.
// - A UTF-8 byte-order mark at the very start of the file is dropped. A first character that only
//   starts like one is text, read whole.
// - The file's final line end closes its last record: no blank row follows. An empty line
//   elsewhere is a row of blank cells. No cell is shortened.
// - Every CR and every LF inside a field is written as one blank, so a record stays one row.
// - A quoted field still open at the end of the file is bad input.
//
// Widths are measured per block (blocks end only after a record's end, by the 64 KiB rule of
// BlockFiles::readInBlocks; a record longer than a block is a block of its own, each field its own
// width), over the whole file (two passes: the source must be seekable; a record of more than
// kMaxWholeFileColumns fields is bad input), or given. With given widths a field wider than its
// width, or a field beyond the last width, is bad input unless truncation was asked for: the field
// is then cut to its width, never inside a valid UTF-8 character in any unit (a cut that ends
// short is padded), and surplus fields are dropped.
//
// Memory stays bounded whatever the input: blocks of about 64 KiB, longer records and whole files
// in pieces of 1 MiB, whole-file widths one for each column, a right-aligned field of more than
// 1 MiB in a temporary file that holds one field at a time.

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace padwright::Records {

using RecordReader::Start;

// Converts input into out. REQUIRES: with
// plan.wholeFile, input is seekable. Bad input fails with a Status naming input, line and
// column; so does a file that changed while being read, and a layout column that names no column
// of the header. The output is then incomplete: the caller drops it. report (may be null) learns
// the widths used, and counts the characters that the reading transliterated (in replaced).
Status Convert(BlockFiles::ByteSource& input,
               OutputBuffer& out,
               const ConversionPlan& plan,
               FailureWatch& observer,
               const Start& start = {},
               ConversionReport* report = nullptr);

} // namespace padwright::Records
