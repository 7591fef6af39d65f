#pragma once

// A folder tree in a temporary folder, and a recorder of what a folder scan reports.

#include "TempDir.h"
#include "filesystem/FolderScan.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::test {

using Strings = std::vector<std::string>;

// Scans folders, recording what the scan reports and how often it lets the window run.
struct ScanRecorder final : FailureSink
{
    void scan(Strings& folders, bool recursive)
    {
        FolderScan::listSubfolders(folders, recursive, *this, [this] {
            ++pumps;
            if (onPump)
                onPump(pumps);
        });
    }
    void report(const Failure& failure) override { failures.push_back(failure); }

    int pumps = 0;
    std::function<void(int)> onPump; // the other handlers that run while events are processed
    std::vector<Failure> failures;
};

// A folder tree under a fresh temporary folder; paths are given relative to it.
class Tree
{
public:
    std::string path(std::string_view relative) const
    {
        return m_dir.path().string() + "/" + std::string(relative);
    }
    Strings paths(const Strings& relative) const
    {
        Strings result;
        for (const std::string& r : relative)
            result.push_back(path(r));
        return result;
    }
    void folders(const Strings& relative) const
    {
        for (const std::string& r : relative)
            std::filesystem::create_directories(path(r));
    }
    void files(const Strings& relative) const
    {
        for (const std::string& r : relative) {
            std::filesystem::create_directories(std::filesystem::path(path(r)).parent_path());
            writeFile(path(r), "x");
        }
    }

private:
    TempDir m_dir;
};

} // namespace padwright::test
