/*
 * Runs the built padwright-cli as a separate process, through std::system with bash or through
 * fork and execl, to check what only a real process shows: redirections and pipes, closed standard
 * streams, file modes, symbolic links and signals. shell() runs one bash script in a given folder
 * and collects the exit status and both streams through two files that it then deletes. When the
 * tests run as root and a case asks for it, shell() runs the script as user 65534 through setpriv.
 * expectProgramRuns() walks a table of ProgramCase rows, giving each a fresh world-writable
 * folder, its setUp, the script and its checks, and then requires that no entry named with
 * ".padwright-" is left. The last test forks the program on a large file, waits through /proc
 * until it has an output open, and signals it.
 */
#include "TempDir.h"
#include "cli/CliTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// padwright-cli as a real process: what needs one (pipes, closed streams, signals, permissions).

namespace padwright {
namespace {

using test::entriesOf;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Both halves of the && chain must give the same bytes: the first reads a redirected file, the
// second a pipe from cat with --whole-file. The input's \r stays inside the second field and
// widens that column to two bytes, the leading blank of " b" is dropped, and the text after the
// last line feed becomes a closing blank row.
TEST(Cli, RealProgramPipesStandardInputToStandardOutput)
{
    TempDir dir;
    writeFile(dir / "in.csv", "a, b\r\ncc,d\r\n");
    // Each path is single-quoted for the shell, and the second command runs only when the first
    // exits with 0, so a failure of either shows in the one status.
    const std::string command = std::string(PADWRIGHT_CLI_PATH) + " --sep '|' - < '" +
                                (dir / "in.csv").string() + "' > '" + (dir / "out.txt").string() +
                                "' && cat '" + (dir / "in.csv").string() + "' | " + PADWRIGHT_CLI_PATH +
                                " --sep '|' --whole-file - > '" + (dir / "piped.txt").string() + "'";
    // std::system returns a wait status, so it is read through WIFEXITED and WEXITSTATUS; with &&,
    // it is the status of the first command that failed, or else of the last.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "out.txt"), "a |b\r|\r\ncc|d\r|\r\n  | |\r\n");
    EXPECT_EQ(readFile(dir / "piped.txt"), "a |b\r|\r\ncc|d\r|\r\n  | |\r\n");
}

// The real program run by bash in folder, as an ordinary user when the tests run as root (file
// permissions do not stop root).
struct ShellRun
{
    // Exit code of bash, or -1 when bash did not exit normally, such as when a signal killed it.
    int status;
    // Text the script wrote to standard output, read back from the .stdout file.
    std::string output;
    // Text written to standard error, read back from .stderr; expectProgramRuns prints it beside a
    // wrong status.
    std::string errors;
};

// Builds one command line: cd into the folder, then bash -c with cli set to the program's path
// ahead of the script, with both streams redirected into files in that folder. The script sits
// inside single quotes, so it must hold none itself, and it names the program as $cli.
ShellRun shell(const TempDir& dir, const std::string& script, bool ordinaryUser = false)
{
    std::string user;
    std::string cli = PADWRIGHT_CLI_PATH;
    // Made on every call, so it and the program's copy inside it are removed when shell() returns,
    // after the run.
    TempDir programFolder;
    // The user changes only when asked and only when the effective user is root; any other user
    // runs the program as itself.
    if (ordinaryUser && ::geteuid() == 0) {
        // A copy that the user can reach, wherever the build folder is.
        user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // The copy runs instead of the build's program, which user 65534 may not reach through its
        // parent folders; mode 0755 on the copy's folder lets that user enter it.
        cli = (programFolder / "padwright-cli").string();
        std::filesystem::copy_file(PADWRIGHT_CLI_PATH, cli);
        ::chmod(programFolder.path().c_str(), 0755);
    }
    // The outer shell opens .stdout and .stderr in the folder before it starts setpriv or bash, so
    // they exist whichever user runs the script. A script that closes a stream with >&- closes it
    // only for the program.
    const std::string command = "cd '" + dir.path().string() + "' && " + user + "bash -c 'cli=" + cli + "; " +
                                script + "' > .stdout 2> .stderr";
    const int status = std::system(command.c_str());
    // A bash killed by a signal gives -1, which no case expects.
    ShellRun result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / ".stdout"),
                    readFile(dir / ".stderr")};
    // Both files go before the caller's checks, so a count of the folder's entries sees only what
    // the case and the program made.
    std::filesystem::remove(dir / ".stdout");
    std::filesystem::remove(dir / ".stderr");
    return result;
}

// lstat does not follow a symbolic link, so a link's own mode is read. The mask keeps the nine
// permission bits and drops the type, set-id and sticky bits. A failed lstat is reported, and the
// zeroed struct then gives 0.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

// A run of the real program by bash in a fresh folder (as an ordinary user when asked), and what
// it must give; no run leaves a temporary file behind.
struct ProgramCase
{
    // Shown by SCOPED_TRACE for any failure inside this case.
    const char* name;
    // Fills the fresh folder before the run; may be empty.
    std::function<void(const TempDir&)> setUp;
    // Bash text in which $cli names the program, run in the case's folder; it must hold no single
    // quote, since shell() wraps it in them.
    std::string script;
    // Runs the program as user 65534 when the tests run as root, for cases where file modes must
    // refuse access.
    bool ordinaryUser;
    // The exit status the run must give.
    int status;
    // A substring of the error text; an empty one checks nothing.
    std::string says; // in the error output
    // Further checks on the folder and on the run; may be empty.
    std::function<void(const TempDir&, const ShellRun&)> check;
};

// Content that a file the program must not touch still holds after the run.
const std::string kKept = "KEEP\n";

// For each case: a fresh folder, its setUp and one shell run. Then come the expected status, the
// error substring when given, and the case's own check. Last, no entry whose name holds
// ".padwright-" may remain, after a refused run as much as after a successful one.
void expectProgramRuns(std::span<const ProgramCase> cases)
{
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        if (c.setUp)
            c.setUp(dir);
        const ShellRun result = shell(dir, c.script, c.ordinaryUser);
        // A wrong status prints the program's error text with it.
        EXPECT_EQ(result.status, c.status) << result.errors;
        if (!c.says.empty()) {
            EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
        }
        if (c.check)
            c.check(dir, result);
        // Only the names that entriesOf lists for the case's folder are checked, with
        // ".padwright-" as the mark of a temporary file.
        for (const std::string& name : entriesOf(dir.path()))
            EXPECT_EQ(name.find(".padwright-"), std::string::npos) << "temporary file left: " << name;
    }
}

// The real program end to end: targets that must not be written through or lost, and outputs that replace
// others.
TEST(Cli, RealProgramKeepsEveryFileSafe)
{
    // 80 repetitions of a three-byte sequence give a 240-byte stem, so with .csv the name is 244
    // bytes. Common Linux file systems allow 255 bytes for one name, so a temporary name made by
    // adding more than 11 bytes to this one would be refused, yet the conversion must succeed.
    std::string longName;
    for (int i = 0; i < 80; ++i)
        longName += "\xE5\xA0\xB1";
    // Each row gives a name, setUp, script, the ordinary-user flag, status, an error substring and
    // a check; exit 1 marks a refused file and exit 2 a usage error found before any input is
    // read.
    const ProgramCase cases[] = {
        {"read-only target",
         [&](const TempDir& d) {
             writeFile(d / "in.csv", "a,b\n");
             // The world-writable folder would let a rename replace in.txt despite its 0444 mode,
             // so in.txt still holding kKept shows that the program refused it. The row runs as
             // the ordinary user, because mode bits do not stop root.
             writeFile(d / "in.txt", kKept);
             ::chmod((d / "in.txt").c_str(), 0444);
         },
         "$cli -q in.csv", true, 1, "read-only",
         [&](const TempDir& d, const ShellRun&) { EXPECT_EQ(readFile(d / "in.txt"), kKept); }},
        {"symbolic link at the target's name",
         [&](const TempDir& d) {
             writeFile(d / "in.csv", "a,b\n");
             writeFile(d / "victim", kKept);
             // in.txt, the output name of in.csv, is a link to victim: neither victim's content
             // nor the link itself may be replaced.
             std::filesystem::create_symlink(d / "victim", d / "in.txt");
         },
         "$cli -q in.csv", false, 1, "symbolic link",
         [&](const TempDir& d, const ShellRun&) {
             EXPECT_EQ(readFile(d / "victim"), kKept);
             EXPECT_TRUE(std::filesystem::is_symlink(d / "in.txt"));
         }},
        {"name too long for a suffix", [&](const TempDir& d) { writeFile(d / (longName + ".csv"), "a,b\n"); },
         "$cli -q " + longName + ".csv", false, 0, "",
         [&](const TempDir& d, const ShellRun&) {
             // The output keeps the long stem and only swaps .csv for .txt.
             EXPECT_EQ(readFile(d / (longName + ".txt")), "a b \r\n   \r\n");
         }},
        {"input that would be its own output",
         [&](const TempDir& d) { writeFile(d / "notes.txt", "a, b\n"); }, "$cli -q notes.txt", false, 1,
         "its output would replace it: choose an output folder",
         [&](const TempDir& d, const ShellRun&) { EXPECT_EQ(readFile(d / "notes.txt"), "a, b\n"); }},
        {"layout saved over the input, named relatively",
         [&](const TempDir& d) { writeFile(d / "in.csv", "a,b\n"); },
         "$cli --csv --save-layout ./in.csv in.csv", false, 2,
         "--save-layout './in.csv' names the input 'in.csv'",
         [&](const TempDir& d, const ShellRun&) {
             // ./in.csv names the input in.csv itself, and the usage error comes before any
             // conversion, so no in.txt is made either.
             EXPECT_EQ(readFile(d / "in.csv"), "a,b\n");
             EXPECT_FALSE(std::filesystem::exists(d / "in.txt"));
         }},
        {"layout saved over the output, named absolutely",
         [&](const TempDir& d) { writeFile(d / "in.csv", "a,b\n"); },
         "$cli --csv --save-layout \"$PWD/in.txt\" in.csv", false, 2, "names the output of 'in.csv'",
         [&](const TempDir& d, const ShellRun&) { EXPECT_FALSE(std::filesystem::exists(d / "in.txt")); }},
        {"layout saved over standard input", [&](const TempDir& d) { writeFile(d / "in.csv", "a,b\n"); },
         "$cli --csv --save-layout in.csv - < in.csv", false, 2, "names standard input",
         [&](const TempDir& d, const ShellRun& r) {
             // The refusal comes before standard input is read, so nothing reaches standard
             // output.
             EXPECT_EQ(readFile(d / "in.csv"), "a,b\n");
             EXPECT_EQ(r.output, "");
         }},
        {"replaced output keeps its permissions",
         [&](const TempDir& d) {
             writeFile(d / "p.csv", "a,b\n");
             writeFile(d / "p.txt", kKept);
             ::chmod((d / "p.txt").c_str(), 0600);
         },
         "umask 022; $cli -q p.csv", false, 0, "",
         [&](const TempDir& d, const ShellRun&) {
             // umask 022 alone would give a new file 0644; 0600 shows that the replaced output
             // keeps its earlier mode.
             EXPECT_EQ(modeOf(d / "p.txt"), 0600u);
             EXPECT_EQ(readFile(d / "p.txt"), "a b \r\n   \r\n");
         }},
        // As cp makes a copy: no bit that the input lacks, and the owner may write it.
        {"new outputs take no permission their input lacks",
         [&](const TempDir& d) {
             // back receives the CSV converted back from private.txt by the saved layout.
             std::filesystem::create_directories(d / "back");
             for (const char* name : {"private", "group", "readable"})
                 writeFile(d / (std::string(name) + ".csv"), "a,b\n");
             ::chmod((d / "private.csv").c_str(), 0600);
             ::chmod((d / "group.csv").c_str(), 0440);
             ::chmod((d / "readable.csv").c_str(), 0755);
         },
         "umask 022; $cli -q --whole-file --save-layout private.layout private.csv && "
         "$cli -q --to-csv --layout private.layout -o back private.txt && $cli -q group.csv readable.csv",
         false, 0, "",
         [&](const TempDir& d, const ShellRun&) {
             // The expected modes fit the input's bits with the owner's write bit added, execute
             // bits removed and umask 022 applied: 0600 gives 0600, 0440 gives 0640, 0755 gives
             // 0644. The saved layout and the CSV made from private.txt take the same 0600.
             EXPECT_EQ(modeOf(d / "private.txt"), 0600u);
             EXPECT_EQ(modeOf(d / "private.layout"), 0600u);
             EXPECT_EQ(modeOf(d / "back" / "private.csv"), 0600u);
             EXPECT_EQ(modeOf(d / "group.txt"), 0640u);
             EXPECT_EQ(modeOf(d / "readable.txt"), 0644u);
         }},
    };
    expectProgramRuns(cases);
}

// The real program end to end: pipes, devices and the standard streams.
TEST(Cli, RealProgramStreams)
{
    // A pipe named through bash's <(...) is converted to standard output, as standard input is,
    // and /dev/zero is refused as a device. The closed-output row requires s.csv to be the
    // folder's only entry, so no file stood in for the closed stream. The last row appends to its
    // own input with >>, which must leave b.csv unchanged.
    const ProgramCase cases[] = {
        {"pipe given by name", nullptr, "$cli -q <(printf \"a,bb\\nc,d\\n\")", false, 0, "",
         [&](const TempDir&, const ShellRun& r) { EXPECT_EQ(r.output, "a bb \r\nc d  \r\n    \r\n"); }},
        {"device refused", nullptr, "$cli -q /dev/zero", false, 1, "device", nullptr},
        {"closed standard input", nullptr, "$cli - <&-", false, 1, "standard input is closed", nullptr},
        {"closed standard output", [&](const TempDir& d) { writeFile(d / "s.csv", "a,b\n"); },
         "cat s.csv | $cli - >&-", false, 1, "standard output is closed",
         [&](const TempDir& d, const ShellRun&) { EXPECT_EQ(entriesOf(d.path()).size(), 1u); }},
        {"standard input and output the same file",
         [&](const TempDir& d) { writeFile(d / "b.csv", "a,b\n"); }, "$cli - < b.csv >> b.csv", false, 1,
         "the same file",
         [&](const TempDir& d, const ShellRun&) { EXPECT_EQ(readFile(d / "b.csv"), "a,b\n"); }},
    };
    expectProgramRuns(cases);
}

// The real program end to end: folders, names given twice, and names the terminal must not act on.
TEST(Cli, RealProgramFoldersAndNames)
{
    // An unreadable subfolder fails the run but not the readable files; that row runs as user
    // 65534, since root reads any folder. A link out of the walked folder is left out, while one
    // inside it converts. A file reached both through its folder and by name converts once, an
    // escape byte in a name shows as \x1b and never raw, and -- makes -q.csv a name.
    const ProgramCase cases[] = {
        {"unreadable subfolder",
         [&](const TempDir& d) {
             std::filesystem::create_directories(d / "t" / "locked");
             writeFile(d / "t" / "a.csv", "a,b\n");
             writeFile(d / "t" / "locked" / "b.csv", "a,b\n");
             ::chmod((d / "t").c_str(), 0777);
             ::chmod((d / "t" / "locked").c_str(), 0);
         },
         "$cli -q t", true, 1, "cannot read folder 't/locked'",
         [&](const TempDir& d, const ShellRun&) {
             ::chmod((d / "t" / "locked").c_str(), 0755);
             // The mode restored just above lets the tree be read again; a.txt shows that the
             // failed subfolder did not stop the readable file beside it.
             EXPECT_TRUE(std::filesystem::exists(d / "t" / "a.txt")) << "the readable files still convert";
         }},
        // A link inside the tree is followed as any file; one that leads out of it is not.
        {"a link out of the folder is left out",
         [&](const TempDir& d) {
             std::filesystem::create_directories(d / "tree");
             std::filesystem::create_directories(d / "outside");
             writeFile(d / "tree" / "a.csv", "a,b\n");
             writeFile(d / "outside" / "secret.csv", "s,t\n");
             ::chmod((d / "outside" / "secret.csv").c_str(), 0600);
             // A relative target, resolved from tree, so the link leads to outside/secret.csv,
             // beyond the walked folder.
             std::filesystem::create_symlink("../outside/secret.csv", d / "tree" / "link.csv");
             // A link whose target stays inside tree is followed and converts to in.txt.
             std::filesystem::create_symlink("a.csv", d / "tree" / "in.csv");
         },
         "$cli -q tree", false, 1, "'tree/link.csv' is not converted: it is a symbolic link to '",
         [&](const TempDir& d, const ShellRun& r) {
             // The message names where the link leads and the folder it leaves.
             EXPECT_NE(r.errors.find("outside/secret.csv', outside the folder 'tree'"), std::string::npos)
                 << r.errors;
             EXPECT_FALSE(std::filesystem::exists(d / "tree" / "link.txt"));
             EXPECT_EQ(readFile(d / "tree" / "in.txt"), "a b \r\n   \r\n");
             EXPECT_TRUE(std::filesystem::exists(d / "tree" / "a.txt"));
         }},
        {"one file named twice converts once",
         [&](const TempDir& d) {
             std::filesystem::create_directories(d / "t");
             writeFile(d / "t" / "a.csv", "a,b\n");
         },
         "$cli -q t t/a.csv", false, 0, "",
         [&](const TempDir& d, const ShellRun& r) {
             // No error at all: the second naming of t/a.csv does not count as another input with
             // the same output.
             EXPECT_EQ(r.errors, "");
             EXPECT_TRUE(std::filesystem::exists(d / "t" / "a.txt"));
         }},
        {"control characters in names are escaped", nullptr, "$cli -q \"$(printf \"x\\033[31m.csv\")\"",
         false, 1, "x\\x1b[31m.csv",
         [&](const TempDir&, const ShellRun& r) { EXPECT_EQ(r.errors.find('\x1b'), std::string::npos); }},
        {"-- ends the options", [&](const TempDir& d) { writeFile(d / "-q.csv", "a,b\n"); }, "$cli -- -q.csv",
         false, 0, "",
         [&](const TempDir& d, const ShellRun&) { EXPECT_EQ(readFile(d / "-q.txt"), "a b \r\n   \r\n"); }},
    };
    expectProgramRuns(cases);
}

// The real program end to end: the README's example, --help and --version.
TEST(Cli, RealProgramHelpVersionAndTheReadme)
{
    // Help and version go to standard output, and --version fails with exit 1 when that stream is
    // closed.
    const ProgramCase cases[] = {
        {"the README's example: no INPUT reads standard input",
         [&](const TempDir& d) { writeFile(d / "prices.csv", "a,b\n"); },
         "$cli --sep , < prices.csv > prices.txt", false, 0, "",
         [&](const TempDir& d, const ShellRun& r) {
             EXPECT_EQ(r.errors, "");
             // With --sep , the first column is one byte wide, a comma follows every field, and
             // the closing blank row is " ,,".
             EXPECT_EQ(readFile(d / "prices.txt"), "a,b,\r\n ,,\r\n");
         }},
        {"help to standard output", nullptr, "$cli --help | head -n 1", false, 0, "",
         [&](const TempDir&, const ShellRun& r) {
             // rfind(text, 0) == 0 checks that the output starts with the text; head -n 1 keeps
             // only the usage line.
             EXPECT_EQ(r.output.rfind("Usage: padwright-cli ", 0), 0u) << r.output;
             EXPECT_EQ(r.errors, "");
         }},
        {"version and where the support files are", nullptr, "$cli --version", false, 0, "",
         [&](const TempDir&, const ShellRun& r) {
             // The second line of --version must name the folder that holds the built program,
             // marked as beside it.
             const std::string folder = std::filesystem::path(PADWRIGHT_CLI_PATH).parent_path().string();
             EXPECT_EQ(r.output.substr(r.output.find('\n') + 1),
                       "support files: " + folder + " (beside the program)\n");
             EXPECT_EQ(r.errors, "");
         }},
        {"version with standard output closed", nullptr, "$cli --version >&-", false, 1,
         "standard output is closed", nullptr},
    };
    expectProgramRuns(cases);
}

// Interrupted while writing: nothing left behind, the earlier output untouched.
TEST(Cli, RealProgramInterruptedLeavesNoTrace)
{
    // 60 copies of a block of 1,000,008 bytes (41,667 lines of 24 bytes) make about 60 MB, so the
    // program is still writing when it is caught.
    TempDir dir;
    {
        std::string block;
        while (block.size() < 1'000'000)
            block += "alpha,beta, gamma,delta\n";
        std::FILE* file = std::fopen((dir / "big.csv").c_str(), "wb");
        for (int i = 0; i < 60; ++i)
            std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
    }
    // An earlier output that every interrupted run must leave as it is.
    writeFile(dir / "big.txt", "earlier");
    // SIGKILL cannot be caught, so for it no cleanup step in the program can run, and the same
    // checks still require no new entry.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child becomes the program; exit code 127 reports a failed execl, which then fails
        // the WIFSIGNALED check.
        if (child == 0) {
            ::execl(PADWRIGHT_CLI_PATH, PADWRIGHT_CLI_PATH, "-q", "--whole-file", (dir / "big.csv").c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until it has its output open, then interrupt it.
        const std::string fds = "/proc/" + std::to_string(child) + "/fd";
        // Polls up to 5000 times, 1 ms apart, for a descriptor whose target lies in the folder and
        // is not big.csv, which is the output being written. The error_code stops a missing /proc
        // entry from throwing.
        bool writing = false;
        for (int i = 0; i < 5000 && !writing; ++i) {
            std::error_code ignored;
            for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
                const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
                writing |=
                    target.rfind(dir.path().string(), 0) == 0 && target.find("big.csv") == std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Checked but not asserted, so a child never seen writing is still signalled and reaped.
        EXPECT_TRUE(writing);
        // Sent again while the child lives: the thread sanitizer's runtime may hold a signal back
        // and lose it when it arrives while a thread waits.
        int status = 0;
        // Up to 600 rounds of 10 ms: the signal goes out on every tenth round, about every 100 ms,
        // until waitpid with WNOHANG reports the child gone.
        pid_t waited = 0;
        for (int i = 0; i < 600 && waited == 0; ++i) {
            if (i % 10 == 0)
                ::kill(child, signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            waited = ::waitpid(child, &status, WNOHANG);
        }
        // Still alive after about 6 s: wait, blocking until it ends.
        if (waited == 0)
            waited = ::waitpid(child, &status, 0);
        ASSERT_EQ(waited, child);
        // The program must end by the signal itself, not by exiting with a status.
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        // Only the input and the earlier output may remain: no temporary file and no new output.
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"big.csv", "big.txt"}));
        EXPECT_EQ(readFile(dir / "big.txt"), "earlier");
    }
}

} // namespace
} // namespace padwright
