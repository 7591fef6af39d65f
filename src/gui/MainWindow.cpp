#include "gui/MainWindow.h"

#include "base/ErrorReport.h"
#include "base/Paths.h"
#include "base/SupportFiles.h"
#include "gui/Desktop.h"
#include "gui/MainWindowLayout.h"
#include "gui/ProgressBar.h"
#include "gui/QtText.h"
#include "padwright/Config.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QUrl>

#include <cassert>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace padwright {
namespace {

constexpr std::string_view kProductName = "Padwright";

std::string inSupportFolder(const std::string& supportFolder, std::string_view relative)
{
    std::string path = supportFolder;
    if (path.empty() || path.back() != Paths::kSeparator)
        path += Paths::kSeparator;
    for (char c : relative)
        path += c == '/' ? Paths::kSeparator : c;
    return path;
}

// The paths of a drop, when it carries a list of local files and folders (as every file manager
// gives it); nullopt for any other data.
std::optional<std::vector<std::string>> droppedPaths(const QMimeData& data)
{
    if (!data.hasUrls())
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            return std::nullopt;
        paths.push_back(url.toLocalFile().toStdString());
    }
    if (paths.empty())
        return std::nullopt;
    return paths;
}

} // namespace

MainWindow::MainWindow(Dialogs& dialogs, Settings& settings, QWidget* parent)
    : MainWindow(dialogs,
                 settings,
                 SupportFiles::Find(Desktop::programFolder(), config::kInstallShareFolder).folder,
                 parent)
{
}

MainWindow::MainWindow(Dialogs& dialogs, Settings& settings, std::string supportFolder, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_supportFolder(std::move(supportFolder))
    , m_options(*this, dialogs, settings, *this)
    , m_run(*this, m_options, *this)
    , m_list(*this, dialogs, settings, *this)
    , m_samples(
          *this, dialogs, settings, *this, inSupportFolder(m_supportFolder, "Samples/"), config::kSampleKey)
    , m_screenPointer([] { return QCursor::pos(); })
{
    createControls();
    // Restoring the controls runs before the handlers are connected, so it writes nothing back.
    startUp();
    connectHandlers();
}

void MainWindow::connectHandlers()
{
    const auto onSelected = [this](QRadioButton* option, void (MainWindow::*handler)()) {
        connect(option, &QRadioButton::toggled, this, [this, handler](bool selected) {
            if (selected)
                (this->*handler)();
        });
    };
    onSelected(separatorBlank, &MainWindow::separatorChosen);
    onSelected(separatorComma, &MainWindow::separatorChosen);
    onSelected(separatorCommaBlank, &MainWindow::separatorChosen);
    onSelected(separatorTab, &MainWindow::separatorChosen);
    onSelected(separatorOther, &MainWindow::otherSeparatorChosen);
    onSelected(saveToFolder, &MainWindow::saveChoiceChosen);
    onSelected(saveBesideOriginal, &MainWindow::saveChoiceChosen);
    connect(otherSeparatorEdit, &QLineEdit::textChanged, this, &MainWindow::otherSeparatorChanged);
    connect(outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::outputFolderChanged);
    connect(chooseFolderButton, &QPushButton::clicked, this, &MainWindow::chooseOutputFolder);
    connect(layoutOptionsButton, &QPushButton::clicked, this, &MainWindow::openLayoutOptions);
    connect(addFilesButton, &QPushButton::clicked, this, &MainWindow::addFiles);
    connect(startButton, &QPushButton::clicked, this, &MainWindow::startConverting);
    connect(clearListButton, &QPushButton::clicked, this, &MainWindow::clearFiles);
    connect(addFolderButton, &QPushButton::clicked, this, &MainWindow::addFolder);
    connect(samplesButton, &QPushButton::clicked, this, &MainWindow::loadSamples);
    // A press on a row: the list has selected the row by then.
    connect(fileList, &QTreeWidget::itemPressed, this, &MainWindow::pickDraggedRow);
    // A shortcut, so Esc reaches the run whichever control has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MainWindow::stopConverting);
}

namespace {

// The labels of the start-up's steps, which the error report quotes as the line where a step
// failed: keep them as they are. The sample list's steps (SamplesPanel::startUp) take 114 and 116,
// the options panel's (OptionsPanel::startUp) 124 and up; the numbers left out belong to no step.
namespace startUpSteps {
constexpr int kApplySkin = 100;        // the skin file applied, when there is one
constexpr int kCaption = 102;          // the window's caption
constexpr int kIcon = 104;             // the window's icon
constexpr int kApplicationTitle = 106; // the title of the boxes
constexpr int kTestHandPointer = 108;  // whether the hand pointer's file is there
constexpr int kLoadHandPointer = 110;  // and the hand read from it
constexpr int kAddColumn = 120;        // the list's one column, with its heading
constexpr int kColumnWidth = 122;      // and its width
} // namespace startUpSteps

} // namespace

void MainWindow::startUp()
{
    using namespace startUpSteps;
    Trap trap(location::kStartUp, *this);

    trap.step(kApplySkin, [&] { applySkin(); });
    trap.step(kCaption, [&] { setWindowTitle(toQString(kProductName)); });
    trap.step(kIcon, [&] { setWindowIcon(QIcon(QStringLiteral(":/padwright/padwright.png"))); });
    trap.step(kApplicationTitle, [&] { setApplicationTitle(); });

    const std::string handPointer = inSupportFolder(m_supportFolder, "HAND-M.CUR");
    bool hasHandPointer = false;
    trap.step(kTestHandPointer, [&] { hasHandPointer = Paths::fileExists(handPointer); });
    if (hasHandPointer)
        trap.step(kLoadHandPointer, [&] { m_handCursor = Desktop::loadCursorFile(toQString(handPointer)); });

    m_samples.startUp(trap);

    trap.step(kAddColumn, [&] { fileList->setHeaderLabels({QStringLiteral("CSV File(s)")}); });
    trap.step(kColumnWidth, [&] { fileList->header()->resizeSection(0, layout::px(7000)); });

    m_options.startUp(trap);
}

void MainWindow::closeProgram()
{
    m_closed = true; // a run under way stops at its next yield
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    closeProgram();
}

void MainWindow::applySkin()
{
    const std::string skinFile = inSupportFolder(m_supportFolder, "x/o.cjs");
    if (!Paths::fileExists(skinFile))
        return;

    const auto buttonFace = [](QWidget* widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    };
    buttonFace(this);
    for (QWidget* control : findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(control) || qobject_cast<QGroupBox*>(control))
            buttonFace(control);
    }

    QFile file(toQString(skinFile));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the skin file '" + skinFile +
                                 "': " + file.errorString().toStdString());
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MainWindow::setApplicationTitle()
{
    m_applicationTitle = Paths::applicationTitle(kProductName);
}

void MainWindow::setPointer(int value)
{
    assert(value == kPointerDefault || value == kPointerBusy || value == kPointerCustom);
    m_pointer = value;
    if (value == kPointerBusy)
        setCursor(Qt::WaitCursor);
    else if (value == kPointerCustom && m_handCursor)
        setCursor(*m_handCursor);
    else
        unsetCursor();
}

void MainWindow::customPointerUnlessBusy()
{
    if (m_pointer != kPointerBusy)
        setPointer(kPointerCustom);
}

void MainWindow::defaultPointerUnlessBusy()
{
    if (m_pointer != kPointerBusy)
        setPointer(kPointerDefault);
}

// The list's mouse events arrive at its viewport, its keys at the list itself.
// A move that a control ignores travels on to its container; only the control under the pointer
// applies its rule.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fileList->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            beginRowDrag();
            break;
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            dragRowOver(move->position().toPoint());
            // With a button held, rows move by the drag rule alone: the list's own drag selection
            // would move the selection and scroll besides.
            return move->buttons() != Qt::NoButton;
        }
        case QEvent::MouseButtonRelease:
            endRowDrag();
            break;
        case QEvent::MouseButtonDblClick:
            fileListDoubleClicked();
            return true; // the row is gone: the list must not take the second click as a press
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Ignoring the enter refuses the whole drag: Qt then sends no move and no drop.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (acceptsDrop(*drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            drop->acceptProposedAction();
            dropFiles(*drop->mimeData());
            return true;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == fileList && event->type() == QEvent::KeyPress)
        fileListKeyPressed(static_cast<QKeyEvent*>(event)->key());

    if (event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (qobject_cast<QPushButton*>(widget))
                customPointerUnlessBusy();
            else
                defaultPointerUnlessBusy(); // the frames, otherSeparatorEdit and the list
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!childAt(event->position().toPoint()))
        defaultPointerUnlessBusy();
    QWidget::mouseMoveEvent(event);
}

void MainWindow::report(const Failure& failure)
{
    progressBar->showValue();
    m_dialogs.messageBox(
        ApplicationErrorText(failure.description, failure.location, failure.label, config::kSupportEmail),
        kApplicationErrorTitle, BoxStyle::OkWarning);
}

bool MainWindow::isChosen(Choice choice)
{
    return choiceButton(choice)->isChecked();
}

// A radio button deselects itself only with its group's exclusivity off for the moment.
void MainWindow::setChosen(Choice choice, bool value)
{
    QRadioButton* button = choiceButton(choice);
    if (value || !button->isChecked()) {
        button->setChecked(value);
        return;
    }
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

std::string MainWindow::otherSeparatorText()
{
    return otherSeparatorEdit->text().toStdString();
}

void MainWindow::setOtherSeparatorText(const std::string& text)
{
    otherSeparatorEdit->setText(toQString(text));
}

std::string MainWindow::outputFolderText()
{
    return outputFolderEdit->text().toStdString();
}

void MainWindow::setOutputFolderText(const std::string& text)
{
    outputFolderEdit->setText(toQString(text));
}

// outputFolderEdit and chooseFolderButton are set with their frame: one disabled on its own would stay
// disabled when the frame is enabled again.
void MainWindow::enableOutputFolder(bool enabled)
{
    outputFolderGroup->setEnabled(enabled);
    outputFolderEdit->setEnabled(enabled);
    chooseFolderButton->setEnabled(enabled);
}

std::string MainWindow::desktopFolder()
{
    return Desktop::desktopFolder();
}

QRadioButton* MainWindow::choiceButton(Choice choice) const
{
    switch (choice) {
    case Choice::SeparatorBlank:
        return separatorBlank;
    case Choice::SeparatorComma:
        return separatorComma;
    case Choice::SeparatorCommaBlank:
        return separatorCommaBlank;
    case Choice::SeparatorTab:
        return separatorTab;
    case Choice::SeparatorOther:
        return separatorOther;
    case Choice::SaveToFolder:
        return saveToFolder;
    case Choice::SaveBesideOriginal:
        return saveBesideOriginal;
    }
    assert(false);
    return nullptr;
}

void MainWindow::separatorChosen()
{
    m_options.separatorChosen();
}

void MainWindow::otherSeparatorChosen()
{
    defaultPointerUnlessBusy();
    m_options.separatorChosen();
}

void MainWindow::saveChoiceChosen()
{
    m_options.saveChoiceChosen();
}

void MainWindow::otherSeparatorChanged()
{
    m_options.otherSeparatorChanged();
}

void MainWindow::outputFolderChanged()
{
    m_options.outputFolderChanged();
}

void MainWindow::chooseOutputFolder()
{
    m_options.chooseOutputFolder();
}

void MainWindow::openLayoutOptions()
{
    m_options.openLayoutOptions();
}

void MainWindow::setLayoutSummary(const std::string& text)
{
    layoutSummaryLabel->setText(toQString(text));
}

void MainWindow::setClock(PumpThrottle::Now now)
{
    m_pumpThrottle = PumpThrottle(std::move(now));
}

void MainWindow::setScreenPointerSource(std::function<QPoint()> source)
{
    m_screenPointer = std::move(source);
}

void MainWindow::appendRow(std::string_view path)
{
    new QTreeWidgetItem(fileList, QStringList{toQString(path)});
}

void MainWindow::addStartupPaths(const std::vector<std::string>& paths)
{
    for (const std::string& given : paths) {
        try {
            std::error_code error;
            const std::filesystem::path path = std::filesystem::absolute(given).lexically_normal();
            const std::filesystem::file_status status = std::filesystem::status(path, error);
            if (!std::filesystem::exists(status))
                throw std::runtime_error("Cannot add '" + given + "': there is no such file or folder.");
            if (!std::filesystem::is_directory(status)) {
                appendRow(path.string());
                continue;
            }
            const std::string pattern = m_list.storedFolderPattern();
            setBusy(true);
            m_list.addFolderFiles(path.string(), pattern, nullptr); // yields, and reports in the error box
            setBusy(false);
        } catch (const std::exception& e) {
            setBusy(false);
            m_dialogs.messageBox(e.what(), m_applicationTitle, BoxStyle::OkWarning);
        }
    }
}

std::string MainWindow::listRow(int row)
{
    return fileList->topLevelItem(row - 1)->text(0).toStdString();
}

void MainWindow::setListRow(int row, std::string_view text)
{
    fileList->topLevelItem(row - 1)->setText(0, toQString(text));
}

void MainWindow::removeListRow(int row)
{
    delete fileList->takeTopLevelItem(row - 1);
}

void MainWindow::clearList()
{
    fileList->clear();
}

std::optional<int> MainWindow::selectedRow()
{
    const QList<QTreeWidgetItem*> selected = fileList->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return fileList->indexOfTopLevelItem(selected.front()) + 1;
}

void MainWindow::setCurrentRow(int row)
{
    fileList->setCurrentItem(fileList->topLevelItem(row - 1));
}

void MainWindow::revealRow(int row)
{
    fileList->scrollToItem(fileList->topLevelItem(row - 1));
}

std::optional<int> MainWindow::draggedRow()
{
    if (!m_draggedItem.isValid())
        return std::nullopt;
    return m_draggedItem.row() + 1;
}

void MainWindow::setDraggedRow(std::optional<int> row)
{
    m_draggedItem = row ? fileList->indexFromItem(fileList->topLevelItem(*row - 1)) : QModelIndex();
}

int MainWindow::pointerScreenY()
{
    return m_screenPointer().y();
}

void MainWindow::fileListKeyPressed(int key)
{
    if (key == Qt::Key_Delete)
        m_list.removeSelectedRow();
}

void MainWindow::fileListDoubleClicked()
{
    m_list.removeSelectedRow();
}

void MainWindow::clearFiles()
{
    m_list.clearFiles();
}

// While a row is dragged the list scrolls by the drag's own rule alone: the list would otherwise
// scroll to the pressed row a moment later, and to every row it selects.
void MainWindow::beginRowDrag()
{
    m_list.beginRowDrag();
    fileList->setAutoScroll(false);
}

void MainWindow::pickDraggedRow()
{
    // The image is read again on every click. Without a readable image the list keeps its pointer:
    // a box here would interrupt the drag that the click begins.
    try {
        fileList->setCursor(Desktop::loadCursorFile(toQString(inSupportFolder(m_supportFolder, "drag.ico"))));
    } catch (const std::runtime_error&) {
    }
    m_list.pickDraggedRow();
}

void MainWindow::dragRowOver(QPoint position)
{
    defaultPointerUnlessBusy();
    QTreeWidgetItem* hover = fileList->itemAt(position);
    m_list.dragRowOver(hover ? std::optional<int>(fileList->indexOfTopLevelItem(hover) + 1) : std::nullopt);
}

void MainWindow::endRowDrag()
{
    m_list.endRowDrag();
    fileList->setCursor(Qt::ArrowCursor);
    fileList->setAutoScroll(true);
}

void MainWindow::addFiles()
{
    m_list.addFiles();
}

void MainWindow::startConverting()
{
    m_run.startConverting();
    progressBar->showValue(); // a run that ended with the window closed opened no box
}

int MainWindow::rowCount()
{
    return fileList->topLevelItemCount();
}

void MainWindow::setProgressValue(int value)
{
    progressBar->setValueLater(value);
}

void MainWindow::setProgressText(const std::string& text)
{
    progressBar->setText(toQString(text));
}

void MainWindow::pumpEvents()
{
    if (m_pumpThrottle.due()) {
        progressBar->showValue();
        QCoreApplication::processEvents();
    }
}

void MainWindow::showMessage(std::string_view text)
{
    progressBar->showValue();
    m_dialogs.messageBox(text, m_applicationTitle, BoxStyle::Ok);
}

bool MainWindow::showClosingMessage(std::string_view text, bool offerFolder)
{
    progressBar->showValue();
    return m_dialogs.messageBox(text, m_applicationTitle,
                                offerFolder ? BoxStyle::OkOpenFolder : BoxStyle::Ok) == BoxAnswer::OpenFolder;
}

std::string MainWindow::previewFile()
{
    if (const std::optional<int> row = selectedRow())
        return listRow(*row);
    return rowCount() > 0 ? listRow(1) : std::string();
}

bool MainWindow::askYesNo(std::string_view question)
{
    progressBar->showValue();
    return m_dialogs.messageBox(question, m_applicationTitle, BoxStyle::YesNo) == BoxAnswer::Yes;
}

void MainWindow::openFolder(const std::string& folder)
{
    m_dialogs.openFolderInShell(folder);
}

void MainWindow::stopConverting()
{
    m_run.askToStop();
}

void MainWindow::addFolder()
{
    m_list.addFolder();
}

bool MainWindow::acceptsDrop(const QMimeData& data)
{
    return droppedPaths(data).has_value();
}

void MainWindow::dropFiles(const QMimeData& data)
{
    if (const std::optional<std::vector<std::string>> paths = droppedPaths(data))
        m_list.dropFiles(*paths);
}

void MainWindow::loadSamples()
{
    m_samples.loadSamples();
}

} // namespace padwright
