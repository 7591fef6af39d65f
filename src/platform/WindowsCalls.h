#pragma once

// What every Windows source of the platform shares: the UTF-8 of the system's wide text, Win32 error
// codes as std::error_code, and paths as the wide calls take them. Paths are UTF-8 in std::string
// and wide in the calls, with the "\\?\" prefix once they are too long for the old limit.
//
// WindowsCalls.cpp also sets up the standard streams, once, before main() runs.

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace padwright::platform::windows {

std::string toUtf8(std::wstring_view text);

// code in a category of its own, equal to the std::errc it corresponds to; its message() reads as
// POSIX systems say it, where there is such a text.
std::error_code windowsError(DWORD code);
// The calling thread's last error (GetLastError), as windowsError gives it.
std::error_code lastError();

// The path as the wide calls take it: "\\?\" and the full path when it is too long for MAX_PATH.
std::wstring systemPath(const std::filesystem::path& path);

} // namespace padwright::platform::windows
