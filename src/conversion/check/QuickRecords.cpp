/*
 * Reads back one block's share of the output's records in runs of recordsAtOnce and compares a
 * field with its bytes in the record through a written image, for fields the 16-byte comparison
 * cannot take.
 */
#include "conversion/check/QuickRecords.h"

#include <algorithm>

namespace padwright::OutputCheck {
namespace {

// Records read back, kept by each thread from one block to the next.
std::vector<char>& readBackBuffer()
{
    // Each worker reuses its own buffer's capacity across blocks; a QuickRecords holds a reference
    // to it, so its thread keeps only one in use at a time.
    thread_local std::vector<char> buffer;
    return buffer;
}

} // namespace

QuickRecords::QuickRecords(const QuickPlan& plan,
                           const ReadBack& readBack,
                           Pipeline::RecordSpan records,
                           std::string_view readable)
    : m_plan(plan)
    , m_readable(readable)
    , m_next(records.first)
    , m_end(records.first + records.count)
    , m_readBack(readBack)
    , m_image(kMostQuickBytes, '\0')
    , m_buffer(readBackBuffer())
{
}

bool QuickRecords::writtenAt(std::size_t index, std::string_view text, bool present)
{
    const LayoutField& layout = m_plan.layout[index];
    const WrittenField field = written(index, text, present);
    // The sign, pads and value together must fill exactly the field's length.
    if (field.sign.size() + field.padsBefore + field.value.size() + field.padsAfter != layout.length)
        return false; // longer than its length: never written so
    if (m_image.size() < layout.length)
        m_image.resize(static_cast<std::size_t>(layout.length));
    field.writeTo(m_image.data());
    return std::memcmp(m_image.data(), m_record + layout.start, static_cast<std::size_t>(layout.length)) == 0;
}

bool QuickRecords::readBack()
{
    const std::uint64_t bytes = m_plan.recordBytes;
    const std::uint64_t records = std::min(m_plan.recordsAtOnce, m_end - m_next);
    const auto want = static_cast<std::size_t>(records * bytes);
    // The slack lets the 16-byte load for a field near the buffer's last record stay inside the
    // buffer.
    if (m_buffer.size() < want + kMostQuickBytes) // 16 bytes from any field's start may be read
        m_buffer.resize(want + kMostQuickBytes);
    m_bufferFirst = m_next;
    m_buffered = 0;
    while (m_buffered < want) {
        std::size_t got = 0;
        m_status = m_readBack(m_next * bytes + m_buffered, m_buffer.data() + m_buffered,
                              static_cast<std::size_t>(want - m_buffered), got);
        // A read of no bytes means the output ended before this run was whole.
        if (!m_status.ok() || got == 0)
            break;
        m_buffered += got;
    }
    // For example, 12-byte records with 30 bytes read give 3 records, the third only 6 bytes long,
    // which endRecord rejects unless the caller compared a short final row.
    m_bufferEnd = m_bufferFirst + (m_buffered + bytes - 1) / bytes; // a short final row too
    return m_status.ok() && m_buffered > 0;
}

} // namespace padwright::OutputCheck
