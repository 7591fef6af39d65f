#include "cli/Cli.h"

#include "TempDir.h"
#include "conversion/FileConversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace padwright {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

struct StringSink final : ByteSink
{
    Status write(std::string_view bytes) override
    {
        text += bytes;
        return {};
    }
    std::string text;
};

struct CliRun
{
    int status;
    std::string output; // standard output
    std::string errors;
};

// Runs the command line with `input` on standard input (through a pipe).
CliRun run(const std::vector<std::string>& args, std::string_view input = "")
{
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    EXPECT_LT(input.size(), 60000u) << "must fit the pipe";
    EXPECT_EQ(::write(pipeEnds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(pipeEnds[1]);
    StringSink output;
    std::ostringstream errors;
    cli::Io io{pipeEnds[0], output, errors, false};
    const int status = cli::runCli(args, io);
    ::close(pipeEnds[0]);
    return {status, output.text, errors.str()};
}

TEST(Cli, ConvertsStandardInputToStandardOutput)
{
    const CliRun result = run({"--sep", "|", "-"}, "id,name\nx,Lee, Ann\n");
    EXPECT_EQ(result.status, cli::kExitOk);
    EXPECT_EQ(result.output, "id|name|   |\r\nx |Lee |Ann|\r\n  |    |  |\r\n");
    EXPECT_EQ(result.errors, "");

    EXPECT_EQ(run({"--sep", "", "-"}, "ab,c\nd,ef\n").output, "abc \r\nd ef\r\n   \r\n");
    EXPECT_EQ(run({"-"}, "a,b").output, "a b \r\n") << "the default separator is one blank";
}

TEST(Cli, WritesEachOutputBesideItsInput)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "sales.old");
    writeFile(dir / "sales.old" / "data", "a,bb\n");
    writeFile(dir / "prices.2021.csv", "x,y\n");
    const CliRun result =
        run({"--sep", ",", (dir / "sales.old" / "data").string(), (dir / "prices.2021.csv").string()});
    EXPECT_EQ(result.status, cli::kExitOk) << result.errors;
    EXPECT_EQ(readFile(dir / "sales.old" / "data.txt"), "a,bb,\r\n , ,\r\n");
    EXPECT_EQ(readFile(dir / "prices.2021.txt"), "x,y,\r\n ,,\r\n");
}

TEST(Cli, ConvertsEveryMatchingFileOfAFolderIntoOneFolder)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "in" / "deeper");
    std::filesystem::create_directories(dir / "out");
    writeFile(dir / "in" / "a.csv", "1,2\n");
    writeFile(dir / "in" / "deeper" / "b.csv", "3,4\n");
    writeFile(dir / "in" / "notes.dat", "skip,me\n");
    writeFile(dir / "in" / "upper.CSV", "skip,me\n");
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const CliRun result = run({"-q", "-j", jobs, "-o", (dir / "out").string(), (dir / "in").string()});
        EXPECT_EQ(result.status, cli::kExitOk) << result.errors;
        EXPECT_EQ(readFile(dir / "out" / "a.txt"), "1 2 \r\n   \r\n");
        EXPECT_EQ(readFile(dir / "out" / "b.txt"), "3 4 \r\n   \r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 2);
    }
    const CliRun dat = run({"--ext", "dat", "-o", (dir / "out").string(), (dir / "in").string()});
    EXPECT_EQ(dat.status, cli::kExitOk);
    EXPECT_EQ(readFile(dir / "out" / "notes.txt"), "skip me \r\n       \r\n");
}

TEST(Cli, FailedInputIsReportedAndTheOthersStillConvert)
{
    TempDir dir;
    writeFile(dir / "good.csv", "a,b\n");
    writeFile(dir / "late.csv", "c,d\n");
    const CliRun result =
        run({(dir / "good.csv").string(), (dir / "missing.csv").string(), (dir / "late.csv").string()});
    EXPECT_EQ(result.status, cli::kExitFailed);
    EXPECT_EQ(result.errors, "padwright-cli: cannot open '" + (dir / "missing.csv").string() +
                                 "': No such file or directory\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "good.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "late.txt"));
}

TEST(Cli, TwoInputsNeverWriteTheSameOutput)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "x");
    std::filesystem::create_directories(dir / "y");
    writeFile(dir / "x" / "a.csv", "from,x\n");
    writeFile(dir / "y" / "a.csv", "from,y\n");
    const CliRun result =
        run({"-o", dir.path().string(), (dir / "x" / "a.csv").string(), (dir / "y" / "a.csv").string()});
    EXPECT_EQ(result.status, cli::kExitFailed);
    EXPECT_NE(result.errors.find("is also the output of"), std::string::npos) << result.errors;
    EXPECT_EQ(readFile(dir / "a.txt"), "from x \r\n      \r\n");
}

TEST(Cli, WholeFileMeasuresWidthsOverTheWholeFile)
{
    std::string input;
    for (int i = 0; i < 20000; ++i)
        input += i == 19999 ? "wide-last-field,z\n" : "a,b\n";
    TempDir dir;
    writeFile(dir / "in.csv", input);
    ASSERT_EQ(run({"--whole-file", (dir / "in.csv").string()}).status, cli::kExitOk);
    const std::string output = readFile(dir / "in.txt");
    EXPECT_EQ(output.substr(0, 22), "a               b \r\na ");
    ASSERT_EQ(run({(dir / "in.csv").string()}).status, cli::kExitOk);
    EXPECT_EQ(readFile(dir / "in.txt").substr(0, 10), "a b \r\na b ") << "blocks are laid out on their own";
}

TEST(Cli, UsageErrorsExitWithTwo)
{
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--frobnicate", "a.csv"},
        {"-j", "0", "a.csv"},
        {"-j", "x", "a.csv"},
        {"--sep"},
        {"-o", (dir / "nowhere").string(), "a.csv"},
    };
    for (const auto& args : cases) {
        const CliRun result = run(args);
        EXPECT_EQ(result.status, cli::kExitUsage) << ::testing::PrintToString(args);
        EXPECT_EQ(result.errors.rfind("padwright-cli: ", 0), 0u) << result.errors;
    }
    EXPECT_EQ(run({"--help"}).status, cli::kExitOk);
    EXPECT_NE(run({"--version"}).errors.find("padwright-cli 1."), std::string::npos);
}

TEST(Cli, RealProgramPipesStandardInputToStandardOutput)
{
    TempDir dir;
    writeFile(dir / "in.csv", "a, b\r\ncc,d\r\n");
    const std::string command = std::string(PADWRIGHT_CLI_PATH) + " --sep '|' - < '" +
                                (dir / "in.csv").string() + "' > '" + (dir / "out.txt").string() +
                                "' && cat '" + (dir / "in.csv").string() + "' | " + PADWRIGHT_CLI_PATH +
                                " --sep '|' --whole-file - > '" + (dir / "piped.txt").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "out.txt"), "a |b\r|\r\ncc|d\r|\r\n  | |\r\n");
    EXPECT_EQ(readFile(dir / "piped.txt"), "a |b\r|\r\ncc|d\r|\r\n  | |\r\n");
}

} // namespace
} // namespace padwright
