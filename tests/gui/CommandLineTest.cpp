/*
 * Checks command-line handling two ways. CommandLine::Parse is fed argument lists directly, and
 * its action, paths and error are compared. The built program at PADWRIGHT_PROGRAM_PATH is run as
 * a child process, and its output and exit code are checked. A window fixture passes start-up
 * paths to addStartupPaths and checks the rows and message boxes that follow.
 */
#include "gui/CommandLine.h"

#include "gui/WindowTest.h"
#include "padwright/Config.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace padwright {
namespace {

using Action = CommandLine::Parsed::Action;
using Box = test::ScriptedDialogs::Box;
using test::writeFile;

TEST(CommandLine, ParsesPathsHelpAndVersion)
{
    // One table row: the arguments, and the action, paths and error Parse must return for them; an
    // empty error means there is none.
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> paths;
        std::string error;
    };
    // The table fixes the precedence. --version beats --help wherever each appears, and either one
    // drops the paths. An unknown option gives Usage with no paths. After '--', everything is a
    // path, even '--help'.
    const Case cases[] = {
        {"nothing", {}, Action::Open, {}, ""},
        {"paths in their order", {"b.csv", "data", "a.csv"}, Action::Open, {"b.csv", "data", "a.csv"}, ""},
        {"help", {"a.csv", "--help"}, Action::Help, {}, ""},
        {"short help", {"-h"}, Action::Help, {}, ""},
        {"version", {"a.csv", "--version", "--help"}, Action::Version, {}, ""},
        {"help past an option Qt has not taken out yet",
         {"-platform", "xcb", "--help"},
         Action::Help,
         {},
         ""},
        {"an unknown option", {"a.csv", "--bogus"}, Action::Usage, {}, "unknown option '--bogus'"},
        {"after --, options are paths", {"--", "--help", "-x.csv"}, Action::Open, {"--help", "-x.csv"}, ""},
    };
    for (const Case& c : cases) {
        // All cases share the three assertions below, so SCOPED_TRACE labels any failure with the
        // case's name.
        SCOPED_TRACE(c.name);
        const CommandLine::Parsed parsed = CommandLine::Parse(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.paths, c.paths);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// The program answers --help and --version before it needs a display: with none to be had, it
// would abort as soon as it started Qt.
TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    // Keeps the test's own environment but removes both display variables and forces xcb. A
    // program that reached Qt start-up would then find no display and fail instead of printing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Each run must end normally within 30 seconds, with exit code 0 and nothing on standard
    // error. Its standard output is returned for comparison.
    const auto run = [&](const QString& option) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PADWRIGHT_PROGRAM_PATH), {option});
        EXPECT_TRUE(program.waitForFinished(30'000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(program.readAllStandardError().toStdString(), "");
        return program.readAllStandardOutput().toStdString();
    };
    EXPECT_EQ(run(QStringLiteral("--help")), CommandLine::kUsage);
    // --version names the folder searched for support files; for the built program that is the
    // folder holding the executable.
    const std::string programFolder = std::filesystem::path(PADWRIGHT_PROGRAM_PATH).parent_path().string();
    EXPECT_EQ(run(QStringLiteral("--version")), std::string("padwright ") + config::kVersion +
                                                    "\nsupport files: " + programFolder +
                                                    " (beside the program)\n");
}

TEST(CommandLine, AnUnknownOptionIsAUsageError)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform means this run needs no display. Only exit code 2 and the presence of
    // the message and hint on standard error are checked, not that nothing else was written.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PADWRIGHT_PROGRAM_PATH),
                  {QStringLiteral("a.csv"), QStringLiteral("--bogus")});
    ASSERT_TRUE(program.waitForFinished(30'000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_NE(program.readAllStandardError().toStdString().find(
                  "padwright: unknown option '--bogus'\ntry 'padwright --help'\n"),
              std::string::npos);
}

// Adds a temporary folder, dir, to the window fixture for the start-up path cases.
class StartupPathsTest : public test::WindowTest
{
protected:
    test::TempDir dir;
};

// Files as given, folders as "Add All" adds them with its stored extension, in the given order;
// a path that is not there is shown and the others are still added.
TEST_F(StartupPathsTest, AddsFilesAndFoldersInTheGivenOrder)
{
    std::filesystem::create_directories(dir / "data" / "sub");
    writeFile(dir / "data" / "a.dat", "1\n");
    writeFile(dir / "data" / "b.csv", "2\n");
    writeFile(dir / "data" / "sub" / "c.dat", "3\n");
    writeFile(dir / "z.csv", "4\n");
    // Stores 'dat' as the Extension setting. The folder therefore brings only .dat files, so
    // data/b.csv is left out, while z.csv is added because it is named directly.
    start({{"Extension", "dat"}});

    // 'z.csv' is relative and must appear in the rows as dir/z.csv, so the current folder is
    // switched to dir for the call and restored right after. The folder path is given with a
    // trailing '/'.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // One Ok answer is queued for the single warning raised by the missing path.
    dialogs.boxAnswers = {BoxAnswer::Ok};
    form->addStartupPaths({"z.csv", (dir / "missing.csv").string(), (dir / "data").string() + "/"});
    std::filesystem::current_path(previous);

    EXPECT_EQ(rows(), (QStringList{QString::fromStdString((dir / "z.csv").string()),
                                   QString::fromStdString((dir / "data" / "a.dat").string()),
                                   QString::fromStdString((dir / "data" / "sub" / "c.dat").string())}));
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{"Cannot add '" + (dir / "missing.csv").string() +
                                                    "': there is no such file or folder.",
                                                "Padwright", BoxStyle::OkWarning}}));
    // Once adding has finished, the pointer is back to the default.
    EXPECT_EQ(form->pointer(), kPointerDefault);
}

} // namespace
} // namespace padwright
