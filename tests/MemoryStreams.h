#pragma once

// A source and a sink of bytes in memory, for the engine's tests and its fuzz target.

#include "conversion/classic/ClassicLayout.h"
#include "conversion/io/BlockFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::test {

// Bytes in memory, read like a file, or like a pipe when not seekable. Reads and reads at an
// offset are cut to readSizes, taken in turn, when any are given. A read past failAt fails; after
// a rewind the text is `second` when one is given (the file changed between two passes). The text
// is not copied: it must outlive the source.
class MemorySource final : public BlockFiles::ByteSource
{
public:
    explicit MemorySource(std::string_view text,
                          bool seekable = true,
                          std::vector<std::size_t> readSizes = {})
        : m_text(text)
        , m_seekable(seekable)
        , m_readSizes(std::move(readSizes))
    {
    }

    Status read(char* buffer, std::size_t size, std::size_t& got) override
    {
        Status status = copy(m_position, buffer, size, got);
        m_position += got;
        return status;
    }
    bool seekable() const override { return m_seekable; }
    Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        if (!m_seekable)
            return Status::error("cannot read '" + fileName + "' at an offset: it is a pipe");
        return copy(offset, buffer, size, got);
    }
    Status rewind() override
    {
        if (!second.empty())
            m_text = second;
        m_position = 0;
        return {};
    }
    const std::string& name() const override { return fileName; }

    std::string second;
    std::uint64_t failAt = UINT64_MAX;
    std::string fileName = "in.csv";

private:
    Status copy(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
    {
        got = 0;
        if (offset + size > failAt)
            return Status::error("cannot read '" + fileName + "': Input/output error");
        if (offset >= m_text.size())
            return {};
        got = std::min<std::size_t>(size, m_text.size() - static_cast<std::size_t>(offset));
        if (!m_readSizes.empty()) // the block workers may read at once
            got = std::min(got, m_readSizes[m_reads.fetch_add(1) % m_readSizes.size()]);
        std::memcpy(buffer, m_text.data() + offset, got);
        return {};
    }

    std::string_view m_text;
    bool m_seekable;
    std::vector<std::size_t> m_readSizes;
    std::atomic<std::size_t> m_reads{0};
    std::uint64_t m_position = 0;
};

// Collects what is written.
struct StringSink final : ByteSink
{
    Status write(std::string_view bytes) override
    {
        text += bytes;
        return {};
    }
    std::string text;
};

} // namespace padwright::test
