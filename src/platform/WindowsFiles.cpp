// Open files on Windows: reading, reading at an offset beside it, writing, and the descriptors
// under them (WindowsFiles.h).

#include "platform/WindowsFiles.h"

#include "platform/Platform.h"
#include "platform/WindowsCalls.h"

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <utility>

namespace padwright::platform {
namespace fs = std::filesystem;
using namespace windows;

namespace windows {

// Gives the CRT's handle behind a descriptor. For a descriptor that is not open it returns -1,
// which equals INVALID_HANDLE_VALUE and is what callers here test for. The handle stays owned by
// the descriptor.
HANDLE handleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

// Hands handle to a new CRT descriptor, always in binary mode. On failure the handle is closed
// here, so callers own nothing either way and only check for a negative result.
int descriptorOf(HANDLE handle, int flags)
{
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (descriptor < 0)
        ::CloseHandle(handle);
    return descriptor;
}

} // namespace windows

// Loops until every byte is written, in pieces of at most 1 GiB so each count fits a DWORD. For
// example, 2.5 GiB goes as 1, 1 and 0.5 GiB when each write completes, and a short write resumes
// at the first unwritten byte.
std::error_code writeAll(int descriptor, std::string_view bytes)
{
    HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return windowsError(ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), size, &written, nullptr))
            return lastError();
        bytes.remove_prefix(written);
    }
    return {};
}

// Any error from closing is lost here; call close() first to see it.
File::~File()
{
    static_cast<void>(close());
}

// Takes ownership of descriptor, and a negative one makes an empty File. Only disk files get a
// second read handle for readAt, since pipes and devices have no offsets. If reopening fails,
// readAt falls back to the main handle.
File::File(int descriptor)
    : m_descriptor(descriptor)
{
    if (m_descriptor < 0)
        return;
    HANDLE handle = handleOf(m_descriptor);
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return;
    HANDLE reader = ::ReOpenFile(handle, GENERIC_READ, kShareAll, 0);
    if (reader != INVALID_HANDLE_VALUE)
        m_reader = reinterpret_cast<std::intptr_t>(reader);
}

// Leaves other with -1 in both fields, so its destructor closes nothing.
File::File(File&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_reader(std::exchange(other.m_reader, -1))
{
}

// Closes what this File held before taking over. The self check keeps a self-move from closing the
// descriptor it would then keep.
File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        static_cast<void>(close());
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_reader = std::exchange(other.m_reader, -1);
    }
    return *this;
}

std::optional<FileInfo> File::info(std::error_code& error) const
{
    return fileInfo(m_descriptor, error);
}

// A got smaller than size is not the end; only a got of 0 with no error is. A pipe whose writer
// has closed counts as the end, not as an error.
std::error_code File::read(char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    DWORD n = 0;
    if (!::ReadFile(handleOf(m_descriptor), buffer, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)),
                    &n, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return {}; // the writer has gone: the end
        return windowsError(error);
    }
    got = n;
    return {};
}

std::error_code File::readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    OVERLAPPED at{};
    // The 64-bit offset splits into two halves: offset 4294967306 (2^32 + 10) gives Offset 10 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD most = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (m_reader != -1) {
        // Through the second handle, whose position nothing uses (see m_reader).
        if (!::ReadFile(reinterpret_cast<HANDLE>(m_reader), buffer, most, &n, &at)) {
            // Past the end, a read either succeeds with n of 0 or fails with ERROR_HANDLE_EOF;
            // both give got 0 and no error.
            const DWORD error = ::GetLastError();
            if (error != ERROR_HANDLE_EOF)
                return windowsError(error);
        }
        got = n;
        return {};
    }
    // Without one: a read at an offset moves the position of a file opened for plain reads; put
    // it back (which a read on another thread meanwhile would not survive).
    HANDLE handle = handleOf(m_descriptor);
    LARGE_INTEGER position{};
    // If the position cannot be read, it is not restored either.
    const bool positioned = ::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT);
    const bool done = ::ReadFile(handle, buffer, most, &n, &at);
    const DWORD error = done ? NO_ERROR : ::GetLastError();
    if (positioned)
        ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    if (!done && error != ERROR_HANDLE_EOF)
        return windowsError(error);
    got = n;
    return {};
}

// Fails on pipes and devices, which have no position.
std::error_code File::rewind()
{
    if (!::SetFilePointerEx(handleOf(m_descriptor), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        return lastError();
    return {};
}

// False for anything but a disk file, and for a disk file whose position cannot be read.
bool File::atStart() const
{
    HANDLE handle = handleOf(m_descriptor);
    LARGE_INTEGER position{};
    return ::GetFileType(handle) == FILE_TYPE_DISK &&
           ::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) && position.QuadPart == 0;
}

void File::readFrontToBack()
{
    // Opened for reading front to back already (FILE_FLAG_SEQUENTIAL_SCAN), and never without waiting.
}

std::error_code File::sync()
{
    if (!::FlushFileBuffers(handleOf(m_descriptor)))
        return lastError();
    return {};
}

// A second call finds both fields at -1 and returns no error. The reader is closed first. Closing
// the descriptor also closes its handle, and a CRT failure is reported through errno.
std::error_code File::close()
{
    if (m_reader != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(m_reader, -1)));
    if (m_descriptor < 0)
        return {};
    if (::_close(std::exchange(m_descriptor, -1)) != 0)
        return {errno, std::generic_category()};
    return {};
}

// The Opening argument is not used. Sharing all access lets other programs write, rename or delete
// the file while it is open, and BACKUP_SEMANTICS allows a directory to be opened too. When
// descriptorOf fails, the handle is already closed.
std::error_code openForReading(const fs::path& path, Opening, File& file)
{
    HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    const int descriptor = descriptorOf(handle, _O_RDONLY);
    if (descriptor < 0)
        return std::make_error_code(std::errc::too_many_files_open);
    file = File(descriptor);
    return {};
}

// The copy has the same access, is not inherited by child processes, and shares the file position
// with the original, because both handles refer to the same open file. If it is a disk file, it
// gets its own reader.
std::error_code duplicate(int descriptor, File& copy)
{
    HANDLE process = ::GetCurrentProcess();
    HANDLE copied = nullptr;
    if (!::DuplicateHandle(process, handleOf(descriptor), process, &copied, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return lastError();
    const int number = descriptorOf(copied, 0);
    if (number < 0)
        return std::make_error_code(std::errc::too_many_files_open);
    copy = File(number);
    return {};
}

} // namespace padwright::platform
