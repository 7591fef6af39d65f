// padwright-cli --detect and --auto: each input read as it is found to be.

#include "MemoryStreams.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "cli/CliTestSupport.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>

namespace padwright {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The exit status, everything written to standard output, and everything written to standard
// error.
struct Outcome
{
    int status;
    std::string output;
    std::string errors;
};

// Runs the command line with input on standard input, through a pipe that a thread fills: the
// input may be longer than the pipe holds. errorsIsTerminal: the summary line is shown.
Outcome
runWith(const std::vector<std::string>& args, const std::string& input = "", bool errorsIsTerminal = false)
{
    // ends[0] is the read end given to the run, and ends[1] is the write end filled by the thread.
    int ends[2];
    EXPECT_EQ(test::makePipe(ends), 0);
    std::thread writer([&] {
        // A write may take only part of the text, so the loop goes on from where it stopped. It
        // ends on a zero or failed write.
        for (std::size_t at = 0; at < input.size();) {
            const long long wrote = test::writeTo(ends[1], std::string_view(input).substr(at));
            if (wrote <= 0)
                break;
            at += static_cast<std::size_t>(wrote);
        }
        // Closing the write end gives the run the end of its input. Without this, a run reading
        // "-" would wait forever.
        test::closeDescriptor(ends[1]);
    });
    test::StringSink output;
    std::ostringstream errors;
    cli::Io io{ends[0], output, errors, errorsIsTerminal};
    const int status = cli::runCli(args, io);
    // Closed before the join, so that a writer still holding input the run never read does not
    // keep the join waiting.
    test::closeDescriptor(ends[0]);
    writer.join();
    return {status, output.text, errors.str()};
}

// Decimal commas sit inside the semicolon-separated fields, so the comma must not be taken as the
// delimiter.
constexpr std::string_view kSemicolons = "Artikel;Preis;Menge\nApfel;1,50;3\nBirne;2,25;10\nPflaume;0,99;7\n";
// Commas sit inside the tab-separated fields.
constexpr std::string_view kTabs =
    "city\tnote\tcount\nParis, France\tbig, old\t3\nLyon, France\tsmall\t4\nNice, France\tsea\t12\n";
constexpr std::string_view kQuoted = "\"id\",\"note\"\r\n\"1\",\"a, b\"\r\n\"2\",\"c\"\r\n";

TEST(CliDetect, PrintsEachFilesReading)
{
    TempDir dir;
    writeFile(dir / "semi.csv", kSemicolons);
    writeFile(dir / "tabs.tsv", kTabs);
    writeFile(dir / "quoted.csv", kQuoted);
    writeFile(dir / "plain.csv", "1,2\n3,4\n");
    const Outcome run = runWith({"--detect", (dir / "semi.csv").string(), (dir / "tabs.tsv").string(),
                                 (dir / "quoted.csv").string(), (dir / "plain.csv").string()});
    EXPECT_EQ(run.status, cli::kExitOk) << run.errors;
    // Each line holds the input's name, a tab, and the options found, in command-line words.
    // plain.csv holds only numbers, so no header is reported for it.
    EXPECT_EQ(run.output, (dir / "semi.csv").string() + "\t-d semicolon --header\n" +
                              (dir / "tabs.tsv").string() + "\t-d tab --header\n" +
                              (dir / "quoted.csv").string() + "\t--csv -d comma --header\n" +
                              (dir / "plain.csv").string() + "\t-d comma\n");
    EXPECT_EQ(run.errors, "");

    const Outcome piped = runWith({"--detect", "-"}, std::string(kSemicolons));
    // Standard input is named "-" on its output line.
    EXPECT_EQ(piped.output, "-\t-d semicolon --header\n");
}

// --input-encoding: the input is detected on its characters, as it is converted.
TEST(CliDetect, ReadsTheInputEncoding)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "auto");
    std::filesystem::create_directories(dir / "given");
    const std::shared_ptr<const Encoding> encoding = Encoding::Open("UTF-16");
    if (!encoding)
        GTEST_SKIP() << "this system's iconv does not know UTF-16";
    // The file starts with the byte-order mark and then holds the encoded text. npos is taken as
    // every character having been encoded.
    std::string bytes(encoding->byteOrderMark());
    ASSERT_EQ(encoding->encode(kSemicolons, bytes), std::string::npos);
    writeFile(dir / "semi.csv", bytes);
    const std::string input = (dir / "semi.csv").string();

    const Outcome detected = runWith({"--detect", "--input-encoding", "UTF-16", input});
    EXPECT_EQ(detected.status, cli::kExitOk) << detected.errors;
    EXPECT_EQ(detected.output, input + "\t-d semicolon --header\n");

    const Outcome automatic =
        runWith({"-q", "--auto", "--input-encoding", "UTF-16", "-o", (dir / "auto").string(), input});
    const Outcome explicitly = runWith({"-q", "-d", "semicolon", "--header", "--input-encoding", "UTF-16",
                                        "-o", (dir / "given").string(), input});
    ASSERT_EQ(automatic.status, cli::kExitOk) << automatic.errors;
    ASSERT_EQ(explicitly.status, cli::kExitOk) << explicitly.errors;
    // Detection on the decoded characters gives the same file as the options given by hand.
    EXPECT_EQ(readFile(dir / "auto" / "semi.txt"), readFile(dir / "given" / "semi.txt"));
    EXPECT_EQ(readFile(dir / "auto" / "semi.txt"),
              "Apfel   1,50 3  \r\nBirne   2,25 10 \r\nPflaume 0,99 7  \r\n               \r\n");
    std::string littleEndian;
    ASSERT_EQ(Encoding::Open("UTF-16LE")->encode(kSemicolons, littleEndian), std::string::npos);
    EXPECT_EQ(runWith({"--auto", "--input-encoding", "UTF-16LE", "-"}, littleEndian).output,
              readFile(dir / "given" / "semi.txt"))
        << "standard input, no byte-order mark";
}

// A file is read on past its sample for quoted fields (a pipe cannot be: see DetectionTest).
TEST(CliDetect, QuotedFieldsPastTheSample)
{
    std::string text = "id,item,amount\n";
    for (int i = 0; text.size() < 2 * 65536; ++i)
        text += std::to_string(i) + ",item " + std::to_string(i) + "," + std::to_string(i % 90) + ".5\n";
    text += "7,\"box, large\",3.5\n";
    TempDir dir;
    writeFile(dir / "late.csv", text);
    const Outcome file = runWith({"--detect", (dir / "late.csv").string()});
    EXPECT_EQ(file.output, (dir / "late.csv").string() + "\t--csv -d comma --header\n") << file.errors;
}

TEST(CliDetect, NamesFilesThatCannotBeRead)
{
    TempDir dir;
    writeFile(dir / "semi.csv", kSemicolons);
    const std::string missing = (dir / "missing.csv").string();
    const Outcome run = runWith({"--detect", missing, dir.path().string(), (dir / "semi.csv").string()});
    // The run fails, but every readable input is still reported.
    EXPECT_EQ(run.status, cli::kExitFailed);
    EXPECT_EQ(run.output, (dir / "semi.csv").string() + "\t-d semicolon --header\n") << "the others are read";
    EXPECT_NE(run.errors.find("'" + missing + "': No such file or directory"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("'" + dir.path().string() + "': Is a directory"), std::string::npos)
        << run.errors;
}

TEST(CliDetect, UsageErrors)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string said;
    };
    // Each case must end in a usage error whose text contains the quoted words.
    const Case cases[] = {
        {{"--detect", "--sep", "|", "a.csv"}, "--sep has no use with --detect"},
        {{"--detect", "--auto", "a.csv"}, "--auto has no use with --detect"},
        {{"--auto", "--to-csv", "--layout", "l.csv", "a.txt"}, "--auto cannot be combined with --to-csv"},
        {{"-d", "tabs", "a.csv"},
         "one of the words comma, semicolon, tab, pipe, colon and space, not 'tabs'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const Outcome run = runWith(c.args);
        EXPECT_EQ(run.status, cli::kExitUsage);
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    }
}

// --auto reads each file with what --detect prints for it: the same bytes as those options give.
TEST(CliAuto, ConvertsAsTheOptionsFound)
{
    struct Case
    {
        const char* name;
        std::string_view text;
        std::vector<std::string> options; // what --detect prints
    };
    const Case cases[] = {
        {"semicolons.csv", kSemicolons, {"-d", "semicolon", "--header"}},
        {"tabs.tsv", kTabs, {"-d", "tab", "--header"}},
        {"quoted.csv", kQuoted, {"--csv", "-d", "comma", "--header"}},
    };
    TempDir dir;
    std::filesystem::create_directories(dir / "auto");
    std::filesystem::create_directories(dir / "given");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / c.name, c.text);
        const Outcome detected = runWith({"--detect", (dir / c.name).string()});
        std::string words;
        for (const std::string& option : c.options)
            words += (words.empty() ? "" : " ") + option;
        // Everything after the name and its tab is compared with the options listed in the case.
        EXPECT_EQ(detected.output.substr(detected.output.find('\t') + 1), words + "\n");

        const Outcome automatic =
            runWith({"-q", "--auto", "-o", (dir / "auto").string(), (dir / c.name).string()});
        std::vector<std::string> given = c.options;
        // The found options come first, then the same quiet flag, output folder and input as the
        // automatic run.
        given.insert(given.end(), {"-q", "-o", (dir / "given").string(), (dir / c.name).string()});
        const Outcome explicitly = runWith(given);
        ASSERT_EQ(automatic.status, cli::kExitOk) << automatic.errors;
        ASSERT_EQ(explicitly.status, cli::kExitOk) << explicitly.errors;
        // The output keeps the input's name with .txt in place of its extension.
        const std::string output = std::filesystem::path(c.name).replace_extension(".txt").string();
        EXPECT_EQ(readFile(dir / "auto" / output), readFile(dir / "given" / output));
        // Read from standard input, the converted text goes to standard output and must match the
        // file written with explicit options.
        EXPECT_EQ(runWith({"--auto", "-"}, std::string(c.text)).output, readFile(dir / "given" / output))
            << "standard input";
    }
    EXPECT_EQ(readFile(dir / "auto" / "semicolons.txt"),
              "Apfel   1,50 3  \r\nBirne   2,25 10 \r\nPflaume 0,99 7  \r\n               \r\n");
}

// A title line above the header, comment lines before the data and a trailing delimiter on every
// line are found, said in the command line's words, and skipped by --auto: the real header is the
// header, and no empty column is written.
TEST(CliAuto, SkipsTitleCommentAndTrailingDelimiter)
{
    struct Case
    {
        const char* name;
        std::string_view text;
        std::string words;
        std::string_view want;
    };
    // The found options use --skip-lines for the title line, a quoted --comment character, and
    // --trailing-delimiter. The expected text has no column for the empty field after each
    // trailing bar.
    const Case cases[] = {
        {"title.tsv", "Monthly report 2024-03\nregion\tsales\tunits\nNorth\t1200\t14\nSouth\t950\t9\n",
         "-d tab --skip-lines 1 --header", "North 1200 14 \r\nSouth 950  9  \r\n             \r\n"},
        {"comment.csv", "# exported 2024-03-05\nname,qty,price\napple,3,1.20\npear,5,0.80\n",
         "-d comma --comment '#' --header", "apple 3 1.20 \r\npear  5 0.80 \r\n            \r\n"},
        {"pipes.psv", "id|name|qty|\n1|apple|3|\n2|pear|5|\n", "-d pipe --trailing-delimiter --header",
         "1 apple 3 \r\n2 pear  5 \r\n         \r\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / c.name, c.text);
        const Outcome detected = runWith({"--detect", (dir / c.name).string()});
        EXPECT_EQ(detected.output, (dir / c.name).string() + "\t" + c.words + "\n");
        // Without -o, the output is written beside its input.
        const Outcome automatic = runWith({"-q", "--auto", "--verify", (dir / c.name).string()});
        ASSERT_EQ(automatic.status, cli::kExitOk) << automatic.errors;
        EXPECT_EQ(readFile(dir / std::filesystem::path(c.name).replace_extension(".txt").string()), c.want);
    }
}

// Standard input is detected on its first 64 KiB, which the conversion then reads again from
// memory: nothing is lost or read twice where the sample ends, even inside a quoted field.
TEST(CliAuto, StandardInputLongerThanTheSample)
{
    std::string text = "id;note;amount\n";
    // Every row holds a quoted field with a comma and a line break, and the text runs past three
    // times 64 KiB, so the sample's end can fall inside a quoted field.
    for (int i = 0; text.size() < 3 * 65536; ++i)
        text += std::to_string(i) + ";\"note " + std::to_string(i % 97) + ", with a\nline break\";" +
                std::to_string(i % 1000) + ",5\n";
    const Outcome automatic = runWith({"--auto", "-"}, text);
    // The options that detection finds for this text, given by hand.
    const Outcome explicitly = runWith({"--csv", "-d", ";", "--header", "-"}, text);
    ASSERT_EQ(automatic.status, cli::kExitOk) << automatic.errors;
    ASSERT_EQ(explicitly.status, cli::kExitOk) << explicitly.errors;
    EXPECT_TRUE(test::sameBytes(automatic.output, explicitly.output));
}

TEST(CliAuto, GivenOptionsWin)
{
    TempDir dir;
    writeFile(dir / "semi.csv", kSemicolons);
    // A delimiter given: the file is split there, whatever splits it better.
    const Outcome commas = runWith({"--auto", "-d", ",", "-"}, std::string(kSemicolons));
    EXPECT_NE(commas.output.find("Apfel;1 "), std::string::npos) << commas.output;
    // --csv and --header given hold, whatever is found.
    const std::string numbers = "1;2\n3;4\n";
    // With --csv and --header given, "1;2" is taken as a header and only the second row is
    // written.
    EXPECT_EQ(runWith({"--auto", "--csv", "--header", "-"}, numbers).output, "3 4 \r\n");
    // Without the given options, the all-number first line is not a header, so both rows are
    // written.
    EXPECT_EQ(runWith({"--auto", "-"}, numbers).output, "1 2 \r\n3 4 \r\n   \r\n");
}

TEST(CliAuto, SummarySaysWhatWasFoundForOneInput)
{
    TempDir dir;
    writeFile(dir / "semi.csv", kSemicolons);
    writeFile(dir / "tabs.tsv", kTabs);
    // The summary goes to standard error only when that stream is a terminal, which the last
    // argument pretends.
    const Outcome one = runWith({"--auto", (dir / "semi.csv").string()}, "", true);
    EXPECT_NE(one.errors.find("1 file converted, 0 failed"), std::string::npos) << one.errors;
    EXPECT_NE(one.errors.find("; read with -d semicolon --header (found)\n"), std::string::npos)
        << one.errors;
    const Outcome two =
        runWith({"--auto", (dir / "semi.csv").string(), (dir / "tabs.tsv").string()}, "", true);
    EXPECT_NE(two.errors.find("2 files converted"), std::string::npos) << two.errors;
    // With two inputs the summary names no options, because each input may have been read
    // differently.
    EXPECT_EQ(two.errors.find("read with"), std::string::npos) << two.errors;
}

} // namespace
} // namespace padwright
