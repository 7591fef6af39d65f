#include "conversion/FileConversion.h"

#include "TempDir.h"
#include "conversion/RecordingObserver.h"

#include <gtest/gtest.h>

#include <string>

namespace padwright {
namespace {

using test::readFile;
using test::RecordingObserver;
using test::sameBytes;
using test::TempDir;
using test::writeFile;

std::string layout(std::string_view text, std::string_view separator, bool finalBlock)
{
    std::string result;
    OutputBuffer out(result);
    RecordingObserver observer;
    Fixed::CSVStringToFixedLengthString3(text, separator, finalBlock, observer, out);
    return result;
}

// Ragged rows with ", " and CR LF, about size bytes.
std::string sampleText(std::size_t size)
{
    std::string text;
    for (unsigned row = 0; text.size() < size; ++row) {
        const unsigned fields = 1 + row * 7 % 5;
        for (unsigned f = 0; f < fields; ++f) {
            if (f > 0)
                text += row % 3 == 0 ? ", " : ",";
            text += std::string(1 + (row * 13 + f * 7) % 17, static_cast<char>('a' + f));
        }
        text += row % 4 == 0 ? "\r\n" : "\n";
    }
    return text;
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
    while (line.size() < 3 * RFTSFSO::kChunkSize)
        line += line.size() % 2 ? "abcdefgh, " : "ij,";
    const std::string ending = "a,b\n";
    // A line longer than a block, then more: its own block, then the rest.
    EXPECT_TRUE(sameBytes(convertFile(dir, line + "\n" + ending, {",", false}),
                          layout(line + "\n", ",", false) + layout(ending, ",", true)));
    // The same line ending the file, with and without its line feed.
    EXPECT_TRUE(sameBytes(convertFile(dir, line + "\n", {",", false}), layout(line + "\n", ",", true)));
    EXPECT_TRUE(sameBytes(convertFile(dir, line, {",", false}), layout(line, ",", true)));
}

TEST(ConvertFile, InputMayBeItsOwnOutput)
{
    TempDir dir;
    const std::string content = sampleText(200'000);
    writeFile(dir / "notes.txt", content);
    RecordingObserver observer;
    ASSERT_TRUE(ConvertFile(dir / "notes.txt", dir / "notes.txt", {",", true}, observer).ok());
    EXPECT_TRUE(sameBytes(readFile(dir / "notes.txt"), layout(content, ",", true)));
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
        ++writes;
        if (bytes.size() > room)
            return Status::error("cannot write 'out.txt': No space left on device");
        room -= bytes.size();
        return {};
    }
    std::size_t room;
    int writes = 0;
};

TEST(ConvertStream, WriteFailureStopsTheConversion)
{
    TempDir dir;
    writeFile(dir / "in.csv", sampleText(5'000'000));
    for (bool wholeFile : {false, true}) {
        SCOPED_TRACE(wholeFile ? "whole file" : "blocks");
        RFTSFSO::InputFile input;
        ASSERT_TRUE(input.open(dir / "in.csv").ok());
        FullDisk sink(1'500'000);
        RecordingObserver observer;
        const Status status = ConvertStream(input, sink, {",", wholeFile}, observer);
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find("No space left"), std::string::npos);
        EXPECT_EQ(sink.writes, 2) << "nothing more is written after a failed write";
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
