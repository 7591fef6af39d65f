/*
 * Tests how BlockFiles cuts input into blocks that end just after a line feed, and how OutputFile
 * replaces its target only at commit. blocksOf is the reference for the cutting tests: it reads a
 * real file through readInBlocks into a RecordingVisitor. It also checks that a MemorySource used
 * as a pipe, read in two different sizes, gives the same bytes and blocks. The cutting tables
 * compare against blocksOf, and CutsTheBlocksReadInBlocksCuts calls Pipeline::CutBlock again and
 * again from the running offset and expects those same blocks. The OutputFile tests cover commit,
 * abandonment, refused targets, very long names and a missing folder.
 */
#include "conversion/io/BlockFiles.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/blocks/Pipeline.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace padwright {
namespace {

using BlockFiles::kBlockSize;
using test::entriesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;

// One block as a visitor saw it. Whole structs are compared in the expected tables.
struct Block
{
    std::uint64_t length;
    bool final;
    bool whole; // held in memory, not a long line read by range or in pieces
    bool operator==(const Block&) const = default;
};

// Lets gtest print blocks in failure messages, for example {70001, long}.
std::ostream& operator<<(std::ostream& os, const Block& b)
{
    return os << "{" << b.length << (b.final ? ", final" : "") << (b.whole ? "" : ", long") << "}";
}

// Records each block's shape and every byte. For long lines from a pipe, it checks the rules on
// the pieces as they arrive.
struct RecordingVisitor final : BlockFiles::BlockVisitor
{
    Status block(std::string_view text, bool final) override
    {
        blocks.push_back({text.size(), final, true});
        bytes += text;
        return {};
    }
    // A seekable source hands over a range instead of bytes, and reading it must give exactly
    // `length` bytes.
    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        blocks.push_back({length, final, false});
        std::string text(length, '\0');
        std::size_t got = 0;
        EXPECT_TRUE(file.readAt(offset, text.data(), text.size(), got).ok());
        EXPECT_EQ(got, length);
        bytes += text;
        return {};
    }
    Status longPiece(std::string_view piece) override
    {
        EXPECT_FALSE(piece.empty());
        // `streaming` counts the bytes so far of the current long line. Zero means this is its
        // first piece, which must already be longer than a block.
        if (!streaming)
            EXPECT_GT(piece.size(), kBlockSize) << "the first piece holds what a block would";
        const std::size_t lineFeed = piece.find('\n');
        EXPECT_TRUE(lineFeed == std::string_view::npos || lineFeed + 1 == piece.size())
            << "only the line's last piece holds its line feed, at its end";
        // If the bytes so far end in a line feed while a line is under way, the previous piece
        // ended the line, so this piece should not have come.
        EXPECT_FALSE(streaming && bytes.ends_with('\n')) << "a piece after the line feed";
        streaming += piece.size();
        bytes += piece;
        return {};
    }
    // Records the streamed line as one block of its whole length, so it compares equal to the
    // single longBlock a file gives. Resetting `streaming` readies the next long line.
    Status longEnd(bool final) override
    {
        EXPECT_GT(streaming, kBlockSize);
        blocks.push_back({streaming, final, false});
        streaming = 0;
        return {};
    }
    std::vector<Block> blocks;
    std::string bytes;
    std::uint64_t streaming = 0; // bytes of the long line under way from a pipe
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
    TempDir dir;
    writeFile(dir / "in.csv", content);
    BlockFiles::InputFile file;
    EXPECT_TRUE(file.open(dir / "in.csv").ok());
    RecordingVisitor visitor;
    EXPECT_TRUE(BlockFiles::readInBlocks(file, visitor).ok());
    EXPECT_EQ(visitor.bytes, content) << "the blocks must give back every byte, in order";
    // A pipe gives the same blocks, its long lines in pieces as they are read, whatever sizes the
    // reads come in.
    for (std::size_t readSize : {std::size_t{7000}, std::size_t{200'000}}) {
        test::MemorySource pipe(content, false, {readSize});
        RecordingVisitor streamed;
        EXPECT_TRUE(BlockFiles::readInBlocks(pipe, streamed).ok());
        EXPECT_EQ(streamed.bytes, content) << "reads of " << readSize;
        EXPECT_EQ(streamed.blocks, visitor.blocks) << "reads of " << readSize;
    }
    return visitor.blocks;
}

// The block workers' way of cutting a seekable file, reading only around each block's end, gives
// the blocks readInBlocks gives, whatever sizes the reads come in.
TEST(CutBlock, CutsTheBlocksReadInBlocksCuts)
{
    // A text whose first line feed after position `at` of its first block is the last one before
    // 64 KiB, around the 4 KiB that are read first.
    auto lastLineFeedAt = [](std::size_t at) {
        std::string text(kBlockSize + 5000, 'x');
        for (std::size_t i = 99; i < at; i += 100)
            text[i] = '\n';
        text[at] = '\n';
        return text + "\ntail\n";
    };
    // Sizes one below, at and one above a block; line feeds just inside and outside the first 4
    // KiB read; and lines longer than a block, with and without a final line feed.
    std::vector<std::string> texts = {
        "",
        lines(65535),
        lines(65536),
        lines(65537),
        lines(4 * kBlockSize),
        lines(3 * kBlockSize) + "no line feed at the end",
        lastLineFeedAt(kBlockSize - 1),
        lastLineFeedAt(kBlockSize - 4096),
        lastLineFeedAt(kBlockSize - 4097),
        lastLineFeedAt(10),
        std::string(70000, 'z'),
        std::string(70000, 'z') + "\n",
        std::string(70000, 'z') + "\n" + lines(kBlockSize + 10),
        lines(kBlockSize) + std::string(3 * kBlockSize, 'w') + "\n\n",
        std::string(kBlockSize, 'a') + "\n",
    };
    // A fixed seed makes the random texts the same on every run.
    std::mt19937 random(5);
    for (int i = 0; i < 40; ++i) {
        std::string text;
        const std::size_t size = random() % (5 * kBlockSize);
        // Odd rounds use short lines. Even rounds allow lines up to 90,000 bytes, longer than a
        // block.
        const std::size_t longest = i % 2 ? 100 : 90'000;
        while (text.size() < size)
            text += std::string(random() % longest, 'r') + "\n";
        if (random() % 2 && !text.empty())
            text.pop_back();
        texts.push_back(std::move(text));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(std::to_string(text.size()) + " bytes");
        const std::vector<Block> want = blocksOf(text);
        // A readSize of 0 passes no read sizes to MemorySource at all.
        for (std::size_t readSize : {std::size_t{0}, std::size_t{7}, std::size_t{4097}}) {
            test::MemorySource file(
                text, true, readSize ? std::vector<std::size_t>{readSize} : std::vector<std::size_t>{});
            std::vector<Block> got;
            std::vector<char> buffer;
            std::uint64_t start = 0;
            // Stops at the final cut, or once more cuts than expected have been made, so a
            // CutBlock that never reports final cannot loop forever.
            for (bool final = false; !final && got.size() <= want.size();) {
                Pipeline::Cut cut;
                ASSERT_TRUE(Pipeline::CutBlock(file, start, buffer, cut).ok());
                got.push_back({cut.length, cut.final, !cut.longLine});
                // The buffer is reused across calls, and each cut starts where the previous one
                // ended.
                start += cut.length;
                final = cut.final;
            }
            EXPECT_EQ(got, want) << "reads of " << readSize;
        }
    }
}

TEST(readInBlocks, CutsBlocksRightAfterALineFeed)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::vector<Block> want;
    };
    // Exactly kBlockSize bytes, with its line feed as the last byte.
    const std::string fullLine = std::string(kBlockSize - 1, 'x') + "\n";
    const Case cases[] = {
        {"empty file is one empty final block", "", {{0, true, true}}},
        {"65,535 bytes", lines(65535), {{65535, true, true}}},
        {"65,536 bytes", lines(65536), {{65536, true, true}}},
        {"65,537 bytes: cut after the last line feed",
         lines(65537),
         {{65500, false, true}, {37, true, true}}},
        {"file ending exactly at a block boundary",
         fullLine + fullLine,
         {{kBlockSize, false, true}, {kBlockSize, true, true}}},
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

TEST(readInBlocks, LongFileGivesBlocksOfWholeLines)
{
    // 3,000,000 bytes of 77-byte lines, then "tail" with no line feed.
    const std::string content = lines(3'000'000, 77) + "tail";
    const std::vector<Block> blocks = blocksOf(content);
    ASSERT_GT(blocks.size(), 40u);
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        EXPECT_LE(blocks[i].length, kBlockSize);
        // Each block is cut after the last line feed that fits, so it falls short of a block by
        // less than one 77-byte line.
        EXPECT_GT(blocks[i].length, kBlockSize - 77);
        EXPECT_FALSE(blocks[i].final);
    }
    EXPECT_TRUE(blocks.back().final);
}

TEST(readInBlocks, MissingFileAndFolderFail)
{
    TempDir dir;
    BlockFiles::InputFile missing;
    const Status status = missing.open(dir / "nope.csv");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("nope.csv"), std::string::npos);
    // The message names the file and carries the system's error text.
    EXPECT_NE(status.message().find("No such file"), std::string::npos);

    BlockFiles::InputFile folder;
    EXPECT_FALSE(folder.open(dir.path()).ok());
}

TEST(OutputFile, ReplacesTargetOnlyOnCommit)
{
    TempDir dir;
    const auto target = dir / "out.txt";
    writeFile(target, "earlier output");
    {
        BlockFiles::OutputFile file;
        ASSERT_TRUE(file.create(target).ok());
        ASSERT_TRUE(file.write("again").ok());
        ASSERT_TRUE(file.write(" and more").ok());
        // Before commit, the target still holds its earlier bytes.
        EXPECT_EQ(readFile(target), "earlier output");
        ASSERT_TRUE(file.commit().ok());
    }
    EXPECT_EQ(readFile(target), "again and more");
    {
        // Destroyed without a commit: the target stays and its temporary file is removed.
        BlockFiles::OutputFile abandoned;
        ASSERT_TRUE(abandoned.create(target).ok());
        ASSERT_TRUE(abandoned.write("half").ok());
    }
    EXPECT_EQ(readFile(target), "again and more");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "the temporary file must be gone";
}

TEST(OutputFile, TargetsThatAreNeverReplaced)
{
    TempDir dir;
    writeFile(dir / "read-only.txt", "KEEP");
    // Only read bits are set, so create() must refuse this target.
    std::filesystem::permissions(dir / "read-only.txt", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    std::filesystem::create_directory(dir / "folder.txt");
    struct Case
    {
        const char* name;
        const char* says;
    };
    for (const Case& c : {Case{"read-only.txt", "is read-only"}, Case{"folder.txt", "not a regular file"}}) {
        SCOPED_TRACE(c.name);
        BlockFiles::OutputFile file;
        const Status status = file.create(dir / c.name);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find(c.says), std::string::npos) << status.message();
    }
    EXPECT_EQ(readFile(dir / "read-only.txt"), "KEEP");
    // Two entries, both unchanged: nothing was created for either refused target.
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

// A name with no room left for a suffix still gets its temporary output beside it.
TEST(OutputFile, FitsAnyName)
{
    TempDir dir;
    std::string longName;
    for (int i = 0; i < 80; ++i)
        longName += "\xE5\xA0\xB1"; // 240 bytes: no room left in the name for a suffix
    longName += ".txt";
    // Both kinds of temporary file must manage the long name.
    for (auto temporary :
         {BlockFiles::OutputFile::Temporary::Unnamed, BlockFiles::OutputFile::Temporary::Named}) {
        BlockFiles::OutputFile file(temporary);
        ASSERT_TRUE(file.create(dir / longName).ok());
        ASSERT_TRUE(file.write("text").ok());
        ASSERT_TRUE(file.commit().ok());
        EXPECT_EQ(readFile(dir / longName), "text");
        EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left";
    }
}

TEST(OutputFile, MissingFolderFails)
{
    TempDir dir;
    BlockFiles::OutputFile file;
    // The parent folder is missing. The message must still name the target file.
    const Status status = file.create(dir / "no-such-folder" / "out.txt");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("out.txt"), std::string::npos);
}

} // namespace
} // namespace padwright
