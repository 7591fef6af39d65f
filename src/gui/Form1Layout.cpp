/*
 * Builds Form1's controls at fixed positions and sizes given in twips, which px and twipRect turn
 * into pixels at 15 twips to a pixel. createControls makes the file list, the push buttons, the
 * two option frames with their radio buttons and text boxes, the summary label and the progress
 * bar, and stores each in a Form1 member. Form1's constructor runs it before Form_Load and
 * connectHandlers, which both use those members. The buttons, frames, Text1, Label1 and the list
 * get mouse tracking and Form1 as their event filter, so pointer changes and list gestures reach
 * Form1::eventFilter.
 */
#include "gui/Form1Layout.h"

#include "gui/Form1.h"
#include "gui/ProgressBar.h"
#include "gui/QtText.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <cmath>

namespace padwright {
namespace layout {

int px(int twips)
{
    // Fifteen twips to a pixel, rounded to the nearest with halves away from zero: 8040 twips give
    // 536 px, and the list's 7000-twip column gives 467 (466.67 rounded).
    return static_cast<int>(std::lround(twips / 15.0));
}

QRect twipRect(int left, int top, int width, int height)
{
    // Each edge value is rounded on its own, so the right edge can differ by a pixel from px(left
    // + width): left 120 and width 3840 give 8 and 256.
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace layout

namespace {

constexpr const char* kListHint =
    "Drag and drop files here. Double-click item to remove it. Move | line to right "
    "and out of window to reveal full names.";

} // namespace

void Form1::createControls()
{
    using layout::px;
    using layout::twipRect;

    setObjectName(QStringLiteral("Form1"));
    // 536 by 540 pixels, and the window cannot be resized, so no control needs a layout to follow
    // it.
    setFixedSize(px(8040), px(8100));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    setFont(font);
    QFont buttonFont = font;
    // The buttons share the form's family and weight, only larger.
    buttonFont.setPointSizeF(11.25);
    // Mouse tracking delivers moves with no button held, so Form1::mouseMoveEvent can restore the
    // default pointer over the bare form.
    setMouseTracking(true);

    // Every button reports its moves to Form1::eventFilter, which gives it the custom pointer
    // unless a run is busy.
    const auto button = [&](QWidget* parent, const char* name, const char* caption, QRect geometry) {
        auto* created = new QPushButton(QString::fromUtf8(caption), parent);
        created->setObjectName(QString::fromLatin1(name));
        created->setFont(buttonFont);
        created->setGeometry(geometry);
        created->setMouseTracking(true);
        created->installEventFilter(this);
        return created;
    };
    const auto frame = [&](QWidget* parent, const char* name, const char* caption, QRect geometry) {
        auto* created = new QGroupBox(QString::fromUtf8(caption), parent);
        created->setObjectName(QString::fromLatin1(name));
        created->setGeometry(geometry);
        created->setMouseTracking(true);
        created->installEventFilter(this);
        return created;
    };
    // Radio buttons and text boxes get neither tracking nor the filter here; Text1 has both added
    // after it is made, Text2 has neither.
    const auto option = [&](QWidget* parent, const char* name, const char* caption, QRect geometry) {
        auto* created = new QRadioButton(QString::fromUtf8(caption), parent);
        created->setObjectName(QString::fromLatin1(name));
        created->setGeometry(geometry);
        return created;
    };
    const auto textBox = [&](QWidget* parent, const char* name, QRect geometry) {
        auto* created = new QLineEdit(parent);
        created->setObjectName(QString::fromLatin1(name));
        created->setGeometry(geometry);
        return created;
    };

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipRect(120, 120, 7800, 1770));
    ListView1->setColumnCount(0); // Form_Load adds the one column
    ListView1->setRootIsDecorated(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setToolTip(QString::fromUtf8(kListHint));
    // One row at most is selected, which Form1::selectedRow relies on when it reads only the first
    // selected item.
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setUniformRowHeights(true);
    ListView1->setDragEnabled(false); // a press and move inside the list never starts a transfer
    // Drops of files reach ListView1_OLEDragOver and ListView1_OLEDragDrop; the list's own drop
    // handling never sees them.
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->setDropIndicatorShown(false);
    // The viewport receives the list's mouse and drop events and the list its keys, so both carry
    // Form1's filter: presses, moves and drops on one, Delete on the other.
    ListView1->viewport()->setMouseTracking(true);
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);

    // The four list buttons sit in two rows of two; a top of 1980 twips is 132 px, just under the
    // list's bottom at 126 px.
    PushButton1 = button(this, "PushButton1", "Add CSV File(s)", twipRect(120, 1980, 3840, 405));
    PushButton3 =
        button(this, "PushButton3", "Add All CSV File(s) In Folder", twipRect(4080, 1980, 3840, 405));
    PushButton5 = button(this, "PushButton5", "Clear List", twipRect(120, 2475, 3840, 405));
    PushButton6 = button(this, "PushButton6", "Load Sample/Example Files", twipRect(4080, 2475, 3840, 405));

    // Children of a frame are placed relative to the frame, not the form.
    Frame3 = frame(this, "Frame3", "Output Option", twipRect(120, 2910, 7800, 2160));
    Option1 = option(Frame3, "Option1", "Single space", twipRect(240, 300, 2535, 285));
    Option2 = option(Frame3, "Option2", "Comma", twipRect(240, 650, 2535, 285));
    Option3 = option(Frame3, "Option3", "Comma space", twipRect(240, 1000, 2535, 285));
    Option4 = option(Frame3, "Option4", "Tab", twipRect(240, 1350, 2535, 285));
    // Option5 is the short "Other:" button, with Text1 beside it in the same row for the custom
    // separator.
    Option5 = option(Frame3, "Option5", "Other:", twipRect(240, 1700, 975, 285));
    Text1 = textBox(Frame3, "Text1", twipRect(1200, 1665, 3015, 345));
    Text1->setMouseTracking(true);
    Text1->installEventFilter(this);
    // The frame's free right-hand part; made after Text1, so the tab order stays natural.
    PushButton8 = button(Frame3, "PushButton8", "Layout Options...", twipRect(4560, 300, 3000, 405));
    Label1 = new QLabel(Frame3);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipRect(4560, 780, 3000, 1230));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);
    Label1->setMouseTracking(true);
    Label1->installEventFilter(this);

    Frame2 = frame(this, "Frame2", "Save Option", twipRect(120, 5115, 7800, 1815));
    Option6 = option(Frame2, "Option6", "Save results to this folder:", twipRect(240, 300, 3615, 255));
    // Frame4 sits inside Frame2 and holds Text2 and PushButton7, which Form1::enableFrame4 enables
    // and disables together with it.
    Frame4 = frame(Frame2, "Frame4", "", twipRect(480, 510, 6840, 810));
    Text2 = textBox(Frame4, "Text2", twipRect(240, 300, 5670, 345));
    PushButton7 = button(Frame4, "PushButton7", "...", twipRect(6000, 300, 600, 345));
    Option7 =
        option(Frame2, "Option7", "Save results in folder of original file", twipRect(240, 1410, 3615, 255));

    PushButton2 = button(this, "PushButton2", "Start Converting", twipRect(120, 7050, 7800, 405));

    // The bar counts 0 to 100; a run sets its value through Form1::setProgressValue and its text
    // through setProgressText.
    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twipRect(120, 7570, 7800, 405));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setText(toQString(kProgressIdleText));
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setTextVisible(true);
}

} // namespace padwright
