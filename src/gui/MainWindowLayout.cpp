/*
 * Lays out the program's one window from measures given in twips, each turned into whole pixels by
 * px and twipRect. ControlMaker makes each button and frame with the larger button font, mouse
 * tracking and the window as event filter, so the window's eventFilter sees the pointer over them.
 * Radio options and text boxes take none of these, and keep the window's font through their
 * parents. createControls sets the window's size and font and then calls the other create
 * functions. Every control is made with a parent, which owns and deletes it.
 */
#include "gui/MainWindowLayout.h"

#include "gui/MainWindow.h"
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
#include <utility>

namespace padwright {
namespace layout {

int px(int twips)
{
    // Divides by 15.0 before rounding, so no integer division cuts it short; lround rounds halves
    // away from zero. Example: 7570 twips is 504.67, so 505 px; 405 twips is exactly 27 px.
    return static_cast<int>(std::lround(twips / 15.0));
}

QRect twipRect(int left, int top, int width, int height)
{
    // Each of the four values is rounded on its own, so a control's right edge can differ by a
    // pixel from px(left + width).
    return QRect(px(left), px(top), px(width), px(height));
}

ControlMaker::ControlMaker(QObject* window, QFont buttonFont)
    : m_window(window)
    , m_buttonFont(std::move(buttonFont))
{
}

QPushButton*
ControlMaker::button(QWidget* parent, const char* name, const char* caption, QRect geometry) const
{
    auto* created = new QPushButton(QString::fromUtf8(caption), parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setFont(m_buttonFont);
    created->setGeometry(geometry);
    // With tracking, move events arrive even when no mouse button is held.
    created->setMouseTracking(true);
    // The window sees this control's events first, in its eventFilter, before the control handles
    // them.
    created->installEventFilter(m_window);
    return created;
}

QGroupBox* ControlMaker::frame(QWidget* parent, const char* name, const char* caption, QRect geometry) const
{
    auto* created = new QGroupBox(QString::fromUtf8(caption), parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setGeometry(geometry);
    created->setMouseTracking(true);
    created->installEventFilter(m_window);
    return created;
}

QRadioButton* ControlMaker::option(QWidget* parent, const char* name, const char* caption, QRect geometry)
{
    auto* created = new QRadioButton(QString::fromUtf8(caption), parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setGeometry(geometry);
    return created;
}

QLineEdit* ControlMaker::textBox(QWidget* parent, const char* name, QRect geometry)
{
    auto* created = new QLineEdit(parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setGeometry(geometry);
    return created;
}

} // namespace layout

namespace {

// Shown as fileList's tool tip.
constexpr const char* kListHint =
    "Drag and drop files here. Double-click item to remove it. Move | line to right "
    "and out of window to reveal full names.";

} // namespace

// The controls are made in the order of the tab key.
void MainWindow::createControls()
{
    using layout::px;
    using layout::twipRect;

    setObjectName(QStringLiteral("MainWindow"));
    // 8040 by 8100 twips is 536 by 540 pixels; the window cannot be resized.
    setFixedSize(px(8040), px(8100));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    // Set on the window, so every child without a font of its own draws in 9-point bold Arial.
    font.setBold(true);
    setFont(font);
    QFont buttonFont = font;
    // Only controls made by make.button take this larger copy; the window keeps the 9-point font.
    buttonFont.setPointSizeF(11.25);
    setMouseTracking(true);
    // Passes this as the filter target for the controls that make builds.
    const layout::ControlMaker make(this, buttonFont);

    createFileList();
    addFilesButton = make.button(this, "addFilesButton", "Add CSV File(s)", twipRect(120, 1980, 3840, 405));
    addFolderButton = make.button(this, "addFolderButton", "Add All CSV File(s) In Folder",
                                  twipRect(4080, 1980, 3840, 405));
    clearListButton = make.button(this, "clearListButton", "Clear List", twipRect(120, 2475, 3840, 405));
    samplesButton =
        make.button(this, "samplesButton", "Load Sample/Example Files", twipRect(4080, 2475, 3840, 405));
    createSeparatorControls(make);
    createSaveControls(make);
    startButton = make.button(this, "startButton", "Start Converting", twipRect(120, 7050, 7800, 405));
    createProgressBar();
}

void MainWindow::createFileList()
{
    fileList = new QTreeWidget(this);
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setGeometry(layout::twipRect(120, 120, 7800, 1770));
    fileList->setColumnCount(0); // startUp adds the one column
    fileList->setRootIsDecorated(false);
    fileList->header()->setStretchLastSection(false);
    fileList->setToolTip(QString::fromUtf8(kListHint));
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList->setUniformRowHeights(true);
    fileList->setDragEnabled(false); // a press and move inside the list never starts a transfer
    // Drops of files reach acceptsDrop and dropFiles; the list's own drop
    // handling never sees them.
    fileList->setAcceptDrops(true);
    fileList->viewport()->setAcceptDrops(true);
    fileList->setDropIndicatorShown(false);
    // Mouse moves and drops arrive at the viewport, while key presses go to the list itself, so
    // both need the window as filter.
    fileList->viewport()->setMouseTracking(true);
    fileList->viewport()->installEventFilter(this);
    fileList->installEventFilter(this);
}

void MainWindow::createSeparatorControls(const layout::ControlMaker& make)
{
    using layout::twipRect;
    separatorGroup = make.frame(this, "separatorGroup", "Output Option", twipRect(120, 2910, 7800, 2160));
    separatorBlank =
        make.option(separatorGroup, "separatorBlank", "Single space", twipRect(240, 300, 2535, 285));
    separatorComma = make.option(separatorGroup, "separatorComma", "Comma", twipRect(240, 650, 2535, 285));
    separatorCommaBlank =
        make.option(separatorGroup, "separatorCommaBlank", "Comma space", twipRect(240, 1000, 2535, 285));
    separatorTab = make.option(separatorGroup, "separatorTab", "Tab", twipRect(240, 1350, 2535, 285));
    separatorOther = make.option(separatorGroup, "separatorOther", "Other:", twipRect(240, 1700, 975, 285));
    otherSeparatorEdit = make.textBox(separatorGroup, "otherSeparatorEdit", twipRect(1200, 1665, 3015, 345));
    // textBox adds no tracking or filter, so both are set here by hand.
    otherSeparatorEdit->setMouseTracking(true);
    otherSeparatorEdit->installEventFilter(this);
    // The frame's free right-hand part; made after otherSeparatorEdit, so the tab order stays natural.
    layoutOptionsButton = make.button(separatorGroup, "layoutOptionsButton", "Layout Options...",
                                      twipRect(4560, 300, 3000, 405));
    // Made without make because ControlMaker has no label maker; it gets the same tracking and
    // filter as the buttons.
    layoutSummaryLabel = new QLabel(separatorGroup);
    layoutSummaryLabel->setObjectName(QStringLiteral("layoutSummaryLabel"));
    layoutSummaryLabel->setGeometry(twipRect(4560, 780, 3000, 1230));
    layoutSummaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layoutSummaryLabel->setWordWrap(true);
    layoutSummaryLabel->setMouseTracking(true);
    layoutSummaryLabel->installEventFilter(this);
}

void MainWindow::createSaveControls(const layout::ControlMaker& make)
{
    using layout::twipRect;
    saveGroup = make.frame(this, "saveGroup", "Save Option", twipRect(120, 5115, 7800, 1815));
    saveToFolder =
        make.option(saveGroup, "saveToFolder", "Save results to this folder:", twipRect(240, 300, 3615, 255));
    // The caption is empty, so this frame draws only a border. Controls inside it are placed
    // relative to the frame: the edit starts px(240) = 16 px inside it.
    outputFolderGroup = make.frame(saveGroup, "outputFolderGroup", "", twipRect(480, 510, 6840, 810));
    outputFolderEdit = make.textBox(outputFolderGroup, "outputFolderEdit", twipRect(240, 300, 5670, 345));
    chooseFolderButton =
        make.button(outputFolderGroup, "chooseFolderButton", "...", twipRect(6000, 300, 600, 345));
    saveBesideOriginal =
        make.option(saveGroup, "saveBesideOriginal", "Save results in folder of original file",
                    twipRect(240, 1410, 3615, 255));
}

void MainWindow::createProgressBar()
{
    progressBar = new ProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(layout::twipRect(120, 7570, 7800, 405));
    // The bar reads 0 to 100, and it starts empty with the idle text until a run sets a value.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setText(toQString(kProgressIdleText));
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setTextVisible(true);
}

} // namespace padwright
