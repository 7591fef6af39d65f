// The Windows platform's text, errors and paths (WindowsCalls.h), and the standard streams.

#include "platform/WindowsCalls.h"

#include "platform/Platform.h"
#include "platform/windows/Missing.h"

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

#include <algorithm>
#include <fcntl.h>
#include <io.h>

namespace padwright::platform {
namespace fs = std::filesystem;
using namespace windows;
namespace {

// One row of the table below: a Win32 code, the portable condition it compares equal to, and the
// text message() gives for it.
struct KnownError
{
    DWORD code;
    std::errc condition;
    const char* text; // as POSIX systems say it, so that messages read the same everywhere
};

#ifndef ERROR_DISK_QUOTA_EXCEEDED
// Given a value here only where windows.h leaves the name undefined, so the table builds either
// way.
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

// Several codes share one condition; for example ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND
// both compare equal to no_such_file_or_directory. A quota that is used up counts as no space, so
// isDiskFull takes it, but it keeps its own text.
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

// A linear scan in which the first match wins. The int is cast back to DWORD, so a code above
// INT_MAX that windowsError stored as a negative int still finds its row. Returns nullptr for
// codes not in the table.
const KnownError* knownError(int code)
{
    for (const KnownError& known : kKnownErrors) {
        if (known.code == static_cast<DWORD>(code))
            return &known;
    }
    return nullptr;
}

class WindowsErrors final : public std::error_category
{
public:
    const char* name() const noexcept override { return "windows"; }
    // The table's text comes first. Otherwise the system's own text is used, with trailing
    // newlines, carriage returns, spaces and periods cut off, so a text ending in ". \r\n" loses
    // all four characters.
    std::string message(int code) const override
    {
        if (const KnownError* known = knownError(code))
            return known->text;
        wchar_t* text = nullptr;
        // Language 0 lets the system choose. With ALLOCATE_BUFFER the system allocates text, which
        // LocalFree releases below. A length of 0 means no text was found, and the number is used
        // instead.
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::string message = length ? toUtf8({text, length}) : "Windows error " + std::to_string(code);
        ::LocalFree(text);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.'))
            message.pop_back();
        return message;
    }
    // Maps table codes to their std::errc, which is what makes comparisons such as error ==
    // std::errc::no_space_on_device hold. Other codes stay in this category and match no generic
    // condition.
    std::error_condition default_error_condition(int code) const noexcept override
    {
        if (const KnownError* known = knownError(code))
            return std::make_error_condition(known->condition);
        return {code, *this};
    }
};

// The single instance of the category. std::error_category compares by address, so every code
// windowsError makes must refer to this one object.
const WindowsErrors kWindowsErrors;

// Bytes pass the standard streams as they are (no LF turned into CR LF), and the console shows
// UTF-8; the console's own code page is given back at exit.
struct StandardStreams
{
    // Runs during static initialization, before main(). Descriptors 0 to 2 are standard input,
    // output and error.
    StandardStreams()
    {
        padwright_multibyte_is_utf8();
        for (int descriptor = 0; descriptor <= 2; ++descriptor)
            ::_setmode(descriptor, _O_BINARY);
        // GetConsoleOutputCP gives 0 when there is no console; then nothing is changed here or
        // restored at exit.
        m_outputCodePage = ::GetConsoleOutputCP();
        if (m_outputCodePage != 0 && m_outputCodePage != CP_UTF8)
            ::SetConsoleOutputCP(CP_UTF8);
    }
    // Restores only what the constructor changed, during static destruction after main() returns
    // or exit() is called.
    ~StandardStreams()
    {
        if (m_outputCodePage != 0 && m_outputCodePage != CP_UTF8)
            ::SetConsoleOutputCP(m_outputCodePage);
    }
    // The code page found at start; 0 or CP_UTF8 means there is nothing to restore.
    UINT m_outputCodePage = 0;
};

// Here, beside the calls that every other Windows source of the platform makes, so that any
// program making a platform call links it in, and with it the multibyte functions of UTF-8.
const StandardStreams kStandardStreams;

} // namespace

namespace windows {

// Works in two passes: the first asks for the byte count, and the second converts into a string of
// exactly that size. An empty view returns early because a zero length would make the first call
// fail.
std::string toUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

// Stores the DWORD as an int; message() and default_error_condition() cast it back.
std::error_code windowsError(DWORD code)
{
    return {static_cast<int>(code), kWindowsErrors};
}

// Must run right after the failing call, before any other call can overwrite the thread's last
// error.
std::error_code lastError()
{
    return windowsError(::GetLastError());
}

// Short paths come back with only their slashes turned into backslashes, and relative paths stay
// relative. From 248 characters on, the path is made absolute and prefixed. The prefix turns off
// the system's path parsing, so '/' is no longer a separator after it, which is why the
// replacement comes first.
std::wstring systemPath(const fs::path& path)
{
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.size() < 248 || text.starts_with(L"\\\\?\\"))
        return text;
    // Called with no buffer, GetFullPathNameW returns the size including the terminating null. If
    // it fails, the path is returned without the prefix.
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return text;
    std::wstring full(size, L'\0');
    // The second call returns the length without the null, so resizing to it drops the terminator.
    full.resize(::GetFullPathNameW(text.c_str(), size, full.data(), nullptr));
    // A network path \\server\share\a becomes \\?\UNC\server\share\a, and a drive path C:\a
    // becomes \\?\C:\a.
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace windows

// True for any code whose condition is no_space_on_device: the three table codes mapped to it
// above, and generic ENOSPC codes.
bool isDiskFull(const std::error_code& error)
{
    return error == std::errc::no_space_on_device;
}

} // namespace padwright::platform
