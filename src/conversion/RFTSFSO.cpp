/*
 * Wraps the POSIX file calls the converter makes. InputFile opens a path, or takes over a
 * descriptor, so that it can be read front to back, rewound and read at any offset; a stream that
 * is not a regular file at its start is first copied into an unlinked temporary file.
 * ReadFileChunks pulls bytes through InputFile::read and cuts them into line-ending blocks for a
 * BlockVisitor, which rereads very long lines with readAt. OutputFile writes into a hidden
 * temporary file beside the target that commit renames over it, and discard, which its destructor
 * also runs, removes whatever is left. Reads and writes repeat on EINTR, and each failure comes
 * back as a Status naming the file.
 */
#include "conversion/RFTSFSO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace padwright::RFTSFSO {
namespace {

// The size asked of each read call. It is the spool buffer's size and the main part of
// ReadFileChunks' buffer.
constexpr std::size_t kReadSize = std::size_t{1} << 20;

// New files get the usual mode: 0666 less the process's umask, read once before any thread runs.
mode_t readUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
// Example: a umask of 022 gives 0666 & ~022 = 0644. mkostemp creates its file as 0600, so create
// widens it to this mode with fchmod.
const mode_t kNewFileMode = 0666 & ~readUmask();

Status writeAll(int descriptor, std::string_view bytes, const std::string& name)
{
    // A write may take only part of the bytes, so the loop goes on past what was accepted until
    // nothing is left. A call interrupted by a signal (EINTR) is simply made again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Status::fromErrno("cannot write", name, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

InputFile::~InputFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Status InputFile::open(const std::filesystem::path& path)
{
    // The name is set first, so every message below can use it, including the one for a failed
    // open.
    m_name = path.string();
    m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_descriptor < 0)
        return Status::fromErrno("cannot open", m_name, errno);
    struct stat info
    {
    };
    if (::fstat(m_descriptor, &info) != 0)
        return Status::fromErrno("cannot read", m_name, errno);
    // open accepts a directory for reading. Rejecting it here reports EISDIR before any reading
    // starts.
    if (S_ISDIR(info.st_mode))
        return Status::fromErrno("cannot read", m_name, EISDIR);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(m_descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return {};
}

Status InputFile::openDescriptor(int descriptor, std::string name)
{
    m_name = std::move(name);
    struct stat info
    {
    };
    // The descriptor is used directly only when it is a regular file whose position is at byte 0,
    // since only then can it be rewound and read with pread. It is duplicated, so this object
    // closes its own copy and the caller's descriptor stays open. A regular file at a later offset
    // is spooled from that offset instead.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(descriptor, 0, SEEK_CUR) == 0) {
        m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (m_descriptor < 0)
            return Status::fromErrno("cannot read", m_name, errno);
        return {};
    }
    // The spool file goes into TMPDIR when that is set and not empty, and into /tmp otherwise.
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/padwright-spool-XXXXXX";
    m_descriptor = ::mkstemp(pattern.data());
    if (m_descriptor < 0)
        return Status::fromErrno("cannot create a temporary file in", pattern, errno);
    ::unlink(pattern.c_str()); // gone when closed
    std::vector<char> buffer(kReadSize);
    for (;;) {
        // Copies the stream to its end, 1 MiB at a time. On a read or write error the function
        // returns with the spool descriptor still open; the destructor closes it.
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Status::fromErrno("cannot read", m_name, errno);
        }
        if (Status status = writeAll(m_descriptor, {buffer.data(), static_cast<std::size_t>(got)}, pattern);
            !status.ok())
            return status;
    }
    // The copy leaves the position at the end of the file. Rewinding makes the first read start at
    // byte 0.
    return rewind();
}

Status InputFile::read(char* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
        // A single successful read returns at once, so got may be less than size. Callers loop
        // until got is 0.
        const ssize_t n = ::read(m_descriptor, buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR)
            return Status::fromErrno("cannot read", m_name, errno);
    }
}

Status InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
        const ssize_t n = ::pread(m_descriptor, buffer, size, static_cast<off_t>(offset));
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR)
            return Status::fromErrno("cannot read", m_name, errno);
    }
}

Status InputFile::rewind()
{
    if (::lseek(m_descriptor, 0, SEEK_SET) < 0)
        return Status::fromErrno("cannot read", m_name, errno);
    return {};
}

Status ReadFileChunks(InputFile& file, BlockVisitor& visitor)
{
    // buffer holds file bytes [bufferOffset, bufferOffset + filled); a block starts at start.
    std::vector<char> buffer(kReadSize + kChunkSize + 1);
    std::uint64_t bufferOffset = 0;
    std::size_t start = 0;
    std::size_t filled = 0;
    bool atEnd = false;

    // Reads until at least `want` bytes follow start, or the file ends.
    auto fill = [&](std::size_t want) -> Status {
        // Bytes are moved to the buffer's front only when more are needed, so several blocks can
        // be cut from one read without copying. After the move at most kChunkSize bytes remain,
        // which leaves more than kReadSize bytes of room for the next read. bufferOffset + start
        // stays the same through the move.
        if (start > 0 && filled - start < want) {
            std::memmove(buffer.data(), buffer.data() + start, filled - start);
            bufferOffset += start;
            filled -= start;
            start = 0;
        }
        while (!atEnd && filled - start < want) {
            std::size_t got = 0;
            if (Status status = file.read(buffer.data() + filled, buffer.size() - filled, got); !status.ok())
                return status;
            if (got == 0)
                atEnd = true;
            filled += got;
        }
        return {};
    };

    for (;;) {
        // Asking for kChunkSize + 1 bytes tells a block that is the rest of the file apart from
        // one with more bytes after it. Example: with exactly 65536 bytes left and the end
        // reached, they form the final block. With 65537 left, the block ends at the last line
        // feed within the first 65536.
        if (Status status = fill(kChunkSize + 1); !status.ok())
            return status;
        const std::size_t available = filled - start;
        // An empty file gets here with available 0 and atEnd set, so it yields one empty final
        // block.
        if (atEnd && available <= kChunkSize)
            return visitor.block({buffer.data() + start, available}, true);

        const char* const first = buffer.data() + start;
        // memrchr searches backward through the first kChunkSize bytes only, and the block ends
        // just after the line feed it finds. Example: with line feeds at offsets 100 and 60000 of
        // the window, the block is 60001 bytes long.
        if (const void* lineFeed = ::memrchr(first, '\n', kChunkSize)) {
            const std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(lineFeed) - first) + 1;
            if (Status status = visitor.block({first, length}, false); !status.ok())
                return status;
            start += length;
            continue;
        }

        // A line longer than a block: find its end without holding it.
        const std::uint64_t lineStart = bufferOffset + start;
        // The search goes on past the first kChunkSize bytes, which are already known to hold no
        // line feed.
        std::size_t searched = start + kChunkSize;
        bool found = false;
        for (;;) {
            if (const void* lineFeed = std::memchr(buffer.data() + searched, '\n', filled - searched)) {
                start = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer.data()) + 1;
                found = true;
                break;
            }
            if (atEnd) {
                start = filled;
                break;
            }
            // With no line feed in the buffer, all of its contents are dropped, so a long line is
            // never held whole. bufferOffset moves on by the bytes dropped, so it stays the file
            // offset of buffer index 0.
            bufferOffset += filled;
            start = searched = filled = 0;
            if (Status status = fill(1); !status.ok())
                return status;
        }
        if (found) {
            // Reads on if nothing follows the line feed in the buffer. That sets atEnd when the
            // line ends exactly at the end of the file, so the line is marked final.
            if (Status status = fill(1); !status.ok())
                return status;
        }
        const bool final = atEnd && start == filled;
        // Example: a line starts at file offset 1000, and its line feed is found at buffer index
        // 499 after the buffer was restarted at offset 200000. start becomes 500, so length =
        // 200000 + 500 - 1000 = 199500.
        const std::uint64_t length = bufferOffset + start - lineStart;
        if (Status status = visitor.longBlock(file, lineStart, length, final); !status.ok())
            return status;
        if (final)
            return {};
    }
}

OutputFile::~OutputFile()
{
    discard();
}

Status OutputFile::create(const std::filesystem::path& target)
{
    // A second create first drops the temporary file of the first one.
    discard();
    m_target = target;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // The temporary file is hidden and sits in the target's folder, so the rename in commit stays
    // within one file system.
    std::string pattern = (folder / ("." + target.filename().string() + ".padwright-XXXXXX")).string();
    m_descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_descriptor < 0)
        return Status::fromErrno("cannot create", target.string(), errno);
    m_temporary = pattern;
    ::fchmod(m_descriptor, kNewFileMode);
    return {};
}

Status OutputFile::write(std::string_view bytes)
{
    return writeAll(m_descriptor, bytes, m_target.string());
}

Status OutputFile::truncate()
{
    // ftruncate does not move the file offset. Without the seek, the next write would land past
    // the new end and leave a gap of zeros.
    if (::ftruncate(m_descriptor, 0) != 0 || ::lseek(m_descriptor, 0, SEEK_SET) < 0)
        return Status::fromErrno("cannot write", m_target.string(), errno);
    return {};
}

Status OutputFile::commit()
{
    // close can report a write error that was held back, so it is checked before the rename. The
    // descriptor counts as closed either way. On this path the temporary file stays until discard.
    if (::close(m_descriptor) != 0) {
        m_descriptor = -1;
        return Status::fromErrno("cannot write", m_target.string(), errno);
    }
    m_descriptor = -1;
    // rename replaces the target in one step. errno is saved before unlink, which could change it.
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return Status::fromErrno("cannot replace", m_target.string(), error);
    }
    m_temporary.clear();
    return {};
}

void OutputFile::discard()
{
    // Each step is guarded, so calling discard again, or after commit, does nothing more.
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

Status WriteFileChunk(OutputFile& file, std::string_view text, int chunkNumber)
{
    // Chunk 1 or lower first empties the file and moves back to its start, so a conversion started
    // over from chunk 1 replaces earlier output instead of appending to it.
    if (chunkNumber <= 1) {
        if (Status status = file.truncate(); !status.ok())
            return status;
    }
    return file.write(text);
}

Status DescriptorSink::write(std::string_view bytes)
{
    return writeAll(m_descriptor, bytes, m_name);
}

} // namespace padwright::RFTSFSO
