#pragma once

// What the Windows platform tells of a file: its kind, identity, size, time, permissions and
// attributes (fileInfo in Platform.h), and the attributes it sets.

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

namespace padwright::platform::windows {

// Sets attribute on the file of handle, or clears it; false, with the reason in GetLastError(), when
// the system refuses.
bool setAttribute(HANDLE handle, DWORD attribute, bool set);

} // namespace padwright::platform::windows
