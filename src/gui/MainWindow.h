#pragma once

#include "base/Dialogs.h"
#include "base/Pointer.h"
#include "base/PumpThrottle.h"
#include "base/Settings.h"
#include "batch/BatchRun.h"
#include "batch/OptionsPanel.h"
#include "conversion/core/Failure.h"
#include "filelist/ListPanel.h"
#include "samples/SamplesPanel.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace padwright {

class ProgressBar;
namespace layout {
class ControlMaker;
}

// The program's one window. Creating it runs the start-up (startUp): skin, caption, title,
// pointer image, the sample list recorded at the first start, the list's column and the options
// restored from the settings. Controls carry their roles' names as objectName (startButton,
// fileList). Every setting is stored by its control's handler the moment it changes (the sample
// list by the start-up that records it); closing the window ends the program and writes nothing.
//
// Failures of the trapped handlers are shown as the "Application Error" box (report()).
// The handlers' rules live in their rooms, which read from and set on the window through their
// interfaces: the conversion run (BatchWindow), the options panel (OptionsWindow), the list's
// editing and filling (ListWindow) and the samples (SamplesWindow). The run reads its options from
// the options panel (RunOptions). The layout is MainWindowLayout.cpp.
class MainWindow : public QWidget,
                   public FailureSink,
                   public BatchWindow,
                   public OptionsWindow,
                   public ListWindow,
                   public SamplesWindow
{
    Q_OBJECT

public:
    // The window's own pointer value beside kPointerDefault and kPointerBusy: the hand over its
    // buttons.
    static constexpr int kPointerCustom = 99;

    // The support files (HAND-M.CUR, drag.ico, x/o.cjs, Samples/) beside the program, or else in the
    // install prefix's share folder (SupportFiles::Find).
    MainWindow(Dialogs& dialogs, Settings& settings, QWidget* parent = nullptr);
    // supportFolder: where the support files are looked for.
    MainWindow(Dialogs& dialogs, Settings& settings, std::string supportFolder, QWidget* parent = nullptr);

    // REQUIRES: value is kPointerDefault, kPointerBusy or kPointerCustom.
    void setPointer(int value) override;
    int pointer() const { return m_pointer; }

    // The files and folders given to the program, into the list in their order: a file as its
    // absolute path, a folder as "Add All CSV File(s) In Folder" adds it (its tree, the files with
    // the extension stored by that button). A path that does not exist, or a folder that cannot
    // be read, is shown in a box, and the next path is taken.
    void addStartupPaths(const std::vector<std::string>& paths);

    // What the window asks of the machine, replaceable for tests: the clock that paces event
    // processing in long loops, and the pointer's position on the screen.
    void setClock(PumpThrottle::Now now);
    void setScreenPointerSource(std::function<QPoint()> source);

    // What the next run reads: the options panel's choices.
    RunOptions& runOptions() { return m_options; }

    // Shows a trapped failure in the "Application Error" box and returns when it is closed.
    void report(const Failure& failure) override;

    // Event handlers.
    void separatorChosen();
    void otherSeparatorChosen();
    void saveChoiceChosen();
    void otherSeparatorChanged();
    void outputFolderChanged();
    void chooseOutputFolder();
    void openLayoutOptions();
    void addFiles();
    void startConverting();
    void clearFiles();
    void addFolder();
    void loadSamples();
    void beginRowDrag();
    void pickDraggedRow();
    void dragRowOver(QPoint position); // position: in the list's viewport
    void endRowDrag();
    void fileListKeyPressed(int key); // key: a Qt::Key
    void fileListDoubleClicked();
    // Whether the list offers a drop of data: only a list of local files and folders.
    bool acceptsDrop(const QMimeData& data);
    // Adds each dropped file as it is, and each dropped folder's files, in the dropped order.
    void dropFiles(const QMimeData& data);
    // Esc anywhere in the window: offers to stop a run under way.
    void stopConverting();

    // FileListRows: the rows of fileList, UTF-8.
    int rowCount() override;
    std::string listRow(int row) override;
    void appendRow(std::string_view path) override;

    // WindowEvents
    void pumpEvents() override;
    // The caption of every box that names none of its own.
    std::string applicationTitle() override { return m_applicationTitle; }

    // BatchWindow
    void setProgressValue(int value) override;
    void setProgressText(const std::string& text) override;
    bool closed() override { return m_closed; }
    void showMessage(std::string_view text) override;
    bool showClosingMessage(std::string_view text, bool offerFolder) override;
    bool askYesNo(std::string_view question) override;
    void openFolder(const std::string& folder) override;

    // OptionsWindow
    bool isChosen(Choice choice) override;
    void setChosen(Choice choice, bool value) override;
    std::string otherSeparatorText() override;
    void setOtherSeparatorText(const std::string& text) override;
    std::string outputFolderText() override;
    void setOutputFolderText(const std::string& text) override;
    void enableOutputFolder(bool enabled) override;
    void setLayoutSummary(const std::string& text) override;
    std::string previewFile() override;
    std::string desktopFolder() override;

    // ListWindow
    void setListRow(int row, std::string_view text) override;
    void removeListRow(int row) override;
    void clearList() override;
    std::optional<int> selectedRow() override;
    void setCurrentRow(int row) override;
    void revealRow(int row) override;
    std::optional<int> draggedRow() override;
    void setDraggedRow(std::optional<int> row) override;
    int pointerScreenY() override;
    bool busy() override { return m_pointer == kPointerBusy; }
    void setBusy(bool busy) override { setPointer(busy ? kPointerBusy : kPointerDefault); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls with their names, places, fonts and event filters (MainWindowLayout.cpp).
    void createControls();
    void createFileList();
    void createSeparatorControls(const layout::ControlMaker& make);
    void createSaveControls(const layout::ControlMaker& make);
    void createProgressBar();
    void connectHandlers();
    void startUp();
    void closeProgram();
    void applySkin();
    void setApplicationTitle();

    void customPointerUnlessBusy();
    void defaultPointerUnlessBusy();

    QRadioButton* choiceButton(Choice choice) const;

    Dialogs& m_dialogs;
    std::string m_supportFolder;
    std::string m_applicationTitle;
    int m_pointer = kPointerDefault;
    std::optional<QCursor> m_handCursor;
    bool m_closed = false;

    OptionsPanel m_options;
    BatchRun m_run;
    ListPanel m_list;
    SamplesPanel m_samples;
    PumpThrottle m_pumpThrottle;
    std::function<QPoint()> m_screenPointer;

    // The row that carries the dragged text (ListWindow::draggedRow).
    QPersistentModelIndex m_draggedItem;

    QTreeWidget* fileList = nullptr;
    QPushButton* addFilesButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* addFolderButton = nullptr;
    QPushButton* clearListButton = nullptr;
    QPushButton* samplesButton = nullptr;
    QPushButton* chooseFolderButton = nullptr;
    QPushButton* layoutOptionsButton = nullptr; // "Layout Options..."
    QGroupBox* saveGroup = nullptr;
    QGroupBox* separatorGroup = nullptr;
    QGroupBox* outputFolderGroup = nullptr;
    QRadioButton* separatorBlank = nullptr;
    QRadioButton* separatorComma = nullptr;
    QRadioButton* separatorCommaBlank = nullptr;
    QRadioButton* separatorTab = nullptr;
    QRadioButton* separatorOther = nullptr;
    QRadioButton* saveToFolder = nullptr;
    QRadioButton* saveBesideOriginal = nullptr;
    QLineEdit* otherSeparatorEdit = nullptr;
    QLineEdit* outputFolderEdit = nullptr;
    QLabel* layoutSummaryLabel = nullptr; // what the layout options change
    ProgressBar* progressBar = nullptr;
};

} // namespace padwright
