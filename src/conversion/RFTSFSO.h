#pragma once

// Reading input files in blocks of whole lines, and writing output files safely.
//
// Files are bytes: no decoding, no byte-order mark handling, no line-ending translation.
// All platform file calls of the engine live in RFTSFSO.cpp.

#include "conversion/Fixed.h"
#include "conversion/Status.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace padwright::RFTSFSO {

inline constexpr std::size_t kChunkSize = 65536;

// An open input file, read front to back and, for a second pass, at any offset.
class InputFile
{
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    Status open(const std::filesystem::path& path);
    // Reads an already open descriptor (standard input). A stream that cannot be read twice, such
    // as a pipe, is first copied into a temporary file. name is used in messages.
    Status openDescriptor(int descriptor, std::string name);

    // Reads up to size bytes at the current position; got is 0 at the end of the file.
    Status read(char* buffer, std::size_t size, std::size_t& got);
    // Reads up to size bytes at offset, leaving the current position as it is.
    Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);
    Status rewind();

    const std::string& name() const { return m_name; }

private:
    int m_descriptor = -1;
    std::string m_name;
};

// Receives the blocks of a file in order.
struct BlockVisitor
{
    virtual ~BlockVisitor() = default;
    // A block of at most kChunkSize bytes, or a little more when it ends in a line feed.
    virtual Status block(std::string_view text, bool final) = 0;
    // A single line longer than kChunkSize, at [offset, offset + length) of file, with its line feed
    // if it has one; read it with readAt, as often as needed.
    virtual Status longBlock(InputFile& file, std::uint64_t offset, std::uint64_t length, bool final) = 0;
};

// Cuts the file into blocks and hands them to visitor, holding about 1 MiB at a time.
// A block starts where the previous one ended. If at most kChunkSize bytes remain, they are the
// final block. Otherwise the block ends right after the last line feed within the next kChunkSize
// bytes; if there is none, right after the next line feed at all (a longer line is a block of its
// own), or at the end of the file. A block that reaches the end of the file is the final one.
// An empty file is one empty final block.
Status ReadFileChunks(InputFile& file, BlockVisitor& visitor);

// An output file that replaces its target only when it is complete: text goes to a temporary file
// beside the target, which commit() renames over it. Until then, and when the object dies without
// commit(), any earlier target file stays untouched and the temporary file is removed.
class OutputFile final : public ByteSink
{
public:
    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Status create(const std::filesystem::path& target);
    Status write(std::string_view bytes) override;
    // Empties the file written so far.
    Status truncate();
    Status commit();
    void discard();

private:
    int m_descriptor = -1;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
};

// Writes one converted chunk to an output file: chunk 1 (or lower) starts the file afresh, later
// chunks are appended.
Status WriteFileChunk(OutputFile& file, std::string_view text, int chunkNumber);

// Writes to an open descriptor (standard output).
class DescriptorSink final : public ByteSink
{
public:
    DescriptorSink(int descriptor, std::string name)
        : m_descriptor(descriptor)
        , m_name(std::move(name))
    {
    }
    Status write(std::string_view bytes) override;

private:
    int m_descriptor;
    std::string m_name;
};

} // namespace padwright::RFTSFSO
