// What the Windows platform must do that POSIX systems do by themselves: file ids that tell files
// apart, UTF-8 names, the hidden and read-only attributes, temporary outputs that leave nothing,
// and a second run over its own outputs.

#include "TempDir.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <windows.h>

namespace padwright::platform {
namespace {
namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(WindowsPlatformTest, FileIdsTellFilesApartAndNamesOfOneFileAlike)
{
    TempDir dir;
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "b.csv", "1,2\n");
    ASSERT_TRUE(::CreateHardLinkW((dir / "link.csv").c_str(), (dir / "a.csv").c_str(), nullptr));
    const std::optional<FileInfo> a = fileInfo(dir / "a.csv");
    const std::optional<FileInfo> b = fileInfo(dir / "b.csv");
    const std::optional<FileInfo> link = fileInfo(dir / "link.csv");
    ASSERT_TRUE(a && b && link);
    EXPECT_NE(a->id.inode, 0u);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->id, link->id);
}

TEST(WindowsPlatformTest, Utf8NamesNameTheirFiles)
{
    TempDir dir;
    for (const std::string name : {"\xd0\x96.csv", "Zo\xc3\xab.csv"}) {
        const fs::path path = dir.path() / name; // a std::string of UTF-8, as the arguments are
        writeFile(path, "x");
        EXPECT_TRUE(fs::exists(dir.path() / fs::path(std::u8string(name.begin(), name.end())))) << name;
        EXPECT_EQ(path.string(), (dir.path() / name).string());
        EXPECT_TRUE(fileInfo(path));
    }
}

TEST(WindowsPlatformTest, AttributesGiveHiddenAndReadOnly)
{
    TempDir dir;
    writeFile(dir / "plain.csv", "x");
    writeFile(dir / "hidden.csv", "x");
    writeFile(dir / "locked.csv", "x");
    ASSERT_TRUE(::SetFileAttributesW((dir / "hidden.csv").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesW((dir / "locked.csv").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(fileInfo(dir / "plain.csv")->hidden);
    EXPECT_TRUE(fileInfo(dir / "hidden.csv")->hidden);
    EXPECT_FALSE(checkWritable(dir / "plain.csv"));
    EXPECT_EQ(checkWritable(dir / "locked.csv"), std::errc::permission_denied);
    EXPECT_EQ(fileInfo(dir / "locked.csv")->permissions & fs::perms::owner_write, fs::perms::none);
    ::SetFileAttributesW((dir / "locked.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsPlatformTest, TemporaryFileLeavesNothingUntilItReplacesItsTarget)
{
    TempDir dir;
    writeFile(dir / "out.txt", "old");
    {
        TemporaryFile dropped;
        ASSERT_FALSE(dropped.create(dir.path(), newFilePermissions(), TemporaryFile::Naming::Unnamed));
        ASSERT_FALSE(dropped.write("never kept"));
    }
    TemporaryFile kept;
    ASSERT_FALSE(kept.create(dir.path(), newFilePermissions(), TemporaryFile::Naming::Unnamed));
    ASSERT_FALSE(kept.write("new"));
    std::size_t got = 0;
    char back[3];
    ASSERT_FALSE(kept.readAt(0, back, 3, got));
    ASSERT_FALSE(kept.write(" bytes")); // after a read back, still at the end
    ASSERT_FALSE(kept.giveName());
    ASSERT_FALSE(kept.sync());
    ASSERT_FALSE(kept.close());
    ASSERT_FALSE(kept.replace(dir / "out.txt"));
    EXPECT_EQ(readFile(dir / "out.txt"), "new bytes");
    EXPECT_FALSE(fileInfo(dir / "out.txt")->hidden);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WindowsPlatformTest, LinkAsRefusesATakenName)
{
    TempDir dir;
    writeFile(dir / "taken.txt", "old");
    TemporaryFile file;
    ASSERT_FALSE(file.create(dir.path(), newFilePermissions(), TemporaryFile::Naming::Unnamed));
    ASSERT_FALSE(file.write("new"));
    EXPECT_EQ(file.linkAs(dir / "taken.txt"), std::errc::file_exists);
    ASSERT_FALSE(file.linkAs(dir / "free.txt"));
    EXPECT_EQ(readFile(dir / "taken.txt"), "old");
    EXPECT_EQ(readFile(dir / "free.txt"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The program itself: a second run over the outputs of the first converts again (file ids are
// not all 0), standard output keeps LF, and names in UTF-8 come through the command line.
int runCommand(const std::wstring& command)
{
    return ::_wsystem((L"\"" + command + L"\"").c_str()); // cmd.exe drops the outer quotes
}

TEST(WindowsPlatformTest, ProgramRunsTwiceOverUtf8NamesAndKeepsLineFeeds)
{
    TempDir dir;
    const fs::path input = dir.path() / fs::path(u8"\u0416.csv");
    writeFile(input, "a,bb\n1,2\n");
    const std::wstring program = L"\"" + fs::path(PADWRIGHT_CLI_PATH).wstring() + L"\"";
    for (int time = 0; time < 2; ++time)
        ASSERT_EQ(runCommand(program + L" -q \"" + input.wstring() + L"\""), 0) << "run " << time + 1;
    const std::string output = readFile(dir.path() / fs::path(u8"\u0416.txt"));
    EXPECT_TRUE(output.starts_with("a bb \r\n1 2  \r\n")) << output;
    const fs::path piped = dir / "piped.txt";
    ASSERT_EQ(
        runCommand(program + L" --eol lf - < \"" + input.wstring() + L"\" > \"" + piped.wstring() + L"\""),
        0);
    const std::string lineFeeds = readFile(piped);
    EXPECT_TRUE(lineFeeds.starts_with("a bb \n1 2  \n")) << lineFeeds;
    EXPECT_EQ(lineFeeds.find('\r'), std::string::npos);
}

} // namespace
} // namespace padwright::platform
