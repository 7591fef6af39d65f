#include "conversion/io/BlankCells.h"

#include "conversion/core/PieceSize.h"

#include <cassert>
#include <vector>

// A run of cells is encoded as a varint (seven bits a byte, low bits first) of twice its blanks,
// plus one when more than one cell follow; then, only in that case, a varint of its cells. A cell
// of a hundred blanks takes one byte more than the cell before it only when their widths differ.

namespace padwright {
namespace {

void appendVarint(std::string& bytes, std::uint64_t value)
{
    while (value >= 0x80) {
        bytes += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    bytes += static_cast<char>(value);
}

// Reads runs back from their bytes, fed in pieces cut anywhere.
class RunReader
{
public:
    // Calls run(blanks, cells) for each run that piece completes.
    template <class Run> void feed(std::string_view piece, Run&& run)
    {
        for (char byte : piece) {
            m_value |= std::uint64_t{static_cast<unsigned char>(byte) & 0x7Fu} << m_shift;
            m_shift += 7;
            if (static_cast<unsigned char>(byte) & 0x80)
                continue;
            const std::uint64_t value = m_value;
            m_value = 0;
            m_shift = 0;
            if (m_cellsNext) {
                m_cellsNext = false;
                run(m_blanks, value);
            } else if (value & 1) {
                m_blanks = value >> 1;
                m_cellsNext = true;
            } else {
                run(value >> 1, 1);
            }
        }
    }

private:
    std::uint64_t m_value = 0;
    unsigned m_shift = 0;
    std::uint64_t m_blanks = 0;
    bool m_cellsNext = false;
};

} // namespace

Status BlankCells::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t cellEnd = bytes.find(kCellEnd.front());
        std::string_view blanks = bytes.substr(0, cellEnd);
        if (!blanks.empty() && blanks.back() == '\r') { // the row end: its line feed ends no cell
            m_rowEnded = true;
            blanks.remove_suffix(1);
        }
        assert(blanks.find_first_not_of(' ') == std::string_view::npos);
        m_blanks += blanks.size();
        if (cellEnd == std::string_view::npos)
            break;
        if (!m_rowEnded)
            endCell();
        bytes.remove_prefix(cellEnd + 1);
    }
    return {};
}

void BlankCells::endCell()
{
    if (m_runCells > 0 && m_runBlanks == m_blanks) {
        ++m_runCells;
    } else {
        endRun();
        m_runBlanks = m_blanks;
        m_runCells = 1;
    }
    m_blanks = 0;
}

void BlankCells::endRun()
{
    if (m_runCells == 0 || !m_status.ok())
        return;
    appendVarint(m_runs, 2 * m_runBlanks + (m_runCells > 1 ? 1 : 0));
    if (m_runCells > 1)
        appendVarint(m_runs, m_runCells);
    m_runCells = 0;
    if (m_runs.size() >= kPieceSize)
        m_status = spill();
}

Status BlankCells::spill()
{
    // Shown to users after "cannot hold 'NAME' ".
    constexpr std::string_view kSpoolPurpose = "for the blank row after its last line";
    if (m_spooled == 0) {
        if (Status status =
                m_spool.openSpool(m_name, BlockFiles::SpoolLimit::LeaveRoom, std::string(kSpoolPurpose));
            !status.ok())
            return status;
    }
    if (Status status = m_spool.append(m_runs); !status.ok())
        return status;
    m_spooled += m_runs.size();
    m_runs.clear();
    return {};
}

Status BlankCells::writeRow(std::string_view separator, std::string_view rowEnd, OutputBuffer& out)
{
    endRun();
    if (!m_status.ok())
        return m_status;
    RunReader reader;
    auto writeRun = [&](std::uint64_t blanks, std::uint64_t cells) {
        for (std::uint64_t cell = 0; cell < cells; ++cell) {
            out.appendBlanks(blanks);
            out.text().append(separator);
            out.maybeFlush();
        }
    };
    if (m_spooled > 0) {
        std::vector<char> piece(kPieceSize);
        for (std::uint64_t offset = 0; offset < m_spooled;) {
            std::size_t got = 0;
            if (Status status = m_spool.readAt(offset, piece.data(), piece.size(), got); !status.ok())
                return status;
            if (got == 0)
                return Status::error("cannot read a temporary file of '" + m_name +
                                     "': it is shorter than written");
            reader.feed({piece.data(), got}, writeRun);
            offset += got;
        }
    }
    reader.feed(m_runs, writeRun);
    out.text().append(rowEnd);
    out.maybeFlush();
    return out.status();
}

} // namespace padwright
