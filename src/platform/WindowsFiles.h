#pragma once

// Descriptors on Windows: the C runtime's numbers, each over a Win32 handle that every call of the
// platform uses directly; the runtime only keeps the table.

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

namespace padwright::platform::windows {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The handle under descriptor; INVALID_HANDLE_VALUE when it is not open, and -2 for a standard
// descriptor that the program was started without.
HANDLE handleOf(int descriptor);

// A descriptor over handle, which it then owns; -1 (and the handle closed) when the table is full.
int descriptorOf(HANDLE handle, int flags);

} // namespace padwright::platform::windows
