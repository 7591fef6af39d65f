/*
 * Exercises the file list through input events alone. The fixture maps 1-based row numbers to the
 * list's items and their centre points, sends raw mouse events to the viewport, and clicks buttons
 * found by object name. Tests cover which texts the list keeps, removal by Delete and
 * double-click, clearing, the press-move-release drag that swaps rows, the drag pointer, scrolling
 * during a drag, and adding files through the scripted picker. Every check reads the visible texts
 * through rows(), so order matters as much as content.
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

class FileListViewTest : public test::WindowTest
{
protected:
    // Rows are numbered from 1 here, so row n is top-level item n-1. The centre of its visual
    // rectangle is where a user would point.
    QPoint centreOf(int row) { return list()->visualItemRect(list()->topLevelItem(row - 1)).center(); }

    void select(int row) { list()->setCurrentItem(list()->topLevelItem(row - 1)); }

    // Returns the 1-based row of the first selected item, or nothing when no item is selected.
    std::optional<int> selectedRow()
    {
        const QList<QTreeWidgetItem*> selected = list()->selectedItems();
        if (selected.isEmpty())
            return std::nullopt;
        return list()->indexOfTopLevelItem(selected.front()) + 1;
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QWidget* viewport = list()->viewport();
        // A move names no changed button, only the held ones; a press or release names the button
        // that changed, here taken to be the held one. The global position is mapped from the
        // viewport point so screen-based code sees the same place.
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
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }

    void clickClearList() { QTest::mouseClick(control<QPushButton>("clearListButton"), Qt::LeftButton); }
};

TEST_F(FileListViewTest, AppendRowAppendsExactlyWhatItIsGiven)
{
    start();
    // Duplicates, mixed case, stray spaces, doubled slashes and an empty text are all kept
    // exactly, and the list stays a single column.
    addRows({"/in/a.csv", "relative/b.CSV", "/in/a.csv", " /odd//c ", ""});
    EXPECT_EQ(rows(), (QStringList{"/in/a.csv", "relative/b.CSV", "/in/a.csv", " /odd//c ", ""}));
    EXPECT_EQ(list()->columnCount(), 1);
}

TEST_F(FileListViewTest, DeleteAndDoubleClickRemoveTheSelectedRow)
{
    start();
    addRows({"A", "B", "C"});
    select(2);
    // With row 2 selected, Backspace and Insert must leave the list unchanged before Delete is
    // tried.
    QTest::keyClick(list(), Qt::Key_Backspace);
    QTest::keyClick(list(), Qt::Key_Insert);
    EXPECT_EQ(rows(), (QStringList{"A", "B", "C"})) << "only Delete removes";
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{"A", "C"}));

    // After the Delete, row 2 holds C, so this double-click removes C and leaves only A.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(2));
    EXPECT_EQ(rows(), (QStringList{"A"}));

    list()->clearSelection();
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{"A"})) << "no selected row: nothing is removed";

    select(1);
    QTest::keyClick(list(), Qt::Key_Delete);
    // The second Delete and the double-click at (5, 5) meet an empty list. They must remove
    // nothing and raise no message box.
    QTest::keyClick(list(), Qt::Key_Delete);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(FileListViewTest, ClearListEmptiesTheListAndKeepsTheColumn)
{
    start();
    addRows({"A", "B", "A"});
    clickClearList();
    EXPECT_EQ(rows(), QStringList{});
    // Clear List keeps the header text. A second clear on an empty list leaves it empty, and
    // adding afterwards still works.
    EXPECT_EQ(list()->headerItem()->text(0), "CSV File(s)");
    clickClearList();
    EXPECT_EQ(rows(), QStringList{});
    addRows({"C"});
    EXPECT_EQ(rows(), QStringList{"C"});
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The swapping rule is ListPanel's; here, that the list's mouse events reach it.
TEST_F(FileListViewTest, DraggingSwapsTheDraggedRowWithTheRowUnderThePointer)
{
    start();
    addRows({"A", "B", "C"});
    // A, on row 1, is dragged over row 2 and then row 3. Over B the list becomes B,A,C; over C it
    // becomes B,C,A. A stays selected on row 3.
    drag(1, {2, 3});
    EXPECT_EQ(rows(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(selectedRow(), 3);
}

TEST_F(FileListViewTest, OnlyAPressOnTheListStartsADrag)
{
    start();
    addRows({"A", "B", "C"});
    mouse(QEvent::MouseMove, centreOf(1), Qt::NoButton);
    mouse(QEvent::MouseMove, centreOf(2), Qt::NoButton);
    EXPECT_EQ(rows(), (QStringList{"A", "B", "C"})) << "moves without a press";

    drag(1, {2});
    EXPECT_EQ(rows(), (QStringList{"B", "A", "C"}));
    // A move with the button held after the release must not continue the finished drag.
    mouse(QEvent::MouseMove, centreOf(3), Qt::LeftButton);
    EXPECT_EQ(rows(), (QStringList{"B", "A", "C"})) << "moves after the release";

    // A press beside the rows drags the row of the last click, which the user had left selected.
    const QPoint below(5, list()->viewport()->height() - 3);
    mouse(QEvent::MouseButtonPress, below, Qt::LeftButton);
    mouse(QEvent::MouseMove, centreOf(3), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centreOf(3), Qt::LeftButton);
    // The last drag left A selected on row 2. Pressing below the rows and moving to row 3 swaps A
    // with C, giving B,C,A.
    EXPECT_EQ(rows(), (QStringList{"B", "C", "A"}));

    // A removed row drags nothing.
    select(3);
    QTest::keyClick(list(), Qt::Key_Delete);
    // Row 3, which held A, was just deleted. A press below the rows therefore has no remembered
    // row, and the move over row 1 swaps nothing.
    mouse(QEvent::MouseButtonPress, below, Qt::LeftButton);
    mouse(QEvent::MouseMove, centreOf(1), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centreOf(1), Qt::LeftButton);
    EXPECT_EQ(rows(), (QStringList{"B", "C"}));
}

TEST_F(FileListViewTest, TheDragPointerShowsFromTheClickToTheRelease)
{
    start();
    addRows({"A", "B"});
    mouse(QEvent::MouseButtonPress, centreOf(1), Qt::LeftButton);
    // From the press onward the pointer is a bitmap cursor, and the release brings back the arrow.
    EXPECT_EQ(list()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(list()->cursor().hotSpot(), QPoint(16, 16)); // drag.ico points with its centre
    mouse(QEvent::MouseMove, centreOf(2), Qt::LeftButton);
    EXPECT_EQ(list()->cursor().shape(), Qt::BitmapCursor);
    mouse(QEvent::MouseButtonRelease, centreOf(2), Qt::LeftButton);
    EXPECT_EQ(list()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FileListViewTest, AMissingDragPointerLeavesTheArrowAndTheDragWorks)
{
    test::TempDir bare; // no drag.ico in it
    // The window is built directly instead of through start(), with a program folder that lacks
    // drag.ico, so the drag pointer image cannot load.
    form = std::make_unique<MainWindow>(dialogs, settings, bare.path().string());
    form->show();
    addRows({"A", "B"});
    drag(1, {2});
    EXPECT_EQ(rows(), (QStringList{"B", "A"}));
    EXPECT_EQ(list()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The list scrolls by where the pointer is on the screen (ListPanel's rule): the row it names
// comes into view.
TEST_F(FileListViewTest, DraggingScrollsByThePointersScreenPosition)
{
    start();
    QStringList texts;
    for (int row = 1; row <= 40; ++row)
        texts << QString::number(row);
    int screenY = 0;
    // The window reads the pointer's screen position through this function. Each case sets
    // screenY, and the drag uses it regardless of where the synthetic events land; x stays at 100.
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
    // 364 and 365 sit on either side of the lower band edge named in the cases: one pixel lower
    // turns a still list into one that scrolls down.
    const Case cases[] = {
        {"low on the screen, dragging down", 365, true, +1},
        {"in the quiet band, dragging down", 364, true, 0},
        {"high on the screen, dragging up", 304, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list()->clear();
        addRows(texts);
        // Every case starts from the same 40 rows with row 20 at the top. first and last are the
        // first and last rows wholly inside the viewport, and at least one row must lie between
        // them.
        list()->scrollToItem(list()->topLevelItem(19), QAbstractItemView::PositionAtTop);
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
        // The drag starts one row inward from the hovered row and moves onto it. The swap puts the
        // dragged row's number at the hovered position, which is asserted before the scroll is
        // checked.
        drag(c.down ? hover - 1 : hover + 1, {hover});
        ASSERT_EQ(list()->topLevelItem(hover - 1)->text(0), QString::number(c.down ? hover - 1 : hover + 1));
        // With no offset the scroll bar must not move. Otherwise, the row just past the hovered
        // one in the drag's direction must now be wholly visible.
        if (c.revealedOffset == 0)
            EXPECT_EQ(list()->verticalScrollBar()->value(), scrolled);
        else
            EXPECT_TRUE(fullyShown(hover + c.revealedOffset));
    }
}

TEST_F(FileListViewTest, RealMouseInputMovesRowsAndStartsNoTransfer)
{
    start();
    addRows({"A", "B", "C"});
    // Qt would start a drag after a press and a move beyond the drag distance: it would show as
    // a transfer (and block here) instead of the rows' swap.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    // The first move goes 40 pixels sideways from the pressed point, enough to pass the drag
    // distance, before crossing the rows.
    QTest::mouseMove(list()->viewport(), centreOf(1) + QPoint(40, 2));
    QTest::mouseMove(list()->viewport(), centreOf(2));
    QTest::mouseMove(list()->viewport(), centreOf(3));
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_EQ(rows(), (QStringList{"B", "C", "A"}));
}

TEST_F(FileListViewTest, AddCsvFilesAppendsThePickedFiles)
{
    start();
    // The scripted picker returns two paths containing doubled slashes. The rows show them
    // collapsed, in the picked order.
    dialogs.fileAnswers.push_back({"/in//x/c.csv", "/in//x/a.csv"});
    QTest::mouseClick(control<QPushButton>("addFilesButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(rows(), (QStringList{"/in/x/c.csv", "/in/x/a.csv"}));
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
} // namespace padwright
