#pragma once

// The options panel: the separator options (Option1 to Option5, Text1 for "Other:"), the save
// options (Option6 "this folder", with Text2 and PushButton7 in Frame4, and Option7 "beside the
// original"), and the layout options (PushButton8 "Layout Options...", with Label1 naming what is
// not classic), restored from the settings at start-up and stored the moment they change.

#include "base/Dialogs.h"
#include "base/Settings.h"
#include "batch/BatchRun.h"
#include "conversion/Failure.h"

#include <exception>
#include <optional>
#include <string>

namespace padwright {

// What the panel reads from and sets on the window. Options are numbered 1 to 7.
struct OptionsWindow
{
    virtual ~OptionsWindow() = default;

    virtual bool option(int number) = 0;
    // Sets an option button the way the design's controls take a value: true selects it and
    // deselects the others of its group (1 to 5, or 6 and 7), false deselects it even when it is
    // its group's selected one. Runs no handler.
    virtual void setOption(int number, bool value) = 0;
    virtual std::string text1() = 0;
    virtual void setText1(const std::string& text) = 0;
    virtual std::string text2() = 0;
    // Runs Text2_Change when the text changes, before it returns.
    virtual void setText2(const std::string& text) = 0;
    // Frame4 with Text2 and PushButton7 in it.
    virtual void enableFrame4(bool enabled) = 0;
    // Label1: what the layout options change from the classic layout, in a few words.
    virtual void setLayoutSummary(const std::string& text) = 0;

    // Text2's text when none is stored.
    virtual std::string desktopFolder() = 0;
    // The caption of the box that shows a failure of a handler without a trap.
    virtual std::string applicationTitle() = 0;
};

class OptionsPanel
{
public:
    // failures receives the failures of the trapped procedures.
    OptionsPanel(OptionsWindow& window, Dialogs& dialogs, Settings& settings, FailureSink& failures);

    // Form_Load's restoring of the panel, its steps under the start-up's trap.
    void Form_Load(Trap& trap);

    // Each separator option stores all five, each save option both, so the choice survives a
    // restart. A failure to store is shown in a box under the application title.
    void Option1_Click() { storeSeparatorOptions(); }
    void Option2_Click() { storeSeparatorOptions(); }
    void Option3_Click() { storeSeparatorOptions(); }
    void Option4_Click() { storeSeparatorOptions(); }
    void Option5_Click() { storeSeparatorOptions(); }
    void Option6_Click() { storeSaveOptions(); }
    void Option7_Click() { storeSaveOptions(); }
    void Text1_Change();
    void Text2_Change();
    // Puts the picked folder, with one trailing separator, into Text2; Cancel changes nothing.
    void PushButton7_Click();
    // Shows the layout options dialog; the accepted choice is stored, used by the next run and
    // named in Label1. Cancel changes nothing.
    void PushButton8_Click();

    // What the conversion run reads (BatchWindow).
    std::optional<std::string> separator();
    BatchWindow::SaveOption saveOption();
    ConversionOptions layout();

private:
    void storeSeparatorOptions();
    void storeSaveOptions();
    template <class Body> void untrapped(Body&& body);
    void setText2InTrap(const std::string& text);

    OptionsWindow& m_window;
    Dialogs& m_dialogs;
    Settings& m_settings;
    FailureSink& m_failures;
    LayoutChoice m_layout;
    bool m_passFailures = false;
    std::exception_ptr m_passedFailure;
};

} // namespace padwright
