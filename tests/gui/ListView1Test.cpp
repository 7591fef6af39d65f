/*
 * Checks the main window's file list: adding rows; removing them with Delete, a double click or
 * Clear List; the busy pointer that holds removal back; dragging that swaps rows; the drag
 * pointer; scrolling during a drag; and the Add File(s) dialog. The helpers number rows from 1, so
 * row n is topLevelItem(n - 1). Drags are sent through mouse() as raw events to the list's
 * viewport, which keeps the press, the moves and the release under the test's control. One test
 * uses QTest's own input to show the same swap.
 */
#include "gui/WindowTest.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace padwright {
namespace {

using FileDialog = test::ScriptedDialogs::FileDialog;

class ListView1Test : public test::WindowTest
{
protected:
    // Takes the centre of the row's visual rectangle, so the row must be laid out in the viewport.
    QPoint centreOf(int row) { return list()->visualItemRect(list()->topLevelItem(row - 1)).center(); }

    void select(int row) { list()->setCurrentItem(list()->topLevelItem(row - 1)); }

    // The 1-based number of the first selected row, or nullopt when nothing is selected.
    std::optional<int> selectedRow()
    {
        const QList<QTreeWidgetItem*> selected = list()->selectedItems();
        if (selected.isEmpty())
            return std::nullopt;
        return list()->indexOfTopLevelItem(selected.front()) + 1;
    }

    // Sends the event straight to the viewport. A move carries no button of its own, only the held
    // buttons, as Qt's move events do. For a press or release, the held button is the event's
    // button.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QWidget* viewport = list()->viewport();
        const Qt::MouseButton button =
            type == QEvent::MouseMove ? Qt::NoButton : static_cast<Qt::MouseButton>(buttons.toInt());
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    // Presses on row `from`, moves over each row of `over` in turn, and releases there.
    void drag(int from, const std::vector<int>& over)
    {
        mouse(QEvent::MouseButtonPress, centreOf(from), Qt::LeftButton);
        QPoint at = centreOf(from);
        for (int row : over)
            mouse(QEvent::MouseMove, at = centreOf(row), Qt::LeftButton);
        // The release comes where the last move ended, or on the starting row when over is empty.
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }

    // PushButton5 is the Clear List button.
    void clickClearList() { QTest::mouseClick(control<QPushButton>("PushButton5"), Qt::LeftButton); }
};

TEST_F(ListView1Test, AddToFileListAppendsExactlyWhatItIsGiven)
{
    start();
    // Duplicates, a relative path, spaces and an empty string are all listed as given, in one
    // column.
    addRows({"/in/a.csv", "relative/b.CSV", "/in/a.csv", " /odd//c ", ""});
    EXPECT_EQ(rows(), (QStringList{"/in/a.csv", "relative/b.CSV", "/in/a.csv", " /odd//c ", ""}));
    EXPECT_EQ(list()->columnCount(), 1);
}

TEST_F(ListView1Test, DeleteAndDoubleClickRemoveTheSelectedRow)
{
    start();
    addRows({"A", "B", "C"});
    select(2);
    // Backspace and Insert leave the rows alone.
    QTest::keyClick(list(), Qt::Key_Backspace);
    QTest::keyClick(list(), Qt::Key_Insert);
    EXPECT_EQ(rows(), (QStringList{"A", "B", "C"})) << "only Delete removes";
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{"A", "C"}));

    // A double click on row 2, now C, removes it.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2));
    EXPECT_EQ(rows(), (QStringList{"A"}));

    list()->clearSelection();
    // With nothing selected, Delete removes nothing.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{"A"})) << "no selected row: nothing is removed";

    select(1);
    QTest::keyClick(list(), Qt::Key_Delete);
    // Once A is gone, the second Delete and the double click at (5, 5) meet an empty list, and no
    // message box appears.
    QTest::keyClick(list(), Qt::Key_Delete);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ListView1Test, ClearListEmptiesTheListAndKeepsTheColumn)
{
    start();
    addRows({"A", "B", "A"});
    clickClearList();
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_EQ(list()->headerItem()->text(0), "CSV File(s)");
    // Clearing an already empty list changes nothing, keeps the header, and adding works
    // afterwards.
    clickClearList();
    EXPECT_EQ(rows(), QStringList{});
    addRows({"C"});
    EXPECT_EQ(rows(), QStringList{"C"});
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ListView1Test, RemovalWaitsWhileTheWindowIsBusy)
{
    start();
    addRows({"A", "B", "C"});
    select(2);
    // With the busy pointer set, Delete, a double click and Clear List each leave the rows as they
    // were.
    form->setPointer(Form1::kPointerBusy);
    QTest::keyClick(list(), Qt::Key_Delete);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2));
    clickClearList();
    EXPECT_EQ(rows(), (QStringList{"A", "B", "C"}));

    addRows({"D"}); // adding is never refused
    drag(1, {2});   // nor is moving
    EXPECT_EQ(rows(), (QStringList{"B", "A", "C", "D"}));

    form->setPointer(Form1::kPointerDefault);
    // The drag left row 2, A, selected, so Delete now removes it.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{"B", "C", "D"}));
    clickClearList();
    EXPECT_EQ(rows(), QStringList{});
}

TEST_F(ListView1Test, DraggingSwapsTheDraggedRowWithTheRowUnderThePointer)
{
    struct Case
    {
        const char* name;
        QStringList rows;
        int from;
        std::vector<int> over;
        QStringList want;
        int selected;
    };
    // Trace of "past an equal text": over row 2 the texts are equal and nothing moves, but the
    // dragged row is still row 1, so over row 3 rows 1 and 3 swap, giving B, A, A with row 3
    // selected. In "one jump", row 1 swaps straight with row 4, and B and C stay put.
    const Case cases[] = {
        {"down over each row", {"A", "B", "C"}, 1, {2, 3}, {"B", "C", "A"}, 3},
        {"up over each row", {"A", "B", "C"}, 3, {2, 1}, {"C", "A", "B"}, 1},
        {"one jump skips the rows between", {"A", "B", "C", "D"}, 1, {4}, {"D", "B", "C", "A"}, 4},
        {"there and back", {"A", "B", "C"}, 1, {2, 3, 2, 1}, {"A", "B", "C"}, 1},
        {"over itself nothing moves", {"A", "B"}, 1, {1, 1}, {"A", "B"}, 1},
        {"equal texts never swap", {"A", "A", "B"}, 1, {2}, {"A", "A", "B"}, 1},
        {"past an equal text", {"A", "A", "B"}, 1, {2, 3}, {"B", "A", "A"}, 3},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window serves all cases; the list is cleared and refilled for each.
        list()->clear();
        addRows(c.rows);
        drag(c.from, c.over);
        EXPECT_EQ(rows(), c.want);
        // The selection follows the dragged row to where it ends.
        EXPECT_EQ(selectedRow(), c.selected);
    }
}

TEST_F(ListView1Test, OnlyAPressOnTheListStartsADrag)
{
    start();
    addRows({"A", "B", "C"});
    // Moves with no button held and no press before them change nothing.
    mouse(QEvent::MouseMove, centreOf(1), Qt::NoButton);
    mouse(QEvent::MouseMove, centreOf(2), Qt::NoButton);
    EXPECT_EQ(rows(), (QStringList{"A", "B", "C"})) << "moves without a press";

    drag(1, {2});
    EXPECT_EQ(rows(), (QStringList{"B", "A", "C"}));
    mouse(QEvent::MouseMove, centreOf(3), Qt::LeftButton);
    EXPECT_EQ(rows(), (QStringList{"B", "A", "C"})) << "moves after the release";

    // A press beside the rows drags the row of the last click, which the user had left selected.
    const QPoint below(5, list()->viewport()->height() - 3);
    mouse(QEvent::MouseButtonPress, below, Qt::LeftButton);
    mouse(QEvent::MouseMove, centreOf(3), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centreOf(3), Qt::LeftButton);
    // The remembered row is row 2, A, selected by the earlier drag; moving over row 3 swaps it
    // with C.
    EXPECT_EQ(rows(), (QStringList{"B", "C", "A"}));

    // A removed row drags nothing.
    select(3);
    QTest::keyClick(list(), Qt::Key_Delete);
    mouse(QEvent::MouseButtonPress, below, Qt::LeftButton);
    mouse(QEvent::MouseMove, centreOf(1), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centreOf(1), Qt::LeftButton);
    // After row 3, A, is deleted, the press below the rows moves nothing.
    EXPECT_EQ(rows(), (QStringList{"B", "C"}));
}

TEST_F(ListView1Test, TheDragPointerShowsFromTheClickToTheRelease)
{
    start();
    addRows({"A", "B"});
    mouse(QEvent::MouseButtonPress, centreOf(1), Qt::LeftButton);
    // From the press on, the list shows a bitmap cursor; the release restores the arrow.
    EXPECT_EQ(list()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(list()->cursor().hotSpot(), QPoint(16, 16)); // drag.ico points with its centre
    mouse(QEvent::MouseMove, centreOf(2), Qt::LeftButton);
    EXPECT_EQ(list()->cursor().shape(), Qt::BitmapCursor);
    mouse(QEvent::MouseButtonRelease, centreOf(2), Qt::LeftButton);
    EXPECT_EQ(list()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ListView1Test, AMissingDragPointerLeavesTheArrowAndTheDragWorks)
{
    test::TempDir bare; // no drag.ico in it
    // Form1 is built here rather than by start(), with a folder that has no icon. The drag must
    // still swap the rows, the arrow must stay, and no box may be shown.
    form = std::make_unique<Form1>(dialogs, settings, bare.path().string());
    form->show();
    addRows({"A", "B"});
    drag(1, {2});
    EXPECT_EQ(rows(), (QStringList{"B", "A"}));
    EXPECT_EQ(list()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The list scrolls by where the pointer is on the screen: above 305 it brings the row before
// the hovered one into view, below 364 the row after it.
TEST_F(ListView1Test, DraggingScrollsByThePointersScreenPosition)
{
    start();
    QStringList texts;
    for (int row = 1; row <= 40; ++row)
        texts << QString::number(row);
    int screenY = 0;
    // Takes the place of the real pointer position, so only screenY decides whether the list
    // scrolls.
    form->setScreenPointerSource([&] { return QPoint(100, screenY); });

    auto fullyShown = [&](int row) {
        return list()->viewport()->rect().contains(list()->visualItemRect(list()->topLevelItem(row - 1)));
    };
    struct Case
    {
        const char* name;
        int screenY;
        bool down;          // drag onto the last row shown in full, or else onto the first
        int revealedOffset; // the row that must come into view, from the hovered one; 0: no scroll
    };
    // 365 lies below 364 and scrolls down, 364 and 305 lie in the quiet band, and 304 lies above
    // 305 and scrolls up. At 304 while dragging down, the row wanted is the one before the last
    // row shown, which is already in full view, so the scroll bar stays put.
    const Case cases[] = {
        {"low on the screen, dragging down", 365, true, +1},
        {"in the quiet band, dragging down", 364, true, 0},
        {"in the quiet band, dragging up", 305, false, 0},
        {"high on the screen, dragging up", 304, false, -1},
        {"high on the screen, dragging down", 304, true, 0}, // the row before is in view already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list()->clear();
        addRows(texts);
        // With row 20 at the top there are rows above and below the view, so the list can scroll
        // either way.
        list()->scrollToItem(list()->topLevelItem(19), QAbstractItemView::PositionAtTop);
        // first and last are the first and last rows shown in full; a partly shown row does not
        // count.
        int first = 20;
        while (!fullyShown(first))
            ++first;
        int last = first;
        while (fullyShown(last + 1))
            ++last;
        ASSERT_GT(last, first + 1);
        const int hover = c.down ? last : first;
        const int scrolled = list()->verticalScrollBar()->value();

        screenY = c.screenY;
        // The drag starts on the neighbour of hover, inside the view, and ends on hover.
        drag(c.down ? hover - 1 : hover + 1, {hover});
        // The swap must have happened: hover now holds the neighbour's number.
        ASSERT_EQ(list()->topLevelItem(hover - 1)->text(0), QString::number(c.down ? hover - 1 : hover + 1));
        if (c.revealedOffset == 0)
            EXPECT_EQ(list()->verticalScrollBar()->value(), scrolled);
        else
            EXPECT_TRUE(fullyShown(hover + c.revealedOffset));
    }
}

TEST_F(ListView1Test, RealMouseInputMovesRowsAndStartsNoTransfer)
{
    start();
    addRows({"A", "B", "C"});
    // Qt would start a drag after a press and a move beyond the drag distance: it would show as
    // a transfer (and block here) instead of the rows' swap.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    // The first move goes 40 pixels sideways, past Qt's drag distance, before the moves over rows
    // 2 and 3.
    QTest::mouseMove(list()->viewport(), centreOf(1) + QPoint(40, 2));
    QTest::mouseMove(list()->viewport(), centreOf(2));
    QTest::mouseMove(list()->viewport(), centreOf(3));
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_EQ(rows(), (QStringList{"B", "C", "A"}));
}

TEST_F(ListView1Test, AddCsvFilesAppendsThePickedFilesInTheDialogsOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> picked;
        QStringList added;
    };
    // With several files, each path is joined afresh and loses its double slash; a single file is
    // kept exactly as the dialog gives it.
    const Case cases[] = {
        {"Cancel adds nothing", {}, {}},
        {"one file as the dialog gives it", {"/in//x/a.csv"}, {"/in//x/a.csv"}},
        {"several files, each joined afresh",
         {"/in//x/c.csv", "/in//x/a.csv", "/in//x/b.txt"},
         {"/in/x/c.csv", "/in/x/a.csv", "/in/x/b.txt"}},
        {"several in the root folder", {"/a.csv", "/b.csv"}, {"/a.csv", "/b.csv"}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list()->clear();
        dialogs.fileDialogs.clear();
        dialogs.fileAnswers.push_back(c.picked);
        // PushButton1 opens the file dialog, recorded with its title, its filter and multiple
        // selection on.
        QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);
        EXPECT_EQ(dialogs.fileDialogs,
                  (std::vector<FileDialog>{{"Add File(s) - Hold Ctrl or Shift to select multiple files",
                                            "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*", true}}));
        EXPECT_EQ(rows(), c.added);
    }

    // A file already listed, and the busy window, are no reason to refuse.
    form->setPointer(Form1::kPointerBusy);
    dialogs.fileAnswers.push_back({"/a.csv"});
    QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);
    EXPECT_EQ(rows(), (QStringList{"/a.csv", "/b.csv", "/a.csv"}));
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
} // namespace padwright
