#include "conversion/convert/FileConversion.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/ConversionTexts.h"
#include "conversion/LayoutFields.h"
#include "conversion/RecordingObserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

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

std::string layout(std::string_view text, std::string_view separator, bool finalBlock)
{
    std::string result;
    OutputBuffer out(result);
    RecordingObserver observer;
    ClassicLayout::layOutBlock(text, separator, finalBlock, observer, out);
    return result;
}

std::string convertFile(const TempDir& dir, const std::string& content, const ConversionOptions& options)
{
    writeFile(dir / "in.csv", content);
    RecordingObserver observer;
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", options, observer);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(observer.failures.empty());
    return readFile(dir / "in.txt");
}

TEST(ConvertFile, LaysOutEachBlockOnItsOwn)
{
    TempDir dir;
    const std::string content = sampleText(150'000);
    const std::size_t firstCut = content.rfind('\n', 65535) + 1;
    const std::size_t secondCut = content.rfind('\n', firstCut + 65535) + 1;
    const std::string want = layout(content.substr(0, firstCut), "|", false) +
                             layout(content.substr(firstCut, secondCut - firstCut), "|", false) +
                             layout(content.substr(secondCut), "|", true);
    EXPECT_TRUE(sameBytes(convertFile(dir, content, {"|", false}), want));
}

TEST(ConvertFile, WholeFileLaysOutTheFileAsOneBlock)
{
    TempDir dir;
    const std::string content = sampleText(3'000'000) + "wide, last";
    EXPECT_TRUE(sameBytes(convertFile(dir, content, {" | ", true}), layout(content, " | ", true)));
    EXPECT_EQ(convertFile(dir, "", {",", true}), "");
}

TEST(ConvertFile, LongLineIsLaidOutAsItsOwnBlock)
{
    TempDir dir;
    std::string line;
    while (line.size() < 3 * BlockFiles::kBlockSize)
        line += line.size() % 2 ? "abcdefgh, " : "ij,";
    const std::string ending = "a,b\n";
    // A line longer than a block, then more: its own block, then the rest.
    EXPECT_TRUE(sameBytes(convertFile(dir, line + "\n" + ending, {",", false}),
                          layout(line + "\n", ",", false) + layout(ending, ",", true)));
    // The same line ending the file, with and without its line feed.
    EXPECT_TRUE(sameBytes(convertFile(dir, line + "\n", {",", false}), layout(line + "\n", ",", true)));
    EXPECT_TRUE(sameBytes(convertFile(dir, line, {",", false}), layout(line, ",", true)));
}

TEST(ConvertFile, InputIsNeverReplacedByItsOwnOutput)
{
    TempDir dir;
    const std::string content = sampleText(200'000);
    writeFile(dir / "notes.txt", content);
    std::filesystem::create_hard_link(dir / "notes.txt", dir / "link.txt");
    RecordingObserver observer;
    for (const char* output : {"notes.txt", "link.txt"}) {
        const Status status = ConvertFile(dir / "notes.txt", dir / output, {",", true}, observer);
        EXPECT_FALSE(status.ok()) << output;
        EXPECT_NE(status.message().find(kReplacesInputText), std::string::npos) << status.message();
    }
    EXPECT_EQ(readFile(dir / "notes.txt"), content);
}

TEST(ConvertFile, FailureLeavesEarlierOutputUntouched)
{
    TempDir dir;
    writeFile(dir / "in.txt", "earlier output");
    std::filesystem::create_directory(dir / "in.csv"); // a folder cannot be read as a file
    RecordingObserver observer;
    const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", {}, observer);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(readFile(dir / "in.txt"), "earlier output");

    const Status missing = ConvertFile(dir / "gone.csv", dir / "gone.txt", {}, observer);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.message().find("gone.csv"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// Accepts `room` bytes, then fails like a full disk.
struct FullDisk final : ByteSink
{
    explicit FullDisk(std::size_t room)
        : room(room)
    {
    }
    Status write(std::string_view bytes) override
    {
        writesWhenFull += full;
        if (bytes.size() > room) {
            full = true;
            return Status::error("cannot write 'out.txt': No space left on device");
        }
        room -= bytes.size();
        return {};
    }
    std::size_t room;
    bool full = false;
    int writesWhenFull = 0;
};

TEST(ConvertStream, WriteFailureStopsTheConversion)
{
    TempDir dir;
    writeFile(dir / "in.csv", sampleText(5'000'000));
    for (bool wholeFile : {false, true}) {
        SCOPED_TRACE(wholeFile ? "whole file" : "blocks");
        BlockFiles::InputFile input;
        ASSERT_TRUE(input.open(dir / "in.csv").ok());
        FullDisk sink(1'500'000);
        RecordingObserver observer;
        const Status status = ConvertStream(input, sink, {",", wholeFile}, observer);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find("No space left"), std::string::npos);
        EXPECT_TRUE(sink.full);
        EXPECT_EQ(sink.writesWhenFull, 0) << "nothing more is written after a failed write";
    }
}

// A failed write ends the laying out at once: neither the rest of a record's padding nor the
// records after it in the block are laid out. With records near the longest a layout may describe,
// laying out what can never be written would take hours, or memory without end.
TEST(ConvertStream, AFailedWriteStopsTheLayingOutOfLongRecords)
{
    std::string rows;
    for (int i = 0; i < 100'000; ++i)
        rows += "x\n";
    struct Case
    {
        const char* name;
        std::vector<LayoutField> layout;
        std::vector<std::uint64_t> widths;
        WidthUnit unit;
    };
    const Case cases[] = {
        {"blanks in a gap",
         {test::field("a", 0, 1), test::field("b", kLongestRecord - 1, 1)},
         {},
         WidthUnit::Bytes},
        {"a pad of zeros", {test::field("a", 0, kLongestRecord, Align::Right, "0")}, {}, WidthUnit::Bytes},
        {"a pad of two bytes",
         {test::field("a", 0, kLongestRecord, Align::Left, "\xC3\xA9")},
         {},
         WidthUnit::Chars},
        {"given widths", {}, {1, kLongestRecord}, WidthUnit::Chars},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.layout = c.layout;
        options.widths = c.widths;
        options.widthUnit = c.unit;
        test::MemorySource input(rows);
        FullDisk sink(0);
        RecordingObserver observer;
        const Status status = ConvertStream(input, sink, options, observer);
        EXPECT_EQ(status.message(), "cannot write 'out.txt': No space left on device");
        EXPECT_EQ(sink.writesWhenFull, 0);
    }
}

TEST(ConvertFile, AFailureTheEngineReportsFailsTheFile)
{
    TempDir dir;
    writeFile(dir / "in.csv", sampleText(300'000));
    writeFile(dir / "in.txt", "earlier output");
    for (bool wholeFile : {false, true}) {
        SCOPED_TRACE(wholeFile ? "whole file" : "blocks");
        ActingObserver observer(ActingObserver::Progress, [] { throw std::bad_alloc(); });
        const Status status = ConvertFile(dir / "in.csv", dir / "in.txt", {",", wholeFile}, observer);
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(status.reported()) << "the engine has shown the failure already";
        EXPECT_NE(status.message().find("in.csv"), std::string::npos) << status.message();
        EXPECT_EQ(observer.failures.size(), 1u);
        EXPECT_EQ(readFile(dir / "in.txt"), "earlier output");
        EXPECT_EQ(entriesIn(dir.path()), 2u);
    }
}

// The cells of a long line's blank row are kept in a temporary file beyond 1 MiB of them.
TEST(ConvertStream, ALongLineOfManyCellsFromAPipeKeepsItsBlankRow)
{
    const std::string text = sampleText(1'000) + lineOfManyCells();
    for (const char* separator : {"|", " | ", ""}) {
        for (WidthUnit unit : {WidthUnit::Bytes, WidthUnit::Chars}) {
            SCOPED_TRACE(std::string("'") + separator + "'" +
                         (unit == WidthUnit::Bytes ? "" : ", characters"));
            ConversionOptions options{separator};
            options.widthUnit = unit;
            test::MemorySource file(text);
            test::StringSink fromFile;
            RecordingObserver observer;
            ASSERT_TRUE(ConvertStream(file, fromFile, options, observer).ok());
            test::MemorySource pipe(text, false);
            test::StringSink fromPipe;
            const Status status = ConvertStream(pipe, fromPipe, options, observer);
            ASSERT_TRUE(status.ok()) << status.message();
            EXPECT_TRUE(sameBytes(fromPipe.text, fromFile.text));
        }
    }
}

// A random text of commas, blanks, CR, LF and letters, with lines of any length up to maxLine.
std::string randomText(std::mt19937& random, std::size_t size, std::size_t maxLine)
{
    static constexpr char kBytes[] = "abc,,  \r";
    std::string text;
    while (text.size() < size) {
        const std::size_t line = std::uniform_int_distribution<std::size_t>(0, maxLine)(random);
        for (std::size_t i = 0; i < line; ++i)
            text += kBytes[random() % (sizeof kBytes - 1)];
        text += '\n';
    }
    if (random() % 2)
        text.pop_back(); // ends without a line feed
    return text;
}

// Output and every observer call of the conversion are the same with 1, 2 and 8 threads: the
// window sees the same progress, pumps and byte counts whichever thread laid a block out.
TEST(ConvertStream, AnyNumberOfThreadsGivesTheSameOutputAndCalls)
{
    std::mt19937 random(12);
    const std::string longLine = std::string(70'000, 'x') + ", " + std::string(70'000, 'y') + ",z";
    std::string padded; // the whole-file widths make each block's output too large for a worker
    for (int i = 0; i < 100'000; ++i)
        padded += "a\n";
    padded += std::string(100, 'w') + ",v\n";
    struct Case
    {
        const char* name;
        std::string text;
        bool wholeFileToo = true; // a long line's widths over many rows would make gigabytes
    };
    const Case cases[] = {
        {"empty", ""},
        {"one block", sampleText(1000)},
        {"many blocks", sampleText(700'000)},
        {"random short lines", randomText(random, 500'000, 40)},
        {"random lines near a block's size", randomText(random, 600'000, 70'000)},
        {"long lines among blocks", sampleText(150'000) + longLine + "\n" + sampleText(70'000) + longLine,
         false},
        {"long lines among a few rows", sampleText(2'000) + longLine + "\n" + sampleText(1'000) + longLine},
        {"ends in a long line's line feed", sampleText(2'000) + longLine + "\n"},
        {"much padding", padded},
    };
    for (const Case& c : cases) {
        for (bool wholeFile : {false, true}) {
            if (wholeFile && !c.wholeFileToo)
                continue;
            for (bool seekable : {true, false}) {
                SCOPED_TRACE(std::string(c.name) + (wholeFile ? ", whole file" : ", blocks") +
                             (seekable ? ", file" : ", pipe"));
                std::string expected;
                RecordingObserver first;
                for (unsigned threads : {1u, 2u, 8u}) {
                    ConversionOptions options{" | ", wholeFile};
                    options.threads = threads;
                    test::MemorySource input(c.text, seekable);
                    test::StringSink sink;
                    RecordingObserver observer;
                    const Status status = ConvertStream(input, sink, options, observer);
                    ASSERT_TRUE(status.ok()) << status.message();
                    if (threads == 1) {
                        expected = sink.text;
                        first = observer;
                        continue;
                    }
                    EXPECT_TRUE(sameBytes(sink.text, expected)) << threads << " threads";
                    EXPECT_EQ(observer.percents, first.percents) << threads << " threads";
                    EXPECT_EQ(observer.pumps, first.pumps) << threads << " threads";
                    EXPECT_EQ(observer.bytes, c.text.size()) << threads << " threads";
                }
            }
        }
    }
    // The one-thread way is the layout of each block on its own.
    const std::string text = sampleText(300'000);
    test::MemorySource input(text);
    test::StringSink sink;
    RecordingObserver observer;
    ConversionOptions options{","};
    options.threads = 8;
    ASSERT_TRUE(ConvertStream(input, sink, options, observer).ok());
    EXPECT_TRUE(sameBytes(sink.text, convertFile(TempDir(), text, {","})));
}

// The report names the first line of the first block whose widths differ from those of the block
// before it: the same from a file and from a pipe, with one thread and two, and the output is the
// same as without a report.
TEST(ConvertStream, ReportsWhereTheBlocksWidthsFirstChange)
{
    auto lines = [](std::size_t count, std::string_view line) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += line;
        return text;
    };
    constexpr std::uint64_t kPerBlock = BlockFiles::kBlockSize / 8; // lines of 8 bytes in a block
    const std::string same = "aaaa,bb\n";
    const std::string x(70'000, 'x');
    // Exactly a block, whose output (1896 rows padded to 3000 bytes) is more than a worker holds.
    const std::string padded = std::string(2'998, 'w') + ",v\n" + lines(1'895, std::string(30, 'a') + ",b\n");
    // Longer than a block, and more fields than are kept.
    const std::string manyFields(std::max<std::size_t>(ClassicLayout::WidthsDigest::kKept + 10, 70000), ',');
    struct Case
    {
        const char* name;
        std::string text;
        std::uint64_t line;
    };
    const Case cases[] = {
        {"one block", lines(100, same) + "aaaaaaa,b,c\n", 0},
        {"blocks of the same widths", lines(3 * kPerBlock + 5, same), 0},
        {"a wider field in a later block", lines(2 * kPerBlock + 100, same) + "aaa,bbb\n" + lines(500, same),
         2 * kPerBlock + 1},
        {"more columns in a later block", lines(kPerBlock + 7, same) + "aa,bb,c\n" + lines(500, same),
         kPerBlock + 1},
        {"a long line between blocks", lines(kPerBlock + 10, same) + x + ",y\n" + lines(500, same),
         kPerBlock + 11},
        {"long lines of the same widths, then a block", // ", " reads as ","; a CR stays in its field
         x + ", y\r\n" + x + ",yy\n" + x + ", yy\n" + lines(10, same), 4},
        {"long lines that differ", x + ",y\n" + x + ",yy", 2},
        {"long lines of more fields than are kept",
         manyFields + "\n" + manyFields + "\n" + manyFields + "x\n" + manyFields, 3},
        {"blocks that a worker cannot hold", padded + padded + padded + lines(10, "aa,bb,c\n"), 3 * 1896 + 1},
    };
    for (const Case& c : cases) {
        for (bool seekable : {true, false}) {
            for (unsigned threads : {1u, 2u}) {
                SCOPED_TRACE(std::string(c.name) + (seekable ? ", file, " : ", pipe, ") +
                             std::to_string(threads) + " threads");
                ConversionOptions options{" "};
                options.threads = threads;
                RecordingObserver observer;
                test::MemorySource plainInput(c.text, seekable, {7001});
                test::StringSink plain;
                ASSERT_TRUE(ConvertStream(plainInput, plain, options, observer).ok());
                test::MemorySource input(c.text, seekable, {7001});
                test::StringSink sink;
                ConversionReport report;
                report.widthsChangeLine = 99; // told, not left as it was
                const Status status = ConvertStream(input, sink, options, observer, &report);
                ASSERT_TRUE(status.ok()) << status.message();
                EXPECT_EQ(report.widthsChangeLine, c.line);
                EXPECT_TRUE(sameBytes(sink.text, plain.text));
            }
        }
    }
}

// A failure in reading, in laying out (on a worker) or in writing stops the file: the failure is
// reported once, the earlier output stays and no temporary file is left.
TEST(ConvertStream, AFailureInAnyStageLeavesTheEarlierOutput)
{
    std::string rows;
    for (int i = 0; i < 200'000; ++i)
        rows += "ab,cd,ef\n";
    // Bytes accepted, then the disk is full.
    struct FailingWrite final : ByteSink
    {
        explicit FailingWrite(ByteSink& target)
            : target(target)
        {
        }
        Status write(std::string_view bytes) override
        {
            if (written + bytes.size() > 1'500'000)
                return Status::error("cannot write 'in.txt': No space left on device");
            written += bytes.size();
            return target.write(bytes);
        }
        ByteSink& target;
        std::size_t written = 0;
    };
    enum Stage
    {
        Read,
        ReadWholeFile, // the measuring pass
        Layout,
        Write,
    };
    for (Stage stage : {Read, ReadWholeFile, Layout, Write}) {
        for (unsigned threads : {1u, 2u, 8u}) {
            SCOPED_TRACE("stage " + std::to_string(stage) + ", " + std::to_string(threads) + " threads");
            TempDir dir;
            writeFile(dir / "in.txt", "earlier output");
            test::MemorySource input(rows);
            ConversionOptions options{"|", stage == Layout || stage == ReadWholeFile};
            options.threads = threads;
            if (stage == Read || stage == ReadWholeFile)
                input.failAt = 200'000;
            if (stage == Layout) // the second pass meets a wider field than the first measured
                input.second = rows.substr(0, 150'000) + "abcdefgh" + rows.substr(150'000);
            {
                BlockFiles::OutputFile target(BlockFiles::OutputFile::Temporary::Named);
                ASSERT_TRUE(target.create(dir / "in.txt").ok());
                FailingWrite sink(target);
                RecordingObserver observer;
                const Status status = ConvertStream(input, sink, options, observer);
                EXPECT_FALSE(status.ok());
                if (stage == Layout) {
                    EXPECT_TRUE(status.reported());
                    ASSERT_EQ(observer.failures.size(), 1u);
                    EXPECT_EQ(observer.failures[0].description, ClassicLayout::kInputChanged);
                } else {
                    EXPECT_NE(status.message().find(stage == Write ? "No space" : "Input/output"),
                              std::string::npos)
                        << status.message();
                    EXPECT_TRUE(observer.failures.empty());
                }
                EXPECT_EQ(entriesIn(dir.path()), 2u) << "the temporary file, until the target dies";
            }
            EXPECT_EQ(readFile(dir / "in.txt"), "earlier output");
            EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left";
        }
    }
}

// A sink that stops taking writes (the window closed, the user stopped) stops the conversion between
// blocks, whichever thread writes: nothing more is written and the rest of the file is not read on.
TEST(ConvertStream, ASinkThatRefusesStopsTheConversionSoon)
{
    struct Refusing final : ByteSink
    {
        Status write(std::string_view bytes) override
        {
            if (Status refused = accepting(); !refused.ok()) {
                ++refusedWrites;
                return refused;
            }
            written.fetch_add(bytes.size());
            return {};
        }
        Status accepting() const override
        {
            return written.load() >= 500'000 ? Status::error("the run was stopped") : Status{};
        }
        std::atomic<std::size_t> written{0};
        int refusedWrites = 0;
    };
    const std::string text = sampleText(8'000'000);
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        test::MemorySource input(text);
        Refusing sink;
        RecordingObserver observer;
        ConversionOptions options{" "};
        options.threads = threads;
        const Status status = ConvertStream(input, sink, options, observer);
        EXPECT_EQ(status.message(), "the run was stopped");
        EXPECT_LE(sink.refusedWrites, 1);
        EXPECT_LT(observer.bytes, 2'000'000u) << "the conversion ran on";
    }
}

// A block that a worker fails to read (the cut around its end was read) fails the file in either
// pass, with the reading's own message.
TEST(ConvertStream, AReadFailureOnAWorkerFailsTheFile)
{
    // Fails reads of more than a cut's few kilobytes that start between 100,000 and 300,000, in
    // the first pass only: a failure in the whole file's measuring pass must not go unseen.
    struct FailingLargeReads final : BlockFiles::ByteSource
    {
        explicit FailingLargeReads(std::string_view text)
            : inner(text)
        {
        }
        Status read(char* buffer, std::size_t size, std::size_t& got) override
        {
            return inner.read(buffer, size, got);
        }
        bool seekable() const override { return true; }
        Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override
        {
            if (!rewound && size > 8192 && offset >= 100'000 && offset < 300'000)
                return Status::error("cannot read 'in.csv': Input/output error");
            return inner.readAt(offset, buffer, size, got);
        }
        Status rewind() override
        {
            rewound = true;
            return inner.rewind();
        }
        const std::string& name() const override { return inner.name(); }
        test::MemorySource inner;
        bool rewound = false;
    };
    const std::string text = sampleText(1'000'000);
    for (bool wholeFile : {false, true}) {
        for (unsigned threads : {2u, 8u}) {
            SCOPED_TRACE(std::string(wholeFile ? "whole file, " : "blocks, ") + std::to_string(threads) +
                         " threads");
            FailingLargeReads input(text);
            test::StringSink sink;
            RecordingObserver observer;
            ConversionOptions options{"|", wholeFile};
            options.threads = threads;
            const Status status = ConvertStream(input, sink, options, observer);
            EXPECT_FALSE(status.ok());
            EXPECT_NE(status.message().find("Input/output"), std::string::npos) << status.message();
            EXPECT_TRUE(observer.failures.empty());
        }
    }
}

TEST(OutputFileName, ReplacesTheLastExtensionOfTheName)
{
    EXPECT_EQ(OutputFileName("sales.2021.csv"), "sales.2021.txt");
    EXPECT_EQ(OutputFileName("report"), "report.txt");
    EXPECT_EQ(OutputFileName(".csv"), ".csv.txt");
    EXPECT_EQ(OutputFileName("notes.txt"), "notes.txt");
    EXPECT_EQ(OutputFileName("a."), "a.txt");
}

} // namespace
} // namespace padwright
