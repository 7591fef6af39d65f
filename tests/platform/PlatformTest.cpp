/*
 * Checks platform calls without links or devices: fileInfo's kind, size and id for a plain file
 * and a folder and its error for a missing path. It also checks that duplicate gives a copy of a
 * descriptor that follows the stream's reading position. Last, a TemporaryFile whose replace fails
 * still stays on disk until discard removes it.
 */
#include "platform/Platform.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(fileInfo, DescribesEachKind)
{
    TempDir dir;
    writeFile(dir / "plain.csv", "a,b\n");
    fs::create_directory(dir / "folder");
    EXPECT_EQ(platform::fileInfo(dir / "plain.csv")->kind, FileKind::Regular);
    EXPECT_EQ(platform::fileInfo(dir / "folder")->kind, FileKind::Directory);
    // Four bytes: a, comma, b and the newline.
    EXPECT_EQ(platform::fileInfo(dir / "plain.csv")->size, 4u);
    EXPECT_NE(platform::fileInfo(dir / "folder")->id, platform::fileInfo(dir / "plain.csv")->id);

    std::error_code error;
    // A missing path yields no value and reports no_such_file_or_directory through the error
    // argument.
    EXPECT_FALSE(platform::fileInfo(dir / "missing.csv", Links::Follow, error).has_value());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// Standard input that is a regular file is read like a named one only when nothing has been read
// from it yet: its copy must see how far it has been read.
TEST(duplicate, SharesTheReadingPosition)
{
    TempDir dir;
    writeFile(dir / "in.csv", "a,b\n");
    std::FILE* stream = std::fopen((dir / "in.csv").string().c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    platform::File copy;
    // duplicate returns an error code that is empty on success, and fills copy from the stream's
    // descriptor.
    ASSERT_FALSE(platform::duplicate(fileno(stream), copy));
    EXPECT_TRUE(copy.atStart());
    EXPECT_EQ(std::fgetc(stream), 'a');
    // Reading one byte through the stream moves the copy off its start, so both share one
    // position.
    EXPECT_FALSE(copy.atStart());
    std::fclose(stream);
}

TEST(TemporaryFile, FailedReplaceKeepsTheFileUntilDiscarded)
{
    for (auto naming : {platform::TemporaryFile::Naming::Unnamed, platform::TemporaryFile::Naming::Named}) {
        TempDir dir;
        platform::TemporaryFile file;
        ASSERT_FALSE(file.create(dir.path(), platform::newFilePermissions(), naming));
        ASSERT_FALSE(file.write("text"));
        ASSERT_FALSE(file.giveName());
        ASSERT_FALSE(file.close());
        // replace fails because the target's folder does not exist; the temporary stays as the
        // only entry, still holding its text, until discard removes it.
        EXPECT_EQ(file.replace(dir / "no-such-folder" / "out.txt"), std::errc::no_such_file_or_directory);
        ASSERT_EQ(entriesIn(dir.path()), 1u);
        EXPECT_EQ(readFile(fs::directory_iterator(dir.path())->path()), "text");
        file.discard();
        EXPECT_EQ(entriesIn(dir.path()), 0u);
    }
}

} // namespace
} // namespace padwright
