#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace padwright::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("padwright-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The number of entries in folder.
inline std::size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << "cannot write " << path;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Three inputs for a run to stop in its middle file: a.csv and c.csv of one short line each, and
// between them b.csv, comma-separated lines of at least largeSize bytes that take many yields to
// convert.
inline void
writeALargeFileBetweenTwoSmall(const TempDir& dir, std::size_t largeSize, std::string_view cContent = "1,2\n")
{
    std::string large;
    while (large.size() < largeSize)
        large += "1,22,333,4444,55555\n";
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "b.csv", large);
    writeFile(dir / "c.csv", cContent);
}

// Compares long byte strings, showing where they first differ rather than both whole.
inline ::testing::AssertionResult sameBytes(std::string_view got, std::string_view want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    const std::size_t from = at > 20 ? at - 20 : 0;
    return ::testing::AssertionFailure()
           << "sizes " << got.size() << " and " << want.size() << ", first difference at byte " << at
           << "\n got: " << ::testing::PrintToString(std::string(got.substr(from, 60)))
           << "\nwant: " << ::testing::PrintToString(std::string(want.substr(from, 60)));
}

} // namespace padwright::test
