// The conversion's behaviours that rest on POSIX: modification times, pipes, TMPDIR, mounts and
// the threads listed in /proc.
#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/ConversionTexts.h"
#include "conversion/LayoutFields.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace padwright {
namespace {

using test::ActingObserver;
using test::entriesIn;
using test::lineOfManyCells;
using test::readFile;
using test::RecordingObserver;
using test::sameBytes;
using test::sampleText;
using test::TempDir;
using test::writeFile;

void setOldModificationTime(const std::filesystem::path& path)
{
    const timeval times[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(ConvertFile, InputThatChangesMidwayIsNotWritten)
{
    std::string rows;
    for (int i = 0; i < 20000; ++i)
        rows += "ab,cd\n";
    const std::string wider = std::string(600, 'Z') + [] {
        std::string fields;
        for (int i = 0; i < 200; ++i)
            fields += ",y";
        return fields;
    }();
    struct Case
    {
        const char* name;
        bool wholeFile;
        ActingObserver::Hook hook;
        std::function<void(const std::filesystem::path&)> change;
    };
    const Case cases[] = {
        // The second pass meets a field wider, and more columns, than the first pass measured.
        {"whole file, overwritten ahead of the second pass", true, ActingObserver::BytesDone,
         [&](const std::filesystem::path& in) {
             std::FILE* file = std::fopen(in.c_str(), "r+");
             std::fseek(file, 80'000, SEEK_SET);
             std::fwrite(wider.data(), 1, wider.size(), file);
             std::fclose(file);
         }},
        {"whole file, appended to", true, ActingObserver::BytesDone,
         [&](const std::filesystem::path& in) {
             std::FILE* file = std::fopen(in.c_str(), "a");
             std::fputs("more,rows\n", file);
             std::fclose(file);
         }},
        {"per block, truncated", false, ActingObserver::Progress,
         [](const std::filesystem::path& in) { std::filesystem::resize_file(in, 1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "in.csv", rows);
        setOldModificationTime(dir / "in.csv");
        writeFile(dir / "in.txt", "earlier output");
        ActingObserver observer(c.hook, [&] { c.change(dir / "in.csv"); });
        const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", {"|", c.wholeFile}, observer);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find("changed while being converted"), std::string::npos)
            << status.message();
        EXPECT_EQ(readFile(dir / "in.txt"), "earlier output");
        EXPECT_EQ(entriesIn(dir.path()), 2u) << "no temporary file is left";
    }
}

// A pipe's bytes can be read only once: blocks and long lines stream through, a whole-file layout
// goes through a spool file, with the same result as from a file.
TEST(ConvertStream, PipeGivesTheSameOutputAsAFile)
{
    TempDir dir;
    // Lines longer than a block among blocks of short lines; fewer rows for the whole-file
    // layout, which pads every row to the long line's fields.
    const std::string longLine = std::string(70'000, 'x') + ", " + std::string(70'000, 'y') + ",z";
    for (bool wholeFile : {false, true}) {
        SCOPED_TRACE(wholeFile ? "whole file" : "blocks");
        const std::size_t size = wholeFile ? 2'000 : 150'000;
        const std::string content = sampleText(size) + longLine + "\n" + sampleText(size / 2) + longLine;
        writeFile(dir / "in.csv", content);
        const ConversionOptions options{"|", wholeFile};
        RecordingObserver observer;
        ASSERT_TRUE(ConvertFile(dir / "in.csv", dir / "in.txt", options, observer).ok());

        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            std::string_view rest = content;
            while (!rest.empty()) {
                const ssize_t n = ::write(ends[1], rest.data(), std::min<std::size_t>(rest.size(), 7000));
                ASSERT_GT(n, 0);
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(ends[1]);
        });
        BlockFiles::InputFile input;
        ASSERT_TRUE(input.openDescriptor(ends[0], "standard input").ok());
        EXPECT_FALSE(input.seekable());
        test::StringSink sink;
        const Status status = ConvertStream(input, sink, options, observer);
        writer.join();
        ::close(ends[0]);
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_TRUE(sameBytes(sink.text, readFile(dir / "in.txt")));
    }
}

// Names the engine's temporary folder (TMPDIR) while it lives.
class TemporaryFolderAt
{
public:
    explicit TemporaryFolderAt(const std::filesystem::path& folder)
    {
        if (const char* earlier = std::getenv("TMPDIR"))
            m_earlier = earlier;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt()
    {
        if (m_earlier)
            ::setenv("TMPDIR", m_earlier->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    std::optional<std::string> m_earlier;
};

// A line longer than a block needs no second reading, so from a pipe it streams through every
// layout that lays each block out on its own, with no temporary file at all (the temporary folder
// here does not exist), even where the file ends in its line feed and a blank row follows it:
// the output is the same as from a file, read in pieces that cut fields and UTF-8 characters.
TEST(ConvertStream, ALongLineFromAPipeStreamsWithoutATemporaryFile)
{
    TempDir dir;
    const TemporaryFolderAt missing(dir / "no-such-folder");
    const std::string longLine = std::string(70'000, 'x') + ", " + std::string(70'000, 'y') + ",z";
    std::string accented;
    for (int i = 0; i < 20'000; ++i)
        accented += "\xC3\xA9t\xC3\xA9,, \xC3\xBC,";
    const std::string quoted = "a,\"" + std::string(70'000, 'q') + "\n\"\"" + std::string(9, 'r') + "\",b\n";
    const std::string texts[] = {
        sampleText(150'000) + longLine + "\n" + sampleText(70'000) + longLine,
        sampleText(2'000) + longLine + "\n",
        sampleText(2'000) + longLine + "\r\n",
        accented + "\n",
        quoted + sampleText(1'000) + quoted,
        std::string(3'000'000, '\0'), // standard input of zeros, which never ends in a line feed
    };
    struct Case
    {
        const char* name;
        std::function<void(ConversionOptions&)> set;
    };
    const Case cases[] = {
        {"classic", [](ConversionOptions&) {}},
        {"classic, 2 threads", [](ConversionOptions& o) { o.threads = 2; }},
        {"LF row ends, 2 threads",
         [](ConversionOptions& o) {
             o.rowEnd = RowEnd::Lf;
             o.threads = 2;
         }},
        {"widths in characters", [](ConversionOptions& o) { o.widthUnit = WidthUnit::Chars; }},
        {"standard CSV", [](ConversionOptions& o) { o.reading = Reading::Csv; }},
    };
    for (const Case& c : cases) {
        ConversionOptions options{" | "};
        options.threads = 1;
        c.set(options);
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(text.size()) + " bytes");
            test::MemorySource file(text);
            test::StringSink fromFile;
            RecordingObserver observer;
            ASSERT_TRUE(ConvertStream(file, fromFile, options, observer).ok());
            test::MemorySource pipe(text, false, {7001});
            test::StringSink fromPipe;
            const Status status = ConvertStream(pipe, fromPipe, options, observer);
            ASSERT_TRUE(status.ok()) << status.message();
            EXPECT_TRUE(sameBytes(fromPipe.text, fromFile.text));
        }
    }
}

// A file system of a few megabytes mounted on a folder while it lives (root only).
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const std::filesystem::path& folder)
        : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=32m") == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

// What a pipe must leave in the temporary folder (the whole-file layout's copy of it, a long
// line's blank row) never takes its file system below 1 GiB, or 5%, free: a small one takes
// nothing, and the message names the folder and TMPDIR. A long line that needs no blank row after
// it converts all the same.
TEST(ConvertStream, APipeIsNeverSpooledIntoANearlyFullTemporaryFolder)
{
    TempDir dir;
    const SmallFileSystem small(dir / "small");
    if (!small.mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    const TemporaryFolderAt temporary(dir / "small");
    struct Case
    {
        const char* name;
        std::string text;
        bool wholeFile;
        const char* purpose; // null: converted
    };
    const Case cases[] = {
        {"whole file", sampleText(3'000'000), true, "for a second reading"},
        {"blank row of many cells", lineOfManyCells(), false, "for the blank row after its last line"},
        {"many cells, no blank row", lineOfManyCells() + "a,b", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemorySource pipe(c.text, false);
        test::StringSink sink;
        RecordingObserver observer;
        const Status status = ConvertStream(pipe, sink, {"|", c.wholeFile}, observer);
        if (!c.purpose) {
            EXPECT_TRUE(status.ok()) << status.message();
            continue;
        }
        EXPECT_EQ(status.message(), std::string("cannot hold 'in.csv' ") + c.purpose +
                                        ": the temporary folder '" + (dir / "small").string() +
                                        "' is nearly full (TMPDIR may name a folder with more room)");
    }
}

// A record longer than the room left for its output fails the file before anything is laid out,
// saying what it needs; a file without records still converts. Records that fit one by one fail at
// the first write that does not. No case leaves a file behind.
TEST(ConvertFile, ARecordLongerThanTheFreeSpaceFailsAtOnce)
{
    TempDir dir;
    const SmallFileSystem small(dir / "small");
    if (!small.mounted())
        GTEST_SKIP() << "mounting a small file system needs root";
    writeFile(dir / "one.csv", "x\n");
    writeFile(dir / "three.csv", "x\ny\nz\n");
    writeFile(dir / "empty.csv", "");
    const std::string output = (dir / "small" / "out.txt").string();
    struct Case
    {
        const char* input;
        std::uint64_t gap; // where the layout's second field starts
        std::string says;  // empty: converted
    };
    const Case cases[] = {
        {"one.csv", 40'000'000,
         "cannot write '" + output + "': No space left on device: one record takes 40000003 bytes, and "},
        {"empty.csv", 40'000'000, ""},
        {"three.csv", 15'000'000, "cannot write '" + output + "': No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ConversionOptions options;
        options.layout = {test::field("a", 0, 1), test::field("b", c.gap, 1)};
        RecordingObserver observer;
        const Status status = ConvertFile(dir / c.input, output, options, observer);
        if (c.says.empty()) {
            EXPECT_TRUE(status.ok()) << status.message();
            EXPECT_EQ(readFile(output), "");
            std::filesystem::remove(output);
        } else {
            EXPECT_EQ(status.message().rfind(c.says, 0), 0u) << status.message();
        }
        EXPECT_EQ(entriesIn(dir / "small"), 0u);
    }
}

// The process's threads now.
std::size_t threadsRunning()
{
    return entriesIn("/proc/self/task");
}

// Writes nothing, and keeps the most threads the process had at any write.
struct ThreadCountingSink final : ByteSink
{
    Status write(std::string_view) override
    {
        most = std::max(most, threadsRunning());
        return {};
    }
    std::size_t most = 0;
};

// A worker more than the cores would only take memory: however many threads the options ask
// for, no more workers than cores start.
TEST(ConvertStream, NoMoreWorkersStartThanThereAreCores)
{
    const std::string text = sampleText(4'000'000);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::thread([] {}).join(); // a thread sanitizer starts its own thread with the first one
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "file" : "pipe");
        ConversionOptions options{"|"};
        options.threads = 64;
        test::MemorySource input(text, seekable);
        ThreadCountingSink sink;
        RecordingObserver observer;
        const std::size_t before = threadsRunning();
        ASSERT_TRUE(ConvertStream(input, sink, options, observer).ok());
        EXPECT_LE(sink.most, before + cores);
    }
}

} // namespace
} // namespace padwright
