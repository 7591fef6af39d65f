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

// The labels of the panel's steps in the start-up, which the error report quotes as the line where
// a step failed: keep them as they are. The window's own steps and the samples' take those below
// 124; the numbers left out belong to no step.
namespace startUpSteps {
constexpr int kRestoreOtherSeparator = 124; // otherSeparatorEdit from its setting
constexpr int kRestoreChoices = 126;        // the option buttons from theirs, at 126, 128, ..., 138
constexpr int kTestSaveToFolder = 140;      // which way outputFolderGroup goes
constexpr int kEnableOutputFolder = 142;    // outputFolderGroup with its edit and button enabled
constexpr int kDisableOutputFolder = 150;   // or disabled
constexpr int kRestoreOutputFolder = 158; // outputFolderEdit from its setting, the desktop folder by default
constexpr int kLayout = 160;              // the layout options from theirs, at 160, 162, ..., 190
constexpr int kCheckLayout = 192;         // which together must make a usable layout
constexpr int kLayoutSummary = 194;       // layoutSummaryLabel naming them
constexpr int kLayoutNotes = 196;         // and the stored values that are not used, told in a box
} // namespace startUpSteps

namespace chooseFolderSteps {
constexpr int kBrowse = 100;           // the start folder read, and the picker shown
constexpr int kTestCancel = 102;       // the empty answer of Cancel
constexpr int kStoreFolder = 104;      // the picked folder kept for the next picker
constexpr int kSetWithSeparator = 106; // outputFolderEdit set to the folder and a separator
constexpr int kSetUnchanged = 108;     // outputFolderEdit set to a folder that ends in one (the root)
} // namespace chooseFolderSteps

using Choice = OptionsWindow::Choice;

// The settings keys of the options. Users' stored settings hold them: keep them as they are.
constexpr std::string_view kSeparatorBlankKey = "Option1";
constexpr std::string_view kSeparatorCommaKey = "Option2";
constexpr std::string_view kSeparatorCommaBlankKey = "Option3";
constexpr std::string_view kSeparatorTabKey = "Option4";
constexpr std::string_view kSeparatorOtherKey = "Option5";
constexpr std::string_view kSaveToFolderKey = "Option6";
constexpr std::string_view kSaveBesideOriginalKey = "Option7";
constexpr std::string_view kOtherSeparatorKey = "Text1";           // otherSeparatorEdit's text
constexpr std::string_view kOutputFolderKey = "Text2";             // outputFolderEdit's text
constexpr std::string_view kLastOutputFolderKey = "LastFolderDot"; // where the folder picker opens

// Each option button's key, and the value it has while none is stored, in the order of restoring.
struct StoredChoice
{
    Choice choice;
    std::string_view key;
    std::string_view defaultValue;
};
constexpr StoredChoice kStoredChoices[] = {
    {Choice::SeparatorBlank, kSeparatorBlankKey, "1"},
    {Choice::SeparatorComma, kSeparatorCommaKey, "0"},
    {Choice::SeparatorCommaBlank, kSeparatorCommaBlankKey, "0"},
    {Choice::SeparatorTab, kSeparatorTabKey, "0"},
    {Choice::SeparatorOther, kSeparatorOtherKey, "0"},
    {Choice::SaveToFolder, kSaveToFolderKey, "1"},
    {Choice::SaveBesideOriginal, kSaveBesideOriginalKey, "0"},
};

// The table follows the order of Choice, so that a choice finds its key by its place.
constexpr bool inChoiceOrder()
{
    for (std::size_t i = 0; i < std::size(kStoredChoices); ++i)
        if (static_cast<std::size_t>(kStoredChoices[i].choice) != i)
            return false;
    return true;
}
static_assert(inChoiceOrder());

std::string_view keyOf(Choice choice)
{
    return kStoredChoices[static_cast<std::size_t>(choice)].key;
}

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
              [&] { m_window.setOtherSeparatorText(m_settings.readSetting(kOtherSeparatorKey, "")); });

    int label = kRestoreChoices;
    for (const StoredChoice& stored : kStoredChoices) {
        trap.step(label, [&] {
            m_window.setChosen(stored.choice,
                               TruthValue(m_settings.readSetting(stored.key, stored.defaultValue)));
        });
        label += 2;
    }

    // Setting the three together is one step: enabling a control cannot fail.
    bool saveToFolderSelected = false;
    trap.step(kTestSaveToFolder, [&] { saveToFolderSelected = m_window.isChosen(Choice::SaveToFolder); });
    trap.step(saveToFolderSelected ? kEnableOutputFolder : kDisableOutputFolder,
              [&] { m_window.enableOutputFolder(saveToFolderSelected); });

    trap.step(kRestoreOutputFolder, [&] {
        m_window.setOutputFolderText(m_settings.readSetting(kOutputFolderKey, m_window.desktopFolder()));
    });

    static_assert(kLayout + 2 * std::size(LayoutOptions::kKeys) == kCheckLayout);
    std::vector<std::string> notes;
    m_layout = LayoutOptions::Restore(m_settings, trap, kLayout, notes);
    trap.step(kLayoutSummary, [&] { m_window.setLayoutSummary(LayoutOptions::Summary(m_layout)); });
    if (!notes.empty()) {
        trap.step(kLayoutNotes, [&] {
            std::string text;
            for (const std::string& note : notes)
                text += (text.empty() ? "" : "\r\n\r\n") + note;
            m_dialogs.messageBox(text, m_window.applicationTitle(), BoxStyle::Ok);
        });
    }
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
        for (Choice choice : OptionsWindow::kSeparatorChoices)
            m_settings.writeSetting(keyOf(choice), TruthText(m_window.isChosen(choice)));
    });
}

void OptionsPanel::storeSaveOptions()
{
    untrapped([&] {
        for (Choice choice : OptionsWindow::kSaveChoices)
            m_settings.writeSetting(keyOf(choice), TruthText(m_window.isChosen(choice)));
    });
    m_window.enableOutputFolder(m_window.isChosen(Choice::SaveToFolder));
}

void OptionsPanel::otherSeparatorChanged()
{
    untrapped([&] { m_settings.writeSetting(kOtherSeparatorKey, m_window.otherSeparatorText()); });
}

void OptionsPanel::outputFolderChanged()
{
    untrapped([&] { m_settings.writeSetting(kOutputFolderKey, m_window.outputFolderText()); });
}

void OptionsPanel::chooseOutputFolder()
{
    using namespace chooseFolderSteps;
    Trap trap(location::kChooseOutputFolder, m_failures);

    std::string lastFolder;
    trap.step(kBrowse, [&] { lastFolder = m_settings.readSetting(kLastOutputFolderKey, ""); });
    std::string folder;
    trap.step(kBrowse, [&] { folder = FolderPicker::pickFolder(m_dialogs, kFolderPrompt, lastFolder); });
    bool cancelled = false;
    trap.step(kTestCancel, [&] { cancelled = folder.empty(); });
    if (cancelled)
        return;

    trap.step(kStoreFolder, [&] { m_settings.writeSetting(kLastOutputFolderKey, folder); });
    if (folder.back() != Paths::kSeparator)
        trap.step(kSetWithSeparator, [&] { setOutputFolderTextInTrap(folder + Paths::kSeparator); });
    else
        trap.step(kSetUnchanged, [&] { setOutputFolderTextInTrap(folder); });
}

void OptionsPanel::openLayoutOptions()
{
    std::optional<LayoutChoice> chosen =
        m_dialogs.layoutOptions(m_layout, LayoutOptions::Check, m_window.previewFile());
    if (!chosen)
        return;
    m_layout = std::move(*chosen);
    untrapped([&] { LayoutOptions::Store(m_settings, m_layout); });
    m_window.setLayoutSummary(LayoutOptions::Summary(m_layout));
}

std::optional<std::string> OptionsPanel::separator()
{
    struct FixedSeparator
    {
        Choice choice;
        const char* separator;
    };
    static constexpr FixedSeparator kFixedSeparators[] = {
        {Choice::SeparatorBlank, " "},
        {Choice::SeparatorComma, ","},
        {Choice::SeparatorCommaBlank, ", "},
        {Choice::SeparatorTab, "\t"},
    };
    for (const FixedSeparator& fixed : kFixedSeparators)
        if (m_window.isChosen(fixed.choice))
            return fixed.separator;
    if (m_window.isChosen(Choice::SeparatorOther))
        return m_window.otherSeparatorText();
    return std::nullopt;
}

RunOptions::SaveOption OptionsPanel::saveOption()
{
    if (m_window.isChosen(Choice::SaveToFolder))
        return SaveOption::ThisFolder;
    if (m_window.isChosen(Choice::SaveBesideOriginal))
        return SaveOption::BesideOriginal;
    return SaveOption::None;
}

std::string OptionsPanel::outputFolder()
{
    return m_window.outputFolderText();
}

ConversionOptions OptionsPanel::layout()
{
    std::vector<LayoutProblem> problems;
    ConversionOptions options = LayoutOptions::ToConversionOptions(m_layout, &problems);
    if (!problems.empty()) // the layout file has gone or changed since it was chosen
        throw std::runtime_error(problems.front().message);
    return options;
}

bool OptionsPanel::detectEachFile()
{
    return m_layout.detect;
}

} // namespace padwright
