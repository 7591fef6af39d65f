#pragma once

#include "conversion/check/OutputCheck.h"

#include <cstdint>
#include <string>

namespace padwright::OutputCheck {

// The output's records, read back in pieces through readBack (kept by reference): rows ended by
// the row end, or records of a fixed length in a unit.
class OutputRecords
{
public:
    // fixedLength: a record's length when there are no row ends, in unit: bytes, or characters or
    // display columns of UTF-8 text, or of the text of encoding (a single-byte one; null: UTF-8) in
    // which each byte is a character. mostBytes: the most a record may hold.
    OutputRecords(const ReadBack& readBack,
                  RowEnd rowEnd,
                  std::uint64_t fixedLength,
                  std::size_t mostBytes,
                  WidthUnit unit = WidthUnit::Bytes,
                  const Encoding* encoding = nullptr)
        : m_readBack(readBack)
        , m_rowEnd(rowEnd)
        , m_fixedLength(fixedLength)
        , m_mostBytes(mostBytes)
        , m_unit(unit)
        , m_encoding(encoding)
    {
    }

    // The next record, without its row end, into record; got is false at the end of the output.
    // Fails when the output cannot be read, or a row is longer than mostBytes.
    Status next(std::string& record, bool& got);

private:
    Status fill();
    // The next record of fixedLength characters or display columns.
    Status nextSpan(std::string& record, bool& got);
    // Reads on, after what the buffer holds.
    Status fillMore();

    const ReadBack& m_readBack;
    RowEnd m_rowEnd;
    std::uint64_t m_fixedLength;
    std::size_t m_mostBytes;
    WidthUnit m_unit;
    const Encoding* m_encoding;
    bool m_ended = false; // nothing more to read back
    std::string m_buffer;
    std::size_t m_at = 0;
    std::uint64_t m_offset = 0;
};

} // namespace padwright::OutputCheck
