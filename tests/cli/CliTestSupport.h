#pragma once

// What the command line's tests share.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

} // namespace padwright::test
