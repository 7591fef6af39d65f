#include "filelist/ListPanel.h"

#include "base/ErrorReport.h"
#include "base/Paths.h"
#include "filelist/FileList.h"
#include "filelist/FolderFiles.h"
#include "filesystem/FileAttributes.h"
#include "filesystem/FolderPicker.h"

#include <stdexcept>

namespace padwright {
namespace {

constexpr const char* kFolderPrompt = "Please select folder:";
constexpr std::string_view kAddFilesTitle = "Add File(s) - Hold Ctrl or Shift to select multiple files";
constexpr std::string_view kAddFilesFilter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";
constexpr std::string_view kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";
constexpr std::string_view kDefaultExtension = "csv";
// The settings keys of the folder button. Users' stored settings hold them: keep them as they are.
constexpr std::string_view kExtensionKey = "Extension";
constexpr std::string_view kLastFolderKey = "LastFolder"; // where the folder picker opens
constexpr std::string_view kDroppedFolderPattern = "*.*";

// The labels of the buttons' steps, which the error report quotes as the line where a step failed:
// keep them as they are.
namespace addFilesSteps {
constexpr int kShowDialog = 108; // the dialog shown
constexpr int kAddOne = 118;     // one file added as the dialog gives it
constexpr int kJoin = 128;       // one of several files joined from its folder and name
constexpr int kCollapse = 130;   // the doubled separators of that join collapsed
constexpr int kAdd = 132;        // and the file added
} // namespace addFilesSteps

// The folder listing reports under the same trap with labels of its own (FolderFiles::addFolderFiles).
namespace addFolderSteps {
constexpr int kAskExtension = 100; // the stored extension read, offered, and the answer stored
constexpr int kBrowse = 104;       // the start folder read, and the picker shown
constexpr int kStoreFolder = 334;  // the picked folder kept for the next picker
constexpr int kBusy = 108;         // the busy mark set before the scan
constexpr int kIdle = 130;         // and cleared after it
} // namespace addFolderSteps

// What the list says of the links a folder's scan leaves out, naming at most this many of them.
constexpr std::size_t kLinksNamed = 20;

std::string linksLeftOutText(std::string_view folder, const std::vector<std::string>& links)
{
    std::string text =
        "Not added: " +
        std::string(links.size() == 1 ? "this file is a symbolic link" : "these files are symbolic links") +
        " to a file outside the folder '" + std::string(folder) + "'.\r\n";
    for (std::size_t i = 0; i < links.size() && i < kLinksNamed; ++i)
        text += "\r\n" + links[i];
    if (links.size() > kLinksNamed)
        text += "\r\n... and " + std::to_string(links.size() - kLinksNamed) + " more";
    return text;
}

namespace clearFilesSteps {
constexpr int kClear = 100; // the list cleared
} // namespace clearFilesSteps

} // namespace

ListPanel::ListPanel(ListWindow& window, Dialogs& dialogs, Settings& settings, FailureSink& failures)
    : m_window(window)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_failures(failures)
{
}

void ListPanel::addFiles()
{
    using namespace addFilesSteps;
    Trap trap(location::kAddFiles, m_failures);

    std::vector<std::string> files;
    trap.step(kShowDialog, [&] { files = m_dialogs.openFiles(kAddFilesTitle, kAddFilesFilter, true); });
    if (files.size() == 1) {
        trap.step(kAddOne, [&] { m_window.appendRow(files.front()); });
        return;
    }
    // Several files: each is its folder, a separator and its name, as the dialog answers for them.
    for (const std::string& file : files) {
        std::string path;
        if (!trap.step(kJoin,
                       [&] { path = Paths::folderPath(file) + Paths::kSeparator + Paths::fileName(file); }))
            continue;
        trap.step(kCollapse, [&] { path = Paths::collapseSeparators(path); });
        trap.step(kAdd, [&] { m_window.appendRow(path); });
    }
}

void ListPanel::addFolderFiles(std::string_view folder, std::string_view pattern, Trap* trap)
{
    // The scan's reports go to the panel's failures, its pauses to the window's paced event processing.
    std::vector<std::string> linksLeftOut;
    FolderFiles::addFolderFiles(
        folder, pattern, m_failures, [this] { m_window.pumpEvents(); },
        [this](const std::string& path) { m_window.appendRow(path); }, trap, {},
        [&](const std::string& link, const std::string& target) {
            linksLeftOut.push_back(link + " -> " + target);
        });
    if (!linksLeftOut.empty())
        m_dialogs.messageBox(linksLeftOutText(folder, linksLeftOut), m_window.applicationTitle(),
                             BoxStyle::OkWarning);
}

void ListPanel::addFolder()
{
    using namespace addFolderSteps;
    Trap trap(location::kAddFolder, m_failures);

    std::string extension;
    trap.step(kAskExtension, [&] { extension = m_settings.readSetting(kExtensionKey, kDefaultExtension); });
    std::string answer;
    trap.step(kAskExtension, [&] {
        answer = m_dialogs.inputBox(kExtensionPrompt, m_window.applicationTitle(), extension).value_or("");
    });
    if (!answer.empty())
        trap.step(kAskExtension, [&] { m_settings.writeSetting(kExtensionKey, answer); });
    if (answer.empty())
        return;

    std::string lastFolder;
    trap.step(kBrowse, [&] { lastFolder = m_settings.readSetting(kLastFolderKey, ""); });
    std::string folder;
    trap.step(kBrowse, [&] { folder = FolderPicker::pickFolder(m_dialogs, kFolderPrompt, lastFolder); });
    if (folder.empty())
        return;
    trap.step(kStoreFolder, [&] { m_settings.writeSetting(kLastFolderKey, folder); });

    trap.step(kBusy, [&] { m_window.setBusy(true); });
    addFolderFiles(folder, "*." + answer, &trap);
    trap.step(kIdle, [&] { m_window.setBusy(false); });
}

std::string ListPanel::storedFolderPattern()
{
    return "*." + m_settings.readSetting(kExtensionKey, kDefaultExtension);
}

void ListPanel::clearFiles()
{
    Trap trap(location::kClearFiles, m_failures);
    trap.step(clearFilesSteps::kClear, [&] {
        if (!m_window.busy())
            m_window.clearList();
    });
}

void ListPanel::dropFiles(const std::vector<std::string>& paths)
{
    try {
        for (const std::string& path : paths) {
            if ((FileAttributes::attributeWord(path) & FileAttributes::kDirectory) != 0)
                addFolderFiles(path, kDroppedFolderPattern, nullptr);
            else
                m_window.appendRow(path);
        }
    } catch (const std::exception& e) {
        m_dialogs.messageBox(e.what(), m_window.applicationTitle(), BoxStyle::OkWarning);
    }
}

// Removal and clearing wait while the window is busy: a run or a scan reads the rows meanwhile.
void ListPanel::removeSelectedRow()
{
    if (m_window.busy() || m_window.rowCount() == 0)
        return;
    if (const std::optional<int> selected = m_window.selectedRow())
        m_window.removeListRow(*selected);
}

void ListPanel::beginRowDrag()
{
    m_dragActive = true;
}

void ListPanel::pickDraggedRow()
{
    m_window.setDraggedRow(m_window.selectedRow());
}

// Each move swaps the texts of two rows at most, the dragged one and the one under the pointer;
// rows the pointer skips over in one move keep their places.
void ListPanel::dragRowOver(std::optional<int> hoverRow)
{
    if (!m_dragActive)
        return;
    const std::optional<int> dragged = m_window.draggedRow();
    if (!hoverRow || !dragged)
        return;
    const std::string kept = m_window.listRow(*dragged);
    const std::string hovered = m_window.listRow(*hoverRow);
    if (hovered == kept)
        return;
    m_window.setListRow(*dragged, hovered);
    m_window.setListRow(*hoverRow, kept);
    m_window.setCurrentRow(*hoverRow);
    m_window.setDraggedRow(hoverRow);

    if (std::optional<int> reveal =
            FileList::RowToReveal(m_window.pointerScreenY(), *hoverRow, m_window.rowCount()))
        m_window.revealRow(*reveal);
}

void ListPanel::endRowDrag()
{
    m_dragActive = false;
}

} // namespace padwright
