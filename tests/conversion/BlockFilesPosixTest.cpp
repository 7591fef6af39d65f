// The output and input files' behaviours that rest on POSIX: modes, links, named pipes, processes
// and signals.
#include "TempDir.h"
#include "conversion/io/BlockFiles.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace padwright {
namespace {

using test::entriesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Keeps the bytes it is given, in order.
struct ByteCollector final : BlockFiles::BlockVisitor
{
    // Whole blocks come already in memory, so they are appended as given. The final flag plays no
    // part in the collected bytes.
    Status block(std::string_view text, bool) override
    {
        bytes += text;
        return {};
    }
    // A long line from a seekable source comes as a range. Only the `got` bytes actually read are
    // kept, so a short read adds no zero bytes, and the read's status is passed back to the
    // caller.
    Status longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool) override
    {
        std::string text(length, '\0');
        std::size_t got = 0;
        const Status status = file.readAt(offset, text.data(), text.size(), got);
        bytes += text.substr(0, got);
        return status;
    }
    // Pieces of a long line streamed from a pipe are appended in the order they arrive. longEnd
    // has nothing left to add.
    Status longPiece(std::string_view piece) override
    {
        bytes += piece;
        return {};
    }
    Status longEnd(bool) override { return {}; }
    std::string bytes;
};

// Masking with 0777 keeps only the permission bits, without the file type or setuid and sticky
// bits. lstat gives a link's own mode, not its target's. A failed lstat is recorded as a test
// failure.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

// Links and named pipes are never replaced, nor followed.
TEST(OutputFile, LinksAndPipesAreNeverReplaced)
{
    TempDir dir;
    writeFile(dir / "kept.txt", "KEEP");
    // The link points at kept.txt, so any create() that followed it would overwrite KEEP, which is
    // read back after the loop.
    std::filesystem::create_symlink(dir / "kept.txt", dir / "link.txt");
    // A FIFO with no reader: opening it to write would wait for one, so refusing it is also what
    // keeps this test from hanging.
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
    struct Case
    {
        const char* name;
        const char* says;
    };
    for (const Case& c : {Case{"link.txt", "is a symbolic link"}, Case{"fifo.txt", "not a regular file"}}) {
        SCOPED_TRACE(c.name);
        BlockFiles::OutputFile file;
        const Status status = file.create(dir / c.name);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find(c.says), std::string::npos) << status.message();
    }
    EXPECT_EQ(readFile(dir / "kept.txt"), "KEEP");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    // Three entries means kept.txt, the link and the FIFO, with no temporary file left beside
    // them.
    EXPECT_EQ(entriesIn(dir.path()), 3u);
}

TEST(OutputFile, KeepsTheTargetsPermissions)
{
    TempDir dir;
    writeFile(dir / "private.txt", "earlier");
    // 0600 differs from the 0644 that umask 0022 gives a new file, so the mode checks can tell
    // kept permissions from fresh ones.
    ASSERT_EQ(::chmod((dir / "private.txt").c_str(), 0600), 0);
    // Fixing the mask makes the expected 0644 of a newly made file independent of the environment.
    // The old mask is restored at the end.
    const mode_t mask = ::umask(0022);
    for (auto temporary :
         {BlockFiles::OutputFile::Temporary::Unnamed, BlockFiles::OutputFile::Temporary::Named}) {
        // Each kind of temporary starts with new.txt absent, so it is created anew rather than
        // replaced with the mode the previous round left.
        std::filesystem::remove(dir / "new.txt");
        for (const char* name : {"private.txt", "new.txt"}) {
            SCOPED_TRACE(name);
            BlockFiles::OutputFile file(temporary);
            ASSERT_TRUE(file.create(dir / name).ok());
            ASSERT_TRUE(file.write("text").ok());
            ASSERT_TRUE(file.commit().ok());
            EXPECT_EQ(readFile(dir / name), "text");
        }
        EXPECT_EQ(modeOf(dir / "private.txt"), 0600u);
        EXPECT_EQ(modeOf(dir / "new.txt"), 0644u);
        EXPECT_EQ(entriesIn(dir.path()), 2u) << "no temporary file is left";
    }
    ::umask(mask);
}

// What becomes of the target between create() and commit() counts: a file that has become
// read-only, a link or a folder put in its place are left as they are; a replaced file takes the
// permissions it has at the commit.
TEST(OutputFile, TheTargetIsLookedAtAgainJustBeforeItIsReplaced)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::function<void(const std::filesystem::path&)> meanwhile;
        const char* says; // nullptr: replaced
        mode_t mode = 0;  // of the replaced file
    };
    // Each case changes out.txt after create() and write() but before commit(). With `says` set,
    // the commit must fail with that text. With it null, the file is replaced and takes `mode`.
    // "removed" expects 0644, the mode umask 0022 gives a new file when there is no target to copy
    // from.
    const Case cases[] = {
        {"made read-only", [](const auto& target) { ::chmod(target.c_str(), 0444); }, "is read-only"},
        {"made a symbolic link",
         [&](const auto& target) {
             std::filesystem::remove(target);
             // elsewhere.txt is never created, so this is a dangling link, and it still must be
             // neither followed nor replaced.
             std::filesystem::create_symlink(dir / "elsewhere.txt", target);
         },
         "is a symbolic link"},
        {"made a folder",
         [](const auto& target) {
             std::filesystem::remove(target);
             std::filesystem::create_directory(target);
         },
         "not a regular file"},
        {"made private", [](const auto& target) { ::chmod(target.c_str(), 0600); }, nullptr, 0600},
        {"removed", [](const auto& target) { std::filesystem::remove(target); }, nullptr, 0644},
    };
    const mode_t mask = ::umask(0022);
    for (auto temporary :
         {BlockFiles::OutputFile::Temporary::Unnamed, BlockFiles::OutputFile::Temporary::Named}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // remove_all, because the previous case may have left a folder or a link at out.txt.
            std::filesystem::remove_all(dir / "out.txt");
            writeFile(dir / "out.txt", "earlier");
            // A known starting mode, so that "made private" shows a change made between create()
            // and commit().
            ASSERT_EQ(::chmod((dir / "out.txt").c_str(), 0644), 0);
            BlockFiles::OutputFile file(temporary);
            ASSERT_TRUE(file.create(dir / "out.txt").ok());
            ASSERT_TRUE(file.write("new").ok());
            c.meanwhile(dir / "out.txt");
            const Status status = file.commit();
            if (c.says) {
                EXPECT_FALSE(status.ok());
                EXPECT_NE(status.message().find(c.says), std::string::npos) << status.message();
                // After a refusal, "new" must not have reached out.txt, whatever now stands there.
                EXPECT_FALSE(std::filesystem::is_regular_file(dir / "out.txt") &&
                             readFile(dir / "out.txt") == "new");
            } else {
                ASSERT_TRUE(status.ok()) << status.message();
                EXPECT_EQ(readFile(dir / "out.txt"), "new");
                EXPECT_EQ(modeOf(dir / "out.txt"), c.mode);
            }
            // One entry, out.txt in whatever form the case left it: the temporary file is gone
            // after both success and refusal.
            EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left";
        }
    }
    ::umask(mask);
}

// A program killed outright can leave a temporary file only where it was replacing a target. Its
// name says whose it is, and the next output made in its folder removes it once that program has
// ended; other programs' files and names that are not ours stay.
TEST(OutputFile, TemporaryFilesOfEndedProgramsAreRemoved)
{
    TempDir dir;
    // The child exits at once. Once waitpid has reaped it, its process id names a program known to
    // have ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string ended = ".padwright-" + std::to_string(child) + "-1-aB3dE6";
    // The parent of this test process is still running, so a file carrying its id must stay.
    const std::string running = ".padwright-" + std::to_string(::getppid()) + "-0-aB3dE6";
    // With no process id in it, this name is not one the cleanup treats as its own.
    const std::string foreign = ".padwright-aB3dE6";
    for (const std::string& name : {ended, running, foreign})
        writeFile(dir / name, "complete output of a killed run");

    BlockFiles::OutputFile file(BlockFiles::OutputFile::Temporary::Named);
    ASSERT_TRUE(file.create(dir / "out.txt").ok());
    ASSERT_TRUE(file.write("text").ok());
    ASSERT_TRUE(file.commit().ok());
    EXPECT_FALSE(std::filesystem::exists(dir / ended));
    EXPECT_TRUE(std::filesystem::exists(dir / running));
    EXPECT_TRUE(std::filesystem::exists(dir / foreign));
    EXPECT_EQ(readFile(dir / "out.txt"), "text");
}

// A signal that ends the program removes the temporary file under way.
TEST(OutputFile, SignalsLeaveNoTemporaryFile)
{
    // Each signal gets a fresh folder and child, so one round's leftovers cannot affect the next.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        writeFile(dir / "out.txt", "earlier");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Installed only in the child, so the test process's own signal handling is left as it
            // was.
            platform::removeTemporaryFilesOnSignals();
            BlockFiles::OutputFile file(BlockFiles::OutputFile::Temporary::Named);
            // Exit codes 3 and 4 set setup failure, or a raise() that returned, apart from the
            // expected death by the signal. The status is printed when the check fails.
            if (!file.create(dir / "out.txt").ok() || !file.write("half").ok())
                ::_exit(3);
            ::raise(signal);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // Only out.txt remains, still holding its earlier bytes.
        EXPECT_EQ(entriesIn(dir.path()), 1u);
        EXPECT_EQ(readFile(dir / "out.txt"), "earlier");
    }
}

// By default open() refuses anything that is not a regular file: a FIFO, which has no writer here,
// and /dev/null, a character device.
TEST(InputFile, SpecialFilesNeverBlock)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const char* path : {"fifo", "/dev/null"}) {
        SCOPED_TRACE(path);
        BlockFiles::InputFile file;
        const Status status =
            file.open(std::string(path) == "fifo" ? dir / path : std::filesystem::path(path));
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find("not a regular file"), std::string::npos) << status.message();
    }
    BlockFiles::InputFile device;
    // Even with pipes allowed, a device such as /dev/zero, whose reads never end, is refused.
    EXPECT_FALSE(device.open("/dev/zero", BlockFiles::SpecialFiles::ReadPipes).ok()) << "devices are refused";

    // Read like standard input: the writer comes later and the bytes arrive once.
    std::thread writer([&] {
        // Opening a FIFO to write waits until a reader opens it, so this thread waits for
        // pipe.open below.
        const int descriptor = ::open((dir / "fifo").c_str(), O_WRONLY);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(::write(descriptor, "a,b\n", 4), 4);
        ::close(descriptor);
    });
    BlockFiles::InputFile pipe;
    ASSERT_TRUE(pipe.open(dir / "fifo", BlockFiles::SpecialFiles::ReadPipes).ok());
    // A FIFO cannot seek, so readInBlocks has to stream it instead of reading by range.
    EXPECT_FALSE(pipe.seekable());
    ByteCollector visitor;
    EXPECT_TRUE(BlockFiles::readInBlocks(pipe, visitor).ok());
    // readInBlocks has returned at end of input, which comes once the writer closes its end, so
    // the join cannot wait forever.
    writer.join();
    EXPECT_EQ(visitor.bytes, "a,b\n");
}

} // namespace
} // namespace padwright
