/*
 * Tests the batch conversion run through one fake that acts as the window, the run's options and
 * the failure sink. Each test scripts the list rows, the save choice and the answers, calls
 * startConverting, and then checks the files in a temporary folder and what the fake recorded. The
 * fake's pumpEvents calls a test-supplied callback, so a test can act in the middle of a run:
 * press start again, remove rows, close the window, ask to stop or throw. Several tests first
 * count the yields a large file takes alone, which bounds how long the run may go on after a close
 * or a stop. ClosingMessage is also checked directly on hand-built summaries.
 */
#include "batch/BatchRun.h"

#include "TempDir.h"
#include "base/ErrorReport.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace padwright {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The window and its options as the run sees them, recording what it shows.
struct FakeWindow final : BatchWindow, RunOptions, FailureSink
{
    // The list the run reads through rowCount and listRow. listRow takes 1-based rows, so row 1 is
    // rows[0], and at() throws for a row outside the list.
    std::vector<std::string> rows;
    // What separator() returns. std::nullopt stands for no separator selected, which the separator
    // test uses to see what the run falls back to.
    std::optional<std::string> chosenSeparator = " ";
    SaveOption save = SaveOption::BesideOriginal;
    std::string folder;
    ConversionOptions options;
    // When this is empty, a yield does nothing. Tests reset it to nullptr before any run that must
    // go undisturbed, because the lambdas capture locals of the test.
    std::function<void()> onPump; // runs inside the run's yields
    bool windowClosed = false;

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;       // to the questions, in order
    std::vector<bool> folderOffers; // whether each closing box offered "Open Folder"
    bool openFolderPressed = false; // the closing box's answer when it offers it
    std::vector<std::string> openedFolders;
    std::vector<Failure> failures;
    std::vector<int> shares; // progress value set just before each "Processing: " text
    std::vector<std::string> processing;
    // Stays -1 until the run first sets a progress value, so each entry in shares is the value set
    // just before that "Processing: " text.
    int lastValue = -1;
    // The starting text. Tests expect a finished or stopped run to leave this text in place again.
    std::string progressText = "Progress Bar";
    // The latest pointer value. pointers keeps every value in the order it was set, so a test can
    // check both the first one and the last one.
    int pointer = 0;
    std::vector<int> pointers;

    int rowCount() override { return static_cast<int>(rows.size()); }
    std::string listRow(int row) override { return rows.at(static_cast<std::size_t>(row - 1)); }
    void appendRow(std::string_view path) override { rows.emplace_back(path); }
    std::string applicationTitle() override { return "Padwright"; }
    std::optional<std::string> separator() override { return chosenSeparator; }
    SaveOption saveOption() override { return save; }
    std::string outputFolder() override { return folder; }
    ConversionOptions layout() override { return options; }
    void setPointer(int value) override
    {
        pointer = value;
        pointers.push_back(value);
    }
    void setProgressValue(int value) override { lastValue = value; }
    void setProgressText(const std::string& text) override
    {
        progressText = text;
        // rfind with position 0 only matches at the start, so this is a starts-with test. Only
        // per-file texts are logged, each one paired with the value set before it.
        if (text.rfind("Processing: ", 0) == 0) {
            processing.push_back(text);
            shares.push_back(lastValue);
        }
    }
    void pumpEvents() override
    {
        if (onPump)
            onPump();
    }
    bool closed() override { return windowClosed; }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    bool showClosingMessage(std::string_view text, bool offerFolder) override
    {
        messages.emplace_back(text);
        folderOffers.push_back(offerFolder);
        // This is true only when the box offered the folder and the test pressed it, so a run that
        // offers no folder is never told to open one.
        return offerFolder && openFolderPressed;
    }
    bool askYesNo(std::string_view question) override
    {
        questions.emplace_back(question);
        // An unscripted question fails the test but still answers No, so the run goes on and the
        // test's later checks still report.
        if (answers.empty()) {
            ADD_FAILURE() << "asked '" << question << "', but the test scripted no answer";
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void openFolder(const std::string& folder) override { openedFolders.push_back(folder); }
    void report(const Failure& failure) override { failures.push_back(failure); }
};

class BatchRunTest : public ::testing::Test
{
protected:
    // Builds an absolute path inside the temporary folder, in the form the list rows hold.
    std::string path(std::string_view name) const { return (dir / name).string(); }
    // The classic layout of content with this separator, produced by ClassicLayout directly and
    // not through the run. Tests compare the run's outputs with it.
    std::string converted(std::string_view content, std::string_view separator)
    {
        test::RecordingObserver observer;
        return ClassicLayout::layOutText(content, separator, observer);
    }

    // Converts b.csv alone and returns how many yields that took; b.txt then holds an earlier
    // output again, and the run's closing message is cleared.
    int pumpsToConvertBAlone()
    {
        window.rows = {path("b.csv")};
        int pumps = 0;
        // Counts every yield while b.csv converts alone. Callers use this count as the yield
        // budget of the whole file.
        window.onPump = [&] { ++pumps; };
        run.startConverting();
        window.onPump = nullptr;
        // Puts a marker back in b.txt, so a later run that drops b.csv can be shown to leave this
        // earlier output untouched.
        writeFile(dir / "b.txt", "an earlier output");
        window.messages.clear();
        return pumps;
    }

    TempDir dir;
    FakeWindow window;
    // The same fake serves as window, options and failure sink. Members are built in declaration
    // order, so window exists before run takes it.
    BatchRun run{window, window, window};
};

TEST_F(BatchRunTest, EmptyListSaysSoAndTouchesNothing)
{
    // A missing folder is chosen on purpose. The only message being "No files added." shows that
    // the empty list is checked before the folder.
    window.save = RunOptions::SaveOption::ThisFolder;
    window.folder = path("missing");
    run.startConverting();
    EXPECT_EQ(window.messages, (std::vector<std::string>{"No files added."}));
    EXPECT_TRUE(window.pointers.empty());
    EXPECT_FALSE(run.running());
}

TEST_F(BatchRunTest, MissingOutputFolderConvertsNothing)
{
    writeFile(dir / "a.csv", "x,y\n");
    window.rows = {path("a.csv")};
    window.save = RunOptions::SaveOption::ThisFolder;
    // The folder is typed with a final separator, and the missing folder still stops the run
    // before any file is written.
    window.folder = path("missing") + "/";
    run.startConverting();
    EXPECT_EQ(window.messages,
              (std::vector<std::string>{"Folder does not exist. Please select another folder."}));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));

    // Beside the original file, the folder box is not looked at.
    window.save = RunOptions::SaveOption::BesideOriginal;
    window.messages.clear();
    run.startConverting();
    EXPECT_EQ(window.messages,
              (std::vector<std::string>{"Done.\r\rNewly created Text files were saved to same folder"}));
    // One row "x,y" with separator " " gives each field followed by the separator and CRLF line
    // ends, then a second line of spaces.
    EXPECT_EQ(readFile(dir / "a.txt"), "x y \r\n   \r\n");
}

TEST_F(BatchRunTest, NamesOutputsAfterTheInputsFileName)
{
    // The output name replaces only the last extension: sales.2021.csv becomes sales.2021.txt,
    // "report" gains .txt, and the dot in the folder name sales.old is not taken as an extension.
    std::filesystem::create_directories(dir / "sales.old");
    std::filesystem::create_directories(dir / "out");
    writeFile(dir / "sales.2021.csv", "a\n");
    writeFile(dir / "report", "b\n");
    writeFile(dir / "sales.old" / "data", "c\n");
    window.rows = {path("sales.2021.csv"), path("report"), path("sales.old/data")};
    run.startConverting();
    EXPECT_TRUE(std::filesystem::exists(dir / "sales.2021.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "report.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "sales.old" / "data.txt"));
    EXPECT_TRUE(window.failures.empty());

    // Into one folder, typed with or without its final separator.
    for (const std::string& folder : {path("out"), path("out") + "/"}) {
        // The folder is emptied and recreated on each pass, so outputs from the pass before cannot
        // satisfy the checks.
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        window.save = RunOptions::SaveOption::ThisFolder;
        window.folder = folder;
        run.startConverting();
        EXPECT_TRUE(std::filesystem::exists(dir / "out" / "sales.2021.txt")) << folder;
        EXPECT_TRUE(std::filesystem::exists(dir / "out" / "report.txt"));
        EXPECT_TRUE(std::filesystem::exists(dir / "out" / "data.txt"));
    }
}

TEST_F(BatchRunTest, UnreadableInputIsReportedAndTheRunGoesOn)
{
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "c.csv", "3,4\n");
    writeFile(dir / "b.txt", "an earlier output");
    // b.csv is never written. Its failure carries the run's location, label 144 and the system's
    // message, while a.csv and c.csv still convert on either side of it.
    window.rows = {path("a.csv"), path("b.csv"), path("c.csv")};
    run.startConverting();
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.failures[0].location, location::kStartConverting);
    EXPECT_EQ(window.failures[0].label, 144);
    EXPECT_EQ(window.failures[0].description,
              "cannot open '" + path("b.csv") + "': No such file or directory");
    EXPECT_EQ(readFile(dir / "b.txt"), "an earlier output") << "nothing is written for an unreadable file";
    EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "c.txt"));
    // Only the closing box is shown. The failure goes to the sink, not to a message box.
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST_F(BatchRunTest, UnwritableOutputIsReportedAtTheWriteStep)
{
    writeFile(dir / "a.csv", "1,2\n");
    window.rows = {path("a.csv")};
    window.save = RunOptions::SaveOption::ThisFolder;
    std::filesystem::create_directories(dir / "a.csv.d");
    window.folder = path("a.csv.d");
    // A directory stands where a.txt must be written, so the write step fails with label 158.
    std::filesystem::create_directories(dir / "a.csv.d" / "a.txt"); // a folder where the output goes
    run.startConverting();
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.failures[0].label, 158);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a.csv.d" / "a.txt"));
    // The folder holds only that directory, so no temporary file was left behind by the failed
    // write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a.csv.d"), {}), 1)
        << "no temporary left";
}

TEST_F(BatchRunTest, ProgressShowsTheShareOfFilesBegun)
{
    for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv"}) {
        // All four files are given the same content, so the shares depend only on the file count.
        writeFile(dir / name, "1,2\n3,4\n5,6\n");
        window.rows.push_back(path(name));
    }
    run.startConverting();
    // With four files, each begun file adds 25. The value set before each "Processing: " text
    // counts the file being begun: 25 before the first file, not 0. After the run the value is 0
    // and the text and pointer are reset.
    EXPECT_EQ(window.shares, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(window.processing.front(), "Processing: a.csv");
    EXPECT_EQ(window.lastValue, 0);
    EXPECT_EQ(window.progressText, "Progress Bar");
    EXPECT_EQ(window.pointer, 0);
    EXPECT_EQ(window.pointers.front(), 11);
}

TEST_F(BatchRunTest, SecondPressDuringARunDoesNothing)
{
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "b.csv", "1,2\n");
    window.rows = {path("a.csv"), path("b.csv")};
    int presses = 0;
    // The callback presses start again only on the first yield, while running() is true. The
    // second press must neither restart the run nor add files: two "Processing: " texts and one
    // closing box.
    window.onPump = [&] {
        if (presses++ == 0) {
            EXPECT_TRUE(run.running());
            run.startConverting();
        }
    };
    run.startConverting();
    EXPECT_EQ(window.processing.size(), 2u);
    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_FALSE(run.running());
}

TEST_F(BatchRunTest, RowsRemovedDuringTheRunEndItAtTheLastRowLeft)
{
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
        writeFile(dir / name, "1,2\n");
        window.rows.push_back(path(name));
    }
    // The callback removes the last row on the first yield. The run then ends after b.csv, with no
    // failure for the row that is gone and no c.txt, so it must read the row count as it goes.
    window.onPump = [&] {
        if (window.rows.size() == 3)
            window.rows.pop_back(); // the user removed the last row before the hourglass showed
    };
    run.startConverting();
    EXPECT_EQ(window.processing, (std::vector<std::string>{"Processing: a.csv", "Processing: b.csv"}));
    EXPECT_TRUE(window.failures.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "c.txt"));
    EXPECT_EQ(window.messages.size(), 1u);
}

TEST_F(BatchRunTest, ClosingTheWindowStopsTheRunWithinTheFileUnderWay)
{
    test::writeALargeFileBetweenTwoSmall(dir, 8'000'000);
    writeFile(dir / "b.txt", "an earlier output");

    const int pumpsForTheWholeFile = pumpsToConvertBAlone();
    // The count must exceed 100, so that a quarter of it is a meaningful bound on yields after the
    // close.
    ASSERT_GT(pumpsForTheWholeFile, 100);

    window.rows = {path("a.csv"), path("b.csv"), path("c.csv")};
    int pumpsInB = 0;
    int pumpsAfterClosing = 0;
    // The callback closes the window on the 20th yield inside b.csv and counts every yield after
    // that.
    window.onPump = [&] {
        if (window.windowClosed)
            ++pumpsAfterClosing;
        else if (!window.processing.empty() && window.processing.back() == "Processing: b.csv" &&
                 ++pumpsInB == 20)
            window.windowClosed = true; // the user closes the window while b.csv converts
    };
    run.startConverting();
    EXPECT_FALSE(run.running());
    EXPECT_TRUE(window.windowClosed);
    // Fewer than a quarter of the whole-file yields after the close shows that the run checks
    // closed() within the file, not only between files.
    EXPECT_LT(pumpsAfterClosing, pumpsForTheWholeFile / 4) << "the conversion ran on";
    EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_EQ(readFile(dir / "b.txt"), "an earlier output");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.txt"));
    // Five entries, the same as before the run apart from a.txt, means the dropped file left no
    // temporary behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5) << "no temporary left";
    // A closed window gets no closing box and no failure report.
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(window.failures.empty());
}

TEST_F(BatchRunTest, StoppingDropsTheFileUnderWayAndKeepsTheConvertedOnes)
{
    run.askToStop(); // between runs: nothing to stop, nothing asked
    EXPECT_TRUE(window.questions.empty());

    test::writeALargeFileBetweenTwoSmall(dir, 4'000'000);
    const int pumpsForTheWholeFile = pumpsToConvertBAlone();
    ASSERT_GT(pumpsForTheWholeFile, 100);
    // The measuring run's closing box recorded an offer. It is cleared so that only this run's
    // offers are counted.
    window.questions.clear();
    window.folderOffers.clear();

    window.rows = {path("a.csv"), path("b.csv"), path("c.csv")};
    int pumpsInB = 0;
    int pumpsAfterStopping = 0;
    // Acts only while b.csv is under way. The 5th yield asks and gets No, the 10th asks and gets
    // Yes, and every later yield asks again: questions ends with exactly two entries, so an agreed
    // stop asks nothing more.
    window.onPump = [&] {
        if (window.processing.empty() || window.processing.back() != "Processing: b.csv")
            return;
        ++pumpsInB;
        if (pumpsInB == 5) {
            window.answers = {false}; // No: the run goes on
            run.askToStop();
        } else if (pumpsInB == 10) {
            window.answers = {true};
            run.askToStop();
        } else if (pumpsInB > 10) {
            ++pumpsAfterStopping;
            run.askToStop(); // the stop is agreed: nothing more is asked
        }
    };
    run.startConverting();
    EXPECT_EQ(window.questions,
              (std::vector<std::string>{std::string(kStopQuestion), std::string(kStopQuestion)}));
    // One closing box, which offers the folder because a.csv was converted before the stop.
    EXPECT_EQ(window.folderOffers, std::vector<bool>{true});
    EXPECT_LT(pumpsAfterStopping, pumpsForTheWholeFile / 4) << "the conversion ran on";
    EXPECT_EQ(readFile(dir / "a.txt"), converted("1,2\n", " "));
    EXPECT_EQ(readFile(dir / "b.txt"), "an earlier output");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5) << "no temporary left";
    EXPECT_EQ(window.messages,
              (std::vector<std::string>{"Stopped.\r\r1 of 3 files was converted before the stop.\r\rNewly "
                                        "created Text files were saved to same folder"}));
    EXPECT_TRUE(window.failures.empty());
    EXPECT_EQ(window.progressText, "Progress Bar");
    EXPECT_EQ(window.pointer, 0);
    EXPECT_FALSE(run.running());

    // The next run starts afresh.
    window.onPump = nullptr;
    window.rows = {path("c.csv")};
    window.messages.clear();
    run.startConverting();
    EXPECT_TRUE(std::filesystem::exists(dir / "c.txt"));
    // A plain Done message shows that no stopped state carried over from the run before.
    EXPECT_EQ(window.messages, (std::vector<std::string>{std::string(kDoneMessage)}));
}

TEST(ClosingMessage, SaysWhatTheRunDidAndWhere)
{
    struct Case
    {
        const char* name;
        RunSummary summary;
        std::string want;
    };
    // By position, a summary holds the files in all, the files converted, the files failed,
    // whether the run stopped, whether the outputs went beside their originals, the output
    // folders, and then the counts of characters replaced and transliterated. Worked examples: 1
    // converted gives "was" while 0 or 2 give "were"; beside their originals, two folders still
    // read "same folder"; an empty folder list drops the folder sentence; zero replaced or
    // transliterated characters add nothing.
    const Case cases[] = {
        {"all beside their originals", {3, 3, 0, false, true, {"/a/", "/b/"}}, std::string(kDoneMessage)},
        {"all in the chosen folder",
         {3, 3, 0, false, false, {"/out/"}},
         "Done.\r\rNewly created Text files were saved to /out/"},
        {"in two folders",
         {2, 2, 0, false, false, {"/out/", "/a/"}},
         "Done.\r\rNewly created Text files were saved to several folders"},
        {"one failed",
         {3, 2, 1, false, true, {"/a/"}},
         "2 of 3 files were converted.\r\rThe other file failed and was reported.\r\rNewly created Text "
         "files were saved to same folder"},
        {"three failed",
         {4, 1, 3, false, false, {"/out/"}},
         "1 of 4 files was converted.\r\rThe others failed and were reported.\r\rNewly created Text files "
         "were saved to /out/"},
        {"all failed",
         {2, 0, 2, false, true, {}},
         "0 of 2 files were converted.\r\rThe others failed and were reported."},
        {"stopped",
         {3, 1, 0, true, true, {"/a/"}},
         "Stopped.\r\r1 of 3 files was converted before the stop.\r\rNewly created Text files were saved to "
         "same folder"},
        {"stopped at the first file",
         {3, 0, 0, true, true, {}},
         "Stopped.\r\r0 of 3 files were converted before the stop."},
        {"stopped after a failure",
         {5, 2, 1, true, false, {"/out/"}},
         "Stopped.\r\r2 of 5 files were converted before the stop. Of the others, one failed and was "
         "reported.\r\rNewly created Text files were saved to /out/"},
        {"a character replaced",
         {1, 1, 0, false, true, {"/a/"}, 1, 0},
         std::string(kDoneMessage) + "\r\r1 character was replaced."},
        {"characters replaced and transliterated, stopped",
         {3, 2, 0, true, false, {"/out/"}, 3, 12},
         "Stopped.\r\r2 of 3 files were converted before the stop.\r\rNewly created Text files were saved to "
         "/out/\r\r3 characters were replaced.\r\r12 characters were transliterated."},
    };
    for (const Case& c : cases) {
        // Names the failing case in gtest's output, since all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClosingMessage(c.summary), c.want);
    }
}

TEST_F(BatchRunTest, ClosingMessageCountsTheFailuresAndOffersTheFolder)
{
    std::filesystem::create_directories(dir / "out");
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "c.csv", "3,4\n");
    window.rows = {path("a.csv"), path("b.csv"), path("c.csv")}; // b.csv is missing
    window.save = RunOptions::SaveOption::ThisFolder;
    window.folder = path("out");
    window.openFolderPressed = true;
    run.startConverting();
    // One failure, and one box that both gives the count and offers the folder, with no second
    // question about opening it.
    EXPECT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.messages,
              (std::vector<std::string>{"2 of 3 files were converted.\r\rThe other file failed "
                                        "and was reported.\r\rNewly created Text files were "
                                        "saved to " +
                                        path("out") + "/"}));
    EXPECT_TRUE(window.questions.empty()) << "one closing box, no second question";
    EXPECT_EQ(window.folderOffers.back(), true);
    // openFolderPressed made the box return true, so the chosen folder is opened with the final
    // separator the run adds to it.
    EXPECT_EQ(window.openedFolders, (std::vector<std::string>{path("out") + "/"}));

    // Nothing converted: no folder to offer.
    window.rows = {path("b.csv")};
    window.messages.clear();
    window.questions.clear();
    run.startConverting();
    EXPECT_EQ(window.messages,
              (std::vector<std::string>{
                  "0 of 1 files were converted.\r\rThe other file failed and was reported."}));
    // With nothing converted there is no folder sentence and no offer.
    EXPECT_EQ(window.folderOffers.back(), false);
}

TEST_F(BatchRunTest, SeparatorIsTakenAtTheStartOfEveryFile)
{
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "b.csv", "1,2\n");
    writeFile(dir / "c.csv", "1,2\n");
    window.rows = {path("a.csv"), path("b.csv"), path("c.csv")};
    // Worked example: with no separator "1,2" becomes "12", as the expectation for a.txt shows.
    window.chosenSeparator = std::nullopt; // none selected: the first file gets the empty separator
    // The separator is read again at each file's start. Once a.txt exists the callback chooses " |
    // " for b.csv. Once b.txt exists it sets none again, and c.csv keeps " | ", so "none" keeps
    // the last separator read rather than falling back to empty.
    window.onPump = [&] {
        if (std::filesystem::exists(dir / "b.txt"))
            window.chosenSeparator = std::nullopt; // none again: c keeps b's
        else if (std::filesystem::exists(dir / "a.txt"))
            window.chosenSeparator = " | "; // chosen after the first file
    };
    run.startConverting();
    EXPECT_EQ(readFile(dir / "a.txt"), "12\r\n \r\n");
    EXPECT_EQ(readFile(dir / "b.txt"), "1 | 2 | \r\n  |  | \r\n");
    EXPECT_EQ(readFile(dir / "c.txt"), "1 | 2 | \r\n  |  | \r\n");
}

// A file that would be its own output is refused: its fixed-width form cannot be turned back
// into it.
TEST_F(BatchRunTest, ConvertsLargeFilesAndRefusesFilesThatAreTheirOwnOutput)
{
    std::string large;
    // Builds rows of three fields until the text reaches 200,000 bytes.
    for (int i = 0; large.size() < 200'000; ++i)
        large += std::to_string(i) + ",item " + std::to_string(i * 7) + ", note\n";
    writeFile(dir / "large.csv", large);
    writeFile(dir / "notes.txt", "a,bb\nccc,d\n");
    window.rows = {path("notes.txt"), path("large.csv")};
    // notes.txt's output would be notes.txt itself beside it. It is refused with label 150 and
    // left byte for byte as it was.
    window.chosenSeparator = ",";
    run.startConverting();
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.failures[0].label, 150);
    EXPECT_EQ(window.failures[0].description,
              "'" + path("notes.txt") +
                  "' is not converted: its output would replace it: choose an output folder");
    EXPECT_EQ(readFile(dir / "notes.txt"), "a,bb\nccc,d\n");
    writeFile(dir / "reference.csv", large);
    test::RecordingObserver observer;
    // The same data converted directly by ConvertFile with "," gives the reference bytes that the
    // run's output must match.
    ASSERT_TRUE(ConvertFile(dir / "reference.csv", dir / "reference.txt", {",", false}, observer).ok());
    EXPECT_TRUE(test::sameBytes(readFile(dir / "large.txt"), readFile(dir / "reference.txt")));
    EXPECT_EQ(window.messages.size(), 1u);
}

// A failure that the conversion reports itself (here: handling the window's events fails while a
// block is laid out) fails its file: shown once, and nothing replaces an earlier output.
TEST_F(BatchRunTest, AFailureReportedDuringTheConversionWritesNothing)
{
    std::string rows;
    for (int i = 0; i < 3000; ++i)
        rows += std::to_string(i) + ",x\n";
    writeFile(dir / "a.csv", rows);
    writeFile(dir / "a.txt", "an earlier output");
    writeFile(dir / "b.csv", rows);
    writeFile(dir / "c.csv", "1,2\n");
    window.rows = {path("a.csv"), path("b.csv"), path("c.csv")};
    std::size_t files = 0;
    int pumps = 0;
    // Yields are counted per file. The count restarts when a new "Processing: " text appears, and
    // the second yield of the first and second files throws.
    window.onPump = [&] {
        if (window.processing.size() != files) {
            files = window.processing.size();
            pumps = 0;
        }
        // The first yield after "Processing: " is the run's own; the next one is the layout's.
        if (files <= 2 && ++pumps == 2)
            throw std::runtime_error("no memory for the events");
    };
    run.startConverting();
    // Both thrown failures are reported once each, at the layout's location, carrying the
    // exception's text.
    ASSERT_EQ(window.failures.size(), 2u);
    for (const Failure& failure : window.failures) {
        EXPECT_EQ(failure.location, ClassicLayout::kLocation);
        EXPECT_EQ(failure.description, "no memory for the events");
    }
    EXPECT_EQ(readFile(dir / "a.txt"), "an earlier output");
    // a.txt keeps its earlier output and b.txt is never created. c.csv, which gets no throw, still
    // converts.
    EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
    EXPECT_EQ(readFile(dir / "c.txt"), converted("1,2\n", " "));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5) << "no temporary left";
    EXPECT_EQ(window.messages.size(), 1u);
}

// A fault of the file's data is told in a plain box that says what to change, never as a failure
// report; nothing is written for the file, and the run closes as usual.
TEST_F(BatchRunTest, FaultsOfTheDataAreToldAsWhatToChange)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::function<void(ConversionOptions&)> choose;
        std::string message;
    };
    // Turns on CSV reading. The cases below build on it.
    const auto csv = [](ConversionOptions& options) { options.reading = Reading::Csv; };
    // Adds a header row and a layout that names a column "filler", which the first file's header
    // lacks.
    const std::function<void(ConversionOptions&)> header = [&](ConversionOptions& options) {
        csv(options);
        options.header = true;
        options.layout = {LayoutField{"filler", 0, 4}};
    };
    const Case cases[] = {
        {"a field wider than its width", "ab,cdef\n",
         [](ConversionOptions& options) {
             options.widths = {2, 3};
         },
         "'a.csv', line 1, column 2: 'cdef' needs 4 bytes; the layout gives 3. Widen the column or choose "
         "Cut."},
        {"more fields than widths", "a,b,c\n",
         [](ConversionOptions& options) {
             options.widths = {2, 3};
         },
         "'a.csv', line 1, column 3: the row has more fields than the 2 given widths. Give a width for every "
         "column, or choose Cut to drop the rest."},
        {"a header without the layout's column", "name,town\nAda,Lund\n", header,
         "'a.csv': its header row has no column 'filler', which the layout names. Name the file's own column "
         "in the layout file, or turn off the header row."},
        {"more fields than the layout places", "Ada,Lund\n",
         [&](ConversionOptions& options) {
             csv(options);
             options.layout = {LayoutField{"name", 0, 4}};
         },
         "'a.csv', line 1, column 2: a record with more fields than the layout's 1 fields. Add a field for "
         "it "
         "to the layout file."},
        {"an unclosed quote", "a,\"b\nc\n", csv,
         "'a.csv', line 1, column 2: a quoted field starts here and is never closed. Close the quote in the "
         "file, or turn off standard CSV reading."},
        {"a character the output's encoding cannot hold", "Ada\n\u0141ucja\n",
         [&](ConversionOptions& options) {
             csv(options);
             options.outputEncoding = Encoding::Open("ISO-8859-1");
         },
         "'a.csv', line 2, column 1: the character U+0141 cannot be written in ISO-8859-1. Choose "
         "another output encoding, or Replace for such characters."},
        {"bytes that are no UTF-8", "Ada\nB\xffob\n",
         [&](ConversionOptions& options) {
             csv(options);
             options.outputEncoding = Encoding::Open("ISO-8859-1");
         },
         "'a.csv', line 2, column 1: the file holds bytes here that are no UTF-8 text. Choose the file's own "
         "encoding, or save it as UTF-8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "a.csv", c.content);
        // The other file converts with the same options.
        writeFile(dir / "b.csv", c.content.starts_with("name,") ? "filler\nx\n" : "x\n");
        window.rows = {path("a.csv"), path("b.csv")};
        // Options are reset each case, so one case's choices do not leak into the next.
        window.options = {};
        c.choose(window.options);
        window.messages.clear();
        run.startConverting();
        EXPECT_TRUE(window.failures.empty()) << window.failures.front().description;
        window.failures.clear();
        // Exactly two boxes: the data fault, then the closing box.
        ASSERT_EQ(window.messages.size(), 2u);
        EXPECT_EQ(window.messages[0], c.message);
        // The closing box counts b.csv as the only file converted and does not count the data
        // fault as a failure.
        EXPECT_EQ(window.messages[1].substr(0, 28), "1 of 2 files was converted.\r");
        EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
        // b.txt is removed so that the next case starts without it.
        std::filesystem::remove(dir / "b.txt");
    }
}

} // namespace
} // namespace padwright
