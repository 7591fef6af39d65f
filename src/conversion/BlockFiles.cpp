/*
 * Gives the conversion its file access on POSIX descriptors. InputFile opens and reads inputs,
 * which are named files, inherited descriptors or spool files. readInBlocks cuts a source into
 * blocks that end at a line or record end and hands them to a BlockVisitor. OutputFile writes into
 * a temporary file that commit renames over the target. Every named temporary file is held in
 * g_temporaryNames from before its creation until it is renamed or removed, so the handler that
 * RemoveTemporaryFilesOnSignals installs can delete it on SIGINT, SIGTERM or SIGHUP.
 */
#include "conversion/BlockFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace padwright::BlockFiles {
namespace {

// Bytes asked of each read; the buffer holds this plus kBlockSize + 1, so a full block and the
// byte after it fit with room left for another read.
constexpr std::size_t kReadSize = std::size_t{1} << 20;

// New files get the usual mode: 0666 less the process's umask, read once before any thread runs.
mode_t readUmask()
{
    // The umask can only be read by setting it: this sets 0 and takes the old mask, and the next
    // call puts it back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
// Computed during static initialization; a umask of 022 gives 0644, one of 077 gives 0600.
const mode_t kNewFileMode = 0666 & ~readUmask();

// Returns 0, or the errno of the write that failed.
int writeAllBytes(int descriptor, std::string_view bytes)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR is
    // tried again, and any other error ends the loop.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

Status writeAll(int descriptor, std::string_view bytes, const std::string& name)
{
    if (const int error = writeAllBytes(descriptor, bytes); error != 0)
        return Status::fromErrno("cannot write", name, error);
    return {};
}

std::string inQuotes(std::string_view name)
{
    return "'" + std::string(name) + "'";
}

// Names of temporary files that exist on disk, so that a signal handler can remove them. A slot is
// claimed before its file is created and freed after the file is gone or renamed, so the handler
// may try to remove a name that does not exist (harmless) but never misses one that does.
class TemporaryNames
{
public:
    // Returns the slot, or -1 when the name cannot be held (the file is then not protected).
    int add(const std::string& path) noexcept
    {
        // A slot holds at most PATH_MAX bytes with the terminator, so a longer name is not held.
        if (path.size() >= PATH_MAX)
            return -1;
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            int expected = kFree;
            // Moving a slot from free to writing claims it for one caller only. It turns held only
            // after the whole name is copied, and this release store pairs with the handler's
            // acquire load, so the handler reads only complete names.
            if (m_slots[i].state.compare_exchange_strong(expected, kWriting)) {
                std::memcpy(m_slots[i].path, path.c_str(), path.size() + 1);
                m_slots[i].state.store(kHeld, std::memory_order_release);
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    void remove(int slot) noexcept
    {
        // -1, what a failed add returns, is ignored, so callers may pass back whatever slot they
        // got.
        if (slot >= 0)
            m_slots[static_cast<std::size_t>(slot)].state.store(kFree, std::memory_order_release);
    }
    // Async-signal-safe.
    void unlinkAll() noexcept
    {
        for (Slot& slot : m_slots) {
            // Slots still being written are skipped, as their path may be incomplete.
            if (slot.state.load(std::memory_order_acquire) == kHeld)
                ::unlink(slot.path);
        }
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kWriting = 1;
    static constexpr int kHeld = 2;
    struct Slot
    {
        std::atomic<int> state{kFree};
        char path[PATH_MAX];
    };
    std::array<Slot, 256> m_slots;
};

TemporaryNames g_temporaryNames;

extern "C" void removeTemporaryFilesAndEnd(int signal)
{
    g_temporaryNames.unlinkAll();
    struct sigaction action
    {
    };
    // The default action is put back and the signal raised again, so once the handler returns the
    // process ends as that signal ends it by default.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// ".padwright-" and six random letters or digits: short, whatever the target's name.
std::string temporaryName(const std::filesystem::path& folder)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, seeded once from random_device, so threads naming files at the
    // same time need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = ".padwright-";
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return (folder / name).string();
}

// Creates a new file of a fresh temporary name in folder, its name held in g_temporaryNames.
int createNamed(const std::filesystem::path& folder, int flags, mode_t mode, std::string& path, int& slot)
{
    // Up to 100 names are tried. O_EXCL makes open fail with EEXIST instead of taking over an
    // existing file, and only that error leads to another name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = temporaryName(folder);
        slot = g_temporaryNames.add(path);
        const int descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0)
            return descriptor;
        const int error = errno;
        // On failure the slot is freed so the caller holds nothing; errno is saved first and
        // restored for the caller's message.
        g_temporaryNames.remove(slot);
        slot = -1;
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

bool noUnnamedFiles(int error)
{
    // Errors by which open with O_TMPFILE shows that the kernel or filesystem has no unnamed
    // files; callers then make a named file instead.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::filesystem::path temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

} // namespace

void RemoveTemporaryFilesOnSignals()
{
    // Each of these signals gets the handler that deletes the held temporary files and then ends
    // the process.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current
        {
        };
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue; // ignored on purpose (nohup): stays ignored
        struct sigaction action
        {
        };
        action.sa_handler = removeTemporaryFilesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

unsigned OccupyClosedStandardDescriptors()
{
    unsigned closed = 0;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is this one, as the lower ones are open by now.
            const int opened = ::open("/dev/null", O_RDWR);
            // open takes the lowest free number, which is descriptor itself. Should it land
            // elsewhere, that copy is closed, and the number still counts as closed.
            if (opened >= 0 && opened != descriptor)
                ::close(opened);
            // One bit per standard number: standard input and standard error closed give binary
            // 101, which is 5.
            closed |= 1u << descriptor;
        }
    }
    return closed;
}

InputFile::~InputFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Accepts regular files, and also FIFOs when special is ReadPipes. For a regular file it records
// the size and modification time that checkUnchanged compares against later.
Status InputFile::open(const std::filesystem::path& path, SpecialFiles special)
{
    m_name = path.string();
    struct stat named
    {
    };
    if (special == SpecialFiles::ReadPipes && ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
        // Wait for its writer, as reading a pipe by name does. Opening it without waiting first
        // would let a quick writer come and go before this open, which would then wait for ever.
        m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (m_descriptor < 0)
            return Status::fromErrno("cannot open", m_name, errno);
        struct stat opened
        {
        };
        if (::fstat(m_descriptor, &opened) == 0 && S_ISFIFO(opened.st_mode))
            return {};
        ::close(m_descriptor); // replaced meanwhile: look at it again
        m_descriptor = -1;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes.
    m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_descriptor < 0)
        return Status::fromErrno("cannot open", m_name, errno);
    struct stat info
    {
    };
    if (::fstat(m_descriptor, &info) != 0)
        return Status::fromErrno("cannot read", m_name, errno);
    // A directory opens for reading without error, so only fstat shows it.
    if (S_ISDIR(info.st_mode))
        return Status::fromErrno("cannot read", m_name, EISDIR);
    if (S_ISREG(info.st_mode)) {
        ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK);
        m_seekable = true;
        m_regular = true;
        m_size = static_cast<std::uint64_t>(info.st_size);
        m_modifiedSeconds = info.st_mtim.tv_sec;
        m_modifiedNanoseconds = info.st_mtim.tv_nsec;
#if defined(POSIX_FADV_SEQUENTIAL)
        ::posix_fadvise(m_descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        return {};
    }
    // Anything else is refused, a FIFO included when special is not ReadPipes, with a message that
    // names its kind.
    return Status::error("cannot read " + inQuotes(m_name) +
                         (S_ISFIFO(info.st_mode) ? ": it is a pipe, not a regular file"
                          : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)
                              ? ": it is a device, not a regular file"
                              : ": it is not a regular file"));
}

// Accepts any kind but a directory, so pipes and terminals on standard input are read as streams.
Status InputFile::openDescriptor(int descriptor, std::string name)
{
    m_name = std::move(name);
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return Status::fromErrno("cannot read", m_name, errno);
    if (S_ISDIR(info.st_mode))
        return Status::fromErrno("cannot read", m_name, EISDIR);
    // Our own number, above the standard ones.
    m_descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (m_descriptor < 0)
        return Status::fromErrno("cannot read", m_name, errno);
    // A regular file counts as seekable only at offset 0: were part of it read already, the bytes
    // consumed would not match the recorded size. Such a descriptor is read as a stream.
    if (S_ISREG(info.st_mode) && ::lseek(descriptor, 0, SEEK_CUR) == 0) {
        m_seekable = true;
        m_regular = true;
        m_size = static_cast<std::uint64_t>(info.st_size);
        m_modifiedSeconds = info.st_mtim.tv_sec;
        m_modifiedNanoseconds = info.st_mtim.tv_nsec;
    }
    return {};
}

// Holds bytes of a stream so that they can be read a second time; an unnamed temporary file is
// tried first.
Status InputFile::openSpool(std::string name)
{
    m_name = std::move(name);
    const std::filesystem::path folder = temporaryFolder();
    m_descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_descriptor < 0 && noUnnamedFiles(errno)) {
        std::string path;
        int slot = -1;
        m_descriptor = createNamed(folder, O_RDWR, 0600, path, slot);
        if (m_descriptor >= 0)
            ::unlink(path.c_str()); // gone when closed
        // The slot is freed at once, as the name is gone after unlink; after a failed try it is
        // -1, and freeing it does nothing.
        g_temporaryNames.remove(slot);
    }
    if (m_descriptor < 0)
        return Status::fromErrno("cannot create a temporary file in", folder.string(), errno);
    // Seekable but not regular, so changedSinceOpened and checkUnchanged pass it without a check.
    m_seekable = true;
    return {};
}

Status InputFile::append(std::string_view bytes)
{
    const int error = writeAllBytes(m_descriptor, bytes);
    if (error == ENOSPC || error == EDQUOT) {
        return Status::error(
            "cannot hold " + inQuotes(m_name) + " for a second reading: the temporary folder " +
            inQuotes(temporaryFolder().string()) + " is full (TMPDIR may name a folder with more room)");
    }
    if (error != 0)
        return Status::fromErrno("cannot write a temporary file in", temporaryFolder().string(), error);
    return {};
}

bool InputFile::changedSinceOpened() const
{
    if (!m_regular)
        return false;
    struct stat info
    {
    };
    // A failed fstat counts as a change, as does a size, or a modification time in seconds or
    // nanoseconds, that differs from the one seen at open.
    return ::fstat(m_descriptor, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != m_size ||
           info.st_mtim.tv_sec != m_modifiedSeconds || info.st_mtim.tv_nsec != m_modifiedNanoseconds;
}

Status InputFile::checkUnchanged(std::uint64_t consumed) const
{
    // consumed must equal the size seen at open: if 1200 bytes were read from a file of 1000, it
    // grew meanwhile.
    if (m_regular && (consumed != m_size || changedSinceOpened()))
        return ChangedWhileConverting(m_name);
    return {};
}

Status InputFile::read(char* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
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
        // pread leaves the descriptor's offset alone, so it can be used while read goes on.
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

namespace {

// The block reader's 1 MiB buffer, kept by each thread from one file to the next: allocating and
// clearing it anew costs more than reading a small file. A nested call gets a buffer of its own.
struct ReadBuffer
{
    // The thread's spare buffer is taken when there is one. A nested ReadBuffer finds it taken and
    // allocates its own.
    ReadBuffer()
    {
        if (t_spare.empty())
            bytes.resize(kReadSize + kBlockSize + 1);
        else
            bytes.swap(t_spare);
    }
    ~ReadBuffer()
    {
        // One buffer is kept per thread: after a nested use the inner one fills the spare, and the
        // outer one is freed.
        if (t_spare.empty())
            bytes.swap(t_spare);
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    std::vector<char> bytes;
    static thread_local std::vector<char> t_spare;
};

thread_local std::vector<char> ReadBuffer::t_spare;

} // namespace

Status readInBlocks(ByteSource& file, BlockVisitor& visitor, RecordEnds* ends)
{
    // buffer holds file bytes [bufferOffset, bufferOffset + filled); a block starts at start.
    ReadBuffer held;
    std::vector<char>& buffer = held.bytes;
    std::uint64_t bufferOffset = 0;
    std::size_t start = 0;
    std::size_t filled = 0;
    bool atEnd = false;

    // Reads until at least `want` bytes follow start, or the file ends.
    auto fill = [&](std::size_t want) -> Status {
        // Bytes already handed out are dropped by moving the rest to the front; bufferOffset grows
        // by as much, so it still gives the file offset of buffer[0].
        if (start > 0 && filled - start < want) {
            std::memmove(buffer.data(), buffer.data() + start, filled - start);
            bufferOffset += start;
            filled -= start;
            start = 0;
        }
        // A read of 0 bytes marks the end. With want at most kBlockSize + 1, fewer than want bytes
        // are held here, so more than kReadSize bytes of room remain.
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
        // One byte beyond a block tells whether what is left fits in one final block.
        if (Status status = fill(kBlockSize + 1); !status.ok())
            return status;
        const std::size_t available = filled - start;
        // A 300-byte file ends on the first pass as one block marked final; an empty file gives
        // one empty final block.
        if (atEnd && available <= kBlockSize)
            return visitor.block({buffer.data() + start, available}, true);

        const char* const first = buffer.data() + start;
        std::size_t blockLength = 0;
        // A block ends at the last record end or line feed within its first kBlockSize bytes, the
        // line feed included: a last line feed at offset 99 gives a block of 100 bytes.
        if (ends) {
            blockLength = ends->last({first, kBlockSize});
        } else if (const void* lineFeed = ::memrchr(first, '\n', kBlockSize)) {
            blockLength = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - first) + 1;
        }
        if (blockLength > 0) {
            if (Status status = visitor.block({first, blockLength}, false); !status.ok())
                return status;
            start += blockLength;
            continue;
        }

        // A line longer than a block: find its end without holding it. Bytes that cannot be read
        // again are copied into a spool file on the way, from held on.
        InputFile spool;
        // A seekable source can be read again at lineStart. A stream cannot be, so its line is
        // copied into a new spool.
        const bool spooled = !file.seekable();
        if (spooled) {
            if (Status status = spool.openSpool(file.name()); !status.ok())
                return status;
        }
        std::size_t held = start;
        const std::uint64_t lineStart = bufferOffset + start;
        // The first kBlockSize bytes held no end, so the search goes on after them.
        std::size_t searched = start + kBlockSize;
        bool found = false;
        for (;;) {
            if (ends) {
                if (const std::size_t end = ends->next({buffer.data() + searched, filled - searched});
                    end != std::string_view::npos) {
                    start = searched + end;
                    found = true;
                    break;
                }
            } else if (const void* lineFeed =
                           std::memchr(buffer.data() + searched, '\n', filled - searched)) {
                start = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer.data()) + 1;
                found = true;
                break;
            }
            if (atEnd) {
                start = filled;
                break;
            }
            // The buffer is about to be reused, so the part of the line it holds goes to the spool
            // first.
            if (spooled) {
                if (Status status = spool.append({buffer.data() + held, filled - held}); !status.ok())
                    return status;
            }
            bufferOffset += filled;
            // The whole buffer is dropped and refilled from its start, and bufferOffset keeps the
            // file offset of buffer[0].
            held = start = searched = filled = 0;
            if (Status status = fill(1); !status.ok())
                return status;
        }
        if (spooled) {
            if (Status status = spool.append({buffer.data() + held, start - held}); !status.ok())
                return status;
        }
        if (found) {
            // Reading past the end found shows whether anything follows. A file that ends with
            // this line's line feed reads 0 bytes here, and the line is final.
            if (Status status = fill(1); !status.ok())
                return status;
        }
        const bool final = atEnd && start == filled;
        // File offsets: a line from offset 100 up to start at 3000000 is 2999900 bytes long.
        const std::uint64_t length = bufferOffset + start - lineStart;
        // A spool holds only this line, so the line starts at its offset 0.
        Status status = spooled ? visitor.longBlock(spool, 0, length, final)
                                : visitor.longBlock(file, lineStart, length, final);
        if (!status.ok())
            return status;
        if (final)
            return {};
    }
}

OutputFile::~OutputFile()
{
    discard();
}

// Refuses to replace a symbolic link, anything not regular, or a file without the owner's write
// bit. A replaced file's 0777 bits are kept, and a new file gets kNewFileMode.
Status OutputFile::create(const std::filesystem::path& target)
{
    discard();
    m_target = target;
    m_folder = target.parent_path();
    if (m_folder.empty())
        m_folder = ".";
    const std::string name = target.string();

    struct stat info
    {
    };
    if (::lstat(target.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return Status::error(inQuotes(name) + " is a symbolic link: it is not replaced");
        if (!S_ISREG(info.st_mode))
            return Status::error(inQuotes(name) + " is not a regular file: it is not replaced");
        // Read-only as the file attributes say it (the owner's write bit), even for root.
        if ((info.st_mode & S_IWUSR) == 0)
            return Status::error(inQuotes(name) + " is read-only: it is not replaced");
        // AT_EACCESS checks with the effective ids, which are the ones that open uses.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return Status::fromErrno("cannot replace", name, errno);
        m_mode = info.st_mode & 0777;
    } else if (errno != ENOENT) {
        return Status::fromErrno("cannot create", name, errno);
    } else {
        m_mode = kNewFileMode;
    }

    // An unnamed file leaves nothing on disk if the process ends before commit; where it is
    // unsupported, a named file is made instead.
    if (m_wanted == Temporary::Unnamed) {
        m_descriptor = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, m_mode);
        if (m_descriptor < 0 && !noUnnamedFiles(errno))
            return Status::fromErrno("cannot create", name, errno);
    }
    if (m_descriptor < 0) {
        m_descriptor = createNamed(m_folder, O_WRONLY, m_mode, m_temporary, m_slot);
        if (m_descriptor < 0) {
            m_temporary.clear();
            return Status::fromErrno("cannot create", name, errno);
        }
    }
    ::fchmod(m_descriptor, m_mode); // exactly these bits, whatever the umask
    return {};
}

Status OutputFile::write(std::string_view bytes)
{
    return writeAll(m_descriptor, bytes, m_target.string());
}

Status OutputFile::linkTemporary()
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = temporaryName(m_folder);
        const int slot = g_temporaryNames.add(path);
        // An unnamed file gets a name through its /proc link. Without /proc that fails with
        // ENOENT, and the descriptor itself is linked with AT_EMPTY_PATH instead.
        int result = ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT)
            result = ::linkat(m_descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH); // no /proc
        if (result == 0) {
            m_temporary = std::move(path);
            m_slot = slot;
            return {};
        }
        const int error = errno;
        g_temporaryNames.remove(slot);
        if (error != EEXIST)
            return Status::fromErrno("cannot write", m_target.string(), error);
    }
    return Status::fromErrno("cannot write", m_target.string(), EEXIST);
}

Status OutputFile::commit()
{
    // The order is: the data on disk, a name for an unnamed file, close, rename over the target,
    // then the folder on disk. A failure before the rename discards the temporary file, and the
    // target stays as it was.
    const std::string name = m_target.string();
    // On disk before it takes the target's name, so that a power cut leaves the old file or the
    // new one, never an empty one.
    if (::fsync(m_descriptor) != 0) {
        const int error = errno;
        discard();
        return Status::fromErrno("cannot write", name, error);
    }
    if (m_temporary.empty()) {
        if (Status status = linkTemporary(); !status.ok()) {
            discard();
            return status;
        }
    }
    // close can report a write error that write did not, so its result is checked before the
    // rename.
    const int closed = ::close(m_descriptor);
    m_descriptor = -1;
    if (closed != 0) {
        const int error = errno;
        discard();
        return Status::fromErrno("cannot write", name, error);
    }
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        discard();
        return Status::fromErrno("cannot replace", name, error);
    }
    // After the rename the name is the target's, so the slot is freed and a signal no longer
    // deletes it.
    g_temporaryNames.remove(m_slot);
    m_slot = -1;
    m_temporary.clear();
    // The new name on disk too.
    const int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

void OutputFile::discard()
{
    // Each field is reset as it is undone, so a second call does nothing more.
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    g_temporaryNames.remove(m_slot);
    m_slot = -1;
}

Status DescriptorSink::write(std::string_view bytes)
{
    return writeAll(m_descriptor, bytes, m_name);
}

} // namespace padwright::BlockFiles
