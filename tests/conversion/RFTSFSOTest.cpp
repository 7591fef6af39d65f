/*
 * Tests RFTSFSO's chunked reading and committed writing. ReadFileChunks walks an open InputFile
 * and calls a BlockVisitor in one of two ways. Text that fits in a chunk comes as an in-memory
 * block ending right after a line feed. A line longer than kChunkSize comes as a range, which the
 * visitor reads back with readAt. RecordingVisitor notes each call as a Block and gathers the
 * bytes, so every case can check that nothing is lost or reordered. The OutputFile tests check
 * that the target changes only on commit and that an abandoned file leaves nothing behind.
 */
#include "conversion/RFTSFSO.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace padwright {
namespace {

using RFTSFSO::kChunkSize;
using test::readFile;
using test::TempDir;
using test::writeFile;

// One visitor call as the tests expect it: its length in bytes, whether it was the last call, and
// which of the two calls delivered it.
struct Block
{
    std::uint64_t length;
    bool final;
    bool whole; // held in memory, not a long line read by range
    bool operator==(const Block&) const = default;
};

// Lets gtest print a mismatch, for example "{70001, final, long}".
std::ostream& operator<<(std::ostream& os, const Block& b)
{
    return os << "{" << b.length << (b.final ? ", final" : "") << (b.whole ? "" : ", long") << "}";
}

struct RecordingVisitor final : RFTSFSO::BlockVisitor
{
    Status block(std::string_view text, bool final) override
    {
        blocks.push_back({text.size(), final, true});
        bytes += text;
        return {};
    }
    // Reads the whole range back from the file, so the gathered bytes can be checked against the
    // file's content.
    Status
    longBlock(RFTSFSO::InputFile& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        blocks.push_back({length, final, false});
        std::string text(length, '\0');
        std::size_t got = 0;
        EXPECT_TRUE(file.readAt(offset, text.data(), text.size(), got).ok());
        EXPECT_EQ(got, length);
        bytes += text;
        return {};
    }
    std::vector<Block> blocks;
    std::string bytes;
};

// Lines of `width` bytes, each ending in a line feed, up to size bytes.
std::string lines(std::size_t size, std::size_t width = 100)
{
    std::string text;
    while (text.size() < size)
        text += text.size() % width == width - 1 ? '\n' : 'x';
    return text;
}

std::vector<Block> blocksOf(const std::string& content)
{
    // Each call writes its content to a temporary folder of its own.
    TempDir dir;
    writeFile(dir / "in.csv", content);
    RFTSFSO::InputFile file;
    EXPECT_TRUE(file.open(dir / "in.csv").ok());
    RecordingVisitor visitor;
    EXPECT_TRUE(RFTSFSO::ReadFileChunks(file, visitor).ok());
    EXPECT_EQ(visitor.bytes, content) << "the blocks must give back every byte, in order";
    return visitor.blocks;
}

TEST(ReadFileChunks, CutsBlocksRightAfterALineFeed)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::vector<Block> want;
    };
    // One full chunk, ending in its own line feed. The case names count the chunk as 65,536 bytes.
    const std::string fullLine = std::string(kChunkSize - 1, 'x') + "\n";
    const Case cases[] = {
        {"empty file is one empty final block", "", {{0, true, true}}},
        {"65,535 bytes", lines(65535), {{65535, true, true}}},
        {"65,536 bytes", lines(65536), {{65536, true, true}}},
        {"65,537 bytes: cut after the last line feed",
         lines(65537),
         {{65500, false, true}, {37, true, true}}},
        {"file ending exactly at a block boundary",
         fullLine + fullLine,
         {{kChunkSize, false, true}, {kChunkSize, true, true}}},
        {"line longer than a block is a block of its own",
         std::string(70000, 'y') + "\na,b\n",
         {{70001, false, false}, {4, true, true}}},
        {"long line at the end without a line feed",
         lines(1000) + std::string(70000, 'z'),
         {{1000, false, true}, {70000, true, false}}},
        {"long line whose line feed ends the file", std::string(70000, 'z') + "\n", {{70001, true, false}}},
        {"long line, then more than a block",
         std::string(70000, 'y') + "\n" + lines(65537),
         {{70001, false, false}, {65500, false, true}, {37, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocksOf(c.content), c.want);
    }
}

TEST(ReadFileChunks, LongFileGivesBlocksOfWholeLines)
{
    const std::string content = lines(3'000'000, 77) + "tail";
    const std::vector<Block> blocks = blocksOf(content);
    ASSERT_GT(blocks.size(), 40u);
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        EXPECT_LE(blocks[i].length, kChunkSize);
        EXPECT_GT(blocks[i].length, kChunkSize - 77);
        EXPECT_FALSE(blocks[i].final);
    }
    EXPECT_TRUE(blocks.back().final);
}

TEST(ReadFileChunks, MissingFileAndFolderFail)
{
    TempDir dir;
    RFTSFSO::InputFile missing;
    const Status status = missing.open(dir / "nope.csv");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("nope.csv"), std::string::npos);
    // The message gives both the file's name and the system's reason.
    EXPECT_NE(status.message().find("No such file"), std::string::npos);

    RFTSFSO::InputFile folder;
    EXPECT_FALSE(folder.open(dir.path()).ok());
}

TEST(OutputFile, ReplacesTargetOnlyOnCommit)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeFile(target, "earlier output");
    {
        RFTSFSO::OutputFile file;
        ASSERT_TRUE(file.create(target).ok());
        ASSERT_TRUE(RFTSFSO::WriteFileChunk(file, "first ", 1).ok());
        // Writing chunk 1 again throws away the "first " written under the same number.
        ASSERT_TRUE(RFTSFSO::WriteFileChunk(file, "again", 1).ok()); // chunk 1 starts afresh
        ASSERT_TRUE(RFTSFSO::WriteFileChunk(file, " and more", 2).ok());
        // Before the commit, the target still holds its earlier content.
        EXPECT_EQ(readFile(target), "earlier output");
        ASSERT_TRUE(file.commit().ok());
    }
    EXPECT_EQ(readFile(target), "again and more");
    {
        // Destroyed without a commit: the target is left as it was, and only out.txt stays in the
        // folder.
        RFTSFSO::OutputFile abandoned;
        ASSERT_TRUE(abandoned.create(target).ok());
        ASSERT_TRUE(abandoned.write("half").ok());
    }
    EXPECT_EQ(readFile(target), "again and more");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "the temporary file must be gone";
}

TEST(OutputFile, MissingFolderFails)
{
    TempDir dir;
    RFTSFSO::OutputFile file;
    const Status status = file.create(dir / "no-such-folder" / "out.txt");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("out.txt"), std::string::npos);
}

} // namespace
} // namespace padwright
