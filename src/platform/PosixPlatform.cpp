// The POSIX (Linux) implementation of Platform.h.

#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace padwright::platform {
namespace fs = std::filesystem;
namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

std::error_code errorOf(int error)
{
    return {error, std::generic_category()};
}

// New files get the usual mode: 0666 less the process's umask, read once before any thread runs.
mode_t readUmask()
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once. This runs
    // at static initialisation, before any thread could create a file under the temporary mask of
    // 0.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
// With umask 022 this is 0644; with umask 077 it is 0600.
const mode_t kNewFileMode = 0666 & ~readUmask();

FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISLNK(mode))
        return FileKind::SymbolicLink;
    return FileKind::Other;
}

FileInfo infoOf(const struct stat& status)
{
    FileInfo info;
    info.kind = kindOf(status.st_mode);
    info.id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    info.size = static_cast<std::uint64_t>(status.st_size);
    info.modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    // Only the 0777 bits are kept; the file type, setuid, setgid and sticky bits are dropped.
    info.permissions = static_cast<fs::perms>(status.st_mode & 0777);
    return info;
}

// Names of temporary files that exist on disk, so that a signal handler can remove them. A name is
// held before its file is created and let go after the file is gone or renamed, so the handler
// may try to remove a name that does not exist (harmless) but never misses one that does.
class TemporaryNames
{
public:
    // Returns where the name is held, or -1 when it cannot be (the file is then not protected).
    int hold(const std::string& path) noexcept
    {
        // The path and its terminating NUL must fit in PATH_MAX bytes; a longer path gets -1 and
        // is not held.
        if (path.size() >= PATH_MAX)
            return -1;
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            int expected = kFree;
            // The compare-exchange lets exactly one thread claim a free slot. While a slot is
            // kWriting, unlinkAll skips it, so a half-copied path is never unlinked.
            if (m_names[i].state.compare_exchange_strong(expected, kWriting)) {
                std::memcpy(m_names[i].path, path.c_str(), path.size() + 1);
                // The release store publishes the copied bytes before the state changes; it pairs
                // with the acquire load in unlinkAll.
                m_names[i].state.store(kHeld, std::memory_order_release);
                return static_cast<int>(i);
            }
        }
        // All 256 slots are in use.
        return -1;
    }
    void letGo(int held) noexcept
    {
        // A -1 from a failed hold is ignored, so callers may pass it on unchecked.
        if (held >= 0)
            m_names[static_cast<std::size_t>(held)].state.store(kFree, std::memory_order_release);
    }
    // Async-signal-safe.
    void unlinkAll() noexcept
    {
        for (TemporaryName& name : m_names) {
            // unlink is async-signal-safe, and this loop neither allocates nor locks.
            if (name.state.load(std::memory_order_acquire) == kHeld)
                ::unlink(name.path);
        }
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kWriting = 1;
    static constexpr int kHeld = 2;
    struct TemporaryName
    {
        std::atomic<int> state{kFree};
        char path[PATH_MAX];
    };
    // Fixed static storage, so the signal handler never needs to allocate.
    std::array<TemporaryName, 256> m_names;
};

TemporaryNames g_temporaryNames;

extern "C" void removeTemporaryFilesAndEnd(int signal)
{
    // Runs as the handler for SIGINT, SIGTERM and SIGHUP.
    g_temporaryNames.unlinkAll();
    // The default action is restored and the signal raised again, so the process ends as that
    // signal would have ended it. The signal stays blocked while its handler runs, so the raised
    // one is delivered once the handler returns.
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

constexpr std::string_view kTemporaryPrefix = ".padwright-";

// When the process pid started, in clock ticks since the machine started (the 22nd field of
// /proc/PID/stat, after the command's name in parentheses, which may hold anything); nullopt when
// there is no such process, or /proc does not say.
std::optional<std::uint64_t> processStart(long pid)
{
    char path[64];
    // 64 bytes hold "/proc/", any long in decimal and "/stat".
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    char text[1024];
    // A single read of at most 1023 bytes, which leaves room for the terminating NUL.
    const ssize_t got = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';
    // The last ')' is searched for because the command name may itself hold spaces and ')'.
    const char* field = std::strrchr(text, ')');
    // From ')', the first space found comes before field 3, and the k-th before field k+2. So
    // after 20 spaces, field + 1 is field 22.
    for (int fields = 0; field && fields < 20; ++fields) // the state is field 3, the start field 22
        field = std::strchr(field + 1, ' ');
    if (!field)
        return std::nullopt;
    // strtoull stops at the space that ends the field.
    return std::strtoull(field + 1, nullptr, 10);
}

// This process's mark in its temporary names: its id and start ("12345-678901"). The start
// tells this process from a later one that is given the same id.
const std::string& processMark()
{
    // Computed once, on first use; the static initialisation is thread-safe.
    static const std::string mark = [] {
        const long pid = ::getpid();
        // When /proc does not give the start, the mark ends in "-0" ("12345-0").
        return std::to_string(pid) + "-" + std::to_string(processStart(pid).value_or(0));
    }();
    return mark;
}

// Whether a temporary name's mark ("12345-678901") names a process that has ended. A mark that
// cannot be read is never taken for one.
bool processEnded(std::string_view mark)
{
    // Accepts only digits, one dash and digits again ("12345-678901"); any other name is kept.
    const std::size_t dash = mark.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == mark.size() ||
        mark.find_first_not_of("0123456789-") != std::string_view::npos ||
        mark.find('-', dash + 1) != mark.npos)
        return false;
    // The dash check above guarantees both sides are non-empty strings of digits.
    const long pid = std::strtol(std::string(mark.substr(0, dash)).c_str(), nullptr, 10);
    const std::uint64_t start = std::strtoull(std::string(mark.substr(dash + 1)).c_str(), nullptr, 10);
    if (pid <= 0)
        return false;
    // A start of 0 means the owner's start was unknown, so a reused id cannot be told apart and
    // the file is kept. The same start means the same, running process.
    if (const std::optional<std::uint64_t> running = processStart(pid))
        return start != 0 && *running != start; // the id has been given to a later process
    // Reached when processStart found no such process: if /proc is mounted, which /proc/self/stat
    // shows, then the process is gone.
    if (::access("/proc/self/stat", F_OK) == 0)
        return true; // /proc knows every process, and not this one
    // Without /proc, kill with signal 0 only tests existence. ESRCH means no such process, while
    // EPERM means one exists under another user, which counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// ".padwright-", this process's mark and six random letters or digits: short, whatever the
// target's name.
std::string temporaryName(const fs::path& folder)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Each thread has its own generator, seeded from random_device, so no state is shared between
    // threads.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = std::string(kTemporaryPrefix) + processMark() + "-";
    // sizeof kLetters - 1 leaves out the NUL, giving 62 choices per letter.
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return (folder / name).string();
}

// Flushes the folder's entries to the disk.
void syncFolder(const fs::path& path)
{
    // Errors are ignored. O_DIRECTORY makes the open fail on anything that is not a folder.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Creates a new file of a fresh temporary name in folder, its name held in g_temporaryNames.
int createNamed(const fs::path& folder, int flags, mode_t mode, std::string& path, int& held)
{
    // Each attempt takes a fresh random name; after 100 names that already exist, the call gives
    // up with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = temporaryName(folder);
        // The name is held before the file exists, so a signal can never find the file there
        // without its name being held.
        held = g_temporaryNames.hold(path);
        // O_EXCL fails with EEXIST when the name exists, instead of opening someone else's file.
        const int descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0)
            return descriptor;
        // errno is saved before letGo, then restored for the caller.
        const int error = errno;
        g_temporaryNames.letGo(held);
        held = -1;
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
    // The errors open gives for O_TMPFILE when the kernel or the file system has no unnamed files.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

std::optional<FileInfo> fileInfo(const fs::path& path, Links links, std::error_code& error)
{
    struct stat status
    {
    };
    // Links::Own uses lstat, so a symbolic link is described as FileKind::SymbolicLink.
    if ((links == Links::Follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
        error = lastError();
        return std::nullopt;
    }
    error.clear();
    FileInfo info = infoOf(status);
    // Judged only from the last path component, so "/a/.b" is hidden. The descriptor overloads
    // leave hidden false.
    info.hidden = path.filename().native().starts_with('.');
    return info;
}

std::optional<FileInfo> fileInfo(const fs::path& path, Links links)
{
    std::error_code ignored;
    return fileInfo(path, links, ignored);
}

std::optional<FileInfo> fileInfo(int descriptor, std::error_code& error)
{
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0) {
        error = lastError();
        return std::nullopt;
    }
    error.clear();
    return infoOf(status);
}

std::optional<FileInfo> fileInfo(int descriptor)
{
    std::error_code ignored;
    return fileInfo(descriptor, ignored);
}

std::error_code checkWritable(const fs::path& path)
{
    // AT_EACCESS checks with the effective ids. The kernel applies ACLs, read-only mounts (EROFS)
    // and root's rights.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return lastError();
    return {};
}

fs::perms newFilePermissions()
{
    return static_cast<fs::perms>(kNewFileMode);
}

fs::perms copyPermissions(fs::perms source)
{
    // Example with umask 022: source 0600 gives 0644 & 0600 = 0600; source 0444 gives 0644 & 0644
    // = 0644; source 0640 gives 0640.
    return newFilePermissions() & (source | fs::perms::owner_write);
}

bool isDiskFull(const std::error_code& error)
{
    // EDQUOT is the user's quota being used up.
    return error.category() == std::generic_category() &&
           (error.value() == ENOSPC || error.value() == EDQUOT);
}

bool isTerminal(int descriptor)
{
    return ::isatty(descriptor) == 1;
}

std::chrono::steady_clock::time_point coarseNow()
{
#ifdef CLOCK_MONOTONIC_COARSE
    // The steady clock counts from CLOCK_MONOTONIC's origin, which the coarse clock shares.
    timespec now{};
    // Falls through to the exact clock if the coarse one fails.
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
#endif
    return std::chrono::steady_clock::now();
}

fs::path temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    return folder && *folder ? folder : "/tmp";
}

std::optional<FileSystemSpace> fileSystemSpace(const fs::path& path)
{
    struct statvfs info
    {
    };
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_frsize is the unit of both counts, which are widened before multiplying. f_bavail leaves
    // out the blocks reserved for root.
    return FileSystemSpace{std::uint64_t{info.f_blocks} * info.f_frsize,
                           std::uint64_t{info.f_bavail} * info.f_frsize};
}

std::vector<std::string> programArguments(int argc, char** argv)
{
    // min(argc, 1) makes argc 0 give an empty vector instead of starting past the end.
    return {argv + std::min(argc, 1), argv + argc};
}

fs::path programPath()
{
#if defined(__linux__)
    std::error_code error;
    // Reads the /proc/self/exe link; a failure falls through to an empty path.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        return program;
#endif
    return {};
}

unsigned occupyClosedStandardDescriptors()
{
    unsigned closed = 0;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // F_GETFD failing with EBADF means the number is closed.
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number is this one, as the lower ones are open by now.
            const int opened = ::open("/dev/null", O_RDWR);
            // Since the lower numbers are already open, open() returns this number. Any other
            // result is closed again, so no stray descriptor is left behind.
            if (opened >= 0 && opened != descriptor)
                ::close(opened);
            // The bit is set even when /dev/null could not be opened.
            closed |= 1u << descriptor;
        }
    }
    return closed;
}

void removeTemporaryFilesOnSignals()
{
    // Other signals, SIGQUIT among them, keep their usual action and leave temporary names behind.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current
        {
        };
        // A disposition of SIG_IGN inherited from the parent is left as it is.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue; // ignored on purpose (nohup): stays ignored
        struct sigaction action
        {
        };
        // Only async-signal-safe work happens in the handler (see unlinkAll).
        action.sa_handler = removeTemporaryFilesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

std::error_code writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than asked (a pipe, a signal), so the loop goes on with the
        // rest.
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        // Errors other than EINTR return at once, and the bytes already written stay written.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

File::~File()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

File::File(int descriptor)
    : m_descriptor(descriptor)
{
}

File::File(File&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_reader(std::exchange(other.m_reader, -1))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        // Closes its own descriptor before taking the other's; a self-move is skipped.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_reader = std::exchange(other.m_reader, -1);
    }
    return *this;
}

std::optional<FileInfo> File::info(std::error_code& error) const
{
    return fileInfo(m_descriptor, error);
}

std::error_code File::read(char* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
        // n == 0 is the end of the file and gives got 0.
        const ssize_t n = ::read(m_descriptor, buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR)
            return lastError();
    }
}

std::error_code File::readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
        // pread leaves the file position alone, so it can run beside read() on other threads
        // without moving read()'s position.
        const ssize_t n = ::pread(m_descriptor, buffer, size, static_cast<off_t>(offset));
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR)
            return lastError();
    }
}

std::error_code File::rewind()
{
    if (::lseek(m_descriptor, 0, SEEK_SET) < 0)
        return lastError();
    return {};
}

bool File::atStart() const
{
    // lseek fails on a pipe, so a pipe is never at its start.
    return ::lseek(m_descriptor, 0, SEEK_CUR) == 0;
}

// Clears the O_NONBLOCK that Opening::NeverWait set, so that reads wait for their bytes, then
// hints sequential access where the system supports it.
void File::readFrontToBack()
{
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(m_descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

std::error_code File::sync()
{
    if (::fsync(m_descriptor) != 0)
        return lastError();
    return {};
}

std::error_code File::close()
{
    if (m_descriptor < 0)
        return {};
    // The descriptor is exchanged out before ::close, so the File counts as closed even when close
    // fails, and it is never closed twice.
    const int closed = ::close(std::exchange(m_descriptor, -1));
    return closed != 0 ? lastError() : std::error_code();
}

std::error_code openForReading(const fs::path& path, Opening opening, File& file)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes.
    const int wait = opening == Opening::NeverWait ? O_NONBLOCK : 0;
    // O_NOCTTY keeps an opened terminal from becoming the controlling terminal.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | wait);
    if (descriptor < 0)
        return lastError();
    file = File(descriptor);
    return {};
}

std::error_code duplicate(int descriptor, File& copy)
{
    // F_DUPFD_CLOEXEC takes the lowest free number of 3 or more, so the copy never takes a
    // standard descriptor's number.
    const int copied = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (copied < 0)
        return lastError();
    copy = File(copied);
    return {};
}

std::error_code createUnnamedFile(const fs::path& folder, File& file)
{
    // O_TMPFILE makes a file with no name in folder, with mode 0600.
    int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && noUnnamedFiles(errno)) {
        std::string path;
        int held = -1;
        descriptor = createNamed(folder, O_RDWR, 0600, path, held);
        // The name is unlinked straight after creation, so the file lives only through its
        // descriptor. Its hold is let go afterwards, whether or not the creation succeeded.
        if (descriptor >= 0)
            ::unlink(path.c_str()); // gone when closed
        g_temporaryNames.letGo(held);
    }
    if (descriptor < 0)
        return lastError();
    file = File(descriptor);
    return {};
}

std::error_code TemporaryFile::create(const fs::path& folder, fs::perms permissions, Naming naming)
{
    // A reused object first drops the file and name it had before.
    discard();
    m_folder = folder;
    // Bits outside perms::all are masked off.
    const auto mode = static_cast<mode_t>(permissions & fs::perms::all);
    int descriptor = -1;
    if (naming == Naming::Unnamed) {
        descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        // Unsupported unnamed files fall through to a named file; other errors, such as a missing
        // folder, are returned.
        if (descriptor < 0 && !noUnnamedFiles(errno))
            return lastError();
    }
    if (descriptor < 0) {
        descriptor = createNamed(folder, O_RDWR, mode, m_name, m_held);
        if (descriptor < 0) {
            const std::error_code error = lastError();
            // createNamed leaves the last name it tried in m_name. It is cleared so that discard()
            // never unlinks a name this object does not own.
            m_name.clear();
            return error;
        }
    }
    ::fchmod(descriptor, mode); // exactly these bits, whatever the umask
    m_file = File(descriptor);
    return {};
}

std::error_code TemporaryFile::setPermissions(fs::perms permissions)
{
    if (::fchmod(m_file.m_descriptor, static_cast<mode_t>(permissions & fs::perms::all)) != 0)
        return lastError();
    return {};
}

std::error_code TemporaryFile::linkAs(const fs::path& target)
{
    assert(m_file.isOpen());
    int result = 0;
    // An unnamed file is linked through /proc/self/fd. linkat and link both fail with EEXIST when
    // target exists, so no file is replaced.
    if (m_name.empty()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_file.m_descriptor);
        // AT_SYMLINK_FOLLOW links the open file itself, not the /proc link. The fallback with
        // AT_EMPTY_PATH needs no /proc.
        result = ::linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT) // no /proc
            result = ::linkat(m_file.m_descriptor, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
    } else {
        // The temporary name stays as a second link until discard() below removes it.
        result = ::link(m_name.c_str(), target.c_str());
    }
    if (result != 0)
        return lastError();
    // When close fails, target is unlinked so that its name is not left on a file whose closing
    // failed.
    if (std::error_code error = m_file.close()) {
        ::unlink(target.c_str());
        return error;
    }
    // Target now holds the file, so discard() unlinks only the temporary name and lets go of its
    // hold.
    discard(); // the temporary name, if any
    syncFolder(m_folder);
    return {};
}

std::error_code TemporaryFile::giveName()
{
    // A file that already has a name keeps it and succeeds.
    if (!m_name.empty())
        return {};
    assert(m_file.isOpen());
    const int descriptor = m_file.m_descriptor;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
    // Same retry scheme as createNamed: the name is held before linking, and a name that already
    // exists is tried again with a fresh one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = temporaryName(m_folder);
        const int held = g_temporaryNames.hold(path);
        int result = ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT)
            result = ::linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH); // no /proc
        // The hold is kept until replace() or discard() lets go of it.
        if (result == 0) {
            m_name = std::move(path);
            m_held = held;
            return {};
        }
        const int error = errno;
        g_temporaryNames.letGo(held);
        if (error != EEXIST)
            return errorOf(error);
    }
    return errorOf(EEXIST);
}

std::error_code TemporaryFile::close()
{
    return m_file.close();
}

std::error_code TemporaryFile::replace(const fs::path& target)
{
    // rename replaces any file named target in one step.
    assert(!m_name.empty() && !m_file.isOpen());
    if (::rename(m_name.c_str(), target.c_str()) != 0)
        return lastError();
    // The hold is let go only after the rename, so a signal in between at most unlinks a name that
    // no longer exists.
    g_temporaryNames.letGo(m_held);
    m_held = -1;
    m_name.clear();
    syncFolder(m_folder); // the new name on disk too
    return {};
}

void removeAbandonedTemporaryFiles(const fs::path& folder)
{
    std::error_code error;
    // An error ends the scan, so an unreadable folder removes nothing.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The shortest name possible is the prefix, one mark character, "-" and six characters,
        // which is the prefix plus 8.
        if (!name.starts_with(kTemporaryPrefix) || name.size() < kTemporaryPrefix.size() + 8)
            continue;
        // ".padwright-" MARK "-" six letters or digits
        const std::string_view mark =
            std::string_view(name).substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - 7);
        // The mark lies between the prefix and the last seven characters, and the character before
        // the six must be '-': ".padwright-12345-678901-aB3xY9" gives "12345-678901".
        if (name[name.size() - 7] == '-' && processEnded(mark))
            ::unlink(entry->path().c_str());
    }
}

void TemporaryFile::discard()
{
    (void)m_file.close();
    // Any close error is ignored here; the temporary name, if there is one, is then unlinked.
    if (!m_name.empty()) {
        ::unlink(m_name.c_str());
        m_name.clear();
    }
    // The hold is let go after the unlink, so the name is never unheld while it still exists.
    g_temporaryNames.letGo(m_held);
    m_held = -1;
}

} // namespace padwright::platform
