#pragma once

// What the command line's tests share.

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace padwright::test {

// The names in folder, sorted.
inline std::vector<std::string> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the file hidden by the system's rule, where a name beginning with "." is not enough.
inline void hideFile([[maybe_unused]] const std::filesystem::path& path)
{
#ifdef _WIN32
    ::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_HIDDEN);
#endif
}

// The descriptor calls the in-process runs use, on either system: a pipe, a file opened for
// reading, writing and closing. Each returns what the system call does.
inline int makePipe(int ends[2])
{
#ifdef _WIN32
    return ::_pipe(ends, 1 << 16, _O_BINARY);
#else
    return ::pipe(ends);
#endif
}

inline int openToRead(const std::filesystem::path& path)
{
#ifdef _WIN32
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

inline long long writeTo(int descriptor, std::string_view bytes)
{
#ifdef _WIN32
    return ::_write(descriptor, bytes.data(), static_cast<unsigned>(bytes.size()));
#else
    return ::write(descriptor, bytes.data(), bytes.size());
#endif
}

inline int closeDescriptor(int descriptor)
{
#ifdef _WIN32
    return ::_close(descriptor);
#else
    return ::close(descriptor);
#endif
}

} // namespace padwright::test
