/*
 * Each dialog call first records its arguments, then takes the next answer from the front of its
 * script queue, so answers are used in the order a test pushes them. An empty queue adds a
 * non-fatal gtest failure that prints the recorded call, and returns a cancel-like value: No or Ok
 * for a box, nullopt, or an empty list or path. The layout dialog loops, passing each scripted
 * choice to the caller's check until one passes. The stream operators exist so recorded calls read
 * clearly in failure messages and EXPECT_EQ output.
 */
#include "fakes/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <ostream>

namespace padwright::test {

BoxAnswer ScriptedDialogs::messageBox(std::string_view text, std::string_view title, BoxStyle style)
{
    boxes.push_back({std::string(text), std::string(title), style});
    if (boxAnswers.empty()) {
        ADD_FAILURE() << "message box opened, but the test scripted no answer: " << boxes.back();
        // A yes/no box falls back to No, so an unscripted question is declined; every other style
        // gets Ok.
        return style == BoxStyle::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }
    const BoxAnswer answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
}

std::optional<std::string>
ScriptedDialogs::inputBox(std::string_view prompt, std::string_view title, std::string_view defaultAnswer)
{
    inputs.push_back({std::string(prompt), std::string(title), std::string(defaultAnswer)});
    if (inputAnswers.empty()) {
        ADD_FAILURE() << "input box opened, but the test scripted no answer: " << inputs.back();
        return std::nullopt;
    }
    std::optional<std::string> answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

std::vector<std::string>
ScriptedDialogs::openFiles(std::string_view title, std::string_view filter, bool multiple)
{
    fileDialogs.push_back({std::string(title), std::string(filter), multiple});
    if (fileAnswers.empty()) {
        ADD_FAILURE() << "file dialog opened, but the test scripted no answer: " << fileDialogs.back();
        return {};
    }
    std::vector<std::string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::string ScriptedDialogs::chooseFolder(std::string_view title, std::string_view startFolder)
{
    folderPickers.push_back({std::string(title), std::string(startFolder)});
    if (folderAnswers.empty()) {
        ADD_FAILURE() << "folder picker opened, but the test scripted no answer: " << folderPickers.back();
        return {};
    }
    std::string answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::openFolderInShell(std::string_view folder)
{
    // Recorded even when unexpected, so a test can still check which folder was asked for.
    openedFolders.emplace_back(folder);
    if (!allowOpenFolder)
        ADD_FAILURE() << "folder window opened, but the test did not expect one: " << folder;
}

// Unlike the other dialogs, its arguments are not recorded; only the answer comes from a script.
std::string ScriptedDialogs::saveFile(std::string_view, std::string_view, std::string_view)
{
    if (saveAnswers.empty()) {
        ADD_FAILURE() << "save dialog opened, but the test scripted no answer";
        return {};
    }
    std::string answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::optional<LayoutChoice> ScriptedDialogs::layoutOptions(const LayoutChoice& current,
                                                           const LayoutCheck& check,
                                                           const std::string& previewFile)
{
    layoutDialogs.push_back(current);
    previewFiles.push_back(previewFile);
    // Stays in the same dialog: each refused choice adds its problems to layoutProblems and the
    // next scripted answer is tried. For example, answers {bad, good} return good with bad's
    // problems recorded, and {bad, nullopt} return nullopt.
    for (;;) {
        if (layoutAnswers.empty()) {
            // Reached with an empty script either on opening or after every scripted choice was
            // refused.
            ADD_FAILURE() << "layout options dialog opened or left open, but the test scripted no answer";
            return std::nullopt;
        }
        std::optional<LayoutChoice> answer = layoutAnswers.front();
        layoutAnswers.pop_front();
        if (!answer)
            return std::nullopt;
        const std::vector<LayoutProblem> problems = check(*answer);
        if (problems.empty())
            return answer;
        layoutProblems.insert(layoutProblems.end(), problems.begin(), problems.end());
    }
}

std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::Box& box)
{
    // The style prints as its underlying integer; strings go through PrintToString so they appear
    // quoted and escaped.
    return out << "{title " << ::testing::PrintToString(box.title) << ", style "
               << static_cast<int>(box.style) << ", text " << ::testing::PrintToString(box.text) << "}";
}

std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::Input& input)
{
    return out << "{prompt " << ::testing::PrintToString(input.prompt) << ", title "
               << ::testing::PrintToString(input.title) << ", default "
               << ::testing::PrintToString(input.defaultAnswer) << "}";
}

std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::FileDialog& dialog)
{
    return out << "{title " << ::testing::PrintToString(dialog.title) << ", filter "
               << ::testing::PrintToString(dialog.filter) << (dialog.multiple ? ", multiple}" : ", single}");
}

std::ostream& operator<<(std::ostream& out, const ScriptedDialogs::FolderPicker& picker)
{
    return out << "{title " << ::testing::PrintToString(picker.title) << ", start "
               << ::testing::PrintToString(picker.startFolder) << "}";
}

} // namespace padwright::test
