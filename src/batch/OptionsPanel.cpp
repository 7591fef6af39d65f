#include "batch/OptionsPanel.h"

#include "base/ErrorReport.h"
#include "base/Paths.h"
#include "batch/LayoutOptions.h"
#include "filesystem/FolderPicker.h"

#include <iterator>
#include <stdexcept>
#include <utility>

namespace padwright {
namespace {

constexpr const char* kFolderPrompt = "Please select folder:";

// The panel's part of startUp, whose statements are numbered 100 to 158 (the rest is the
// window's). The labels of branch ends (148, 156) mark no statement of their own.
namespace startUpSteps {
constexpr int kRestoreOtherSeparator = 124; // otherSeparatorEdit from its setting
constexpr int kRestoreChoices =
    126; // separatorBlank to saveBesideOriginal from theirs, at 126, 128, ..., 138
constexpr int kTestSaveToFolder = 140; // which way outputFolderGroup goes
constexpr int kEnableOutputFolder =
    142; // outputFolderGroup, outputFolderEdit, chooseFolderButton enabled at 142, 144, 146
constexpr int kDisableOutputFolder = 150; // and disabled at 150, 152, 154
constexpr int kRestoreOutputFolder = 158; // outputFolderEdit from its setting, the desktop folder by default
constexpr int kLayout = 160;              // the layout options from theirs, at 160, 162, ..., 174
constexpr int kCheckLayout = 176;         // which together must make a usable layout
constexpr int kLayoutSummary = 178;       // layoutSummaryLabel naming them
} // namespace startUpSteps

namespace chooseFolderSteps {
constexpr int kBrowse = 100;           // the start folder read, and the picker shown
constexpr int kTestCancel = 102;       // the empty answer of Cancel
constexpr int kStoreFolder = 104;      // the picked folder kept for the next picker
constexpr int kSetWithSeparator = 106; // outputFolderEdit set to the folder and a separator
constexpr int kSetUnchanged = 108;     // outputFolderEdit set to a folder that ends in one (the root)
} // namespace chooseFolderSteps

struct Restore
{
    const char* key;
    const char* defaultValue;
};
constexpr Restore kOptions[] = {
    {"Option1", "1"}, {"Option2", "0"}, {"Option3", "0"}, {"Option4", "0"},
    {"Option5", "0"}, {"Option6", "1"}, {"Option7", "0"},
};

} // namespace

OptionsPanel::OptionsPanel(OptionsWindow& window, Dialogs& dialogs, Settings& settings, FailureSink& failures)
    : m_window(window)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_failures(failures)
{
}

void OptionsPanel::startUp(Trap& trap)
{
    using namespace startUpSteps;
    trap.step(kRestoreOtherSeparator,
              [&] { m_window.setOtherSeparatorText(m_settings.readSetting("Text1", "")); });

    int label = kRestoreChoices;
    for (int number = 1; number <= 7; ++number) {
        const Restore& restore = kOptions[number - 1];
        trap.step(label, [&] {
            m_window.setOption(number, TruthValue(m_settings.readSetting(restore.key, restore.defaultValue)));
        });
        label += 2;
    }

    // Setting the three together is one step: enabling a control cannot fail.
    bool saveToFolderSelected = false;
    trap.step(kTestSaveToFolder, [&] { saveToFolderSelected = m_window.option(6); });
    trap.step(saveToFolderSelected ? kEnableOutputFolder : kDisableOutputFolder,
              [&] { m_window.enableOutputFolder(saveToFolderSelected); });

    trap.step(kRestoreOutputFolder, [&] {
        m_window.setOutputFolderText(m_settings.readSetting("Text2", m_window.desktopFolder()));
    });

    static_assert(kLayout + 2 * std::size(LayoutOptions::kKeys) == kCheckLayout);
    m_layout = LayoutOptions::Restore(m_settings, trap, kLayout);
    trap.step(kLayoutSummary, [&] { m_window.setLayoutSummary(LayoutOptions::Summary(m_layout)); });
}

// A handler without a trap of its own. Its failure goes to the trapped procedure whose change of a
// control ran it (setOutputFolderTextInTrap), or is shown in a box when the user's own action ran it.
template <class Body> void OptionsPanel::untrapped(Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        if (m_passFailures) {
            if (!m_passedFailure)
                m_passedFailure = std::current_exception();
        } else {
            m_dialogs.messageBox(e.what(), m_window.applicationTitle(), BoxStyle::OkWarning);
        }
    }
}

void OptionsPanel::setOutputFolderTextInTrap(const std::string& text)
{
    const bool outer = std::exchange(m_passFailures, true);
    m_window.setOutputFolderText(text);
    m_passFailures = outer;
    if (std::exception_ptr failure = std::exchange(m_passedFailure, nullptr))
        std::rethrow_exception(failure);
}

void OptionsPanel::storeSeparatorOptions()
{
    untrapped([&] {
        for (int number = 1; number <= 5; ++number)
            m_settings.writeSetting(kOptions[number - 1].key, TruthText(m_window.option(number)));
    });
}

void OptionsPanel::storeSaveOptions()
{
    untrapped([&] {
        m_settings.writeSetting("Option6", TruthText(m_window.option(6)));
        m_settings.writeSetting("Option7", TruthText(m_window.option(7)));
    });
    m_window.enableOutputFolder(m_window.option(6));
}

void OptionsPanel::otherSeparatorChanged()
{
    untrapped([&] { m_settings.writeSetting("Text1", m_window.otherSeparatorText()); });
}

void OptionsPanel::outputFolderChanged()
{
    untrapped([&] { m_settings.writeSetting("Text2", m_window.outputFolderText()); });
}

void OptionsPanel::chooseOutputFolder()
{
    using namespace chooseFolderSteps;
    Trap trap(location::kChooseOutputFolder, m_failures);

    std::string lastFolder;
    trap.step(kBrowse, [&] { lastFolder = m_settings.readSetting("LastFolderDot", ""); });
    std::string folder;
    trap.step(kBrowse, [&] { folder = FolderPicker::pickFolder(m_dialogs, kFolderPrompt, lastFolder); });
    bool cancelled = false;
    trap.step(kTestCancel, [&] { cancelled = folder.empty(); });
    if (cancelled)
        return;

    trap.step(kStoreFolder, [&] { m_settings.writeSetting("LastFolderDot", folder); });
    if (folder.back() != Paths::kSeparator)
        trap.step(kSetWithSeparator, [&] { setOutputFolderTextInTrap(folder + Paths::kSeparator); });
    else
        trap.step(kSetUnchanged, [&] { setOutputFolderTextInTrap(folder); });
}

void OptionsPanel::openLayoutOptions()
{
    std::optional<LayoutChoice> chosen = m_dialogs.layoutOptions(m_layout, LayoutOptions::Check);
    if (!chosen)
        return;
    m_layout = std::move(*chosen);
    untrapped([&] { LayoutOptions::Store(m_settings, m_layout); });
    m_window.setLayoutSummary(LayoutOptions::Summary(m_layout));
}

std::optional<std::string> OptionsPanel::separator()
{
    static constexpr const char* kSeparators[] = {" ", ",", ", ", "\t"};
    for (int number = 1; number <= 4; ++number)
        if (m_window.option(number))
            return kSeparators[number - 1];
    if (m_window.option(5))
        return m_window.otherSeparatorText();
    return std::nullopt;
}

BatchWindow::SaveOption OptionsPanel::saveOption()
{
    if (m_window.option(6))
        return BatchWindow::SaveOption::ThisFolder;
    if (m_window.option(7))
        return BatchWindow::SaveOption::BesideOriginal;
    return BatchWindow::SaveOption::None;
}

ConversionOptions OptionsPanel::layout()
{
    return LayoutOptions::ToConversionOptions(m_layout);
}

} // namespace padwright
