#pragma once

// The options panel: the separator options (separatorBlank to separatorOther, otherSeparatorEdit for
// "Other:"), the save options (saveToFolder "this folder", with outputFolderEdit and chooseFolderButton in
// outputFolderGroup, and saveBesideOriginal "beside the original"), and the layout options
// (layoutOptionsButton "Layout Options...", with layoutSummaryLabel naming what is not classic), restored
// from the settings at start-up and stored the moment they change.

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "base/WindowEvents.h"
#include "batch/BatchRun.h"
#include "conversion/core/Failure.h"

#include <exception>
#include <optional>
#include <string>

namespace padwright {

// What the panel reads from and sets on the window.
struct OptionsWindow : virtual WindowEvents
{
    // The option buttons, by role, in their two groups: the separators and the save choices.
    enum class Choice
    {
        SeparatorBlank,
        SeparatorComma,
        SeparatorCommaBlank,
        SeparatorTab,
        SeparatorOther,
        SaveToFolder,
        SaveBesideOriginal,
    };
    static constexpr Choice kSeparatorChoices[] = {Choice::SeparatorBlank, Choice::SeparatorComma,
                                                   Choice::SeparatorCommaBlank, Choice::SeparatorTab,
                                                   Choice::SeparatorOther};
    static constexpr Choice kSaveChoices[] = {Choice::SaveToFolder, Choice::SaveBesideOriginal};

    virtual bool isChosen(Choice choice) = 0;
    // true selects the option button and deselects the others of its group; false deselects it
    // even when it is its group's selected one, which leaves the group with none. Runs no handler.
    virtual void setChosen(Choice choice, bool value) = 0;
    virtual std::string otherSeparatorText() = 0;
    virtual void setOtherSeparatorText(const std::string& text) = 0;
    virtual std::string outputFolderText() = 0;
    // Runs outputFolderChanged when the text changes, before it returns.
    virtual void setOutputFolderText(const std::string& text) = 0;
    // outputFolderGroup with outputFolderEdit and chooseFolderButton in it.
    virtual void enableOutputFolder(bool enabled) = 0;
    // layoutSummaryLabel: what the layout options change from the classic layout, in a few words.
    virtual void setLayoutSummary(const std::string& text) = 0;

    // The file the layout options dialog previews: the file list's selected row, else its first;
    // empty when the list is empty.
    virtual std::string previewFile() = 0;

    // outputFolderEdit's text when none is stored.
    virtual std::string desktopFolder() = 0;
};

// The panel's choices are the options the conversion run reads (RunOptions).
class OptionsPanel final : public RunOptions
{
public:
    // failures receives the failures of the trapped procedures.
    OptionsPanel(OptionsWindow& window, Dialogs& dialogs, Settings& settings, FailureSink& failures);

    // startUp's restoring of the panel, its steps under the start-up's trap.
    void startUp(Trap& trap);

    // Each separator option stores all five, each save option both, so the choice survives a
    // restart. A failure to store is shown in a box under the application title.
    void separatorChosen() { storeSeparatorOptions(); }
    void saveChoiceChosen() { storeSaveOptions(); }
    void otherSeparatorChanged();
    void outputFolderChanged();
    // Puts the picked folder, with one trailing separator, into outputFolderEdit; Cancel changes nothing.
    void chooseOutputFolder();
    // Shows the layout options dialog with a preview of OptionsWindow::previewFile; the accepted
    // choice is stored, used by the next run and named in layoutSummaryLabel. Cancel changes nothing.
    void openLayoutOptions();

    // RunOptions
    std::optional<std::string> separator() override;
    SaveOption saveOption() override;
    std::string outputFolder() override;
    ConversionOptions layout() override;
    bool detectEachFile() override;

private:
    void storeSeparatorOptions();
    void storeSaveOptions();
    template <class Body> void untrapped(Body&& body);
    void setOutputFolderTextInTrap(const std::string& text);

    OptionsWindow& m_window;
    Dialogs& m_dialogs;
    Settings& m_settings;
    FailureSink& m_failures;
    LayoutChoice m_layout;
    bool m_passFailures = false;
    std::exception_ptr m_passedFailure;
};

} // namespace padwright
