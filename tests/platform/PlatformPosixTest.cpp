// The platform's POSIX behaviours: symbolic links, devices and file modes.
#include "TempDir.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;
using platform::Links;
using test::entriesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Each case names a path and whether links are followed or described themselves: with
// Links::Follow a link reports its target's kind, and with Links::Own it reports the link itself,
// even when the target is missing.
TEST(fileInfo, DescribesEachKindThroughLinksOrNot)
{
    TempDir dir;
    writeFile(dir / "plain.csv", "a,b\n");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "plain.csv", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    struct Case
    {
        fs::path path;
        Links links;
        FileKind want;
    };
    const Case cases[] = {
        {dir / "plain.csv", Links::Follow, FileKind::Regular},
        {dir / "folder", Links::Follow, FileKind::Directory},
        {"/dev/null", Links::Follow, FileKind::Device},
        {dir / "link", Links::Follow, FileKind::Regular},
        {dir / "link", Links::Own, FileKind::SymbolicLink},
        {dir / "dangling", Links::Own, FileKind::SymbolicLink},
    };
    for (const Case& c : cases) {
        // The suffix tells apart the two cases on the same link path.
        SCOPED_TRACE(c.path.string() + (c.links == Links::Own ? " (own)" : ""));
        const std::optional<platform::FileInfo> info = platform::fileInfo(c.path, c.links);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->kind, c.want);
    }
    // Four bytes: a, comma, b and the newline.
    EXPECT_EQ(platform::fileInfo(dir / "plain.csv")->size, 4u);
    // Following a link gives the target's id, while describing the link itself gives a different
    // one.
    EXPECT_EQ(platform::fileInfo(dir / "link")->id, platform::fileInfo(dir / "plain.csv")->id);
    EXPECT_NE(platform::fileInfo(dir / "link", Links::Own)->id, platform::fileInfo(dir / "plain.csv")->id);

    std::error_code error;
    // The dangling link, followed, reaches nothing: there is no value, and the error argument
    // holds no_such_file_or_directory.
    EXPECT_FALSE(platform::fileInfo(dir / "dangling", Links::Follow, error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(TemporaryFile, TakesExactlyThePermissionsAsked)
{
    // Mode 0666 shows whether create applies the asked mode exactly rather than masking it with
    // the umask.
    constexpr fs::perms kEveryoneWrites = fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::group_write |
                                          fs::perms::others_read | fs::perms::others_write;
    if (platform::newFilePermissions() == kEveryoneWrites)
        GTEST_SKIP() << "with umask 0, nothing shows whether the umask was overridden";
    // Both naming modes go through the same order of calls, each returning an error code that is
    // empty on success.
    for (auto naming : {platform::TemporaryFile::Naming::Unnamed, platform::TemporaryFile::Naming::Named}) {
        TempDir dir;
        writeFile(dir / "out.txt", "earlier");
        platform::TemporaryFile file;
        ASSERT_FALSE(file.create(dir.path(), kEveryoneWrites, naming));
        ASSERT_FALSE(file.write("text"));
        ASSERT_FALSE(file.sync());
        ASSERT_FALSE(file.giveName());
        ASSERT_FALSE(file.close());
        ASSERT_FALSE(file.replace(dir / "out.txt"));
        EXPECT_EQ(readFile(dir / "out.txt"), "text");
        EXPECT_EQ(fs::status(dir / "out.txt").permissions(), kEveryoneWrites);
        // One entry left means the temporary ended as out.txt with nothing beside it.
        EXPECT_EQ(entriesIn(dir.path()), 1u);
    }
}

} // namespace
} // namespace padwright
