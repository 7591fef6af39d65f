#pragma once

// Reading input files in blocks of whole lines, and writing output files safely.
//
// Files are bytes: no decoding, no byte-order mark handling, no line-ending translation.
// The system calls themselves are made through platform/Platform.h.

#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "platform/Platform.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace padwright::BlockFiles {

inline constexpr std::size_t kBlockSize = 65536;

// Where a conversion's bytes come from: a file, standard input, or memory.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes at the current position; got is 0 at the end.
    virtual Status read(char* buffer, std::size_t size, std::size_t& got) = 0;
    // Whether readAt and rewind work. A pipe's bytes can be read only once.
    virtual bool seekable() const = 0;
    // Reads up to size bytes at offset, leaving the current position as it is (seekable only).
    virtual Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) = 0;
    virtual Status rewind() = 0;
    // The name used in messages.
    virtual const std::string& name() const = 0;
    // After a reading of consumed bytes from the start: fails when the source is a file that
    // changed since it was opened, or whose size is not consumed.
    virtual Status checkUnchanged(std::uint64_t /*consumed*/) const { return {}; }
    // Whether the source is a file whose size or modification time changed since it was opened.
    virtual bool changedSinceOpened() const { return false; }
};

// How InputFile::open treats a name that is not a regular file.
enum class SpecialFiles
{
    Refuse,    // only regular files are read; nothing ever blocks on opening
    ReadPipes, // a pipe is read once, front to back, like standard input; devices are refused
};

// How far a spool file (see InputFile::openSpool) may fill the temporary folder's file system.
enum class SpoolLimit
{
    UpToFull,  // it holds a bounded part of the input
    LeaveRoom, // it holds input that may never end: it stops while 5% of the file system, or 1 GiB,
               // whichever is larger, is still free
};

// An open input file, read front to back and, when it is seekable, at any offset.
class InputFile final : public ByteSource
{
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    Status open(const std::filesystem::path& path, SpecialFiles special = SpecialFiles::Refuse);
    // Reads an already open descriptor (standard input): a regular file at its start is read like
    // one opened by name; anything else is read once, front to back. name is used in messages.
    Status openDescriptor(int descriptor, std::string name);
    // A new, empty, unnamed file in the temporary folder, for bytes that must be read twice.
    // name: the input's; purpose: what the file is for, as its messages say it.
    Status openSpool(std::string name,
                     SpoolLimit limit = SpoolLimit::UpToFull,
                     std::string purpose = "for a second reading");

    Status read(char* buffer, std::size_t size, std::size_t& got) override;
    bool seekable() const override { return m_seekable; }
    Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override;
    Status rewind() override;
    const std::string& name() const override { return m_name; }

    // Appends to a spool file (see openSpool); fails when the temporary folder is full, or with
    // SpoolLimit::LeaveRoom nearly full, naming the folder and TMPDIR.
    Status append(std::string_view bytes);
    // For a regular file: fails with "... changed while being converted" when its size or
    // modification time differs from when it was opened, or when consumed is not its size.
    Status checkUnchanged(std::uint64_t consumed) const override;
    bool changedSinceOpened() const override;
    // A regular file's permission bits as it was opened; nullopt for anything else.
    std::optional<std::filesystem::perms> permissions() const
    {
        return m_regular ? std::optional(m_permissions) : std::nullopt;
    }

private:
    platform::File m_file;
    bool m_seekable = false;
    bool m_regular = false;
    std::filesystem::perms m_permissions = std::filesystem::perms::none;
    std::uint64_t m_size = 0;
    platform::FileTime m_modified;
    std::string m_name;
    std::filesystem::path m_spoolFolder;
    SpoolLimit m_spoolLimit = SpoolLimit::UpToFull;
    std::string m_spoolPurpose;
};

// Receives the blocks of a file in order.
struct BlockVisitor
{
    virtual ~BlockVisitor() = default;
    // A block of at most kBlockSize bytes, or a little more when it ends in a line feed.
    virtual Status block(std::string_view text, bool final) = 0;
    // A single line longer than kBlockSize of a seekable file, at [offset, offset + length), with
    // its line feed if it has one; read it with readAt, as often as needed.
    virtual Status longBlock(ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) = 0;
    // A single line longer than kBlockSize from a source that cannot be read again (a pipe), handed
    // on as it is read and never held whole: longPiece for each of its pieces in order (the first
    // holds more than kBlockSize bytes, none is empty, and only the last may end in the line's line
    // feed), then longEnd. A visitor that must read a long line twice needs a seekable source.
    virtual Status longPiece(std::string_view piece) = 0;
    virtual Status longEnd(bool final) = 0;
};

// Where records end, for a reading in which a line feed may lie inside a record (a quoted field).
struct RecordEnds
{
    virtual ~RecordEnds() = default;
    // Scans text from a record's start; returns its length up to and including the last record
    // end in it, or 0 when it holds none. The scan's state carries on into next().
    virtual std::size_t last(std::string_view text) = 0;
    // Scans on through piece; returns its length up to and including the first record end in it,
    // or std::string_view::npos when it holds none.
    virtual std::size_t next(std::string_view piece) = 0;
};

// Cuts the file into blocks and hands them to visitor, holding about 1 MiB at a time.
// A block starts where the previous one ended. If at most kBlockSize bytes remain, they are the
// final block. Otherwise the block ends right after the last line feed within the next kBlockSize
// bytes; if there is none, right after the next line feed at all (a longer line is a block of its
// own), or at the end of the file. A block that reaches the end of the file is the final one.
// An empty file is one empty final block. A line longer than a block goes to longBlock from a
// seekable source, and streams through longPiece and longEnd from any other: nothing is spooled,
// and memory stays bounded however long the line.
// With ends, records end where it finds them instead of at every line feed (the same rules, read
// "record end" for "line feed").
Status readInBlocks(ByteSource& file, BlockVisitor& visitor, RecordEnds* ends = nullptr);

// An output file that replaces its target only when it is complete. Text goes to a
// platform::TemporaryFile in the target's folder: unnamed, or where the file system has no unnamed
// files, one with a short name that says which process it belongs to, removed on SIGINT, SIGTERM
// and SIGHUP, and by the next output made in that folder once its process has ended; commit()
// flushes it to disk, gives it the target's name and flushes the folder. Until then, and when the
// object dies without commit(), any earlier target file stays untouched and the temporary file is
// gone. Where no target exists, the file takes its name in one step, so that nothing else is ever
// left; where one is replaced, a killed program can leave only the temporary file.
// An existing target must be a regular file that the user may write: a symbolic link, a folder, a
// device or a read-only file is never replaced. This is checked when the output is created and
// again just before it replaces the target, whose permission bits it then takes; a new file gets
// 0666 less the umask, and no bit that the file it is made from lacks (see create).
class OutputFile final : public ByteSink
{
public:
    using Temporary = platform::TemporaryFile::Naming;

    explicit OutputFile(Temporary temporary = Temporary::Unnamed)
        : m_wanted(temporary)
    {
    }
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // inputPermissions: those of the file the output is made from, if any. A new target takes
    // platform::copyPermissions of them (cp's rule); without them, 0666 less the umask.
    Status create(const std::filesystem::path& target,
                  std::optional<std::filesystem::perms> inputPermissions = std::nullopt);
    // Fails as a full disk would when the target's file system has fewer than bytes free for this
    // user (a file system that does not say is taken to have room); what says what needs them.
    Status checkRoom(std::uint64_t bytes, std::string_view what) const;
    Status write(std::string_view bytes) override;
    // Reads back what was written, before commit().
    Status readBack(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);
    Status commit();
    void discard();

private:
    Temporary m_wanted;
    platform::TemporaryFile m_file;
    std::filesystem::path m_target;
};

// The permission bits of the regular file at path (after links), for an output made from it
// (OutputFile::create); nullopt for anything else.
std::optional<std::filesystem::perms> RegularFilePermissions(const std::filesystem::path& path);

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

} // namespace padwright::BlockFiles
