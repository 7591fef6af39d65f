#pragma once

// Writing the way back's CSV: rows of field values into a block of its own, handed to the sink
// whenever it holds a piece's worth.

#include "conversion/back/FixedRecords.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::FixedRecords {

// The first failed write is kept, and later rows are dropped.
class CsvRows
{
public:
    // Rows end as options.rowEnd says (CR LF for records without row ends), fields are separated
    // by options.delimiter. sink must outlive this.
    CsvRows(const Options& options, ByteSink& sink);

    // Values that begin in [begin, end) are followed by sixteen readable bytes: a short one is
    // copied sixteen bytes at a time.
    void setReadable(const char* begin, const char* end)
    {
        m_readableBegin = begin;
        m_readableEnd = end;
    }

    // One row of values, quoted where they need it. plain: no value holds a byte that needs quotes.
    void row(const std::vector<std::string_view>& values, bool plain);

    // Hands what is held to the sink; the first failed write.
    Status flush();
    const Status& status() const { return m_status; }

private:
    // Where the next bytes go, with room for size of them.
    char* room(std::size_t size);
    bool readable(const char* value) const;

    ByteSink& m_sink;
    char m_delimiter;
    std::string_view m_rowEnd;
    std::string m_block;
    std::size_t m_used = 0;
    const char* m_readableBegin = nullptr;
    const char* m_readableEnd = nullptr;
    Status m_status;
};

} // namespace padwright::FixedRecords
