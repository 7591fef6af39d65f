// The Windows implementation of Platform.h.
//
// Descriptors are the C runtime's numbers, each over a Win32 handle that every call here uses
// directly; the runtime only keeps the table. Paths are UTF-8 in std::string and wide in the calls,
// with the "\\?\" prefix once they are too long for the old limit. Errors are Win32 codes in a
// category of their own, equal to the std::errc they correspond to.

#include "platform/Platform.h"
#include "platform/windows/Missing.h"

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h> // after windows.h, whose types it uses
// clang-format on

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <random>
#include <utility>

namespace padwright::platform {
namespace fs = std::filesystem;
namespace {

// ---- Text and errors ---------------------------------------------------------------------------

std::string toUtf8(std::wstring_view text)
{
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered without
    // calling it.
    if (text.empty())
        return {};
    // The first call has no buffer and only counts the bytes needed. The second fills a string of
    // exactly that size. Because the length is given explicitly, no terminating zero is written or
    // counted: L"é" gives a size of 2.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

// One row of the table below: a Win32 code, the portable condition it compares equal to, and the
// text shown for it.
struct KnownError
{
    DWORD code;
    std::errc condition;
    const char* text; // as POSIX systems say it, so that messages read the same everywhere
};

#ifndef ERROR_DISK_QUOTA_EXCEEDED
// Defined here only when windows.h leaves it out, so that the table compiles either way.
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

// Searched from the top by knownError. Several codes share one condition and one text: the five
// not-found codes all compare equal to std::errc::no_such_file_or_directory.
constexpr KnownError kKnownErrors[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_INVALID_NAME, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_BAD_PATHNAME, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied, "Permission denied"},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system, "Read-only file system"},
    {ERROR_FILE_EXISTS, std::errc::file_exists, "File exists"},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists, "File exists"},
    {ERROR_DISK_FULL, std::errc::no_space_on_device, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device, "No space left on device"},
    {ERROR_DISK_QUOTA_EXCEEDED, std::errc::no_space_on_device, "Disk quota exceeded"},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy, "The file is in use by another program"},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy, "The file is in use by another program"},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, std::errc::device_or_resource_busy,
     "The file is in use by another program"},
    {ERROR_DIRECTORY, std::errc::not_a_directory, "Not a directory"},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty, "Directory not empty"},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link, "Invalid cross-device link"},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long, "File name too long"},
    {ERROR_INVALID_HANDLE, std::errc::bad_file_descriptor, "Bad file descriptor"},
    {ERROR_BROKEN_PIPE, std::errc::broken_pipe, "Broken pipe"},
    {ERROR_NO_DATA, std::errc::broken_pipe, "Broken pipe"},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, std::errc::not_enough_memory, "Cannot allocate memory"},
    {ERROR_INVALID_PARAMETER, std::errc::invalid_argument, "Invalid argument"},
    {ERROR_NOT_SUPPORTED, std::errc::not_supported, "Operation not supported"},
    {ERROR_CRC, std::errc::io_error, "Input/output error"},
    {ERROR_DELETE_PENDING, std::errc::permission_denied, "Permission denied"},
};

// Returns a pointer into the static table, valid for the whole run, or nullptr for a code that is
// not listed. The int is compared as a DWORD, so a code stored through static_cast<int> matches
// its row again.
const KnownError* knownError(int code)
{
    for (const KnownError& known : kKnownErrors) {
        if (known.code == static_cast<DWORD>(code))
            return &known;
    }
    return nullptr;
}

// Every std::error_code made by windowsError carries the raw Win32 code. Its comparison with a
// std::errc goes through default_error_condition.
class WindowsErrors final : public std::error_category
{
public:
    const char* name() const noexcept override { return "windows"; }
    // Listed codes get the POSIX wording. Any other code gets the system's own text, converted to
    // UTF-8 and trimmed.
    std::string message(int code) const override
    {
        if (const KnownError* known = knownError(code))
            return known->text;
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the system allocates the text itself and stores its
        // address through the pointer it is handed, hence the cast of &text. That buffer is freed
        // with LocalFree once it has been copied.
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        // When the system has no text for the code, the message becomes "Windows error 1234" for
        // code 1234.
        std::string message = length ? toUtf8({text, length}) : "Windows error " + std::to_string(code);
        ::LocalFree(text);
        // Trailing line breaks, spaces and periods are stripped, so "Access is denied.\r\n"
        // becomes "Access is denied", the way a strerror text reads.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.'))
            message.pop_back();
        return message;
    }
    // A listed code maps to the generic condition, which is why isDiskFull's `error ==
    // std::errc::no_space_on_device` holds for ERROR_DISK_FULL. An unlisted code stays in this
    // category and compares equal only to itself.
    std::error_condition default_error_condition(int code) const noexcept override
    {
        if (const KnownError* known = knownError(code))
            return std::make_error_condition(known->condition);
        return {code, *this};
    }
};

// A single object: every error_code made here refers to it, and it lives until the program ends.
const WindowsErrors kWindowsErrors;

std::error_code windowsError(DWORD code)
{
    return {static_cast<int>(code), kWindowsErrors};
}

// Must be called straight after the failing call, before anything that could overwrite the
// thread's last error. This is why create() and linkAs() take it before CloseHandle or their undo
// steps.
std::error_code lastError()
{
    return windowsError(::GetLastError());
}

// ---- Paths -------------------------------------------------------------------------------------

// The path as the wide calls take it: "\\?\" and the full path when it is too long for MAX_PATH.
std::wstring systemPath(const fs::path& path)
{
    // On Windows, fs::path stores wide text. Forward slashes are turned into backslashes because
    // the "\\?\" form passes names to the file system without the usual slash translation.
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // Shorter paths, and paths that already carry the prefix, pass unchanged. A 300-character
    // relative path is made full below, because the prefixed form is never resolved against the
    // current folder.
    if (text.size() < 248 || text.starts_with(L"\\\\?\\"))
        return text;
    // Called first with no buffer, GetFullPathNameW returns the size needed including the
    // terminator. Called again, it returns the length without the terminator, so the resize drops
    // that last slot. If the first call fails, the path goes out unprefixed.
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return text;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(text.c_str(), size, full.data(), nullptr));
    // A share path "\\host\share\f" becomes "\\?\UNC\host\share\f": the UNC form replaces the two
    // leading backslashes.
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Returns INVALID_HANDLE_VALUE (-1) for a number that is not open. Callers compare against that
// value.
HANDLE handleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

// A descriptor over handle, which it then owns; -1 (and the handle closed) when the table is full.
int descriptorOf(HANDLE handle, int flags)
{
    // _O_BINARY is always added, so reads and writes made through the descriptor never translate
    // line ends. From here on, the descriptor owns the handle, and _close closes both.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    // On failure the handle is closed here, so a caller never closes it.
    if (descriptor < 0)
        ::CloseHandle(handle);
    return descriptor;
}

// Others may keep reading, writing, renaming or deleting the file while it is open here, so info
// queries and reads never lock other programs out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ---- File facts --------------------------------------------------------------------------------

// ticks: 100-nanosecond ticks since 1601, as the system keeps file times.
FileTime timeOf(std::int64_t ticks)
{
    // The Unix epoch is 11644473600 seconds after 1601.
    const std::int64_t sinceEpoch = ticks - 116444736000000000LL;
    // Ticks are split into whole seconds and 100-nanosecond remainders. For example,
    // 116444736015000000 gives sinceEpoch 15000000, which is 1 second with a remainder of 5000000
    // ticks, that is 500000000 nanoseconds.
    std::int64_t seconds = sinceEpoch / 10000000;
    std::int64_t rest = sinceEpoch % 10000000;
    // C++ division truncates toward zero, so times before 1970 get a negative remainder. It is
    // borrowed back: -5000000 ticks becomes -1 second plus 500000000 nanoseconds, keeping the
    // nanoseconds in 0..999999900.
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return {seconds, rest * 100};
}

// The handle stays the caller's to close. With ownLinks, symbolic links and mount points report
// themselves instead of their targets. error is cleared on every success.
std::optional<FileInfo> infoOf(HANDLE handle, bool ownLinks, std::error_code& error)
{
    FileInfo info;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        // GetFileType answers FILE_TYPE_UNKNOWN both for a failure and for a kind it cannot tell.
        // Only a set last error marks the failure; otherwise the kind becomes FileKind::Other.
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
            error = lastError();
            return std::nullopt;
        }
        info.kind = type == FILE_TYPE_PIPE   ? FileKind::Pipe
                    : type == FILE_TYPE_CHAR ? FileKind::Device
                                             : FileKind::Other;
        // No file id: each open pipe or device is a file of its own.
        info.id = {~std::uint64_t{0}, reinterpret_cast<std::uint64_t>(handle)};
        // Pipes and devices report read and write for everyone and never execute.
        info.permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
        error.clear();
        return info;
    }
    // Each fact asked for on its own: wine answers GetFileInformationByHandle with "invalid handle"
    // for a file it was handed as standard input, whose name it does not know.
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    // Both queries must succeed: the attributes, times, size and directory flag all come from
    // them.
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        error = lastError();
        return std::nullopt;
    }
    // The volume's serial number and the file's id; the 128-bit id of ReFS folded into 64 bits.
    FILE_ID_INFO id{};
    BY_HANDLE_FILE_INFORMATION facts{};
    // The 128-bit id is cut into two 64-bit halves that are XORed together, so an id whose upper
    // half is zero keeps its lower half as it is.
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        info.id = {id.VolumeSerialNumber, low ^ high};
    } else if (::GetFileInformationByHandle(handle, &facts)) { // file systems without 128-bit ids
        // The older query gives a 32-bit volume serial and a 64-bit index in two halves: high 1
        // and low 5 give 0x100000005.
        info.id = {facts.dwVolumeSerialNumber,
                   (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow};
    } else {
        error = lastError();
        return std::nullopt;
    }
    const DWORD attributes = basic.FileAttributes;
    // A directory is recognised by either the standard info or the attribute.
    info.kind = standard.Directory || (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                                              : FileKind::Regular;
    // Only symbolic-link and mount-point tags count as links. Other reparse points, and a failed
    // tag query, keep the kind found above.
    if (ownLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            info.kind = FileKind::SymbolicLink;
    }
    // The logical end of the file, not the space allocated for it.
    info.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    info.modified = timeOf(basic.LastWriteTime.QuadPart);
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::perms runnable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Everyone may read. Write is granted unless a regular file has the read-only attribute, and
    // execute is granted only to directories: a read-only file reads as 0444 and a read-only
    // folder as 0777.
    info.permissions = readable;
    if (!(attributes & FILE_ATTRIBUTE_READONLY) || info.kind == FileKind::Directory)
        info.permissions |= writable; // a folder's read-only attribute keeps nothing from being written in it
    if (info.kind == FileKind::Directory)
        info.permissions |= runnable;
    // Copied from the attribute bits; a nonzero bit reads as true.
    info.hidden = attributes & FILE_ATTRIBUTE_HIDDEN;
    info.system = attributes & FILE_ATTRIBUTE_SYSTEM;
    error.clear();
    return info;
}

// ---- Temporary names ---------------------------------------------------------------------------

// Names of temporary files that exist on disk while they are not marked to go when closed (between
// close() and replace()), so that Ctrl+C or closing the console removes them.
class TemporaryNames
{
public:
    // The first free slot is reused, otherwise a new slot is appended. The slot's index is what
    // letGo takes back, and it stays valid because slots are cleared, never erased. An empty
    // string marks a free slot.
    int hold(const std::wstring& path)
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i].empty()) {
                m_names[i] = path;
                return static_cast<int>(i);
            }
        }
        m_names.push_back(path);
        return static_cast<int>(m_names.size() - 1);
    }
    // A negative index, as m_held is when nothing is held, does nothing.
    void letGo(int held)
    {
        if (held < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_names[static_cast<std::size_t>(held)].clear();
    }
    // Runs on the console handler's thread; the mutex orders it with hold and letGo on others.
    // Names are left in place, and failed deletions pass silently.
    void removeAll()
    {
        std::lock_guard lock(m_mutex);
        for (const std::wstring& name : m_names) {
            if (!name.empty())
                ::DeleteFileW(name.c_str());
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::wstring> m_names;
};

TemporaryNames& temporaryNames()
{
    // Built on first use and never destroyed, so the console handler can still reach it while the
    // program's statics are being torn down.
    static TemporaryNames* names = new TemporaryNames; // outlives every static destructor
    return *names;
}

// Every console event is treated alike: Ctrl+C, Ctrl+Break and closing the window all run it.
BOOL WINAPI removeTemporaryFilesAndEnd(DWORD event)
{
    temporaryNames().removeAll();
    (void)event;
    return FALSE; // the system's own handling ends the program
}

// The leading dot and this prefix are what removeAbandonedTemporaryFiles recognises a file by.
constexpr std::string_view kTemporaryPrefix = ".padwright-";

// When the process started, in 100-nanosecond ticks; nullopt when it cannot be told.
std::optional<std::uint64_t> processStart(HANDLE process)
{
    // Only the creation time is used; GetProcessTimes fills all four values.
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    // The two 32-bit halves joined into one count of 100-nanosecond ticks.
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

// "pid-start", computed once. The start time, 0 when it cannot be read, tells this process apart
// from a later one given the same pid.
const std::string& processMark()
{
    static const std::string mark = [] {
        return std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string(processStart(::GetCurrentProcess()).value_or(0));
    }();
    return mark;
}

bool processEnded(std::string_view mark)
{
    // Only marks of the form digits, one dash, digits are read, such as "4120-133000". "-5",
    // "12-", "12-3-4" and anything with letters answer false, so a file whose name is not one of
    // ours is never deleted.
    const std::size_t dash = mark.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == mark.size() ||
        mark.find_first_not_of("0123456789-") != std::string_view::npos ||
        mark.find('-', dash + 1) != mark.npos)
        return false;
    const unsigned long pid = std::strtoul(std::string(mark.substr(0, dash)).c_str(), nullptr, 10);
    const std::uint64_t start = std::strtoull(std::string(mark.substr(dash + 1)).c_str(), nullptr, 10);
    // When no process has that id, OpenProcess fails with ERROR_INVALID_PARAMETER. Any other
    // failure, such as a process of another user refusing access, counts as still running.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    DWORD exitCode = 0;
    // Ended when the exit code says so, or when the pid now belongs to a process started at
    // another time. A start of 0 skips the second test, and an unreadable start (value_or(start))
    // does not count as ended.
    const bool ended = (::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) ||
                       (start != 0 && processStart(process).value_or(start) != start);
    ::CloseHandle(process);
    return ended;
}

std::wstring temporaryName(const fs::path& folder)
{
    // Lower case only, since a name differing only by case would be the same file. Six draws from
    // 36 characters give 36^6 names for each process mark.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789"; // names ignore case here
    // One generator for each thread, seeded once, so threads never share its state.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = std::string(kTemporaryPrefix) + processMark() + "-";
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    // Every character is ASCII (prefix, digits, dashes, letters), so widening byte by byte is
    // exact.
    return systemPath(folder / fs::path(std::wstring(name.begin(), name.end())));
}

// Creates a new file of a fresh temporary name in folder.
HANDLE createNamed(const fs::path& folder, DWORD access, DWORD share, DWORD flags, std::wstring& path)
{
    // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken; that alone makes it try
    // another name. Any other failure returns at once, with the last error kept for the caller's
    // lastError. path holds the last name tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = temporaryName(folder);
        HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Whether the file goes when its last handle closes.
bool markToGo(HANDLE handle, bool go)
{
    // Sets or clears delete-on-close through the handle. Unlike FILE_FLAG_DELETE_ON_CLOSE, this
    // can be undone, which is what linkAs and close rely on.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = go;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Reads the current attributes and changes only the one bit. When nothing changes, nothing is
// written. Zero attributes would mean "leave unchanged" to SetFileInformationByHandle, so
// FILE_ATTRIBUTE_NORMAL is sent when the last bit is cleared.
bool setAttribute(HANDLE handle, DWORD attribute, bool set)
{
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    const DWORD before = basic.FileAttributes;
    basic.FileAttributes = set ? before | attribute : before & ~attribute;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return basic.FileAttributes == before ||
           ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// The errors that replace() waits out and tries again after; every other error ends its attempts
// at once.
bool isSharingViolation(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_ACCESS_DENIED;
}

// ---- The standard streams ----------------------------------------------------------------------

// Bytes pass the standard streams as they are (no LF turned into CR LF), and the console shows
// UTF-8; the console's own code page is given back at exit.
struct StandardStreams
{
    // Runs during static initialisation.
    StandardStreams()
    {
        // Does nothing itself. The call makes this file depend on the one defining it, whose UTF-8
        // mbrtowc and wcrtomb then take the C library's place.
        padwright_multibyte_is_utf8();
        for (int descriptor = 0; descriptor <= 2; ++descriptor)
            ::_setmode(descriptor, _O_BINARY);
        // 0 when there is no console; then nothing is changed here, or restored at exit.
        m_outputCodePage = ::GetConsoleOutputCP();
        if (m_outputCodePage != 0 && m_outputCodePage != CP_UTF8)
            ::SetConsoleOutputCP(CP_UTF8);
    }
    ~StandardStreams()
    {
        if (m_outputCodePage != 0 && m_outputCodePage != CP_UTF8)
            ::SetConsoleOutputCP(m_outputCodePage);
    }
    UINT m_outputCodePage = 0;
};
const StandardStreams kStandardStreams;

} // namespace

std::optional<FileInfo> fileInfo(const fs::path& path, Links links, std::error_code& error)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened. With Links::Own,
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target. Asking only for
    // attributes needs no read right to the contents.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = ::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return std::nullopt;
    }
    std::optional<FileInfo> info = infoOf(handle, links == Links::Own, error);
    ::CloseHandle(handle);
    return info;
}

std::optional<FileInfo> fileInfo(const fs::path& path, Links links)
{
    std::error_code ignored;
    return fileInfo(path, links, ignored);
}

// The handle belongs to the descriptor and is not closed here. Links are always followed, as an
// open file is its target.
std::optional<FileInfo> fileInfo(int descriptor, std::error_code& error)
{
    HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windowsError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    return infoOf(handle, false, error);
}

std::optional<FileInfo> fileInfo(int descriptor)
{
    std::error_code ignored;
    return fileInfo(descriptor, ignored);
}

// Looks only at the read-only attribute of a file, never at permissions granted by access lists. A
// missing file answers with its lookup error.
std::error_code checkWritable(const fs::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return windowsError(ERROR_ACCESS_DENIED);
    return {};
}

// Read and write for everyone, no execute: the same bits infoOf reports for a writable regular
// file.
fs::perms newFilePermissions()
{
    return fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
           fs::perms::others_read | fs::perms::others_write;
}

// Holds for codes of either category: the three disk-full Win32 codes map to this condition, and
// an errno of ENOSPC does too.
bool isDiskFull(const std::error_code& error)
{
    return error == std::errc::no_space_on_device;
}

bool isTerminal(int descriptor)
{
    HANDLE handle = handleOf(descriptor);
    DWORD mode = 0;
    // NUL is also a character device, but GetConsoleMode fails on it, so output sent to NUL is not
    // taken for a terminal.
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
           ::GetConsoleMode(handle, &mode);
}

std::chrono::steady_clock::time_point coarseNow()
{
    // GetTickCount64 is cheap but moves in steps of about 16 ms, the pacing's whole interval.
    return std::chrono::steady_clock::now();
}

fs::path temporaryFolder()
{
    wchar_t folder[MAX_PATH + 2];
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, folder);
    // A result larger than the buffer is the size that would have been needed; that case falls
    // back to the system's folder.
    if (length == 0 || length > MAX_PATH + 1)
        return fs::path(L"C:\\Windows\\Temp");
    std::wstring text(folder, length);
    // A root such as "C:\" keeps its backslash, because "C:" alone would name the drive's current
    // folder.
    if (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
        text.pop_back(); // "C:\Temp\" names the folder as "C:\Temp" does
    return fs::path(text);
}

std::optional<FileSystemSpace> fileSystemSpace(const fs::path& path)
{
    ULARGE_INTEGER available{};
    ULARGE_INTEGER capacity{};
    fs::path folder = path;
    // The first try asks for path itself. A second try asks for its parent, so a file, or a name
    // not yet created, reports its folder's space. An empty parent becomes the current folder.
    for (int tries = 0; tries < 2; ++tries) {
        if (::GetDiskFreeSpaceExW(systemPath(folder).c_str(), &available, &capacity, nullptr))
            return FileSystemSpace{capacity.QuadPart, available.QuadPart};
        folder = folder.parent_path(); // a file: its folder's
        if (folder.empty())
            folder = L".";
    }
    return std::nullopt;
}

// The runtime's argv is in the ANSI code page, so the arguments are read again from the wide
// command line and turned into UTF-8. Entry 0, the program, is left out, just as the fallback
// leaves out argv[0] (nothing when argc is 0).
std::vector<std::string> programArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return {argv + std::min(argc, 1), argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

fs::path programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit comes back truncated, with the length equal to the buffer size.
        // The buffer then doubles: a 300-character path fails at 260 and fits at 520.
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path);
        }
        path.resize(path.size() * 2);
    }
}

// A descriptor among 0..2 that is not open (-1), or open without a stream (-2), gets the NUL
// device, so that later files never land on those numbers. Bit n of the result is set for each
// descriptor found closed, even if NUL could not be opened: only standard error missing gives 4.
unsigned occupyClosedStandardDescriptors()
{
    unsigned closed = 0;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const intptr_t handle = ::_get_osfhandle(descriptor);
        if (handle != -1 && handle != -2)
            continue;
        HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    0, nullptr);
        if (null != INVALID_HANDLE_VALUE) {
            const int opened = descriptorOf(null, 0);
            // The runtime gives out the lowest free number, which may already be the missing one;
            // otherwise the NUL handle is copied there and the extra number closed.
            if (opened >= 0 && opened != descriptor) {
                ::_dup2(opened, descriptor);
                ::_close(opened);
            }
        }
        closed |= 1u << descriptor;
    }
    return closed;
}

void removeTemporaryFilesOnSignals()
{
    ::SetConsoleCtrlHandler(removeTemporaryFilesAndEnd, TRUE);
}

std::error_code writeAll(int descriptor, std::string_view bytes)
{
    HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return windowsError(ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
        // WriteFile may take fewer bytes than asked, so the loop goes on from what was written.
        // Each call is capped at 1 GiB so that its size fits a DWORD.
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), size, &written, nullptr))
            return lastError();
        bytes.remove_prefix(written);
    }
    return {};
}

File::~File()
{
    // Any error from closing is dropped.
    static_cast<void>(close());
}

// A negative descriptor means no file. A disk file also gets a second handle with read access, so
// that readAt can read at offsets without moving the position that read() uses. If ReOpenFile
// fails, m_reader stays -1 and readAt falls back.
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

// The source is left at -1 for both, so its destructor closes nothing.
File::File(File&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_reader(std::exchange(other.m_reader, -1))
{
}

// The current file is closed before another is taken. Moving a file onto itself changes nothing.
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

// Reads from the current position and moves it. Success with got 0 means the end, which is also
// what a pipe whose writer has gone gives.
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
    // The offset is split into two 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const DWORD most = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (m_reader != -1) {
        // Through the second handle, whose position nothing uses (see m_reader).
        if (!::ReadFile(reinterpret_cast<HANDLE>(m_reader), buffer, most, &n, &at)) {
            const DWORD error = ::GetLastError();
            // Reading at or past the end fails with ERROR_HANDLE_EOF; this answers got 0 and no
            // error.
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
    // The position is saved first. If saving fails, it is not restored after the read.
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

std::error_code File::rewind()
{
    // Fails on a pipe or device, whose position cannot be set.
    if (!::SetFilePointerEx(handleOf(m_descriptor), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        return lastError();
    return {};
}

bool File::atStart() const
{
    HANDLE handle = handleOf(m_descriptor);
    LARGE_INTEGER position{};
    // Pipes and devices never count as being at the start.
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

// The reader handle goes first, then the descriptor, whose _close also closes its handle. Both are
// reset before the result is known, so a second close returns success. Runtime failures come back
// as errno in the generic category.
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

std::error_code openForReading(const fs::path& path, Opening, File& file)
{
    // The Opening argument is not used. FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too.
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

std::error_code duplicate(int descriptor, File& copy)
{
    HANDLE process = ::GetCurrentProcess();
    HANDLE copied = nullptr;
    // The copy has the same access and is not inherited by child processes. It refers to the same
    // open file, so it shares the original's position.
    if (!::DuplicateHandle(process, handleOf(descriptor), process, &copied, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return lastError();
    const int number = descriptorOf(copied, 0);
    if (number < 0)
        return std::make_error_code(std::errc::too_many_files_open);
    copy = File(number);
    return {};
}

std::error_code createUnnamedFile(const fs::path& folder, File& file)
{
    std::wstring path;
    // Delete-on-close from the start: the file has a name on disk while open, and goes when its
    // last handle closes.
    HANDLE handle =
        createNamed(folder, GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, path);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    const int descriptor = descriptorOf(handle, 0);
    if (descriptor < 0)
        return std::make_error_code(std::errc::too_many_files_open);
    file = File(descriptor);
    return {};
}

std::error_code TemporaryFile::create(const fs::path& folder, fs::perms permissions, Naming)
{
    // Any earlier file is removed first. The Naming argument is not used.
    discard();
    m_folder = folder;
    // Written front to back only: every write goes to the end, whatever a read back at an offset
    // did to the position. Hidden and marked to go when closed until it is kept, so that a program
    // ended any way at all leaves nothing.
    std::wstring path;
    // Others may read or delete the file, not write it. FILE_APPEND_DATA without FILE_WRITE_DATA
    // is what confines writes to the end. DELETE is needed for markToGo, and FILE_WRITE_ATTRIBUTES
    // for setAttribute.
    HANDLE handle = createNamed(folder, GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_HIDDEN, path);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    // If the mark cannot be set, the file is closed and deleted by name, since nothing else would
    // remove it.
    if (!markToGo(handle, true)) {
        const std::error_code error = lastError();
        ::CloseHandle(handle);
        ::DeleteFileW(path.c_str());
        return error;
    }
    const int descriptor = descriptorOf(handle, 0);
    // descriptorOf has already closed the handle, and the mark takes the file with it.
    if (descriptor < 0)
        return std::make_error_code(std::errc::too_many_files_open);
    m_file = File(descriptor);
    // The prefixed system path kept as a string; close, replace and discard find the file by it.
    m_name = fs::path(path).string();
    (void)setPermissions(permissions);
    return {};
}

std::error_code TemporaryFile::setPermissions(fs::perms permissions)
{
    // Read-only only when no write bit is given at all: 0444 sets the attribute, 0644 or 0200
    // clears it.
    const bool readOnly =
        (permissions & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
        fs::perms::none;
    if (!setAttribute(handleOf(m_file.m_descriptor), FILE_ATTRIBUTE_READONLY, readOnly))
        return lastError();
    return {};
}

std::error_code TemporaryFile::linkAs(const fs::path& target)
{
    assert(m_file.isOpen());
    HANDLE handle = handleOf(m_file.m_descriptor);
    // Unhidden and unmarked before the rename, so that the file survives being closed under its
    // new name.
    if (!setAttribute(handle, FILE_ATTRIBUTE_HIDDEN, false) || !markToGo(handle, false))
        return lastError();
    // Renamed through the handle, never over a file of that name.
    const std::wstring name = systemPath(fs::absolute(target));
    // sizeof(FILE_RENAME_INFO) already holds one wchar_t of FileName, so the zero-filled buffer
    // has one unit more than the name needs. FileNameLength counts bytes.
    std::string room(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    // ReplaceIfExists is FALSE, so the rename fails if the target exists.
    if (!::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(room.size()))) {
        const std::error_code error = lastError();
        // On failure the mark and hidden attribute are set back, so that discard or the end of the
        // program still removes the file.
        markToGo(handle, true);
        setAttribute(handle, FILE_ATTRIBUTE_HIDDEN, true);
        return error;
    }
    // Cleared before the close, so discard never deletes the file now at target. If closing fails,
    // the file is removed under its new name.
    m_name.clear();
    if (std::error_code error = m_file.close()) {
        ::DeleteFileW(name.c_str());
        return error;
    }
    // Releases any held slot; the file and name are already gone.
    discard();
    return {};
}

std::error_code TemporaryFile::giveName()
{
    return {}; // named from the start
}

std::error_code TemporaryFile::close()
{
    if (!m_file.isOpen())
        return {};
    // Kept from here on: held, so that Ctrl+C still removes it until replace() names it.
    HANDLE handle = handleOf(m_file.m_descriptor);
    // Registered before the mark is cleared, so at no moment can an interrupt leave the file on
    // disk unrecorded. If unmarking fails, the file stays open and marked.
    m_held = temporaryNames().hold(systemPath(fs::path(m_name)));
    if (!setAttribute(handle, FILE_ATTRIBUTE_HIDDEN, false) || !markToGo(handle, false))
        return lastError();
    return m_file.close();
}

std::error_code TemporaryFile::replace(const fs::path& target)
{
    assert(!m_name.empty() && !m_file.isOpen());
    // Full paths: ReplaceFileW refuses relative ones in some systems.
    std::error_code ignored;
    // Errors from fs::absolute are ignored; the paths then go on as they are.
    const std::wstring from = systemPath(fs::absolute(fs::path(m_name), ignored));
    const std::wstring to = systemPath(fs::absolute(target, ignored));
    // Another program reading the target (a viewer, a virus scanner) holds it for a moment: tried
    // again a few times before the failure is told.
    DWORD error = NO_ERROR;
    // Six attempts, with a pause of 25 << attempt milliseconds before each retry: 50, 100, 200,
    // 400 and 800 ms, 1550 ms in all.
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0)
            ::Sleep(25u << attempt);
        // An existing target is replaced with ReplaceFileW, with merge and access-list errors
        // ignored. A missing one is made by a move that writes through to disk before returning.
        const bool exists = ::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
        const bool done =
            exists
                ? ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                                 nullptr)
                : ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (done) {
            // Released and cleared, so neither the Ctrl+C handler nor discard deletes the file now
            // at target.
            temporaryNames().letGo(m_held);
            m_held = -1;
            m_name.clear();
            return {};
        }
        error = ::GetLastError();
        if (!isSharingViolation(error))
            break;
    }
    return windowsError(error);
}

void removeAbandonedTemporaryFiles(const fs::path& folder)
{
    std::error_code error;
    // An error opening or stepping through the folder ends the scan quietly.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The shortest name that can hold a mark: the prefix, one character of mark, a dash and
        // six letters, which is the prefix length plus 8.
        if (!name.starts_with(kTemporaryPrefix) || name.size() < kTemporaryPrefix.size() + 8)
            continue;
        // ".padwright-" MARK "-" six letters or digits
        const std::string_view mark =
            std::string_view(name).substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - 7);
        // Only files whose process has ended are deleted, so files of this process and of other
        // running copies stay. Failed deletions pass silently.
        if (name[name.size() - 7] == '-' && processEnded(mark))
            ::DeleteFileW(systemPath(entry->path()).c_str());
    }
}

// Closes the file if it is still open, deletes it by name if a name is left (a file already
// unmarked by close()), then releases any held slot. A second call finds nothing left to do.
void TemporaryFile::discard()
{
    (void)m_file.close(); // still marked to go: gone with its name
    if (!m_name.empty()) {
        ::DeleteFileW(systemPath(fs::path(m_name)).c_str());
        m_name.clear();
    }
    temporaryNames().letGo(m_held);
    m_held = -1;
}

} // namespace padwright::platform
