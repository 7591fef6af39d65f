#include "conversion/back/CsvRows.h"

#include "conversion/core/CopyBytes.h"
#include "conversion/core/PieceSize.h"
#include "conversion/csv/CsvWriting.h"

#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::FixedRecords {

CsvRows::CsvRows(const Options& options, ByteSink& sink)
    : m_sink(sink)
    , m_delimiter(options.delimiter)
    , m_rowEnd(RowEndText(options.rowEnd == RowEnd::None ? RowEnd::CrLf : options.rowEnd))
{
    m_block.resize(kPieceSize + kPieceSize / 8);
}

void CsvRows::row(const std::vector<std::string_view>& values, bool plain)
{
    std::size_t bytes = 0;
    for (std::string_view value : values)
        bytes += value.size();
    // Each value, quoted with every byte a quote; delimiters; "" for a lone empty value; row end;
    // sixteen bytes that a copy may write past its value.
    char* to = room(2 * bytes + 3 * values.size() + 4 + 16);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string_view value = values[i];
        if (i > 0)
            *to++ = m_delimiter;
        if (plain || !CsvWriting::NeedsQuotes(value, m_delimiter)) {
#if defined(__SSE2__)
            if (value.size() <= 16 && readable(value.data()))
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data())));
            else
#endif
                CopyBytes(to, value.data(), value.size());
            to += value.size();
        } else {
            to = CsvWriting::WriteQuoted(to, value);
        }
    }
    // A row of one empty field would be a blank line, which CSV readers skip.
    if (values.size() == 1 && values[0].empty()) {
        *to++ = '"';
        *to++ = '"';
    }
    for (char c : m_rowEnd)
        *to++ = c;
    m_used = static_cast<std::size_t>(to - m_block.data());
    if (m_used >= kPieceSize)
        static_cast<void>(flush()); // a failure is kept in m_status
}

Status CsvRows::flush()
{
    if (m_status.ok() && m_used > 0)
        m_status = m_sink.write({m_block.data(), m_used});
    m_used = 0;
    return m_status;
}

char* CsvRows::room(std::size_t size)
{
    if (m_used + size > m_block.size()) {
        static_cast<void>(flush()); // a failure is kept in status()
        if (size > m_block.size())
            m_block.resize(size);
    }
    return m_block.data() + m_used;
}

bool CsvRows::readable(const char* value) const
{
    return !std::less<const char*>()(value, m_readableBegin) &&
           std::less<const char*>()(value, m_readableEnd);
}

} // namespace padwright::FixedRecords
