#include "gui/Form1.h"

#include "base/ErrorReport.h"
#include "base/Main.h"
#include "base/SupportFiles.h"
#include "gui/Form1Layout.h"
#include "gui/Platform.h"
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
    if (path.empty() || path.back() != Main::kSeparator)
        path += Main::kSeparator;
    for (char c : relative)
        path += c == '/' ? Main::kSeparator : c;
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

Form1::Form1(Dialogs& dialogs, Settings& settings, QWidget* parent)
    : Form1(dialogs,
            settings,
            SupportFiles::Find(Platform::ProgramFolder(), config::kInstallShareFolder).folder,
            parent)
{
}

Form1::Form1(Dialogs& dialogs, Settings& settings, std::string supportFolder, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_supportFolder(std::move(supportFolder))
    , m_run(*this, *this)
    , m_options(*this, dialogs, settings, *this)
    , m_list(*this, dialogs, settings, *this)
    , m_samples(
          *this, dialogs, settings, *this, inSupportFolder(m_supportFolder, "Samples/"), config::kSampleKey)
    , m_screenPointer([] { return QCursor::pos(); })
{
    createControls();
    // Restoring the controls runs before the handlers are connected, so it writes nothing back.
    Form_Load();
    connectHandlers();
}

void Form1::connectHandlers()
{
    const auto onSelected = [this](QRadioButton* option, void (Form1::*handler)()) {
        connect(option, &QRadioButton::toggled, this, [this, handler](bool selected) {
            if (selected)
                (this->*handler)();
        });
    };
    onSelected(Option1, &Form1::Option1_Click);
    onSelected(Option2, &Form1::Option2_Click);
    onSelected(Option3, &Form1::Option3_Click);
    onSelected(Option4, &Form1::Option4_Click);
    onSelected(Option5, &Form1::Option5_Click);
    onSelected(Option6, &Form1::Option6_Click);
    onSelected(Option7, &Form1::Option7_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(PushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    // A press on a row: the list has selected the row by then.
    connect(ListView1, &QTreeWidget::itemPressed, this, &Form1::ListView1_ItemClick);
    // A shortcut, so Esc reaches the run whichever control has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &Form1::stopConverting);
}

namespace {

// Form_Load numbers its statements from 100 to 158; 114 and 116 record the sample list
// (SamplesPanel::Form_Load), those from 124 on restore the options panel (OptionsPanel::Form_Load).
// The labels of branch ends (112, 118) mark no statement of their own.
namespace formLoad {
constexpr int kApplySkin = 100;        // the skin file applied, when there is one
constexpr int kCaption = 102;          // the window's caption
constexpr int kIcon = 104;             // the window's icon
constexpr int kApplicationTitle = 106; // the title of the boxes
constexpr int kTestHandPointer = 108;  // whether the hand pointer's file is there
constexpr int kLoadHandPointer = 110;  // and the hand read from it
constexpr int kAddColumn = 120;        // the list's one column, with its heading
constexpr int kColumnWidth = 122;      // and its width
} // namespace formLoad

} // namespace

void Form1::Form_Load()
{
    using namespace formLoad;
    Trap trap(location::kFormLoad, *this);

    trap.step(kApplySkin, [&] { ApplySkin(); });
    trap.step(kCaption, [&] { setWindowTitle(toQString(kProductName)); });
    trap.step(kIcon, [&] { setWindowIcon(QIcon(QStringLiteral(":/padwright/padwright.png"))); });
    trap.step(kApplicationTitle, [&] { SetApplicationTitle(); });

    const std::string handPointer = inSupportFolder(m_supportFolder, "HAND-M.CUR");
    bool hasHandPointer = false;
    trap.step(kTestHandPointer, [&] { hasHandPointer = Main::FileExists(handPointer); });
    if (hasHandPointer)
        trap.step(kLoadHandPointer, [&] { m_handCursor = Platform::LoadCursorFile(toQString(handPointer)); });

    m_samples.Form_Load(trap);

    trap.step(kAddColumn, [&] { ListView1->setHeaderLabels({QStringLiteral("CSV File(s)")}); });
    trap.step(kColumnWidth, [&] { ListView1->header()->resizeSection(0, layout::px(7000)); });

    m_options.Form_Load(trap);
}

void Form1::Form_Unload()
{
    m_closed = true; // a run under way stops at its next yield
    QCoreApplication::exit(0);
}

void Form1::closeEvent(QCloseEvent* event)
{
    event->accept();
    Form_Unload();
}

void Form1::ApplySkin()
{
    const std::string skinFile = inSupportFolder(m_supportFolder, "x/o.cjs");
    if (!Main::FileExists(skinFile))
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

void Form1::SetApplicationTitle()
{
    m_applicationTitle = Main::ApplicationTitle(kProductName);
}

void Form1::setPointer(int value)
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

void Form1::customPointerUnlessBusy()
{
    if (m_pointer != kPointerBusy)
        setPointer(kPointerCustom);
}

void Form1::defaultPointerUnlessBusy()
{
    if (m_pointer != kPointerBusy)
        setPointer(kPointerDefault);
}

// The list's mouse events arrive at its viewport, its keys at the list itself.
// A move that a control ignores travels on to its container; only the control under the pointer
// applies its rule.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ListView1_MouseDown();
            break;
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            ListView1_MouseMove(move->position().toPoint());
            // With a button held, rows move by the drag rule alone: the list's own drag selection
            // would move the selection and scroll besides.
            return move->buttons() != Qt::NoButton;
        }
        case QEvent::MouseButtonRelease:
            ListView1_MouseUp();
            break;
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            return true; // the row is gone: the list must not take the second click as a press
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Ignoring the enter refuses the whole drag: Qt then sends no move and no drop.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (ListView1_OLEDragOver(*drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            drop->acceptProposedAction();
            ListView1_OLEDragDrop(*drop->mimeData());
            return true;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == ListView1 && event->type() == QEvent::KeyPress)
        ListView1_KeyDown(static_cast<QKeyEvent*>(event)->key());

    if (event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (qobject_cast<QPushButton*>(widget))
                customPointerUnlessBusy();
            else
                defaultPointerUnlessBusy(); // the frames, Text1 and the list
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    if (!childAt(event->position().toPoint()))
        defaultPointerUnlessBusy();
    QWidget::mouseMoveEvent(event);
}

void Form1::report(const Failure& failure)
{
    ProgressBar1->showValue();
    m_dialogs.messageBox(
        ApplicationErrorText(failure.description, failure.location, failure.label, config::kSupportEmail),
        kApplicationErrorTitle, BoxStyle::OkWarning);
}

bool Form1::option(int number)
{
    return optionButton(number)->isChecked();
}

// The design's controls take a value this way: true selects the button and deselects the others
// of its group, false deselects it even when it is the group's selected one.
void Form1::setOption(int number, bool value)
{
    QRadioButton* button = optionButton(number);
    if (value || !button->isChecked()) {
        button->setChecked(value);
        return;
    }
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

std::string Form1::text1()
{
    return Text1->text().toStdString();
}

void Form1::setText1(const std::string& text)
{
    Text1->setText(toQString(text));
}

std::string Form1::text2()
{
    return Text2->text().toStdString();
}

void Form1::setText2(const std::string& text)
{
    Text2->setText(toQString(text));
}

// Text2 and PushButton7 are set with their frame: one disabled on its own would stay disabled
// when the frame is enabled again.
void Form1::enableFrame4(bool enabled)
{
    Frame4->setEnabled(enabled);
    Text2->setEnabled(enabled);
    PushButton7->setEnabled(enabled);
}

std::string Form1::desktopFolder()
{
    return Platform::GetDesktopFolder();
}

QRadioButton* Form1::optionButton(int number) const
{
    QRadioButton* const buttons[] = {Option1, Option2, Option3, Option4, Option5, Option6, Option7};
    assert(number >= 1 && number <= 7);
    return buttons[number - 1];
}

void Form1::Option1_Click()
{
    m_options.Option1_Click();
}

void Form1::Option2_Click()
{
    m_options.Option2_Click();
}

void Form1::Option3_Click()
{
    m_options.Option3_Click();
}

void Form1::Option4_Click()
{
    m_options.Option4_Click();
}

void Form1::Option5_Click()
{
    defaultPointerUnlessBusy();
    m_options.Option5_Click();
}

void Form1::Option6_Click()
{
    m_options.Option6_Click();
}

void Form1::Option7_Click()
{
    m_options.Option7_Click();
}

void Form1::Text1_Change()
{
    m_options.Text1_Change();
}

void Form1::Text2_Change()
{
    m_options.Text2_Change();
}

void Form1::PushButton7_Click()
{
    m_options.PushButton7_Click();
}

void Form1::PushButton8_Click()
{
    m_options.PushButton8_Click();
}

void Form1::setLayoutSummary(const std::string& text)
{
    Label1->setText(toQString(text));
}

void Form1::setClock(PumpThrottle::Now now)
{
    m_pumpThrottle = PumpThrottle(std::move(now));
}

void Form1::setScreenPointerSource(std::function<QPoint()> source)
{
    m_screenPointer = std::move(source);
}

void Form1::AddToFileList(std::string_view path)
{
    new QTreeWidgetItem(ListView1, QStringList{toQString(path)});
}

void Form1::addStartupPaths(const std::vector<std::string>& paths)
{
    for (const std::string& given : paths) {
        try {
            std::error_code error;
            const std::filesystem::path path = std::filesystem::absolute(given).lexically_normal();
            const std::filesystem::file_status status = std::filesystem::status(path, error);
            if (!std::filesystem::exists(status))
                throw std::runtime_error("Cannot add '" + given + "': there is no such file or folder.");
            if (!std::filesystem::is_directory(status)) {
                AddToFileList(path.string());
                continue;
            }
            // The extension and its default as "Add All CSV File(s) In Folder" stores them.
            const std::string pattern = "*." + m_settings.ReadSetting("Extension", "csv");
            setBusy(true);
            m_list.AddFolderFiles(path.string(), pattern, nullptr); // yields, and reports in the error box
            setBusy(false);
        } catch (const std::exception& e) {
            setBusy(false);
            m_dialogs.messageBox(e.what(), m_applicationTitle, BoxStyle::OkWarning);
        }
    }
}

std::string Form1::listRow(int row)
{
    return ListView1->topLevelItem(row - 1)->text(0).toStdString();
}

void Form1::setListRow(int row, std::string_view text)
{
    ListView1->topLevelItem(row - 1)->setText(0, toQString(text));
}

void Form1::removeListRow(int row)
{
    delete ListView1->takeTopLevelItem(row - 1);
}

void Form1::clearList()
{
    ListView1->clear();
}

std::optional<int> Form1::selectedRow()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return ListView1->indexOfTopLevelItem(selected.front()) + 1;
}

void Form1::setCurrentRow(int row)
{
    ListView1->setCurrentItem(ListView1->topLevelItem(row - 1));
}

void Form1::revealRow(int row)
{
    ListView1->scrollToItem(ListView1->topLevelItem(row - 1));
}

std::optional<int> Form1::draggedRow()
{
    if (!m_DraggedItem.isValid())
        return std::nullopt;
    return m_DraggedItem.row() + 1;
}

void Form1::setDraggedRow(std::optional<int> row)
{
    m_DraggedItem = row ? ListView1->indexFromItem(ListView1->topLevelItem(*row - 1)) : QModelIndex();
}

int Form1::pointerScreenY()
{
    return m_screenPointer().y();
}

void Form1::ListView1_KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        m_list.removeSelectedRow();
}

void Form1::ListView1_DblClick()
{
    m_list.removeSelectedRow();
}

void Form1::PushButton5_Click()
{
    m_list.PushButton5_Click();
}

// While a row is dragged the list scrolls by the drag's own rule alone: the list would otherwise
// scroll to the pressed row a moment later, and to every row it selects.
void Form1::ListView1_MouseDown()
{
    m_list.ListView1_MouseDown();
    ListView1->setAutoScroll(false);
}

void Form1::ListView1_ItemClick()
{
    // The image is read again on every click. Without a readable image the list keeps its pointer:
    // a box here would interrupt the drag that the click begins.
    try {
        ListView1->setCursor(
            Platform::LoadCursorFile(toQString(inSupportFolder(m_supportFolder, "drag.ico"))));
    } catch (const std::runtime_error&) {
    }
    m_list.ListView1_ItemClick();
}

void Form1::ListView1_MouseMove(QPoint position)
{
    defaultPointerUnlessBusy();
    QTreeWidgetItem* hover = ListView1->itemAt(position);
    m_list.ListView1_MouseMove(hover ? std::optional<int>(ListView1->indexOfTopLevelItem(hover) + 1)
                                     : std::nullopt);
}

void Form1::ListView1_MouseUp()
{
    m_list.ListView1_MouseUp();
    ListView1->setCursor(Qt::ArrowCursor);
    ListView1->setAutoScroll(true);
}

void Form1::PushButton1_Click()
{
    m_list.PushButton1_Click();
}

void Form1::PushButton2_Click()
{
    m_run.PushButton2_Click();
    ProgressBar1->showValue(); // a run that ended with the window closed opened no box
}

int Form1::rowCount()
{
    return ListView1->topLevelItemCount();
}

std::optional<std::string> Form1::rowText(int row)
{
    QTreeWidgetItem* item = row >= 1 ? ListView1->topLevelItem(row - 1) : nullptr;
    if (!item)
        return std::nullopt;
    return item->text(0).toStdString();
}

std::optional<std::string> Form1::separator()
{
    return m_options.separator();
}

BatchWindow::SaveOption Form1::saveOption()
{
    return m_options.saveOption();
}

ConversionOptions Form1::layout()
{
    return m_options.layout();
}

std::string Form1::outputFolder()
{
    return Text2->text().toStdString();
}

void Form1::setProgressValue(int value)
{
    ProgressBar1->setValueLater(value);
}

void Form1::setProgressText(const std::string& text)
{
    ProgressBar1->setText(toQString(text));
}

void Form1::pumpEvents()
{
    if (m_pumpThrottle.due()) {
        ProgressBar1->showValue();
        QCoreApplication::processEvents();
    }
}

void Form1::showMessage(std::string_view text)
{
    ProgressBar1->showValue();
    m_dialogs.messageBox(text, m_applicationTitle, BoxStyle::Ok);
}

bool Form1::askYesNo(std::string_view question)
{
    ProgressBar1->showValue();
    return m_dialogs.messageBox(question, m_applicationTitle, BoxStyle::YesNo) == BoxAnswer::Yes;
}

void Form1::openFolder(const std::string& folder)
{
    m_dialogs.openFolderInShell(folder);
}

void Form1::stopConverting()
{
    m_run.askToStop();
}

void Form1::PushButton3_Click()
{
    m_list.PushButton3_Click();
}

bool Form1::ListView1_OLEDragOver(const QMimeData& data)
{
    return droppedPaths(data).has_value();
}

void Form1::ListView1_OLEDragDrop(const QMimeData& data)
{
    if (const std::optional<std::vector<std::string>> paths = droppedPaths(data))
        m_list.ListView1_OLEDragDrop(*paths);
}

void Form1::PushButton6_Click()
{
    m_samples.PushButton6_Click();
}

} // namespace padwright
