#include "conversion/core/OutputBuffer.h"

#include <algorithm>

namespace padwright {

void OutputBuffer::appendRepeated(std::string_view piece, std::uint64_t count)
{
    // Padding can be of any size: it is appended in runs of about 64 KiB, with a chance to flush
    // after each, so that the text held stays near kFlushSize. Once a write has failed, nothing
    // more would ever be written: the rest is not laid out.
    constexpr std::uint64_t kRunBytes = 65536;
    if (piece.empty())
        return;
    const std::uint64_t perRun = std::max<std::uint64_t>(1, kRunBytes / piece.size());
    while (count > 0 && m_status.ok()) {
        const std::uint64_t n = std::min(count, perRun);
        if (piece.size() == 1) {
            m_text.append(static_cast<std::size_t>(n), piece[0]);
        } else {
            for (std::uint64_t i = 0; i < n; ++i)
                m_text.append(piece);
        }
        count -= n;
        if (count > 0)
            maybeFlush();
    }
}

void OutputBuffer::write(std::string_view bytes)
{
    if (!m_sink || bytes.size() < kFlushSize / 64) { // small: gathered first
        m_text.append(bytes);
        maybeFlush();
        return;
    }
    if (flush().ok())
        m_status = m_sink->write(bytes);
}

Status OutputBuffer::flush()
{
    if (m_status.ok() && m_sink && !m_text.empty())
        m_status = m_sink->write(m_text);
    m_text.clear();
    return m_status;
}

} // namespace padwright
