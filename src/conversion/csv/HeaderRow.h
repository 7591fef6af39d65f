#pragma once

// A header row: the first record of a file, holding the column names. It is neither written nor
// measured; the conversion reads the bytes after it, and after the lines skipped before it, as a
// source of their own.

#include "conversion/core/Status.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/csv/Transcoding.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace padwright {

// A header row longer than this fails the file: its names are held in memory.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

// The bytes of input after its header row, read as a source of their own: offsets count from the
// header's end.
class AfterHeader final : public BlockFiles::ByteSource
{
public:
    explicit AfterHeader(BlockFiles::ByteSource& input)
        : m_input(input)
    {
    }

    // Skips plan's first lines (ReadingPlan::skipLines), then reads the header row, when plan has
    // one, by the reading of plan (a byte-order mark and the classic reading's CR of CR LF are not
    // part of the names; comment lines before it are skipped). Fails on a quoted field left open,
    // and on a header of more than kMaxHeaderBytes.
    Status readHeader(const ReadingPlan& plan);
    // The header's cells; none for an empty input.
    const std::vector<std::string>& names() const { return m_names; }
    // The line where the first record after the header starts.
    std::uint64_t firstLine() const { return m_firstLine; }

    Status read(char* buffer, std::size_t size, std::size_t& got) override;
    bool seekable() const override { return m_input.seekable(); }
    Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
    {
        return m_input.readAt(offset + m_headerBytes, buffer, size, got);
    }
    Status rewind() override;
    const std::string& name() const override { return m_input.name(); }
    Status checkUnchanged(std::uint64_t consumed) const override
    {
        return m_input.checkUnchanged(consumed + m_headerBytes);
    }
    bool changedSinceOpened() const override { return m_input.changedSinceOpened(); }

private:
    BlockFiles::ByteSource& m_input;
    std::vector<std::string> m_names;
    std::uint64_t m_firstLine = 1;
    std::uint64_t m_headerBytes = 0;
    std::string m_ahead; // bytes read past the header, handed out first
    std::size_t m_aheadAt = 0;
};

// The records of an input as the layouts read them: decoded from the input's encoding into UTF-8,
// and after its header row.
struct RecordSource
{
    std::optional<DecodedSource> decoded;
    std::optional<EncodedSource> encoded;
    std::optional<AfterHeader> afterHeader;
    std::vector<std::string> names; // the header's, in UTF-8
    BlockFiles::ByteSource* records = nullptr;
    RecordReader::Start start;

    // encodeTo: a single-byte encoding that keeps ASCII, in which the records are read (see
    // EncodedSource); null: UTF-8.
    Status
    open(BlockFiles::ByteSource& input, const ConversionPlan& plan, const Encoding* encodeTo = nullptr);
};

} // namespace padwright
