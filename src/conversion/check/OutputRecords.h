#pragma once

#include "conversion/check/OutputCheck.h"

#include <cstdint>
#include <string>

namespace padwright::OutputCheck {

// The output's records, read back in pieces through readBack (kept by reference): rows ended by
// the row end, or records of a fixed number of bytes.
class OutputRecords
{
public:
    // fixedBytes: a record's bytes when there are no row ends; mostBytes: the most a row may hold.
    OutputRecords(const ReadBack& readBack, RowEnd rowEnd, std::uint64_t fixedBytes, std::size_t mostBytes)
        : m_readBack(readBack)
        , m_rowEnd(rowEnd)
        , m_fixedBytes(fixedBytes)
        , m_mostBytes(mostBytes)
    {
    }

    // The next record, without its row end, into record; got is false at the end of the output.
    // Fails when the output cannot be read, or a row is longer than mostBytes.
    Status next(std::string& record, bool& got);

private:
    Status fill();

    const ReadBack& m_readBack;
    RowEnd m_rowEnd;
    std::uint64_t m_fixedBytes;
    std::size_t m_mostBytes;
    std::string m_buffer;
    std::size_t m_at = 0;
    std::uint64_t m_offset = 0;
};

} // namespace padwright::OutputCheck
