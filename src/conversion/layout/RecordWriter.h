#pragma once

// Writing records: handlers for RecordReader::RecordParser (see conversion/csv/RecordReader.h) that lay
// records out into cells. RowLayout writes every row in columns of widths; LayoutWriter places the
// fields of every record by a record layout; BlankRow writes the classic reading's blank row after
// a line longer than a block; FieldHold keeps a right-aligned field's text until its width is
// known. The handlers are called for every run of text, so their hot parts stay inline here, in
// the parser's loop; the rest is in each one's .cpp.

#include "conversion/io/FieldHold.h"
#include "conversion/layout/LayoutWriter.h"
#include "conversion/layout/RecordImage.h"
#include "conversion/layout/RowLayout.h"
