#pragma once

// The blank row that follows a line longer than a block when the file ends in that line's line
// feed, kept while the line streams by from a source that cannot be read again.
//
// The layouts' blank row writers (ClassicLayout::BlankRowWriter, RecordWriter::BlankRow) write
// into a BlankCells with kCellEnd for separator and CR LF for row end: a line feed is a byte that
// no cell of blanks holds, so the cells can be told apart whatever the real separator is. Only the
// number of blanks of each cell is kept, as runs of equal cells: a line of a million short fields
// of one width takes a few bytes. The runs stay in memory up to kPieceSize bytes and go on in a
// spool file (SpoolLimit::LeaveRoom) beyond it, so memory stays bounded whatever the line.
// writeRow then writes the row again, with the real separator and row end.

#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

class BlankCells final : public ByteSink
{
public:
    static constexpr std::string_view kCellEnd = "\n";

    // name: the input's, for messages.
    explicit BlankCells(std::string name)
        : m_name(std::move(name))
    {
    }

    // Takes the bytes of a blank row: blanks, kCellEnd after each cell, then CR LF. Never fails: a
    // failure to hold the runs is kept for writeRow, as most lines need no blank row after them.
    Status write(std::string_view bytes) override;
    // Writes the row taken so far to out: each cell's blanks followed by separator, then rowEnd.
    Status writeRow(std::string_view separator, std::string_view rowEnd, OutputBuffer& out);

private:
    void endCell();
    void endRun();
    Status spill();

    std::string m_name;
    std::uint64_t m_blanks = 0;    // of the cell under way
    bool m_rowEnded = false;       // the row end's CR came: its line feed ends no cell
    std::uint64_t m_runBlanks = 0; // of each cell of the run under way
    std::uint64_t m_runCells = 0;  // in the run under way
    std::string m_runs;            // the runs before it, encoded (see BlankCells.cpp), after the spool's
    BlockFiles::InputFile m_spool;
    std::uint64_t m_spooled = 0;
    Status m_status;
};

} // namespace padwright
