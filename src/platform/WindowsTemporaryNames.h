#pragma once

// The names of the Windows platform's temporary files: made fresh for each file, saying which
// process made it, and held while a file of that name is on disk unmarked, for the console's
// handler to remove.

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace padwright::platform::windows {

// Names of temporary files that exist on disk while they are not marked to go when closed (between
// close() and replace()), so that Ctrl+C or closing the console removes them.
class TemporaryNames
{
public:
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
    void letGo(int held)
    {
        if (held < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_names[static_cast<std::size_t>(held)].clear();
    }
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

// The one list of the program's held names.
TemporaryNames& temporaryNames();

// Creates a new file of a fresh temporary name in folder.
HANDLE
createNamed(const std::filesystem::path& folder, DWORD access, DWORD share, DWORD flags, std::wstring& path);

// Whether the file goes when its last handle closes.
bool markToGo(HANDLE handle, bool go);

} // namespace padwright::platform::windows
