/*
 * Tests the command line in process through cli::runCli, with no child program. run() writes the
 * given input into a pipe, closes the pipe's write end, and passes runCli an Io with the pipe's
 * read end, a string sink for standard output, a string stream for standard error and two terminal
 * flags; it returns the status and both texts. ConventionCase rows go through expectConventions,
 * which makes a fresh folder of fixed files, replaces "@" with that folder's path, and matches
 * output and errors as whole-text regular expressions. Other tests loop over inline Case structs
 * on option parsing, folders, shareCores, saved layouts, --to-csv, code pages and --verify.
 */
#include "cli/Cli.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "cli/CliTestSupport.h"
#include "conversion/convert/FileConversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <span>
#include <sstream>

namespace padwright {
namespace {

using test::entriesOf;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Result of one in-process run: the status runCli returned and the two texts collected.
struct CliRun
{
    int status;
    std::string output; // standard output
    std::string errors;
};

// Which standard streams the in-process run takes for terminals (they are a pipe and a string).
struct Terminal
{
    // True makes the run take standard input for a terminal: with no input named, that is a usage
    // error even while the pipe holds data.
    bool input = false;
    // True makes the run take standard error for a terminal, where it writes a summary line unless
    // -q.
    bool errors = false;
};

// Runs the command line with `input` on standard input (through a pipe).
CliRun run(const std::vector<std::string>& args, std::string_view input = "", Terminal terminal = {})
{
    // The whole input goes into the pipe before runCli reads anything, so it must fit the pipe's
    // buffer, or the write would block with no reader.
    int pipeEnds[2];
    EXPECT_EQ(test::makePipe(pipeEnds), 0);
    EXPECT_LT(input.size(), 60000u) << "must fit the pipe";
    EXPECT_EQ(test::writeTo(pipeEnds[1], input), static_cast<long long>(input.size()));
    // Closing the write end lets the reader see end of file after the input.
    test::closeDescriptor(pipeEnds[1]);
    test::StringSink output;
    std::ostringstream errors;
    // cli::Io takes the errors flag before the input flag, the reverse of Terminal's field order.
    cli::Io io{pipeEnds[0], output, errors, terminal.errors, terminal.input};
    const int status = cli::runCli(args, io);
    // The read end is closed only after runCli returns.
    test::closeDescriptor(pipeEnds[0]);
    return {status, output.text, errors.str()};
}

TEST(Cli, ConvertsStandardInputToStandardOutput)
{
    // Each column takes its widest field: id and x give 2, name and Lee give 4. The third column,
    // found only in the second row, takes 3 from "Ann" once its leading blank is dropped, and the
    // header row pads that missing field with blanks. A separator follows every field, and the
    // text after the last line feed becomes a closing blank row.
    const CliRun result = run({"--sep", "|", "-"}, "id,name\nx,Lee, Ann\n");
    EXPECT_EQ(result.status, cli::kExitOk);
    EXPECT_EQ(result.output, "id|name|   |\r\nx |Lee |Ann|\r\n  |    |  |\r\n");
    EXPECT_EQ(result.errors, "");

    // An empty separator puts fields side by side: "ab", then "c " padded to the second column's
    // two bytes.
    EXPECT_EQ(run({"--sep", "", "-"}, "ab,c\nd,ef\n").output, "abc \r\nd ef\r\n   \r\n");
    // Input with no final line feed gives no closing blank row.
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

// A folder is walked down into deeper, and every output lands directly in -o's folder with no
// subfolders. The *.csv match ignores letter case and keeps the stem's case (UPPER.CSV gives
// UPPER.txt), while names starting with ~ and hidden files are left out.
TEST(Cli, ConvertsEveryMatchingFileOfAFolderIntoOneFolder)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "in" / "deeper");
    std::filesystem::create_directories(dir / "out");
    writeFile(dir / "in" / "a.csv", "1,2\n");
    writeFile(dir / "in" / "deeper" / "b.csv", "3,4\n");
    writeFile(dir / "in" / "notes.dat", "skip,me\n");
    writeFile(dir / "in" / "UPPER.CSV", "up,per\n");  // letter case does not matter
    writeFile(dir / "in" / "~lock.csv", "skip,me\n"); // as "Add All" leaves them out
    writeFile(dir / "in" / ".hidden.csv", "skip,me\n");
    test::hideFile(dir / "in" / ".hidden.csv"); // hidden by its attribute on Windows
    // Runs with one job and with three into the same out folder, so the second run replaces the
    // first's outputs.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const CliRun result = run({"-q", "-j", jobs, "-o", (dir / "out").string(), (dir / "in").string()});
        EXPECT_EQ(result.status, cli::kExitOk) << result.errors;
        EXPECT_EQ(readFile(dir / "out" / "a.txt"), "1 2 \r\n   \r\n");
        EXPECT_EQ(readFile(dir / "out" / "b.txt"), "3 4 \r\n   \r\n");
        EXPECT_EQ(readFile(dir / "out" / "UPPER.txt"), "up per \r\n      \r\n");
        // Exactly three outputs after both runs: notes.dat, ~lock.csv and .hidden.csv gave none.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 3);
    }
    // --ext dat picks notes.dat, which the default *.csv left out.
    const CliRun dat = run({"--ext", "dat", "-o", (dir / "out").string(), (dir / "in").string()});
    EXPECT_EQ(dat.status, cli::kExitOk);
    EXPECT_EQ(readFile(dir / "out" / "notes.txt"), "skip me \r\n       \r\n");
}

// Files at once and their layout threads never number more than the cores in all, whatever -j
// and --threads ask for: each thread takes memory for its blocks.
TEST(Cli, FilesAtOnceAndTheirThreadsShareTheCores)
{
    // The rows fit files = min(jobs, files, cores), at least 1, and threadsPerFile = cores / files
    // rounded down, capped by --threads when given. For example, -j 3 on 8 cores gives 3 files of
    // 8 / 3 = 2 threads, and -j 8 with 20 files on 2 cores gives 2 files of 1 thread.
    struct Case
    {
        const char* name;
        unsigned jobs;
        std::size_t files;
        unsigned threads; // 0: not given
        unsigned cores;
        // Expected split: files at once, and threads for each.
        cli::CoreShare want;
    };
    const Case cases[] = {
        {"one file takes every core", 1, 1, 0, 4, {1, 4}},
        {"--threads 8 on 2 cores", 1, 1, 8, 2, {1, 2}},
        {"--threads below the cores", 1, 1, 3, 8, {1, 3}},
        {"-j 8 --threads 8 on 2 cores", 8, 20, 8, 2, {2, 1}},
        {"-j 8 on 2 cores", 8, 20, 0, 2, {2, 1}},
        {"-j 3 on 8 cores", 3, 20, 0, 8, {3, 2}},
        {"-j 4 with 2 files on 8 cores", 4, 2, 0, 8, {2, 4}},
        {"-j 2 --threads 1 on 8 cores", 2, 20, 1, 8, {2, 1}},
        {"no file", 4, 0, 0, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cli::CoreShare share = cli::shareCores(c.jobs, c.files, c.threads, c.cores);
        EXPECT_EQ(share.files, c.want.files);
        EXPECT_EQ(share.threadsPerFile, c.want.threadsPerFile);
    }
}

// A missing input in the middle is reported on one line with the system's reason and makes the
// status kExitFailed, while the inputs before and after it still convert.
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

// Two inputs with the same stem in different folders share one output name in -o's folder: the
// first named keeps it, and the second is refused.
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
    // a.txt holds x's content, so the second input never wrote over it.
    EXPECT_EQ(readFile(dir / "a.txt"), "from x \r\n      \r\n");
}

// 20,000 rows of 4 bytes make 80,000 bytes, more than one 64 KiB block, and only the last row
// holds the 15-byte field.
TEST(Cli, WholeFileMeasuresWidthsOverTheWholeFile)
{
    std::string input;
    for (int i = 0; i < 20000; ++i)
        input += i == 19999 ? "wide-last-field,z\n" : "a,b\n";
    TempDir dir;
    writeFile(dir / "in.csv", input);
    ASSERT_EQ(run({"--whole-file", (dir / "in.csv").string()}).status, cli::kExitOk);
    const std::string output = readFile(dir / "in.txt");
    // With --whole-file the first column takes that 15-byte width in every row: "a", 14 pad
    // blanks, then the one-blank separator.
    EXPECT_EQ(output.substr(0, 22), "a               b \r\na ");
    ASSERT_EQ(run({(dir / "in.csv").string()}).status, cli::kExitOk);
    // Without it, the first block never sees the wide row, so its rows stay "a b ".
    EXPECT_EQ(readFile(dir / "in.txt").substr(0, 10), "a b \r\na b ") << "blocks are laid out on their own";
}

// A run of the in-process command line and what it must give. In args, expected output and
// expected errors, "@" stands for the case's folder, which holds p.csv, in/ (x.csv and y.CSV),
// empty/ (notes.dat) and out/. Output and errors are regular expressions that must match all of
// the text.
struct ConventionCase
{
    // Shown by SCOPED_TRACE.
    const char* name;
    // Command line; each "@" becomes the folder's path.
    std::vector<std::string> args;
    std::string input; // standard input, a pipe
    // Which streams count as terminals for this run.
    Terminal terminal;
    // Expected exit status.
    int status;
    // Regular expression for the whole of standard output; unlike errors, "@" in it is not
    // replaced.
    std::string output;
    // Regular expression for the whole error text, with "@" replaced by the escaped folder path.
    std::string errors;
    // Empty means out/ must stay empty.
    std::vector<std::string> written = {}; // files of out/ afterwards, when given
};

// Ending of every usage-error message.
const std::string kTryHelp = "; try 'padwright-cli --help'\n";
// Matches the elapsed time that ends a summary line, with one decimal, such as " in 0.3 s".
const std::string kSummaryEnd = " in [0-9]+\\.[0-9] s\n";
// Outputs of converting in/ into out/: y.CSV is picked despite its capitals.
const std::vector<std::string> kBothWritten = {"x.txt", "y.txt"};

// For each case: a fresh folder holding p.csv, in/x.csv, in/y.CSV, empty/notes.dat and an empty
// out/. Then come the run, the whole-text matches of output and errors, and a check of out/'s
// entries.
void expectConventions(std::span<const ConventionCase> cases)
{
    for (const ConventionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directories(dir / "in");
        std::filesystem::create_directories(dir / "empty");
        std::filesystem::create_directories(dir / "out");
        writeFile(dir / "p.csv", "a,b\n");
        writeFile(dir / "in" / "x.csv", "c,d\n");
        writeFile(dir / "in" / "y.CSV", "e,f\n");
        writeFile(dir / "empty" / "notes.dat", "g,h\n");
        // "@" stands for the folder: as it is in arguments, matched as itself in patterns (a
        // Windows path holds backslashes).
        auto here = [&](std::string text, bool inPattern = false) {
            // For a pattern, the folder's regex characters are escaped first, so its dots and
            // backslashes match only themselves.
            std::string folder = dir.path().string();
            if (inPattern)
                folder = std::regex_replace(folder, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
            // The search resumes after the inserted path, so an "@" inside the path itself is not
            // replaced again: after a 10-byte folder is inserted at 0, the next search starts at
            // 10.
            for (std::size_t at = text.find('@'); at != std::string::npos;
                 at = text.find('@', at + folder.size()))
                text.replace(at, 1, folder);
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(here(arg));
        const CliRun result = run(args, c.input, c.terminal);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(std::regex_match(result.output, std::regex(c.output))) << result.output;
        EXPECT_TRUE(std::regex_match(result.errors, std::regex(here(c.errors, true)))) << result.errors;
        if (!c.written.empty())
            EXPECT_EQ(entriesOf(dir / "out"), c.written);
        else
            EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{});
    }
}

TEST(Cli, HelpAndVersionGoToStandardOutput)
{
    // [\s\S]* matches any text, line feeds included, between the fixed parts of the usage text.
    const std::string usage =
        "Usage: padwright-cli [\\s\\S]*--output DIR[\\s\\S]*Exit status: 0 when every input "
        "converted; 1 when any failed, or when none was converted\n\\(such as a folder "
        "with no matching file\\); 2 for a usage error.\n";
    // --help with a file after it still exits 0 with only the usage text. The version pattern
    // takes a Unix path or a drive-letter path for the support files, found beside the program or
    // installed.
    const ConventionCase cases[] = {
        {"help", {"--help", "@/p.csv"}, "", {}, 0, usage, ""},
        {"short help", {"-h"}, "", {true, true}, 0, usage, ""},
        {"version",
         {"--version"},
         "",
         {},
         0,
         "padwright-cli 1\\.[0-9.]+\nsupport files: (/|[A-Z]:\\\\).+ \\((beside the program|installed)\\)\n",
         ""},
    };
    expectConventions(cases);
}

TEST(Cli, UsageErrorsSayWhatIsWrong)
{
    // Each row exits 2 with nothing on standard output, and the message quotes the bad value. The
    // last row has data in the pipe, but standard input is marked as a terminal and no input is
    // named, so the run refuses to read it.
    const ConventionCase cases[] = {
        {"unknown option",
         {"--frobnicate", "@/p.csv"},
         "",
         {},
         2,
         "",
         "padwright-cli: unknown option '--frobnicate'" + kTryHelp},
        {"jobs 0",
         {"-j", "0", "@/p.csv"},
         "",
         {},
         2,
         "",
         "padwright-cli: --jobs needs a whole number from 1 to 9999, not '0'" + kTryHelp},
        {"jobs x",
         {"--jobs=x", "@/p.csv"},
         "",
         {},
         2,
         "",
         "padwright-cli: --jobs needs a whole number from 1 to 9999, not 'x'" + kTryHelp},
        {"missing value", {"--sep"}, "", {}, 2, "", "padwright-cli: option --sep needs a value" + kTryHelp},
        {"empty extension",
         {"--ext", ".", "@/in"},
         "",
         {},
         2,
         "",
         "padwright-cli: --ext needs an extension such as csv, not '\\.'" + kTryHelp},
        {"no input on a terminal",
         {"-q"},
         "a,b\n",
         {true, false},
         2,
         "",
         "padwright-cli: no input given, and standard input is a terminal" + kTryHelp},
    };
    expectConventions(cases);
}

TEST(Cli, AnOutputFolderMustExistAndBeOfUse)
{
    // --output must name an existing folder that some input writes into. Standard input and pipes
    // go to standard output, so -o with only "-", or with no input at all, is a usage error;
    // [^\n]* lets the last row give any one-line reason.
    const ConventionCase cases[] = {
        {"output folder missing",
         {"-o", "@/nowhere", "@/p.csv"},
         "",
         {},
         2,
         "",
         "padwright-cli: --output: folder '@/nowhere' does not exist" + kTryHelp},
        {"output folder is a file",
         {"--output", "@/p.csv", "@/p.csv"},
         "",
         {},
         2,
         "",
         "padwright-cli: --output: '@/p.csv' is a file, not a folder" + kTryHelp},
        {"output folder for standard input alone",
         {"-o", "@/out", "-"},
         "a,b\n",
         {},
         2,
         "",
         "padwright-cli: --output '@/out' has no use: standard input and pipes are converted to standard "
         "output" +
             kTryHelp,
         {}},
        {"output folder with no input",
         {"-o", "@/out"},
         "a,b\n",
         {},
         2,
         "",
         "padwright-cli: --output '@/out' has no use: [^\n]*" + kTryHelp},
    };
    expectConventions(cases);
}

TEST(Cli, LongShortAndAttachedForms)
{
    // The same runs use long options, long options with =, attached short values (-o@/out, -j2),
    // and --ext with or without its dot and in either case; each converts in/'s two files. The
    // long-form row marks standard error as a terminal, and --quiet still keeps it empty.
    const ConventionCase cases[] = {
        {"no input: standard input", {"--sep", ","}, "a,b\n", {}, 0, "a,b,\r\n ,,\r\n", ""},
        {"long forms",
         {"--output", "@/out", "--quiet", "--jobs", "2", "@/in"},
         "",
         {false, true},
         0,
         "",
         "",
         kBothWritten},
        {"long forms with =", {"--output=@/out", "--jobs=2", "@/in"}, "", {}, 0, "", "", kBothWritten},
        {"short forms attached", {"-o@/out", "-j2", "-q", "@/p.csv"}, "", {}, 0, "", "", {"p.txt"}},
        {"ext with a dot", {"--ext", ".csv", "-o", "@/out", "@/in"}, "", {}, 0, "", "", kBothWritten},
        {"ext in capitals", {"--ext=CSV", "-o", "@/out", "@/in"}, "", {}, 0, "", "", kBothWritten},
        {"ext with a dot in capitals",
         {"--ext=.CSV", "-o", "@/out", "@/in"},
         "",
         {},
         0,
         "",
         "",
         kBothWritten},
    };
    expectConventions(cases);
}

TEST(Cli, EmptyFoldersAndTheSummaryLine)
{
    // A folder with nothing matching is reported; the run exits 1 when nothing converted at all,
    // but 0 when another input did. On a terminal the summary counts files and input bytes (three
    // files of 4 bytes give 12) and ends with the elapsed time. ([\s\S]*\r)? lets text ended by a
    // carriage return come before each line, and -q drops the summary.
    const ConventionCase cases[] = {
        {"folder with nothing matching",
         {"-q", "@/empty"},
         "",
         {},
         1,
         "",
         "padwright-cli: no file matches '\\*\\.csv' in folder '@/empty'\n",
         {}},
        {"folder with nothing matching, beside a file",
         {"-o", "@/out", "@/empty", "@/p.csv"},
         "",
         {},
         0,
         "",
         "padwright-cli: no file matches '\\*\\.csv' in folder '@/empty'\n",
         {"p.txt"}},
        {"summary on a terminal",
         {"-o", "@/out", "@/p.csv", "@/missing.csv", "@/in"},
         "",
         {false, true},
         1,
         "",
         "([\\s\\S]*\r)?padwright-cli: cannot open '@/missing.csv': No such file or directory\n"
         "([\\s\\S]*\r)?padwright-cli: 3 files converted, 1 failed, 12 bytes" +
             kSummaryEnd,
         {"p.txt", "x.txt", "y.txt"}},
        {"summary of standard input",
         {},
         "a,b\n",
         {false, true},
         0,
         "a b \r\n   \r\n",
         "([\\s\\S]*\r)?padwright-cli: 1 file converted, 0 failed, 4 bytes" + kSummaryEnd},
        {"no summary when quiet", {"-q", "-"}, "a,b\n", {false, true}, 0, "a b \r\n   \r\n", ""},
    };
    expectConventions(cases);
}

TEST(Cli, ReadingAndLayoutOptions)
{
    // Arguments placed before "-", the text on standard input, and the exact output wanted.
    struct Case
    {
        std::vector<std::string> args;
        std::string in, want;
    };
    const Case cases[] = {
        {{"--csv", "--sep", "|"}, "a,\"b, c\"\r\n", "a|b, c|\r\n"},
        {{"--csv", "-d", "tab", "--sep", "|"}, "a\tb,c\n", "a|b,c|\r\n"},
        {{"--csv", "--delimiter", ";", "--sep", "|"}, "a;b\n", "a|b|\r\n"},
        {{"--csv", "--widths", "3,2", "--overflow", "truncate", "--sep", "|"}, "abcd,efg,h\n", "abc|ef|\r\n"},
        {{"--csv", "--right", "2", "--eol", "lf", "--sep", "|"}, "a,1\nb,22\n", "a| 1|\nb|22|\n"},
        {{"--csv", "--widths", " 3,\t2 ", "--right", "2 ", "--sep", "|"}, "abc,d\n", "abc| d|\r\n"}, // blanks
        {{"--csv", "--width-unit", "display", "--sep", "|"},
         "\xE6\x9D\xB1,x\nab,y\n",
         "\xE6\x9D\xB1|x|\r\nab|y|\r\n"},
        {{"--csv", "--width-unit", "chars", "--sep", "|"},
         "\xE6\x9D\xB1,x\nab,y\n",
         "\xE6\x9D\xB1 |x|\r\nab|y|\r\n"},
        {{"--widths=2", "--width-unit=bytes"},
         "a\n\n",
         "a  \r\n   \r\n"},                                              // an empty line, no blank row after
        {{"--widths", "3", "--sep", "|"}, "ab\ncd", "ab |\r\ncd |\r\n"}, // given widths: every row full
        {{"--csv", "--width-unit", "chars", "--sep", "|"}, // a first character like a byte-order mark
         "\xEF\xBD\xB1,x\nab,y\n",
         "\xEF\xBD\xB1 |x|\r\nab|y|\r\n"},
        {{"--csv", "--width-unit", "chars", "--widths", "1,1", "--overflow", "truncate", "--sep", "|"},
         "\xEF\xBD\xB1,x\nab,y\n",
         "\xEF\xBD\xB1|x|\r\na|y|\r\n"},
        {{"--csv", "--widths", "3,1", "--overflow", "truncate", "--sep", "|"}, // no half character
         "ab,x\n\xD8\xA7\xD9\x84,y\n",
         "ab |x|\r\n\xD8\xA7 |y|\r\n"},
        {{"--csv", "--right", "999999999,2", "--sep", "|"}, "a,1\nb,22\n", "a| 1|\r\nb|22|\r\n"},
        {{"--csv", "--width-unit", "chars", "--sep", "|"}, // a closing quote inside a character
         "\"\xC9\"\x87,x\nab,y\n",
         "\xC9\x87 |x|\r\nab|y|\r\n"},
        {{"--csv", "--width-unit", "chars", "--widths", "1,1", "--overflow", "truncate", "--sep", "|"},
         "\"\xC9\"\x87,x\n\"\xC9\"\"\x87\",y\n",
         "\xC9\x87|x|\r\n\xC9|y|\r\n"},
        {{"--csv", "--skip-lines", "1", "--header", "--sep", "|"}, "Report\nid,n\na,b\n", "a|b|\r\n"},
        {{"--csv", "--comment", "#", "--sep", "|"}, "#c\na,b\n# d\n", "a|b|\r\n"},
        {{"--csv", "-d", "pipe", "--trailing-delimiter", "--sep", "|"}, "a|b|\nc|d|\n", "a|b|\r\nc|d|\r\n"},
        {{"--csv", "--skip-lines=1", "--comment=;", "--sep", "|"}, "t\n;c\nx,y\n", "x|y|\r\n"},
        {{"--skip-lines", "1", "--sep", "|"}, "t\nab,c\n", "ab|c|\r\n  ||\r\n"}, // widths of the whole file
    };
    // The rows have no names, so the arguments are printed for a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("-");
        const CliRun result = run(args, c.in);
        EXPECT_EQ(result.status, cli::kExitOk) << result.errors;
        EXPECT_EQ(result.output, c.want);
    }
}

// Each bad value exits 2 with no output, and the first error line names the option by its long
// name, even when it was given short, as -d.
TEST(Cli, BadOptionValuesNameTheOption)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string option;
    };
    // Among the rows: --overflow truncate without --widths, --right 0 and --right 3 with only two
    // widths, and a width of 0 or of blanks only. Others give a comment character equal to the
    // comma delimiter or to the quote, and --widths with --whole-file.
    const Case cases[] = {
        {{"-d", "ab"}, "--delimiter"},
        {{"-d", "\""}, "--delimiter"},
        {{"--delimiter", "\n"}, "--delimiter"},
        {{"--widths", "3,x"}, "--widths"},
        {{"--widths", "3,,4"}, "--widths"},
        {{"--widths", "0"}, "--widths"},
        {{"--widths", " "}, "--widths"},
        {{"--widths", "3", "--whole-file"}, "--widths"},
        {{"--overflow", "truncate"}, "--overflow"},
        {{"--overflow", "cut", "--widths", "3"}, "--overflow"},
        {{"--right", "0"}, "--right"},
        {{"--right", "3", "--widths", "2,2"}, "--right"},
        {{"--width-unit", "cells"}, "--width-unit"},
        {{"--eol", "cr"}, "--eol"},
        {{"--skip-lines", "x"}, "--skip-lines"},
        {{"--skip-lines", "1000000000"}, "--skip-lines"},
        {{"--comment", "ab"}, "--comment"},
        {{"--comment", ","}, "--comment"},
        {{"--comment", "\""}, "--comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("-");
        const CliRun result = run(args, "a,b\n");
        EXPECT_EQ(result.status, cli::kExitUsage);
        EXPECT_EQ(result.output, "");
        // Only the first line is compared, from its start.
        const std::string first = result.errors.substr(0, result.errors.find('\n'));
        EXPECT_EQ(first.rfind("padwright-cli: " + c.option, 0), 0u) << first;
    }
}

// Each file is judged alone. bad.csv has an unterminated quote and wide.csv a 6-byte field against
// a width of 5, so both fail with nothing written; good.csv, whose quoted field spans two lines,
// converts.
TEST(Cli, BadInputFailsThatFileAlone)
{
    TempDir dir;
    writeFile(dir / "bad.csv", "a,b\n\"c,d\n");
    writeFile(dir / "bad.txt", "earlier");
    writeFile(dir / "wide.csv", "a,b\nabcdef,b\n");
    writeFile(dir / "good.csv", "x,\"y\nz\"\n");
    const CliRun result = run({"--csv", "--widths", "5,3", "--sep", "|", (dir / "bad.csv").string(),
                               (dir / "wide.csv").string(), (dir / "good.csv").string()});
    EXPECT_EQ(result.status, cli::kExitFailed);
    EXPECT_EQ(result.errors,
              "padwright-cli: '" + (dir / "bad.csv").string() +
                  "': unterminated quoted field starting on line 2, column 1: nothing is "
                  "written for it\npadwright-cli: '" +
                  (dir / "wide.csv").string() +
                  "': a field 6 bytes wide, wider than its given width of 5 bytes on line 2, column 1: "
                  "nothing is written for it\n");
    // bad.txt from an earlier run keeps its content.
    EXPECT_EQ(readFile(dir / "bad.txt"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir / "wide.txt"));
    // The line feed inside the quoted field comes out as a blank: "y z" fills the second width of
    // 3, and "x" is padded to 5.
    EXPECT_EQ(readFile(dir / "good.txt"), "x    |y z|\r\n");
}

// Standard output cannot take back what it was given: a stream that fails after some of its output
// went out says that the output so far is incomplete, not that nothing is written.
TEST(Cli, AStreamThatFailsPartWaySaysItsOutputIsIncomplete)
{
    // The fault is found before any output goes out, so the message says nothing is written.
    const CliRun early = run({"--csv", "-"}, "\"a,b\n");
    EXPECT_EQ(early.errors, "padwright-cli: 'standard input': unterminated quoted field starting on line 1, "
                            "column 1: nothing is written for it\n");

    TempDir dir;
    std::string text;
    // About 3 MiB of 8-byte rows, many 64 KiB blocks, then an unterminated quote on the last line.
    while (text.size() < 3 * 1024 * 1024)
        text += "abc,def\n";
    writeFile(dir / "in.csv", text + "\"a,b\n");
    // A file descriptor instead of run()'s pipe, because this input is far over run()'s 60000-byte
    // limit.
    const int input = test::openToRead(dir / "in.csv");
    ASSERT_GE(input, 0);
    test::StringSink output;
    std::ostringstream errors;
    // The terminal flags are left out, so neither stream counts as a terminal.
    cli::Io io{input, output, errors};
    // Per block, as the whole file's widths would find the fault before writing anything.
    EXPECT_EQ(cli::runCli({"--csv", "--per-block", "-"}, io), cli::kExitFailed);
    test::closeDescriptor(input);
    // Earlier blocks reached standard output before the fault.
    EXPECT_FALSE(output.text.empty());
    EXPECT_EQ(errors.str(), "padwright-cli: 'standard input': unterminated quoted field starting on line " +
                                std::to_string(text.size() / 8 + 1) +
                                ", column 1: the output so far is incomplete\n");
}

// Every usage error of layouts: exit 2 before any input is read, saying why.
TEST(Cli, LayoutUsageErrors)
{
    TempDir dir;
    writeFile(dir / "in.csv", "a,b\n");
    writeFile(dir / "two.csv", "c,d\n");
    // A valid layout: one column, a, starting at 0 and 2 long.
    writeFile(dir / "good.layout", "column,start,length\na,0,2\n");
    // b starts at 1, inside a's bytes 0 and 1, so the two fields overlap.
    writeFile(dir / "bad.layout", "column,start,length\na,0,2\nb,1,2\n");
    // Header words in mixed case are accepted; the fault reported is the start "x".
    writeFile(dir / "word.layout", "Column,START,length\na,x,2\n");
    const std::string in = (dir / "in.csv").string();
    const std::string good = (dir / "good.layout").string();
    struct Case
    {
        std::vector<std::string> args;
        std::string error;
    };
    // Each row exits 2 before anything is read or written. --layout fixes every position and
    // width, so options that choose them are refused with it. --save-layout needs --whole-file and
    // exactly one input file, counted after folders are walked; the folder holds in.csv and
    // two.csv.
    const Case cases[] = {
        {{"--layout", good, "--sep", "|"},
         "--sep cannot be combined with --layout: the layout's starts place the fields, "
         "with no separator"},
        {{"--layout", good, "--widths", "3"},
         "--widths cannot be combined with --layout: the layout gives each "
         "field's length"},
        {{"--whole-file", "--layout", good},
         "--whole-file cannot be combined with --layout: the layout gives the "
         "widths: nothing is measured"},
        {{"--layout", good, "--right", "1"},
         "--right cannot be combined with --layout: the layout's align column "
         "aligns each field"},
        {{"--layout", (dir / "bad.layout").string()},
         "--layout '" + (dir / "bad.layout").string() +
             "', line 3, column 2: field 'b' (line 3) overlaps field 'a' "
             "(line 2)"},
        {{"--layout", (dir / "word.layout").string()},
         "--layout '" + (dir / "word.layout").string() +
             "', line 2, column 2: the start 'x' is not a whole number"},
        {{"--layout", (dir / "none.layout").string()},
         "--layout '" + (dir / "none.layout").string() + "': cannot open '" + (dir / "none.layout").string() +
             "': No such file or directory"},
        {{"--extra-fields", "ignore"}, "--extra-fields needs --layout"},
        {{"--whole-file", "--per-block"}, "--whole-file cannot be combined with --per-block"},
        {{"--eol", "none", "--per-block"},
         "--eol none cannot be combined with --per-block: records without row "
         "ends need one length for the whole file"},
        {{"--save-layout", (dir / "l.csv").string()},
         "--save-layout needs one layout for the whole file: add "
         "--whole-file (each 64 KiB block is measured alone)"},
        {{"--whole-file", "--save-layout", (dir / "l.csv").string(), (dir / "two.csv").string()},
         "--save-layout takes one input, not 2"},
        {{"--whole-file", "--save-layout", (dir / "l.csv").string(), dir.path().string()},
         "--save-layout takes one input, and the inputs come to 2 files"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // in.csv is appended unless the row already ends with the folder as its input.
        if (args.back() != dir.path().string())
            args.push_back(in);
        const CliRun result = run(args);
        EXPECT_EQ(result.status, cli::kExitUsage) << c.error;
        EXPECT_EQ(result.errors, "padwright-cli: " + c.error + "; try 'padwright-cli --help'\n");
    }
    // No row converted in.csv or wrote l.csv.
    EXPECT_FALSE(std::filesystem::exists(dir / "in.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "l.csv"));
}

// --save-layout writes what --layout reads: handed back, the layout gives the same bytes (with a
// separator of blanks, but for the blank after each row's last field).
TEST(Cli, SavedLayoutGivesTheSameOutputBack)
{
    TempDir dir;
    const std::string in = (dir / "in.csv").string();
    // Three columns. As the saved layouts show, the quoted name field is 7 bytes long but counts
    // as 6 in chars.
    writeFile(dir / "in.csv", "id,name,amount\n1,\"Zo\xC3\xAB, Z\",-12\n22,Bob,7\n");
    const std::string saved = (dir / "saved.csv").string();
    struct Case
    {
        std::vector<std::string> args;
        std::string layoutFile;
        bool trailingBlank;
    };
    // With --sep "" the fields abut at 0, 2 and 9. With the default one-blank separator and
    // --header, the widths come from data rows only (id 2, name 6 in chars, amount 3 from "-12"),
    // and each start skips one blank: 0, 3, 10. Given widths 3, 8, 4 with "|" start at 0, 4 and
    // 13, and --overflow truncate is saved as "cut".
    const Case cases[] = {
        {{"--csv", "--sep", "", "--right", "3"},
         "column,start,length,align,pad,overflow\n1,0,2,left,\" \",error\n2,2,7,left,\" "
         "\",error\n3,9,6,right,"
         "\" \",error\n",
         false},
        {{"--csv", "--header", "--width-unit", "chars"},
         "column,start,length,align,pad,overflow\nid,0,2,left,\" \",error\nname,3,6,left,\" "
         "\",error\namount,10,3,"
         "left,\" \",error\n",
         true},
        {{"--csv", "--header", "--sep", "|", "--widths", "3,8,4", "--overflow", "truncate"},
         "column,start,length,align,pad,overflow\nid,0,3,left,\" \",cut\nname,4,8,left,\" "
         "\",cut\namount,13,4,"
         "left,\" \",cut\n",
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The layout of this run, which reads standard input, is saved to saved.
        args.insert(args.end(), {"--save-layout", saved, "-"});
        const CliRun first = run(args, readFile(dir / "in.csv"));
        ASSERT_EQ(first.status, cli::kExitOk) << first.errors;
        EXPECT_EQ(readFile(saved), c.layoutFile);
        // The way back reads by the saved layout; --header and --width-unit chars are not part of
        // the file, so they are given again.
        std::vector<std::string> back = {"--csv", "--layout", saved, "-"};
        if (std::find(c.args.begin(), c.args.end(), "--header") != c.args.end())
            back.insert(back.begin(), "--header");
        if (std::find(c.args.begin(), c.args.end(), "chars") != c.args.end())
            back.insert(back.begin(), {"--width-unit", "chars"});
        const CliRun second = run(back, readFile(dir / "in.csv"));
        ASSERT_EQ(second.status, cli::kExitOk) << second.errors;
        // The layout ends at the last field's length, so it writes no separator after that field:
        // the blank before each row end in the first output is dropped before comparing.
        if (c.trailingBlank)
            EXPECT_EQ(std::regex_replace(first.output, std::regex(" \r\n"), "\r\n"), second.output);
        else if (std::find(c.args.begin(), c.args.end(), "|") == c.args.end())
            EXPECT_EQ(first.output, second.output);
        else
            EXPECT_EQ(std::regex_replace(first.output, std::regex("\\|"), " "),
                      std::regex_replace(second.output, std::regex("\r\n"), " \r\n"));
    }
}

// --save-layout refuses, before writing, a layout that --layout would refuse: one of more columns
// than a layout file of 16 MiB holds. The conversion itself is written.
TEST(Cli, SavedLayoutRefusedWhenLargerThanALayoutFile)
{
    TempDir dir;
    std::string text;
    // 600,001 one-byte columns give a layout of 600,001 lines, too large for --layout's 16 MiB
    // limit.
    for (int column = 0; column < 600000; ++column)
        text += "a,";
    writeFile(dir / "in.csv", text + "a\n");
    writeFile(dir / "l.csv", "earlier");
    // Standard input is empty and unused; the input is the file.
    const CliRun result =
        run({"--whole-file", "--save-layout", (dir / "l.csv").string(), (dir / "in.csv").string()}, "");
    // The refusal comes after the columns are measured, so it is a failure (exit 1), not a usage
    // error, and in.txt is still written.
    EXPECT_EQ(result.status, cli::kExitFailed);
    EXPECT_NE(
        result.errors.find("the layout is not saved to '" + (dir / "l.csv").string() + "': it would take "),
        std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("--layout reads no layout file larger than 16 MiB"), std::string::npos);
    // l.csv keeps its earlier content.
    EXPECT_EQ(readFile(dir / "l.csv"), "earlier");
    EXPECT_TRUE(std::filesystem::exists(dir / "in.txt"));
}

// --save-layout never replaces a file that the run reads or writes, however it is named: a usage
// error before anything is written.
TEST(Cli, SavedLayoutNeverReplacesAFileOfTheRun)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    const std::string csv = "a,b\n";
    const std::string layout = "column,start,length\na,0,2\n";
    writeFile(dir / "in.csv", csv);
    writeFile(dir / "in" / "f.csv", csv);
    writeFile(dir / "good.layout", layout);
    // Another name for the same file, which no comparison of names alone matches to in.csv.
    std::filesystem::create_hard_link(dir / "in.csv", dir / "linked.csv");
    const std::string in = (dir / "in.csv").string();
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    // The layout would land on the input itself, on its output in.txt, or on the input through ./
    // and .., by a hard link, or found by walking a folder. Other rows aim at that walked file's
    // output, the output in -o's folder, the output with --verify, and the file --layout reads.
    const Case cases[] = {
        {"the input", {"--csv", "--save-layout", in, in}, "names the input '" + in + "'"},
        {"the output",
         {"--csv", "--save-layout", (dir / "in.txt").string(), in},
         "names the output of '" + in + "'"},
        {"the input through ./ and ..",
         {"--csv", "--save-layout", (dir / "." / "in" / ".." / "in.csv").string(), in},
         "names the input '" + in + "'"},
        {"the input by a hard link",
         {"--csv", "--save-layout", (dir / "linked.csv").string(), in},
         "names the input '" + in + "'"},
        {"a folder's file",
         {"--csv", "--save-layout", (dir / "in" / "f.csv").string(), (dir / "in").string()},
         "names the input '" + (dir / "in" / "f.csv").string() + "'"},
        {"a folder's file's output",
         {"--csv", "--save-layout", (dir / "in" / "f.txt").string(), (dir / "in").string()},
         "names the output of '" + (dir / "in" / "f.csv").string() + "'"},
        {"the output in -o's folder",
         {"--csv", "-o", (dir / "out").string(), "--save-layout", (dir / "out" / "in.txt").string(), in},
         "names the output of '" + in + "'"},
        {"the output, with --verify",
         {"--csv", "--verify", "--save-layout", (dir / "in.txt").string(), in},
         "names the output of '" + in + "'"},
        {"the --layout file",
         {"--layout", (dir / "good.layout").string(), "--save-layout", (dir / "good.layout").string(), in},
         "names the layout file that --layout reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row reads standard input.
        const CliRun result = run(c.args);
        EXPECT_EQ(result.status, cli::kExitUsage);
        EXPECT_NE(result.errors.find("padwright-cli: --save-layout '"), std::string::npos) << result.errors;
        // Each message quotes --save-layout's argument and ends by naming the file it would
        // replace.
        EXPECT_NE(result.errors.find(c.says + ", which the layout would replace: save it to another file; "
                                              "try 'padwright-cli --help'\n"),
                  std::string::npos)
            << result.errors;
        // After every row all inputs and the layout are unchanged, and no output exists.
        EXPECT_EQ(readFile(dir / "in.csv"), csv);
        EXPECT_EQ(readFile(dir / "in" / "f.csv"), csv);
        EXPECT_EQ(readFile(dir / "good.layout"), layout);
        EXPECT_FALSE(std::filesystem::exists(dir / "in.txt"));
        EXPECT_FALSE(std::filesystem::exists(dir / "in" / "f.txt"));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    }
}

// Records without row ends are each a separator longer than their last field's end: the saved
// layout holds that separator in a last, unnamed field, so that the way back cuts the records
// where they are (its pad is the separator's character, which reads back as an empty field).
TEST(Cli, SavedLayoutCoversTheRecordsWithoutRowEnds)
{
    TempDir dir;
    // Four records of two fields; with --eol none, records follow each other with no row end.
    writeFile(dir / "in.csv", "ab,c\nd,e\nfg,h\nij,k\n");
    std::filesystem::create_directories(dir / "back");
    const std::string saved = (dir / "saved.csv").string();
    struct Case
    {
        std::vector<std::string> args;
        std::string layoutFile;
        std::string back;
    };
    const std::string header = "column,start,length,align,pad,overflow\n";
    // In the first row field 1 lies at 0, 2 long, and field 2 at 3 after one separator byte. The
    // separator after field 2 becomes an unnamed field at 4, 1 long, padded with "," so that it
    // reads back as an empty field and gives the CSV's trailing comma. A longer separator, or a
    // two-byte one counted in bytes, is padded with blanks and reads back as text, such as " |".
    // With no separator there is no extra field.
    const Case cases[] = {
        {{"--sep", ","},
         header + "1,0,2,left,\" \",error\n2,3,1,left,\" \",error\n,4,1,left,\",\",error\n",
         "ab,c,\r\nd,e,\r\nfg,h,\r\nij,k,\r\n"},
        {{}, // one blank, the default
         header + "1,0,2,left,\" \",error\n2,3,1,left,\" \",error\n,4,1,left,\" \",error\n",
         "ab,c,\r\nd,e,\r\nfg,h,\r\nij,k,\r\n"},
        {{"--sep", " | ", "--widths", "3,1", "--overflow", "truncate"},
         header + "1,0,3,left,\" \",cut\n2,6,1,left,\" \",cut\n,7,3,left,\" \",cut\n",
         "ab,c, |\r\nd,e, |\r\nfg,h, |\r\nij,k, |\r\n"},
        {{"--sep", "\xC2\xB7\xC2\xB7", "--width-unit", "chars"},
         header + "1,0,2,left,\" \",error\n2,4,1,left,\" \",error\n,5,2,left,\xC2\xB7,error\n",
         "ab,c,\r\nd,e,\r\nfg,h,\r\nij,k,\r\n"},
        {{"--sep", "\xC2\xB7"}, // two bytes: no pad in bytes
         header + "1,0,2,left,\" \",error\n2,4,1,left,\" \",error\n,5,2,left,\" \",error\n",
         "ab,c,\xC2\xB7\r\nd,e,\xC2\xB7\r\nfg,h,\xC2\xB7\r\nij,k,\xC2\xB7\r\n"},
        {{"--sep", ""},
         header + "1,0,2,left,\" \",error\n2,2,1,left,\" \",error\n",
         "ab,c\r\nd,e\r\nfg,h\r\nij,k\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        // Each run saves the layout while converting in.csv to in.txt beside it.
        args.insert(args.end(),
                    {"--csv", "--eol", "none", "-q", "--save-layout", saved, (dir / "in.csv").string()});
        const CliRun there = run(args);
        ASSERT_EQ(there.status, cli::kExitOk) << there.errors;
        EXPECT_EQ(readFile(saved), c.layoutFile);
        // The way back reads in.txt by the saved layout into back/in.csv.
        std::vector<std::string> back = {"--to-csv",
                                         "--layout",
                                         saved,
                                         "--eol",
                                         "none",
                                         "-q",
                                         "-o",
                                         (dir / "back").string(),
                                         (dir / "in.txt").string()};
        // --width-unit chars is not part of the layout file, so it is given again.
        if (std::find(c.args.begin(), c.args.end(), "chars") != c.args.end())
            back.insert(back.begin(), {"--width-unit", "chars"});
        const CliRun again = run(back);
        ASSERT_EQ(again.status, cli::kExitOk) << again.errors;
        EXPECT_EQ(readFile(dir / "back" / "in.csv"), c.back);
    }
    // With a header the unnamed field takes no column, and is blank.
    writeFile(dir / "named.csv", "name,town\nab,c\nd,e\n");
    // The header's names name the two columns.
    const CliRun named = run({"--csv", "--header", "--sep", ",", "--eol", "none", "-q", "--save-layout",
                              saved, (dir / "named.csv").string()});
    ASSERT_EQ(named.status, cli::kExitOk) << named.errors;
    // --verify reads the output back by the layout with its unnamed field, and the run must pass.
    const CliRun reused = run({"--csv", "--header", "--layout", saved, "--eol", "none", "--verify", "-q",
                               "-o", (dir / "back").string(), (dir / "named.csv").string()});
    ASSERT_EQ(reused.status, cli::kExitOk) << reused.errors;
    // Each 5-byte record holds "ab" or "d " at 0, a blank at 2, the town at 3, and a blank at 4
    // where the unnamed field lies.
    EXPECT_EQ(readFile(dir / "back" / "named.txt"), "ab c d  e ");
}

// A layout saved in bytes misleads tools that count characters, when the data holds characters
// beyond ASCII: the run says so once, and only then.
TEST(Cli, SavedLayoutInBytesOfTextBeyondAsciiSaysSo)
{
    TempDir dir;
    writeFile(dir / "plain.csv", "id,name\n1,Zoe\n");
    writeFile(dir / "accents.csv", "id,name\n1,Zo\xC3\xAB\n");
    const std::string saved = (dir / "saved.csv").string();
    // Printed once for a layout saved in bytes from data beyond ASCII, on standard input or with
    // given widths as much as for a file.
    const std::string note = "padwright-cli: '" + saved +
                             "': the layout counts bytes, and the data holds characters beyond ASCII: "
                             "use --width-unit chars for tools that count characters, such as in2csv\n";
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string input; // a file's name, or "-" for the accents on standard input
        std::string errors;
    };
    // No note for ASCII-only data, for widths in chars, for a single-byte code page, or with -q.
    const Case cases[] = {
        {"characters beyond ASCII", {"--csv"}, "accents.csv", note},
        {"on standard input", {"--csv"}, "-", note},
        {"given widths", {"--widths", "2,4"}, "accents.csv", note},
        {"ASCII only", {"--csv"}, "plain.csv", ""},
        {"in characters", {"--csv", "--width-unit", "chars"}, "accents.csv", ""},
        {"in a single-byte code page", {"--csv", "--encoding", "latin1"}, "accents.csv", ""},
        {"quiet", {"--csv", "-q"}, "accents.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // Standard input always holds the accented text, but only the "-" row reads it.
        args.insert(args.end(), {"--save-layout", saved, c.input == "-" ? "-" : (dir / c.input).string()});
        const CliRun result = run(args, readFile(dir / "accents.csv"));
        EXPECT_EQ(result.status, cli::kExitOk);
        EXPECT_EQ(result.errors, c.errors);
        // The note never stops the layout from being saved; the file is removed before the next
        // row.
        EXPECT_TRUE(std::filesystem::exists(saved));
        std::filesystem::remove(saved);
    }
}

// Reading options measure the whole file by default, and --per-block each block; the classic
// default keeps its blocks and says where their widths change.
TEST(Cli, WidthsOverTheWholeFileUnlessPerBlock)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 20'000; ++i)
        text += i == 15'000 ? "wider field,b\n" : "a,b\n";
    writeFile(dir / "in.csv", text);
    const std::string in = (dir / "in.csv").string();
    // Counts the distinct row lengths in in.txt, each with its \r: every layout of the columns
    // gives one, and the classic closing blank row gives another.
    auto rowLengths = [&] {
        std::set<std::size_t> lengths;
        std::istringstream rows(readFile(dir / "in.txt"));
        for (std::string row; std::getline(rows, row);)
            lengths.insert(row.size());
        return lengths.size();
    };
    const std::string warning =
        "padwright-cli: '" + in +
        "': column widths change at line 16382 (each 64 KiB block is measured alone): "
        "--whole-file gives the whole file one layout\n";
    struct Case
    {
        std::vector<std::string> args;
        std::size_t rowLengths;
        std::string errors;
    };
    // No option measures each block, which gives two layouts and the closing row (3), and warns.
    // --eol and --header measure the whole file (layout plus closing row, 2). --csv writes no
    // closing row, giving 1, or 2 with --per-block, one per block.
    const Case cases[] = {
        {{}, 3, warning},         {{"-q"}, 3, ""},
        {{"--per-block"}, 3, ""}, {{"--whole-file"}, 2, ""},
        {{"--csv"}, 1, ""},       {{"--eol", "lf"}, 2, ""},
        {{"--header"}, 2, ""},    {{"--csv", "--per-block"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(in);
        const CliRun result = run(args);
        EXPECT_EQ(result.status, cli::kExitOk);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(rowLengths(), c.rowLengths) << testing::PrintToString(c.args);
    }
}

// CSV written by a layout and read back by it gives the fields again, without their pads.
TEST(Cli, ToCsvReadsBackWhatALayoutWrote)
{
    TempDir dir;
    const std::string layout = (dir / "layout.csv").string();
    // Layout with align and pad columns: id is right-aligned and padded with 0, code is padded
    // with *, and the rest with blanks. The columns abut except for byte 4, between id and name.
    writeFile(dir / "layout.csv", "column,start,length,align,pad\nid,0,4,right,0\nname,5,12,left, \n"
                                  "note,17,10,right, \ncode,27,5,left,*\n");
    // The rows try the pads: a quoted field with a comma, doubled quotes, blanks that are data ("
    // lead" in a left-aligned field, "trail  " in a right-aligned one), an empty field and a
    // semicolon.
    const std::string csv = "id,name,note,code\n-12,\"Zo\xC3\xAB, Z\",\"say \"\"hi\"\"\",ab\n"
                            "0,  lead,trail  ,\n+5,\xE6\x97\xA5\xE6\x9C\xAC,,a;b\n";
    // The CSV read back has no pads but keeps the data's blanks, so a pad comes off only on its
    // padded side.
    const std::string fields = "-12,\"Zo\xC3\xAB, Z\",\"say \"\"hi\"\"\",ab\r\n0,  lead,trail  ,\r\n"
                               "+5,\xE6\x97\xA5\xE6\x9C\xAC,,a;b\r\n";
    const std::string names = "id,name,note,code\r\n";
    struct Case
    {
        std::vector<std::string> forward, back;
        std::string want;
    };
    // The last row writes with -d ";": the field holding ";" is quoted, and the one holding a
    // comma is not.
    const Case cases[] = {
        {{}, {}, fields},
        {{}, {"--header"}, names + fields},
        {{"--eol", "lf"}, {"--eol", "lf"}, std::regex_replace(fields, std::regex("\r\n"), "\n")},
        {{"--eol", "none"}, {"--eol", "none"}, fields},
        {{"--width-unit", "display"},
         {"--width-unit", "display", "-d", ";"},
         "-12;Zo\xC3\xAB, Z;\"say \"\"hi\"\"\";ab\r\n0;  lead;trail  "
         ";\r\n+5;\xE6\x97\xA5\xE6\x9C\xAC;;\"a;b\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.back));
        // Forward to fixed width by the layout, reading the header from the CSV, with the row's
        // options put in front.
        std::vector<std::string> forward = {"--csv", "--header", "--layout", layout, "-"};
        forward.insert(forward.begin(), c.forward.begin(), c.forward.end());
        const CliRun fixed = run(forward, csv);
        ASSERT_EQ(fixed.status, cli::kExitOk) << fixed.errors;
        std::vector<std::string> back = {"--to-csv", "--layout", layout, "-"};
        back.insert(back.begin(), c.back.begin(), c.back.end());
        // The fixed-width output is the input of the way back.
        const CliRun result = run(back, fixed.output);
        EXPECT_EQ(result.status, cli::kExitOk) << result.errors;
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.output, c.want);
    }
}

// --to-csv reads records: the options that write them cannot go with it, and say why.
TEST(Cli, ToCsvUsageErrors)
{
    TempDir dir;
    writeFile(dir / "in.txt", "ab\n");
    writeFile(dir / "layout.csv", "column,start,length\na,0,2\n");
    const std::string layout = (dir / "layout.csv").string();
    struct Case
    {
        std::vector<std::string> args;
        std::string error;
    };
    // Every option that measures, places or writes fields, or that reads CSV lines, is refused
    // with --to-csv, each with its reason.
    const Case cases[] = {
        {{"--sep", "|"},
         "--sep cannot be combined with --to-csv: the layout's starts place the fields, and -d "
         "separates them in the CSV"},
        {{"--widths", "2"},
         "--widths cannot be combined with --to-csv: the layout gives each field's length"},
        {{"--whole-file"},
         "--whole-file cannot be combined with --to-csv: the layout gives the widths: nothing "
         "is measured"},
        {{"--per-block"},
         "--per-block cannot be combined with --to-csv: the layout gives the widths: nothing "
         "is measured"},
        {{"--right", "1"},
         "--right cannot be combined with --to-csv: the layout's align column says how each "
         "field is aligned"},
        {{"--overflow", "truncate"},
         "--overflow cannot be combined with --to-csv: records are read, not "
         "written: no field is too long"},
        {{"--save-layout", (dir / "saved.csv").string()},
         "--save-layout cannot be combined with --to-csv: the records are read by the layout given: there is "
         "no other to save"},
        {{"--extra-fields", "ignore"},
         "--extra-fields cannot be combined with --to-csv: each field of the "
         "layout is one field of the CSV: there is none beyond"},
        {{"--csv"},
         "--csv cannot be combined with --to-csv: the input is fixed-width records, and the output "
         "is standard CSV"},
        {{"--short-records", "skip"}, "--short-records needs error or pad, not 'skip'"},
        {{"--skip-lines", "1"},
         "--skip-lines cannot be combined with --to-csv: the input is fixed-width records, read by the "
         "layout"},
        {{"--comment", "#"},
         "--comment cannot be combined with --to-csv: the input is fixed-width records, read by the layout"},
        {{"--trailing-delimiter"},
         "--trailing-delimiter cannot be combined with --to-csv: the input is "
         "fixed-width records, read by the layout"},
    };
    for (const Case& c : cases) {
        // Each row runs --to-csv --layout, its own options, then the input.
        std::vector<std::string> args = {"--to-csv", "--layout", layout};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back((dir / "in.txt").string());
        const CliRun result = run(args);
        EXPECT_EQ(result.status, cli::kExitUsage) << c.error;
        EXPECT_EQ(result.errors, "padwright-cli: " + c.error + kTryHelp);
    }
    // Refused outside the main table: --to-csv with no --layout, and --short-records without
    // --to-csv.
    const std::pair<std::vector<std::string>, std::string> alone[] = {
        {{"--to-csv"}, "--to-csv needs --layout: the layout says where each field lies in the records"},
        {{"--short-records", "pad", "--layout", layout}, "--short-records needs --to-csv"},
    };
    for (const auto& [args, error] : alone) {
        std::vector<std::string> withInput = args;
        withInput.push_back((dir / "in.txt").string());
        EXPECT_EQ(run(withInput).errors, "padwright-cli: " + error + kTryHelp);
    }
    // No row created a file in the folder.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"in.txt", "layout.csv"}));
}

// Outputs are NAME.csv beside their input or in -o DIR; folders give their *.txt files; no output
// replaces its input, and a short record fails its file alone.
TEST(Cli, ToCsvNamesItsOutputsAndNeverReplacesItsInput)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    // Two fields of two bytes each, so a record needs 4 bytes.
    writeFile(dir / "layout.csv", "column,start,length\na,0,2\nb,2,2\n");
    writeFile(dir / "in" / "a.txt", "x y \n");
    // Matched by *.txt despite its capitals.
    writeFile(dir / "in" / "b.TXT", "zzww\n");
    writeFile(dir / "in" / "c.dat", "c d \n");
    // A .csv input whose output name would be back.csv itself.
    writeFile(dir / "in" / "back.csv", "a bb\n");
    writeFile(dir / "in" / "short.fix", "ab\n");
    // An earlier output that the failing short record must not replace.
    writeFile(dir / "in" / "short.csv", "earlier");
    const std::vector<std::string> toCsv = {"--to-csv", "--layout", (dir / "layout.csv").string()};
    // Runs with --to-csv --layout put in front of the given arguments.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), toCsv.begin(), toCsv.end());
        return run(args);
    };

    // A folder gives only its *.txt files: c.dat, back.csv and short.fix stay out.
    EXPECT_EQ(with({"-o", (dir / "out").string(), (dir / "in").string()}).status, cli::kExitOk);
    EXPECT_EQ(entriesOf(dir / "out"), (std::vector<std::string>{"a.csv", "b.csv"}));
    // Pads trimmed: "x " and "y " read as x and y.
    EXPECT_EQ(readFile(dir / "out" / "a.csv"), "x,y\r\n");
    EXPECT_EQ(readFile(dir / "out" / "b.csv"), "zz,ww\r\n");

    EXPECT_EQ(with({"--ext", "dat", (dir / "in").string()}).status, cli::kExitOk);
    // --ext dat picks c.dat, and with no -o its output goes beside it.
    EXPECT_EQ(readFile(dir / "in" / "c.csv"), "c,d\r\n");

    // back.csv would be its own output, so it is refused and left as it was.
    const CliRun itself = with({(dir / "in" / "back.csv").string()});
    EXPECT_EQ(itself.status, cli::kExitFailed);
    EXPECT_EQ(itself.errors, "padwright-cli: '" + (dir / "in" / "back.csv").string() +
                                 "' is not converted: " + std::string(kReplacesInputText) + "\n");
    EXPECT_EQ(readFile(dir / "in" / "back.csv"), "a bb\n");

    // The 2-byte record is shorter than the layout's 4: the file fails with nothing written.
    const CliRun shortRecord = with({(dir / "in" / "short.fix").string()});
    EXPECT_EQ(shortRecord.status, cli::kExitFailed);
    EXPECT_EQ(shortRecord.errors, "padwright-cli: '" + (dir / "in" / "short.fix").string() +
                                      "': the record on line 1 is 2 bytes long, shorter than the layout's 4 "
                                      "bytes: nothing is written for it\n");
    EXPECT_EQ(readFile(dir / "in" / "short.csv"), "earlier");
    // With pad, the missing field b reads as empty.
    EXPECT_EQ(with({"--short-records", "pad", (dir / "in" / "short.fix").string()}).status, cli::kExitOk);
    EXPECT_EQ(readFile(dir / "in" / "short.csv"), "ab,\r\n");

    // Input from a pipe goes to standard output.
    const CliRun piped =
        run({"--to-csv", "--layout", (dir / "layout.csv").string(), "--eol", "lf"}, "a b \n");
    EXPECT_EQ(piped.output, "a,b\n");
}

// --encoding writes the output in a code page, counting widths in its bytes; what it cannot hold
// fails the file or, with --unmappable replace or transliterate, is changed and counted on the summary
// line (on a terminal) or a line of its own, unless -q.
TEST(Cli, OutputInACodePage)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string in;
        int status;
        std::string output, errors;
    };
    // Widths count the code page's bytes, and ISO-8859-1's replacement shows as "?". The count of
    // changed characters gets a line of its own when standard error is not a terminal, unless -q.
    // Unknown encodings, --unmappable without --encoding, and IBM037 without --eol none are usage
    // errors; --input-encoding reads the input in a code page and writes UTF-8.
    const Case cases[] = {
        {{"--csv", "--encoding", "latin1", "--widths", "4,2", "--sep", ""},
         "Zo\xC3\xAB,1\n",
         cli::kExitOk,
         "Zo\xEB 1 \r\n",
         ""},
        {{"--csv", "--encoding", "CP1252", "--eol", "lf"}, "\xE2\x82\xAC,x\n", cli::kExitOk, "\x80 x \n", ""},
        {{"--csv", "--encoding", "ISO-8859-1", "--unmappable", "replace", "--eol", "lf"},
         "\xE2\x82\xAC\xE2\x82\xAC,x\n",
         cli::kExitOk,
         "?? x \n",
         "padwright-cli: 2 characters replaced by ISO-8859-1's replacement\n"}, // for a script's log
        {{"--csv", "--encoding", "ISO-8859-1", "--unmappable", "replace", "--eol", "lf", "-q"},
         "\xE2\x82\xAC,x\n",
         cli::kExitOk,
         "? x \n",
         ""},
        {{"--csv", "--encoding", "US-ASCII", "--unmappable", "transliterate", "--eol", "lf"},
         "Stra\xC3\x9F"
         "e,\xE2\x80\x9Cx\xE2\x80\x9D\n",
         cli::kExitOk,
         "Strasse \"x\" \n",
         "padwright-cli: 3 characters transliterated into US-ASCII\n"},
        {{"--csv", "--encoding", "US-ASCII", "--unmappable", "transliterate", "--eol", "lf", "-q"},
         "\xC3\xA9,x\n",
         cli::kExitOk,
         "e x \n",
         ""},
        {{"--encoding", "US-ASCII", "--unmappable", "translit"},
         "a\n",
         cli::kExitUsage,
         "",
         "padwright-cli: --unmappable needs error, replace or transliterate, not 'translit'; try "
         "'padwright-cli --help'\n"},
        {{"--csv", "--encoding", "ISO-8859-1"},
         "a,\xE2\x82\xAC\n",
         cli::kExitFailed,
         "",
         "padwright-cli: 'standard input': the character U+20AC, which ISO-8859-1 cannot hold, is in it: "
         "nothing is "
         "written for it\n"},
        {{"--encoding", "klingon"},
         "a\n",
         cli::kExitUsage,
         "",
         "padwright-cli: --encoding: the system's iconv knows no encoding 'klingon'; try 'padwright-cli "
         "--help'\n"},
        {{"--unmappable", "replace"},
         "a\n",
         cli::kExitUsage,
         "",
         "padwright-cli: --unmappable needs --encoding; try 'padwright-cli --help'\n"},
        {{"--encoding", "IBM037"},
         "a\n",
         cli::kExitUsage,
         "",
         "padwright-cli: --encoding: IBM037 has other bytes for the line feed and the carriage return than "
         "text "
         "files: it needs records without row ends (--eol none); try 'padwright-cli --help'\n"},
        {{"--encoding", "IBM037", "--eol", "none", "--sep", ""},
         "A,b\n",
         cli::kExitOk,
         "\xC1\x82\x40\x40",
         ""}, // the classic reading's blank final row, in EBCDIC blanks
        {{"--input-encoding", "ISO-8859-1", "--csv", "--eol", "lf"},
         "Zo\xEB,1\n",
         cli::kExitOk,
         "Zo\xC3\xAB 1 \n",
         ""},
        {{"--input-encoding", "UTF-8"},
         "ab\nc\xFF\n",
         cli::kExitFailed,
         "",
         "padwright-cli: 'standard input': a byte sequence that UTF-8 does not allow on line 2, column 2: "
         "nothing "
         "is written for it\n"},
        {{"--input-encoding", "latin1", "--sep", "|"},
         "Zo\xEB,1\n",
         cli::kExitOk,
         "Zo\xC3\xAB|1|\r\n    ||\r\n",
         ""}, // the classic layout, per block
        {{"--encoding", "latin1", "--sep", "\xC2\xB7"},
         "\xC3\xA9,b\n",
         cli::kExitOk,
         "\xE9\xB7"
         "b\xB7\r\n \xB7\xB7\r\n",
         ""}, // the separator in the code page too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("-");
        const CliRun result = run(args, c.in);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(result.errors, c.errors);
    }
    // With standard error a terminal, the count joins the summary line instead.
    const CliRun summary = run({"--encoding", "latin1", "--unmappable", "replace", "-"},
                               "\xE6\x9D\xB1,\xE2\x82\xAC\n", Terminal{false, true});
    EXPECT_NE(summary.errors.find(", 2 characters replaced\n"), std::string::npos) << summary.errors;
    // Transliterated characters are counted on the summary line the same way.
    const CliRun transliterated = run({"--encoding", "latin1", "--unmappable", "transliterate", "-"},
                                      "\xC5\x81\xC3\xB3"
                                      "d\xC5\xBA\n",
                                      Terminal{false, true});
    EXPECT_NE(transliterated.errors.find(", 2 characters transliterated\n"), std::string::npos)
        << transliterated.errors;
}

// --verify reads each output file back before it replaces anything; it needs files and one layout
// for the whole file, and the summary line says the files were checked.
TEST(Cli, VerifyChecksEachFile)
{
    TempDir dir;
    writeFile(dir / "in.csv", "id,name\n7,\"Lee, Ann\"\n-12,Bo\n");
    const std::string in = (dir / "in.csv").string();
    // --csv measures the whole file, which --verify needs.
    const CliRun checked =
        run({"--csv", "--header", "--verify", "--right", "1", in}, "", Terminal{false, true});
    EXPECT_EQ(checked.status, cli::kExitOk) << checked.errors;
    // Right-aligned ids, and one blank after each row's last field.
    EXPECT_EQ(readFile(dir / "in.txt"), "  7 Lee, Ann \r\n-12 Bo       \r\n");
    EXPECT_NE(checked.errors.find("1 file converted and checked, 0 failed"), std::string::npos)
        << checked.errors;

    struct Case
    {
        std::vector<std::string> args;
        std::string error;
    };
    // --verify is refused without one layout for the whole file, because the classic default
    // measures per block. It is also refused for standard input, whose output cannot be read back.
    const Case cases[] = {
        {{"--verify", in},
         "--verify: the check reads the output back by one layout for the whole file: add "
         "--whole-file (each 64 KiB block is measured alone)"},
        {{"--verify", "--csv", "-"},
         "--verify reads each output back, and standard output cannot be: convert files"},
    };
    for (const Case& c : cases) {
        const CliRun result = run(c.args, "a\n");
        EXPECT_EQ(result.status, cli::kExitUsage);
        EXPECT_EQ(result.errors, "padwright-cli: " + c.error + "; try 'padwright-cli --help'\n");
    }
}

} // namespace
} // namespace padwright
