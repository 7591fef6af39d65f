#include "conversion/check/OutputRecords.h"

#include "conversion/core/PieceSize.h"

#include <algorithm>
#include <string_view>

namespace padwright::OutputCheck {

Status OutputRecords::next(std::string& record, bool& got)
{
    record.clear();
    got = false;
    for (;;) {
        if (m_at == m_buffer.size()) {
            if (Status status = fill(); !status.ok())
                return status;
            if (m_buffer.empty()) {
                got = !record.empty();
                return {};
            }
        }
        const std::string_view rest(m_buffer.data() + m_at, m_buffer.size() - m_at);
        if (m_rowEnd == RowEnd::None) {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), m_fixedBytes - record.size()));
            record.append(rest.substr(0, take));
            m_at += take;
            if (record.size() == m_fixedBytes) {
                got = true;
                return {};
            }
            continue;
        }
        const std::size_t lineFeed = rest.find('\n');
        record.append(rest.substr(0, lineFeed == std::string_view::npos ? rest.size() : lineFeed));
        if (record.size() > m_mostBytes)
            return Status::error("a record longer than its layout");
        if (lineFeed == std::string_view::npos) {
            m_at = m_buffer.size();
            continue;
        }
        m_at += lineFeed + 1;
        if (m_rowEnd == RowEnd::CrLf && !record.empty() && record.back() == '\r')
            record.pop_back();
        got = true;
        return {};
    }
}

Status OutputRecords::fill()
{
    m_buffer.resize(kPieceSize);
    std::size_t got = 0;
    if (Status status = m_readBack(m_offset, m_buffer.data(), m_buffer.size(), got); !status.ok())
        return status;
    m_buffer.resize(got);
    m_offset += got;
    m_at = 0;
    return {};
}

} // namespace padwright::OutputCheck
