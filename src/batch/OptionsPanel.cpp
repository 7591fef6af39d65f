#include "batch/OptionsPanel.h"

#include "base/ErrorReport.h"
#include "base/Main.h"
#include "batch/LayoutOptions.h"
#include "filesystem/BrowseForFolder.h"

#include <iterator>
#include <stdexcept>
#include <utility>

namespace padwright {
namespace {

constexpr const char* kFolderPrompt = "Please select folder:";

// The panel's part of Form_Load, whose statements are numbered 100 to 158 (the rest is the
// window's). The labels of branch ends (148, 156) mark no statement of their own.
namespace formLoad {
constexpr int kText1 = 124;         // Text1 from its setting
constexpr int kOption1 = 126;       // Option1 to Option7 from theirs, at 126, 128, ..., 138
constexpr int kTestOption6 = 140;   // which way Frame4 goes
constexpr int kEnableFrame4 = 142;  // Frame4, Text2, PushButton7 enabled at 142, 144, 146
constexpr int kDisableFrame4 = 150; // and disabled at 150, 152, 154
constexpr int kText2 = 158;         // Text2 from its setting, the desktop folder by default
constexpr int kLayout = 160;        // the layout options from theirs, at 160, 162, ..., 174
constexpr int kCheckLayout = 176;   // which together must make a usable layout
constexpr int kLayoutSummary = 178; // Label1 naming them
} // namespace formLoad

namespace pushButton7 {
constexpr int kBrowse = 100;           // the start folder read, and the picker shown
constexpr int kTestCancel = 102;       // the empty answer of Cancel
constexpr int kStoreFolder = 104;      // the picked folder kept for the next picker
constexpr int kSetWithSeparator = 106; // Text2 set to the folder and a separator
constexpr int kSetUnchanged = 108;     // Text2 set to a folder that ends in one (the root)
} // namespace pushButton7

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

void OptionsPanel::Form_Load(Trap& trap)
{
    using namespace formLoad;
    trap.step(kText1, [&] { m_window.setText1(m_settings.ReadSetting("Text1", "")); });

    int label = kOption1;
    for (int number = 1; number <= 7; ++number) {
        const Restore& restore = kOptions[number - 1];
        trap.step(label, [&] {
            m_window.setOption(number, TruthValue(m_settings.ReadSetting(restore.key, restore.defaultValue)));
        });
        label += 2;
    }

    // Setting the three together is one step: enabling a control cannot fail.
    bool option6Selected = false;
    trap.step(kTestOption6, [&] { option6Selected = m_window.option(6); });
    trap.step(option6Selected ? kEnableFrame4 : kDisableFrame4,
              [&] { m_window.enableFrame4(option6Selected); });

    trap.step(kText2, [&] { m_window.setText2(m_settings.ReadSetting("Text2", m_window.desktopFolder())); });

    static_assert(kLayout + 2 * std::size(LayoutOptions::kKeys) == kCheckLayout);
    m_layout = LayoutOptions::Restore(m_settings, trap, kLayout);
    trap.step(kLayoutSummary, [&] { m_window.setLayoutSummary(LayoutOptions::Summary(m_layout)); });
}

// A handler without a trap of its own. Its failure goes to the trapped procedure whose change of a
// control ran it (setText2InTrap), or is shown in a box when the user's own action ran it.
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

void OptionsPanel::setText2InTrap(const std::string& text)
{
    const bool outer = std::exchange(m_passFailures, true);
    m_window.setText2(text);
    m_passFailures = outer;
    if (std::exception_ptr failure = std::exchange(m_passedFailure, nullptr))
        std::rethrow_exception(failure);
}

void OptionsPanel::storeSeparatorOptions()
{
    untrapped([&] {
        for (int number = 1; number <= 5; ++number)
            m_settings.WriteSetting(kOptions[number - 1].key, TruthText(m_window.option(number)));
    });
}

void OptionsPanel::storeSaveOptions()
{
    untrapped([&] {
        m_settings.WriteSetting("Option6", TruthText(m_window.option(6)));
        m_settings.WriteSetting("Option7", TruthText(m_window.option(7)));
    });
    m_window.enableFrame4(m_window.option(6));
}

void OptionsPanel::Text1_Change()
{
    untrapped([&] { m_settings.WriteSetting("Text1", m_window.text1()); });
}

void OptionsPanel::Text2_Change()
{
    untrapped([&] { m_settings.WriteSetting("Text2", m_window.text2()); });
}

void OptionsPanel::PushButton7_Click()
{
    using namespace pushButton7;
    Trap trap(location::kPushButton7Click, m_failures);

    std::string lastFolder;
    trap.step(kBrowse, [&] { lastFolder = m_settings.ReadSetting("LastFolderDot", ""); });
    std::string folder;
    trap.step(kBrowse, [&] { folder = AddFolder::BrowseForFolder(m_dialogs, kFolderPrompt, lastFolder); });
    bool cancelled = false;
    trap.step(kTestCancel, [&] { cancelled = folder.empty(); });
    if (cancelled)
        return;

    trap.step(kStoreFolder, [&] { m_settings.WriteSetting("LastFolderDot", folder); });
    if (folder.back() != Main::kSeparator)
        trap.step(kSetWithSeparator, [&] { setText2InTrap(folder + Main::kSeparator); });
    else
        trap.step(kSetUnchanged, [&] { setText2InTrap(folder); });
}

void OptionsPanel::PushButton8_Click()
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
        return m_window.text1();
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
