// The program's surroundings on Windows: its arguments and path, the console, the standard
// descriptors, the temporary folder and the clock.

#include "platform/Platform.h"
#include "platform/WindowsCalls.h"
#include "platform/WindowsFiles.h"

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h> // after windows.h, whose types it uses
// clang-format on

#include <algorithm>
#include <io.h>

namespace padwright::platform {
namespace fs = std::filesystem;
using namespace windows;

bool isTerminal(int descriptor)
{
    HANDLE handle = handleOf(descriptor);
    DWORD mode = 0;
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
    if (length == 0 || length > MAX_PATH + 1)
        return fs::path(L"C:\\Windows\\Temp");
    std::wstring text(folder, length);
    if (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/'))
        text.pop_back(); // "C:\Temp\" names the folder as "C:\Temp" does
    return fs::path(text);
}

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
            if (opened >= 0 && opened != descriptor) {
                ::_dup2(opened, descriptor);
                ::_close(opened);
            }
        }
        closed |= 1u << descriptor;
    }
    return closed;
}

} // namespace padwright::platform
