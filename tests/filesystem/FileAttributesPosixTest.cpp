// The attribute word of POSIX entries: hidden by a leading dot, read-only by the mode, links as
// reparse points.
#include "TempDir.h"
#include "filesystem/FileAttributes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using namespace FileAttributes;

TEST(FileAttributes, MapsEntriesOntoTheWord)
{
    test::TempDir dir;
    test::writeFile(dir / "plain.csv", "x");
    test::writeFile(dir / ".hidden.csv", "x");
    test::writeFile(dir / ".locked.csv", "x");
    // Removing write for owner, group and others makes the file read-only by its mode alone, which
    // is why its case expects a different word from the writable hidden file.
    fs::permissions(dir / ".locked.csv",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directory(dir / "folder");
    fs::create_directory(dir / ".folder");
    // Links are created after their targets; the dangling one points at a name that is never
    // created.
    fs::create_symlink(dir / "plain.csv", dir / "file-link");
    fs::create_directory_symlink(dir / "folder", dir / "folder-link");
    fs::create_directory_symlink(dir / "folder", dir / ".folder-link");
    fs::create_symlink(dir / "missing", dir / "dangling");

    struct Case
    {
        const char* name;
        std::string path;
        std::uint32_t want;
    };
    // Each link case expects kReparsePoint added to what its target would give; a trailing
    // separator on a folder link still counts as the link, and the dangling link carries
    // kReparsePoint alone.
    const Case cases[] = {
        {"regular file", dir / "plain.csv", kArchive},
        {"hidden writable file is exactly 34", dir / ".hidden.csv", 34},
        {"hidden read-only file", dir / ".locked.csv", 35},
        {"folder", dir / "folder", kDirectory},
        {"folder with its separator", dir.path().string() + "/folder/", kDirectory},
        {"hidden folder", dir / ".folder", kDirectory | kHidden},
        {"link to a file", dir / "file-link", kArchive | kReparsePoint},
        {"link to a folder", dir / "folder-link", kDirectory | kReparsePoint},
        {"link to a folder, with a separator, is still the link", dir.path().string() + "/folder-link/",
         kDirectory | kReparsePoint},
        {"hidden link to a folder", dir / ".folder-link", kDirectory | kHidden | kReparsePoint},
        {"link that leads nowhere", dir / "dangling", kReparsePoint},
        {"the root folder", "/", kDirectory},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failing expectation with the case name, since all cases share
        // one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attributeWord(c.path), c.want);
    }
}

} // namespace
} // namespace padwright
