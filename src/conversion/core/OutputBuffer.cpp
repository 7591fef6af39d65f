#include "conversion/core/OutputBuffer.h"

#include <algorithm>

namespace padwright {

void OutputBuffer::appendBlanks(std::uint64_t count)
{
    // Padding can be of any size: it is appended in runs of this many blanks, with a chance to
    // flush after each, so that the text held stays near kFlushSize.
    constexpr std::uint64_t kBlankRun = 65536;
    while (count > 0) {
        const std::uint64_t n = std::min(count, kBlankRun);
        m_text.append(static_cast<std::size_t>(n), ' ');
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
