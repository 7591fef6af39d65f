/*
 * Drives ListPanel through a fake list window, scripted dialogs and an in-memory settings store,
 * over a real temporary folder tree. FakeWindow keeps rows as plain strings addressed by 1-based
 * numbers, doubles as the failure sink, and runs onPump whenever the panel pumps events, so a test
 * can watch the busy flag mid-scan. TearDown checks that the scripted box, file and folder answers
 * were all used. The drag helper replays the begin, pick, move and release calls of a real drag.
 */
#include "filelist/ListPanel.h"

#include "TempDir.h"
#include "base/ErrorReport.h"
#include "fakes/MemorySettings.h"
#include "fakes/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Box = test::ScriptedDialogs::Box;
using FileDialog = test::ScriptedDialogs::FileDialog;
using Input = test::ScriptedDialogs::Input;
using Picker = test::ScriptedDialogs::FolderPicker;

// Tests compare whole Input records, so the prompt must match this text exactly, carriage returns
// included.
const std::string kPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";

// The list as plain rows. The dragged-row mark follows its row as the real list's does.
struct FakeWindow final : ListWindow, FailureSink
{
    Strings rows;
    std::optional<int> selected;
    std::optional<int> dragged;
    std::vector<int> revealed;
    int screenY = 330; // between the scrolling bands
    bool isBusy = false;
    std::function<void()> onPump;
    std::vector<Failure> failures;

    int rowCount() override { return static_cast<int>(rows.size()); }
    // Row numbers are 1-based, hence row - 1; at() throws on a row out of range instead of reading
    // past the end.
    std::string listRow(int row) override { return rows.at(static_cast<std::size_t>(row - 1)); }
    void setListRow(int row, std::string_view text) override
    {
        rows.at(static_cast<std::size_t>(row - 1)) = std::string(text);
    }
    void appendRow(std::string_view path) override { rows.emplace_back(path); }
    // After the erase, the selected and dragged marks are cleared if they named the removed row
    // and shifted down by one if they were after it. For example, removing row 2 while the marks
    // are 2 and 4 leaves no mark and 3.
    void removeListRow(int row) override
    {
        rows.erase(rows.begin() + (row - 1));
        const auto follow = [row](std::optional<int>& mark) {
            if (mark == row)
                mark.reset();
            else if (mark && *mark > row)
                --*mark;
        };
        follow(selected);
        follow(dragged);
    }
    // Both marks are dropped, as no row remains for them to name.
    void clearList() override
    {
        rows.clear();
        selected.reset();
        dragged.reset();
    }
    std::optional<int> selectedRow() override { return selected; }
    void setCurrentRow(int row) override { selected = row; }
    void revealRow(int row) override { revealed.push_back(row); }
    std::optional<int> draggedRow() override { return dragged; }
    void setDraggedRow(std::optional<int> row) override { dragged = row; }
    int pointerScreenY() override { return screenY; }
    bool busy() override { return isBusy; }
    void setBusy(bool busy) override { isBusy = busy; }
    // Lets a test run code at each event pump, such as sampling isBusy during a folder scan.
    void pumpEvents() override
    {
        if (onPump)
            onPump();
    }
    std::string applicationTitle() override { return "Padwright"; }
    void report(const Failure& failure) override { failures.push_back(failure); }
};

class ListPanelTest : public ::testing::Test
{
protected:
    // Left-over answers mean an expected dialog never opened; input and layout answers are not
    // checked here.
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.boxAnswers.empty()) << "a scripted box did not open";
        EXPECT_TRUE(dialogs.fileAnswers.empty()) << "a scripted file dialog did not open";
        EXPECT_TRUE(dialogs.folderAnswers.empty()) << "a scripted folder picker did not open";
    }

    // A press on row from (which the list selects), a move over each row of over, the release.
    void drag(std::optional<int> from, const std::vector<int>& over)
    {
        // With from set, the selection moves there before pickDraggedRow, as the real list selects
        // on press; with nullopt the earlier dragged mark stands.
        panel.beginRowDrag();
        if (from) {
            window.selected = from;
            panel.pickDraggedRow();
        }
        for (int row : over)
            panel.dragRowOver(row);
        panel.endRowDrag();
    }

    void files(const Strings& relative) const
    {
        for (const std::string& r : relative) {
            fs::create_directories((tree / r).parent_path());
            test::writeFile(tree / r, "x,y\n");
        }
    }

    Strings inTree(const Strings& relative) const
    {
        Strings paths;
        for (const std::string& r : relative)
            paths.push_back((tree / r).string());
        return paths;
    }

    std::string folder() const { return tree.path().string(); }

    FakeWindow window;
    test::ScriptedDialogs dialogs;
    test::MemorySettings settings;
    // Declared after window, dialogs and settings, so those are built before the panel takes them;
    // window serves both as the list and as the failure sink.
    ListPanel panel{window, dialogs, settings, window};
    test::TempDir tree;
};

TEST_F(ListPanelTest, AddCsvFilesAppendsThePickedFilesInTheDialogsOrder)
{
    struct Case
    {
        const char* name;
        Strings picked;
        Strings added;
    };
    // A single picked path is kept as given, while several are each joined afresh so doubled
    // separators collapse, e.g. /in//x/c.csv becomes /in/x/c.csv.
    const Case cases[] = {
        {"Cancel adds nothing", {}, {}},
        {"one file as the dialog gives it", {"/in//x/a.csv"}, {"/in//x/a.csv"}},
        {"several files, each joined afresh",
         {"/in//x/c.csv", "/in//x/a.csv", "/in//x/b.txt"},
         {"/in/x/c.csv", "/in/x/a.csv", "/in/x/b.txt"}},
        {"several in the root folder", {"/a.csv", "/b.csv"}, {"/a.csv", "/b.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.rows.clear();
        dialogs.fileDialogs.clear();
        dialogs.fileAnswers.push_back(c.picked);
        panel.addFiles();
        // Exactly one file dialog per call, with multiple selection on.
        EXPECT_EQ(dialogs.fileDialogs,
                  (std::vector<FileDialog>{{"Add File(s) - Hold Ctrl or Shift to select multiple files",
                                            "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*", true}}));
        EXPECT_EQ(window.rows, c.added);
    }

    // A file already listed, and the busy window, are no reason to refuse.
    window.isBusy = true;
    // The rows of the last case are kept, so this duplicate lands after /a.csv and /b.csv.
    dialogs.fileAnswers.push_back({"/a.csv"});
    panel.addFiles();
    EXPECT_EQ(window.rows, (Strings{"/a.csv", "/b.csv", "/a.csv"}));
    EXPECT_TRUE(window.failures.empty());
}

TEST_F(ListPanelTest, RemovalAndClearingWaitWhileTheWindowIsBusy)
{
    window.rows = {"A", "B", "C", "D"};
    panel.removeSelectedRow();
    EXPECT_EQ(window.rows, (Strings{"A", "B", "C", "D"})) << "no selected row: nothing is removed";

    window.selected = 2;
    window.isBusy = true;
    // With the window busy, both calls return without touching the rows.
    panel.removeSelectedRow();
    panel.clearFiles();
    EXPECT_EQ(window.rows, (Strings{"A", "B", "C", "D"}));
    drag(1, {2}); // moving is never refused
    EXPECT_EQ(window.rows, (Strings{"B", "A", "C", "D"}));

    window.isBusy = false;
    // The drag left the selection on row 2, which now holds A, so A is the row removed.
    panel.removeSelectedRow();
    EXPECT_EQ(window.rows, (Strings{"B", "C", "D"}));
    panel.clearFiles();
    EXPECT_EQ(window.rows, Strings{});
    panel.clearFiles();
    EXPECT_EQ(window.rows, Strings{});
    EXPECT_TRUE(window.failures.empty());
}

TEST_F(ListPanelTest, DraggingSwapsTheDraggedRowWithTheRowUnderThePointer)
{
    struct Case
    {
        const char* name;
        Strings rows;
        int from;
        std::vector<int> over;
        Strings want;
        int selected;
    };
    // Each move swaps the dragged text with the hovered row's and carries the selection along. A
    // move onto an equal text does nothing, so the mark stays on row 1 and the next move swaps
    // from there: A,A,B over 2 then 3 gives B,A,A.
    const Case cases[] = {
        {"down over each row", {"A", "B", "C"}, 1, {2, 3}, {"B", "C", "A"}, 3},
        {"up over each row", {"A", "B", "C"}, 3, {2, 1}, {"C", "A", "B"}, 1},
        {"one jump skips the rows between", {"A", "B", "C", "D"}, 1, {4}, {"D", "B", "C", "A"}, 4},
        {"there and back", {"A", "B", "C"}, 1, {2, 3, 2, 1}, {"A", "B", "C"}, 1},
        {"over itself nothing moves", {"A", "B"}, 1, {1, 1}, {"A", "B"}, 1},
        {"equal texts never swap", {"A", "A", "B"}, 1, {2}, {"A", "A", "B"}, 1},
        {"past an equal text", {"A", "A", "B"}, 1, {2, 3}, {"B", "A", "A"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.rows = c.rows;
        drag(c.from, c.over);
        EXPECT_EQ(window.rows, c.want);
        EXPECT_EQ(window.selected, c.selected);
    }
}

TEST_F(ListPanelTest, OnlyAPressStartsADragAndTheLastClickedRowIsDragged)
{
    window.rows = {"A", "B", "C"};
    window.selected = 1;
    // Without beginRowDrag, picking and moving change nothing.
    panel.pickDraggedRow();
    panel.dragRowOver(2);
    EXPECT_EQ(window.rows, (Strings{"A", "B", "C"})) << "moves without a press";

    drag(1, {2});
    panel.dragRowOver(3);
    EXPECT_EQ(window.rows, (Strings{"B", "A", "C"})) << "moves after the release";

    // A press beside the rows drags the row of the last click.
    drag(std::nullopt, {3});
    // The mark left on row 2 (A) by the last drag is dragged to row 3, giving B,C,A.
    EXPECT_EQ(window.rows, (Strings{"B", "C", "A"}));

    // A removed row drags nothing; the mark follows a row when one before it goes.
    window.selected = 3;
    // Removing row 3 clears the dragged mark that sat on it, so the next drag moves nothing.
    panel.removeSelectedRow();
    drag(std::nullopt, {1});
    EXPECT_EQ(window.rows, (Strings{"B", "C"}));
    // Pressing row 2 marks C without moving it; removing row 1 then shifts the mark to row 1, and
    // the drag over row 1 leaves C alone.
    drag(2, {});
    window.selected = 1;
    panel.removeSelectedRow();
    drag(std::nullopt, {1});
    EXPECT_EQ(window.rows, Strings{"C"});
}

// The list scrolls by where the pointer is on the screen: above 305 it brings the row before the
// hovered one into view, below 364 the row after it.
TEST_F(ListPanelTest, DraggingScrollsByThePointersScreenPosition)
{
    struct Case
    {
        int screenY;
        int from;
        int hover;
        std::vector<int> revealed;
    };
    // The expected reveal is hover - 1 above the quiet band and hover + 1 below it; hover 1 has no
    // row before it and hover 10 is the last of ten rows, so those reveal nothing.
    const Case cases[] = {
        {365, 4, 5, {6}}, {364, 4, 5, {}}, {305, 6, 5, {}},
        {304, 6, 5, {4}}, {304, 2, 1, {}}, {365, 9, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenY);
        window.rows = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
        window.revealed.clear();
        window.screenY = c.screenY;
        drag(c.from, {c.hover});
        EXPECT_EQ(window.revealed, c.revealed);
    }
}

// Every flow through the prompt and the picker, one after the other.
TEST_F(ListPanelTest, AddAllAsksForTheExtensionAndTheFolderAndRemembersBoth)
{
    // The tilde file is never expected among the added rows, and sub/c.csv is expected after the
    // top-level files.
    files({"b.csv", "a.csv", "~a.csv", "notes.txt", "sub/c.csv"});
    const Strings csvFiles = inTree({"a.csv", "b.csv", "sub/c.csv"});
    struct Case
    {
        const char* name;
        std::optional<std::string> answer;
        std::optional<std::string> picked; // nullopt: the picker must not open
        const char* offered;               // the prompt's default answer
        std::string startFolder;           // the picker's
        Strings added;
        const char* extension;
        std::string lastFolder;
    };
    // Cases run in order on one panel and store, so each starts from the previous case's
    // remembered extension and folder. The first offers csv with an empty start folder, and a
    // picked folder with its separator is stored without it. An empty or cancelled prompt changes
    // neither setting and never opens the picker.
    const Case cases[] = {
        {"first use offers csv", "csv", folder(), "csv", "", csvFiles, "csv", folder()},
        {"the root's separator", "csv", folder() + "/", "csv", folder(), csvFiles, "csv", folder()},
        {"Cancel in the picker keeps the new extension", "txt", "", "csv", folder(), {}, "txt", folder()},
        {"Cancel in the prompt", std::nullopt, std::nullopt, "txt", "", {}, "txt", folder()},
        {"an empty answer is Cancel", "", std::nullopt, "txt", "", {}, "txt", folder()},
        {"txt", "txt", folder(), "txt", folder(), inTree({"notes.txt"}), "txt", folder()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.rows.clear();
        dialogs.inputs.clear();
        dialogs.folderPickers.clear();
        dialogs.inputAnswers.push_back(c.answer);
        if (c.picked)
            dialogs.folderAnswers.push_back(*c.picked);
        panel.addFolder();
        // The prompt opens exactly once per call, titled with the window's application title.
        EXPECT_EQ(dialogs.inputs, (std::vector<Input>{{kPrompt, "Padwright", c.offered}}));
        const std::vector<Picker> pickers =
            c.picked ? std::vector<Picker>{{"Please select folder:", c.startFolder}} : std::vector<Picker>{};
        EXPECT_EQ(dialogs.folderPickers, pickers);
        EXPECT_EQ(window.rows, c.added);
        EXPECT_EQ(settings.readSetting("Extension", "(none)"), c.extension);
        EXPECT_EQ(settings.readSetting("LastFolder", "(none)"), c.lastFolder);
        // Busy must be off again after every path, Cancel included.
        EXPECT_FALSE(window.isBusy);
    }
    EXPECT_TRUE(window.failures.empty());
}

TEST_F(ListPanelTest, AddAllCancelledFirstStoresNothingAndListsFilesAgain)
{
    files({"a.csv"});
    dialogs.inputAnswers.push_back(std::nullopt);
    // Cancelling the first prompt writes no setting, so the store still equals a fresh one.
    panel.addFolder();
    EXPECT_EQ(settings.values, (test::MemorySettings{}.values));

    // A row already listed is appended again rather than skipped.
    window.rows = inTree({"a.csv"});
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder());
    panel.addFolder();
    EXPECT_EQ(window.rows, inTree({"a.csv", "a.csv"}));
}

TEST_F(ListPanelTest, AddAllIsBusyWhileItScans)
{
    files({"a.csv", "sub/b.csv"});
    std::set<bool> busy;
    // Each pump during the scan records the busy flag, so a set of just true shows that every pump
    // saw the window busy.
    window.onPump = [&] { busy.insert(window.isBusy); };
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder());
    panel.addFolder();
    EXPECT_EQ(busy, std::set<bool>{true});
    EXPECT_FALSE(window.isBusy);
    EXPECT_EQ(window.rows, inTree({"a.csv", "sub/b.csv"}));
}

TEST_F(ListPanelTest, AddAllReportsStoreFailuresAndTheFilesStillCome)
{
    files({"sub/c.csv"});
    // Every read and write now throws, so the panel must report each failure and still scan.
    settings.breakStore();
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder() + "/sub");
    panel.addFolder();
    std::vector<int> labels;
    for (const Failure& failure : window.failures) {
        labels.push_back(failure.label);
        EXPECT_EQ(failure.location, location::kAddFolder);
    }
    // Four failures, all under kAddFolder, in this label order; the failed reads leave the prompt
    // with an empty default answer.
    EXPECT_EQ(labels, (std::vector<int>{100, 100, 104, 334}));
    EXPECT_EQ(dialogs.inputs, (std::vector<Input>{{kPrompt, "Padwright", ""}}));
    EXPECT_EQ(window.rows, inTree({"sub/c.csv"}));
    EXPECT_FALSE(window.isBusy);
}

TEST_F(ListPanelTest, ADropAddsFilesAsTheyAreAndFoldersTreesInTheDroppedOrder)
{
    files({"one/b.txt", "one/a.csv", "one/sub/c.doc", "one/~lock", "one/.hidden", "two/z.csv",
           "loose/~draft.DOC", "loose/.secret.csv", "loose/x.csv"});
    // A dropped folder is listed with every extension, its own files before its subfolders',
    // leaving out the tilde and hidden names.
    const Strings one = inTree({"one/a.csv", "one/b.txt", "one/sub/c.doc"});
    struct Case
    {
        const char* name;
        Strings dropped;
        Strings want;
    };
    const Case cases[] = {
        // Only a folder's listing leaves out "~" names and hidden + archive files.
        {"files, whatever their names", inTree({"loose/~draft.DOC", "loose/.secret.csv", "loose/x.csv"}),
         inTree({"loose/~draft.DOC", "loose/.secret.csv", "loose/x.csv"})},
        {"a file's path is not collapsed", {folder() + "//loose/x.csv"}, {folder() + "//loose/x.csv"}},
        {"a folder: its own files first, every extension", inTree({"one"}), one},
        {"a folder with its separator", {folder() + "/one/"}, one},
        {"a file, then a folder", inTree({"loose/x.csv", "two"}), inTree({"loose/x.csv", "two/z.csv"})},
        {"a folder, then a file", inTree({"two", "loose/x.csv"}), inTree({"two/z.csv", "loose/x.csv"})},
    };
    window.isBusy = true; // a drop does not wait, nor does it show the hourglass
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.rows.clear();
        panel.dropFiles(c.dropped);
        EXPECT_EQ(window.rows, c.want);
    }
    EXPECT_TRUE(window.isBusy);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// A path that has gone since the drag began ends the drop with a box; what came before stays.
TEST_F(ListPanelTest, AVanishedDroppedPathIsShownInABoxAndEndsTheDrop)
{
    files({"two/z.csv", "x.csv"});
    // One Ok is scripted for the warning box; TearDown fails if it is never used.
    dialogs.boxAnswers = {BoxAnswer::Ok};
    // gone.csv was never created, so x.csv after it is never reached, while the file from two,
    // added before, stays.
    panel.dropFiles(inTree({"two", "gone.csv", "x.csv"}));
    EXPECT_EQ(window.rows, inTree({"two/z.csv"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find(inTree({"gone.csv"}).front()), std::string::npos);
    EXPECT_EQ(dialogs.boxes[0].title, "Padwright");
    EXPECT_EQ(dialogs.boxes[0].style, BoxStyle::OkWarning);
    EXPECT_TRUE(window.failures.empty());
}

// Links out of a scanned folder are left out, and named in one box after the scan, whichever way
// the folder came: a drop, or "Add All CSV File(s) In Folder".
TEST_F(ListPanelTest, LinksOutOfAScannedFolderAreLeftOutAndNamedInABox)
{
    files({"one/a.csv", "elsewhere/secret.csv", "elsewhere/plans.csv"});
    fs::create_symlink("../elsewhere/secret.csv", tree / "one" / "secret.csv");
    fs::create_symlink("../elsewhere/plans.csv", tree / "one" / "plans.csv");
    // b.csv links to a file inside the folder, so it is added like any file; the other two lead
    // out and are left out.
    fs::create_symlink("a.csv", tree / "one" / "b.csv");
    // The box names the folder, then lists each left-out link in name order as link -> canonical
    // target, with CRLF between lines.
    const std::string want = "Not added: these files are symbolic links to a file outside the folder '" +
                             folder() + "/one'.\r\n" + "\r\n" + folder() + "/one/plans.csv -> " +
                             fs::canonical(tree / "elsewhere/plans.csv").string() + "\r\n" + folder() +
                             "/one/secret.csv -> " + fs::canonical(tree / "elsewhere/secret.csv").string();
    // The same rows and the same single box are expected from a drop and from the button's scan.
    for (bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "added by the button");
        window.rows.clear();
        dialogs.boxes.clear();
        dialogs.boxAnswers = {BoxAnswer::Ok};
        if (dropped) {
            panel.dropFiles(inTree({"one"}));
        } else {
            dialogs.inputAnswers.push_back("csv");
            dialogs.folderAnswers.push_back(folder() + "/one");
            panel.addFolder();
        }
        EXPECT_EQ(window.rows, inTree({"one/a.csv", "one/b.csv"}));
        EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{want, "Padwright", BoxStyle::OkWarning}}));
    }
    EXPECT_TRUE(window.failures.empty());
}

} // namespace
} // namespace padwright
