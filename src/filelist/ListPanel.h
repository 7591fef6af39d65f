#pragma once

// The file list's editing and the three ways to fill it: the file dialog ("Add CSV File(s)"), a
// folder's tree ("Add All CSV File(s) In Folder") and a drop of files and folders; removing a row,
// clearing the list and moving a row by dragging it.

#include "base/Dialogs.h"
#include "base/FileListRows.h"
#include "base/Settings.h"
#include "base/WindowEvents.h"
#include "conversion/core/Failure.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// What the list's rules read from and set on the window. Rows are numbered from 1.
struct ListWindow : virtual FileListRows, virtual WindowEvents
{
    virtual void setListRow(int row, std::string_view text) = 0;
    virtual void removeListRow(int row) = 0;
    virtual void clearList() = 0;
    virtual std::optional<int> selectedRow() = 0;
    // Selects row and makes it the current one.
    virtual void setCurrentRow(int row) = 0;
    // Scrolls the list so that row is in view.
    virtual void revealRow(int row) = 0;
    // The row that carries the dragged text: a mark that stays with its row when rows before it
    // are removed, and goes with its row.
    virtual std::optional<int> draggedRow() = 0;
    virtual void setDraggedRow(std::optional<int> row) = 0;
    // The pointer's vertical position on the screen.
    virtual int pointerScreenY() = 0;

    // The window's busy mark (the hourglass): a run or a scan reads the rows meanwhile.
    virtual bool busy() = 0;
    virtual void setBusy(bool busy) = 0;
};

class ListPanel
{
public:
    // failures receives the failures of the trapped procedures.
    ListPanel(ListWindow& window, Dialogs& dialogs, Settings& settings, FailureSink& failures);

    // Adds the files picked in the file dialog, in the dialog's order.
    void addFiles();
    // Asks for an extension and a folder, remembers both, and adds the matching files of the
    // folder's tree (FolderFiles::addFolderFiles), busy meanwhile.
    void addFolder();
    // Clears the list unless the window is busy.
    void clearFiles();
    // Adds each dropped file as it is, and each dropped folder's files, in the dropped order. The
    // drop has no trap: its first failure (a path that has gone, a folder that cannot be listed)
    // ends it and is shown in a box; the rows added before it stay.
    void dropFiles(const std::vector<std::string>& paths);
    // The Delete key and a double click: removes the selected row unless the window is busy.
    void removeSelectedRow();

    // Moving a row by dragging: a press on the list begins the drag, a click on a row names the
    // dragged row, each move over another row swaps their texts, the release ends it.
    void beginRowDrag();
    void pickDraggedRow();
    // hoverRow: the row under the pointer, if any.
    void dragRowOver(std::optional<int> hoverRow);
    void endRowDrag();

    // Adds the files of folder's tree that match pattern (FolderFiles::addFolderFiles): the scan
    // yields to the window and reports to failures. With no trap its first failure is thrown.
    // Links to files outside the tree are left out, and named afterwards in one box.
    void addFolderFiles(std::string_view folder, std::string_view pattern, Trap* trap);
    // "*." and the extension that addFolder stored last, or its default. Throws std::runtime_error
    // when the settings cannot be read.
    std::string storedFolderPattern();

private:
    ListWindow& m_window;
    Dialogs& m_dialogs;
    Settings& m_settings;
    FailureSink& m_failures;
    bool m_dragActive = false;
};

} // namespace padwright
