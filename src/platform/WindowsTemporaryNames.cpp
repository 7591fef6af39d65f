// Temporary names on Windows (WindowsTemporaryNames.h), their removal when the console ends the
// program, and the removal of names left by processes that have ended.

#include "platform/WindowsTemporaryNames.h"

#include "platform/Platform.h"
#include "platform/WindowsCalls.h"

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

#include <cstdlib>
#include <random>

namespace padwright::platform {
namespace fs = std::filesystem;
using namespace windows;
namespace {

// Runs on the console's control events, deleting every name still held, then returns FALSE so the
// next handler in the chain, ending with the default, handles the event.
BOOL WINAPI removeTemporaryFilesAndEnd(DWORD event)
{
    temporaryNames().removeAll();
    (void)event;
    return FALSE; // the system's own handling ends the program
}

// Names are this prefix, the process mark, a dash and six letters or digits;
// removeAbandonedTemporaryFiles parses that layout back.
constexpr std::string_view kTemporaryPrefix = ".padwright-";

// When the process started, in 100-nanosecond ticks; nullopt when it cannot be told.
std::optional<std::uint64_t> processStart(HANDLE process)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    // Joins the two 32-bit halves of the creation time into one tick count.
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

// Computed once as "pid-start", for example "4120-1337"; a start of 0 means it could not be read,
// and processEnded then relies on the exit code alone.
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
    const std::size_t dash = mark.find('-');
    // Malformed marks count as live, so their files are kept: exactly one dash, not first or last,
    // and only digits. "12-34" passes; "12-" and "1-2-3" do not.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == mark.size() ||
        mark.find_first_not_of("0123456789-") != std::string_view::npos ||
        mark.find('-', dash + 1) != mark.npos)
        return false;
    const unsigned long pid = std::strtoul(std::string(mark.substr(0, dash)).c_str(), nullptr, 10);
    const std::uint64_t start = std::strtoull(std::string(mark.substr(dash + 1)).c_str(), nullptr, 10);
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Only a missing process counts as ended; access denied or any other failure keeps the file.
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    DWORD exitCode = 0;
    // Ended when it has exited, or when the pid now belongs to a process with a different start
    // time; an unreadable start counts as unchanged.
    const bool ended = (::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) ||
                       (start != 0 && processStart(process).value_or(start) != start);
    ::CloseHandle(process);
    return ended;
}

std::wstring temporaryName(const fs::path& folder)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789"; // names ignore case here
    // One generator per thread, seeded once, so threads draw names without a lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = std::string(kTemporaryPrefix) + processMark() + "-";
    for (int i = 0; i < 6; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return systemPath(folder / fs::path(std::wstring(name.begin(), name.end())));
}

} // namespace

namespace windows {

TemporaryNames& temporaryNames()
{
    static TemporaryNames* names = new TemporaryNames; // outlives every static destructor
    return *names;
}

HANDLE createNamed(const fs::path& folder, DWORD access, DWORD share, DWORD flags, std::wstring& path)
{
    // Only a name collision draws a new name; any other failure returns at once with its error
    // still set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = temporaryName(folder);
        HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return handle;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool markToGo(HANDLE handle, bool go)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = go;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

} // namespace windows

void removeTemporaryFilesOnSignals()
{
    ::SetConsoleCtrlHandler(removeTemporaryFilesAndEnd, TRUE);
}

void removeAbandonedTemporaryFiles(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Needs at least one mark character, a dash and six letters beyond the prefix.
        if (!name.starts_with(kTemporaryPrefix) || name.size() < kTemporaryPrefix.size() + 8)
            continue;
        // ".padwright-" MARK "-" six letters or digits
        const std::string_view mark =
            std::string_view(name).substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - 7);
        // Index size - 7 must be the dash before the six letters.
        if (name[name.size() - 7] == '-' && processEnded(mark))
            ::DeleteFileW(systemPath(entry->path()).c_str());
    }
}

} // namespace padwright::platform
