#include "conversion/io/BlockFiles.h"

#include "conversion/core/PieceSize.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace padwright::BlockFiles {
namespace {

std::string inQuotes(std::string_view name)
{
    return "'" + std::string(name) + "'";
}

Status notRegular(const std::string& name, platform::FileKind kind)
{
    return Status::error("cannot read " + inQuotes(name) +
                         (kind == platform::FileKind::Pipe     ? ": it is a pipe, not a regular file"
                          : kind == platform::FileKind::Device ? ": it is a device, not a regular file"
                                                               : ": it is not a regular file"));
}

bool isPipe(const std::optional<platform::FileInfo>& info)
{
    return info && info->kind == platform::FileKind::Pipe;
}

} // namespace

Status InputFile::open(const std::filesystem::path& path, SpecialFiles special)
{
    m_name = path.string();
    std::error_code error;
    if (special == SpecialFiles::ReadPipes && isPipe(platform::fileInfo(path))) {
        // Wait for its writer, as reading a pipe by name does. Opening it without waiting first
        // would let a quick writer come and go before this open, which would then wait for ever.
        error = platform::openForReading(path, platform::Opening::WaitForWriter, m_file);
        if (error)
            return Status::fromError("cannot open", m_name, error);
        if (isPipe(m_file.info(error)))
            return {};
        (void)m_file.close(); // replaced meanwhile: look at it again
    }
    error = platform::openForReading(path, platform::Opening::NeverWait, m_file);
    if (error)
        return Status::fromError("cannot open", m_name, error);
    const std::optional<platform::FileInfo> info = m_file.info(error);
    if (!info)
        return Status::fromError("cannot read", m_name, error);
    if (info->kind == platform::FileKind::Directory)
        return Status::fromError("cannot read", m_name, std::make_error_code(std::errc::is_a_directory));
    if (info->kind != platform::FileKind::Regular)
        return notRegular(m_name, info->kind);
    m_file.readFrontToBack();
    m_seekable = true;
    m_regular = true;
    m_size = info->size;
    m_modified = info->modified;
    m_permissions = info->permissions;
    return {};
}

Status InputFile::openDescriptor(int descriptor, std::string name)
{
    m_name = std::move(name);
    std::error_code error;
    const std::optional<platform::FileInfo> info = platform::fileInfo(descriptor, error);
    if (!info)
        return Status::fromError("cannot read", m_name, error);
    if (info->kind == platform::FileKind::Directory)
        return Status::fromError("cannot read", m_name, std::make_error_code(std::errc::is_a_directory));
    if (error = platform::duplicate(descriptor, m_file); error)
        return Status::fromError("cannot read", m_name, error);
    if (info->kind == platform::FileKind::Regular && m_file.atStart()) {
        m_seekable = true;
        m_regular = true;
        m_size = info->size;
        m_modified = info->modified;
        m_permissions = info->permissions;
    }
    return {};
}

Status InputFile::openSpool(std::string name, SpoolLimit limit, std::string purpose)
{
    m_name = std::move(name);
    m_spoolFolder = platform::temporaryFolder();
    m_spoolLimit = limit;
    m_spoolPurpose = std::move(purpose);
    if (std::error_code error = platform::createUnnamedFile(m_spoolFolder, m_file))
        return Status::fromError("cannot create a temporary file in", m_spoolFolder.string(), error);
    m_seekable = true;
    return {};
}

namespace {

// Whether adding size bytes to a file in folder would leave its file system with less than 5% of
// its size, or 1 GiB, free. A file system that does not say how full it is is taken at its word.
bool leavesTooLittleRoom(const std::filesystem::path& folder, std::uint64_t size)
{
    constexpr std::uint64_t kLeastFree = std::uint64_t{1} << 30;
    const std::optional<platform::FileSystemSpace> space = platform::fileSystemSpace(folder);
    if (!space)
        return false;
    const std::uint64_t keep = std::max(space->capacity / 20, kLeastFree);
    return space->available < keep || space->available - keep < size;
}

} // namespace

Status InputFile::append(std::string_view bytes)
{
    // Users read these, and the reason's word (full or nearly full) tells them which limit it was.
    auto noRoom = [&](std::string_view how) {
        return Status::error("cannot hold " + inQuotes(m_name) + " " + m_spoolPurpose +
                             ": the temporary folder " + inQuotes(m_spoolFolder.string()) + " is " +
                             std::string(how) + " (TMPDIR may name a folder with more room)");
    };
    if (m_spoolLimit == SpoolLimit::LeaveRoom && leavesTooLittleRoom(m_spoolFolder, bytes.size()))
        return noRoom("nearly full");
    const std::error_code error = m_file.write(bytes);
    if (platform::isDiskFull(error))
        return noRoom("full");
    if (error)
        return Status::fromError("cannot write a temporary file in", m_spoolFolder.string(), error);
    return {};
}

bool InputFile::changedSinceOpened() const
{
    if (!m_regular)
        return false;
    std::error_code error;
    const std::optional<platform::FileInfo> info = m_file.info(error);
    return !info || info->size != m_size || info->modified != m_modified;
}

Status InputFile::checkUnchanged(std::uint64_t consumed) const
{
    if (m_regular && (consumed != m_size || changedSinceOpened()))
        return ChangedWhileConverting(m_name);
    return {};
}

Status InputFile::read(char* buffer, std::size_t size, std::size_t& got)
{
    if (std::error_code error = m_file.read(buffer, size, got))
        return Status::fromError("cannot read", m_name, error);
    return {};
}

Status InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    if (std::error_code error = m_file.readAt(offset, buffer, size, got))
        return Status::fromError("cannot read", m_name, error);
    return {};
}

Status InputFile::rewind()
{
    if (std::error_code error = m_file.rewind())
        return Status::fromError("cannot read", m_name, error);
    return {};
}

namespace {

// The block reader's 1 MiB buffer, kept by each thread from one file to the next: allocating and
// clearing it anew costs more than reading a small file. A nested call gets a buffer of its own.
struct ReadBuffer
{
    ReadBuffer()
    {
        if (t_spare.empty())
            bytes.resize(kPieceSize + kBlockSize + 1);
        else
            bytes.swap(t_spare);
    }
    ~ReadBuffer()
    {
        if (t_spare.empty())
            bytes.swap(t_spare);
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    std::vector<char> bytes;
    static thread_local std::vector<char> t_spare;
};

thread_local std::vector<char> ReadBuffer::t_spare;

// The cut of one file into blocks: buffer holds file bytes [bufferOffset, bufferOffset + filled),
// and the next block starts at start.
class BlockCutter
{
public:
    BlockCutter(ByteSource& file, BlockVisitor& visitor, RecordEnds* ends)
        : m_file(file)
        , m_visitor(visitor)
        , m_ends(ends)
        , m_buffer(m_held.bytes)
    {
    }

    Status run()
    {
        for (;;) {
            if (Status status = fill(kBlockSize + 1); !status.ok())
                return status;
            const std::size_t available = m_filled - m_start;
            if (m_atEnd && available <= kBlockSize)
                return m_visitor.block({m_buffer.data() + m_start, available}, true);

            if (const std::size_t length = blockLength(); length > 0) {
                if (Status status = m_visitor.block({m_buffer.data() + m_start, length}, false); !status.ok())
                    return status;
                m_start += length;
                continue;
            }
            bool final = false;
            if (Status status = m_file.seekable() ? passLongLine(final) : streamLongLine(final);
                !status.ok() || final)
                return status;
        }
    }

private:
    // Reads until at least want bytes follow start, or the file ends.
    Status fill(std::size_t want)
    {
        if (m_start > 0 && m_filled - m_start < want) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_filled - m_start);
            m_bufferOffset += m_start;
            m_filled -= m_start;
            m_start = 0;
        }
        while (!m_atEnd && m_filled - m_start < want) {
            std::size_t got = 0;
            if (Status status = m_file.read(m_buffer.data() + m_filled, m_buffer.size() - m_filled, got);
                !status.ok())
                return status;
            if (got == 0)
                m_atEnd = true;
            m_filled += got;
        }
        return {};
    }

    // The length of the block at start, up to its last line feed (or record end) within a block's
    // size; 0 when there is none there.
    std::size_t blockLength() const
    {
        const char* const first = m_buffer.data() + m_start;
        if (m_ends)
            return m_ends->last({first, kBlockSize});
        if (const void* lineFeed = ::memrchr(first, '\n', kBlockSize))
            return static_cast<std::size_t>(static_cast<const char*>(lineFeed) - first) + 1;
        return 0;
    }

    // From searched on, moves start past the first line feed (or record end) and returns true, or
    // returns false with start unchanged when the buffer holds none.
    bool findLineEnd(std::size_t searched)
    {
        if (m_ends) {
            const std::size_t end = m_ends->next({m_buffer.data() + searched, m_filled - searched});
            if (end == std::string_view::npos)
                return false;
            m_start = searched + end;
            return true;
        }
        const void* lineFeed = std::memchr(m_buffer.data() + searched, '\n', m_filled - searched);
        if (!lineFeed)
            return false;
        m_start = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - m_buffer.data()) + 1;
        return true;
    }

    // A line longer than a block of a seekable file: finds its end without holding it and hands it
    // on as a long block, which the visitor reads from the file itself.
    Status passLongLine(bool& final)
    {
        const std::uint64_t lineStart = m_bufferOffset + m_start;
        std::size_t searched = m_start + kBlockSize;
        bool found = false;
        while (!(found = findLineEnd(searched))) {
            if (m_atEnd) {
                m_start = m_filled;
                break;
            }
            m_bufferOffset += m_filled;
            m_start = searched = m_filled = 0;
            if (Status status = fill(1); !status.ok())
                return status;
        }
        if (Status status = endLongLine(found, final); !status.ok())
            return status;
        return m_visitor.longBlock(m_file, lineStart, m_bufferOffset + m_start - lineStart, final);
    }

    // A line longer than a block of a source that cannot be read again: handed on in pieces as it
    // is read, each piece the buffer's bytes of it.
    Status streamLongLine(bool& final)
    {
        std::size_t pieceStart = m_start;
        std::size_t searched = m_start + kBlockSize;
        bool found = false;
        while (!(found = findLineEnd(searched)) && !m_atEnd) {
            if (Status status = m_visitor.longPiece({m_buffer.data() + pieceStart, m_filled - pieceStart});
                !status.ok())
                return status;
            m_bufferOffset += m_filled;
            pieceStart = m_start = searched = m_filled = 0;
            if (Status status = fill(1); !status.ok())
                return status;
        }
        if (!found)
            m_start = m_filled;
        if (m_start > pieceStart) {
            if (Status status = m_visitor.longPiece({m_buffer.data() + pieceStart, m_start - pieceStart});
                !status.ok())
                return status;
        }
        if (Status status = endLongLine(found, final); !status.ok())
            return status;
        return m_visitor.longEnd(final);
    }

    // After a long line that ends at start: whether it is the file's final block (nothing follows
    // its line feed, or it has none).
    Status endLongLine(bool found, bool& final)
    {
        if (found) {
            if (Status status = fill(1); !status.ok())
                return status;
        }
        final = m_atEnd && m_start == m_filled;
        return {};
    }

    ByteSource& m_file;
    BlockVisitor& m_visitor;
    RecordEnds* m_ends;
    ReadBuffer m_held;
    std::vector<char>& m_buffer;
    std::uint64_t m_bufferOffset = 0;
    std::size_t m_start = 0;
    std::size_t m_filled = 0;
    bool m_atEnd = false;
};

} // namespace

Status readInBlocks(ByteSource& file, BlockVisitor& visitor, RecordEnds* ends)
{
    return BlockCutter(file, visitor, ends).run();
}

OutputFile::~OutputFile()
{
    discard();
}

namespace {

// What may be replaced: nothing, or a regular file that the user may write. Sets permissions to
// an existing target's; leaves them as they are when there is none.
Status
checkReplaceable(const std::filesystem::path& target, std::filesystem::perms& permissions, bool& exists)
{
    const std::string name = target.string();
    std::error_code error;
    const auto info = platform::fileInfo(target, platform::Links::Own, error);
    exists = info.has_value();
    if (!info)
        return error == std::errc::no_such_file_or_directory
                   ? Status()
                   : Status::fromError("cannot create", name, error);
    if (info->kind == platform::FileKind::SymbolicLink)
        return Status::error(inQuotes(name) + " is a symbolic link: it is not replaced");
    if (info->kind != platform::FileKind::Regular)
        return Status::error(inQuotes(name) + " is not a regular file: it is not replaced");
    // Read-only as the file attributes say it (the owner's write bit), even for root.
    if ((info->permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        return Status::error(inQuotes(name) + " is read-only: it is not replaced");
    if (std::error_code refused = platform::checkWritable(target))
        return Status::fromError("cannot replace", name, refused);
    permissions = info->permissions;
    return {};
}

// Each folder's temporary files left by ended processes are removed once, before this program's
// first output there.
void removeAbandonedOnce(const std::filesystem::path& folder)
{
    static std::mutex mutex;
    static std::set<std::filesystem::path> done;
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(folder, error);
    if (error)
        key = folder;
    {
        std::lock_guard lock(mutex);
        if (!done.insert(key).second)
            return;
    }
    platform::removeAbandonedTemporaryFiles(folder);
}

} // namespace

Status OutputFile::create(const std::filesystem::path& target,
                          std::optional<std::filesystem::perms> inputPermissions)
{
    discard();
    m_target = target;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    std::filesystem::perms permissions =
        inputPermissions ? platform::copyPermissions(*inputPermissions) : platform::newFilePermissions();
    bool exists = false;
    if (Status status = checkReplaceable(target, permissions, exists); !status.ok())
        return status;
    removeAbandonedOnce(folder);
    if (std::error_code error = m_file.create(folder, permissions, m_wanted))
        return Status::fromError("cannot create", target.string(), error);
    return {};
}

Status OutputFile::checkRoom(std::uint64_t bytes, std::string_view what) const
{
    std::filesystem::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    const std::optional<platform::FileSystemSpace> space = platform::fileSystemSpace(folder);
    if (!space || space->available >= bytes)
        return {};
    return Status::error(Status::fromError("cannot write", m_target.string(),
                                           std::make_error_code(std::errc::no_space_on_device))
                             .message() +
                         ": " + std::string(what) + " takes " + std::to_string(bytes) + " bytes, and " +
                         std::to_string(space->available) + " are free");
}

Status OutputFile::write(std::string_view bytes)
{
    if (std::error_code error = m_file.write(bytes))
        return Status::fromError("cannot write", m_target.string(), error);
    return {};
}

Status OutputFile::readBack(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    if (std::error_code error = m_file.readAt(offset, buffer, size, got))
        return Status::fromError("cannot read back", m_target.string(), error);
    return {};
}

Status OutputFile::commit()
{
    const std::string name = m_target.string();
    // On disk before it takes the target's name, so that a power cut leaves the old file or the
    // new one, never an empty one.
    if (std::error_code error = m_file.sync()) {
        discard();
        return Status::fromError("cannot write", name, error);
    }
    // The target may have changed since the output was created: look again, and take its mode
    // as it is now. Where there is none, the output takes its name in one step; where one comes
    // meanwhile, it is looked at again.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::perms permissions = platform::newFilePermissions();
        bool exists = false;
        if (Status status = checkReplaceable(m_target, permissions, exists); !status.ok()) {
            discard();
            return status;
        }
        if (exists) {
            if (std::error_code error = m_file.setPermissions(permissions)) {
                discard();
                return Status::fromError("cannot write", name, error);
            }
            break;
        }
        const std::error_code error = m_file.linkAs(m_target);
        if (!error)
            return {};
        if (error != std::errc::file_exists || attempt == 2) {
            discard();
            return Status::fromError("cannot create", name, error);
        }
    }
    std::error_code error = m_file.giveName();
    if (!error)
        error = m_file.close();
    if (error) {
        discard();
        return Status::fromError("cannot write", name, error);
    }
    if (error = m_file.replace(m_target); error) {
        discard();
        return Status::fromError("cannot replace", name, error);
    }
    return {};
}

void OutputFile::discard()
{
    m_file.discard();
}

std::optional<std::filesystem::perms> RegularFilePermissions(const std::filesystem::path& path)
{
    const std::optional<platform::FileInfo> info = path.empty() ? std::nullopt : platform::fileInfo(path);
    if (!info || info->kind != platform::FileKind::Regular)
        return std::nullopt;
    return info->permissions;
}

Status DescriptorSink::write(std::string_view bytes)
{
    if (std::error_code error = platform::writeAll(m_descriptor, bytes))
        return Status::fromError("cannot write", m_name, error);
    return {};
}

} // namespace padwright::BlockFiles
