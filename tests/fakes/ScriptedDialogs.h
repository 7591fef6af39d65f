#pragma once

#include "base/Dialogs.h"

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace padwright::test {

// Dialogs that answer from scripts and record every box shown. A box, prompt or dialog that opens
// with its script empty fails the test (and acts as Cancel, or OK for a message box) instead of
// waiting for a user.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Box
    {
        std::string text;
        std::string title;
        BoxStyle style;
        bool operator==(const Box&) const = default;
    };
    struct Input
    {
        std::string prompt;
        std::string title;
        std::string defaultAnswer;
        bool operator==(const Input&) const = default;
    };
    struct FileDialog
    {
        std::string title;
        std::string filter;
        bool multiple;
        bool operator==(const FileDialog&) const = default;
    };
    struct FolderPicker
    {
        std::string title;
        std::string startFolder;
        bool operator==(const FolderPicker&) const = default;
    };

    std::deque<BoxAnswer> boxAnswers;
    std::deque<std::optional<std::string>> inputAnswers; // nullopt: Cancel
    std::deque<std::vector<std::string>> fileAnswers;    // empty: Cancel
    std::deque<std::string> folderAnswers;               // empty: Cancel
    // What the user enters in the layout options dialog and confirms with OK, in turn; nullopt:
    // Cancel. The problems of a choice the dialog refuses are recorded in layoutProblems, and the
    // next one is entered in the same dialog.
    std::deque<std::optional<LayoutChoice>> layoutAnswers;
    bool allowOpenFolder = false;

    std::vector<Box> boxes;
    std::vector<Input> inputs;
    std::vector<FileDialog> fileDialogs;
    std::vector<FolderPicker> folderPickers;
    std::vector<std::string> openedFolders;
    std::deque<std::string> saveAnswers;     // empty: Cancel
    std::vector<LayoutChoice> layoutDialogs; // the choice each dialog opened with
    std::vector<std::string> previewFiles;   // and the file it previewed
    std::vector<LayoutProblem> layoutProblems;

    BoxAnswer messageBox(std::string_view text, std::string_view title, BoxStyle style) override;
    std::optional<std::string>
    inputBox(std::string_view prompt, std::string_view title, std::string_view defaultAnswer) override;
    std::vector<std::string>
    openFiles(std::string_view title, std::string_view filter, bool multiple) override;
    std::string chooseFolder(std::string_view title, std::string_view startFolder) override;
    void openFolderInShell(std::string_view folder) override;
    std::string
    saveFile(std::string_view title, std::string_view filter, std::string_view suggested) override;
    std::optional<LayoutChoice> layoutOptions(const LayoutChoice& current,
                                              const LayoutCheck& check,
                                              const std::string& previewFile) override;
};

std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::Box& box);
std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::Input& input);
std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::FileDialog& dialog);
std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::FolderPicker& picker);

} // namespace padwright::test
