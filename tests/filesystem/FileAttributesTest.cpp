/*
 * Covers the failing side of attributeWord and the root test: a missing or empty path throws
 * filesystem_error, the error_code overload instead returns 0 and sets no_such_file_or_directory,
 * and isRootFolder accepts "/" and "//" but not "/tmp/" or an empty string.
 */
#include "filesystem/FileAttributes.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using namespace FileAttributes;

TEST(FileAttributes, MissingEntryFails)
{
    test::TempDir dir;
    EXPECT_THROW(attributeWord((dir / "missing").string()), fs::filesystem_error);
    EXPECT_THROW(attributeWord(""), fs::filesystem_error);

    std::error_code error;
    EXPECT_EQ(attributeWord((dir / "missing").string(), error), 0u);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(FileAttributes, RootFolder)
{
    EXPECT_TRUE(isRootFolder("/"));
    EXPECT_TRUE(isRootFolder("//"));
    EXPECT_FALSE(isRootFolder("/tmp/"));
    EXPECT_FALSE(isRootFolder(""));
}

} // namespace
} // namespace padwright
