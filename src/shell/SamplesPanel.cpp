/*
 * Connects the sample-list rules to the window. Form_Load records the enciphered list in the
 * settings when none is stored, and the sixth push button deciphers it and appends the recorded
 * files that still exist. Each runs its steps under a Trap, which reports a throwing step to the
 * failure sink with its label and goes on. Both directions get their key from sampleKey, so a
 * changed SampleKey setting makes the stored list decipher to other bytes.
 */
#include "shell/SamplesPanel.h"

#include "base/ErrorReport.h"
#include "shell/Cipher.h"
#include "shell/Samples.h"

#include <utility>
#include <vector>

namespace padwright {
namespace {

// The samples' part of Form_Load, whose statements are numbered 100 to 158 (the rest is the
// window's and the options panel's).
namespace formLoad {
constexpr int kTestSnapshot = 114; // whether a list is stored
constexpr int kTakeSnapshot = 116; // the list recorded when none is
} // namespace formLoad

namespace pushButton6 {
constexpr int kLoadSampleFiles = 100; // the whole handler: the files added and the question asked
} // namespace pushButton6

} // namespace

SamplesPanel::SamplesPanel(SamplesWindow& window,
                           Dialogs& dialogs,
                           Settings& settings,
                           FailureSink& failures,
                           std::string sampleFolder,
                           std::string builtInKey)
    : m_window(window)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_failures(failures)
    , m_sampleFolder(std::move(sampleFolder))
    , m_builtInKey(std::move(builtInKey))
{
}

void SamplesPanel::Form_Load(Trap& trap)
{
    using namespace formLoad;
    // This stays false if reading the setting throws, so a failed test step skips the recording
    // instead of overwriting the stored list.
    bool snapshotMissing = false;
    trap.step(kTestSnapshot,
              [&] { snapshotMissing = m_settings.ReadSetting(Samples::kSnapshotSetting, "").empty(); });
    // An empty stored text counts as missing. Since a missing or empty folder records the empty
    // text, the next start records again.
    if (snapshotMissing)
        trap.step(kTakeSnapshot, [&] { TakeSampleSnapshot(); });
}

void SamplesPanel::PushButton6_Click()
{
    Trap trap(location::kPushButton6Click, m_failures);
    // One step spans the whole handler, so a throw while adding rows also skips the question about
    // opening the folder.
    trap.step(pushButton6::kLoadSampleFiles, [&] { LoadSampleFiles(); });
}

std::string SamplesPanel::sampleKey() const
{
    return m_settings.ReadSetting(Samples::kKeySetting, m_builtInKey);
}

void SamplesPanel::TakeSampleSnapshot()
{
    const std::string list = Samples::SampleList(m_sampleFolder);
    m_settings.WriteSetting(Samples::kSnapshotSetting,
                            EncipherText(list, sampleKey(), [this] { m_window.pumpEvents(); }));
}

void SamplesPanel::LoadSampleFiles()
{
    // When no list is stored, the text "False" is deciphered in its place, and only pieces that
    // name existing files are added.
    const std::string list = DecipherText(m_settings.ReadSetting(Samples::kSnapshotSetting, "False"),
                                          sampleKey(), [this] { m_window.pumpEvents(); });
    std::vector<std::string> rows;
    // Rows are numbered from 1 up to rowCount.
    for (int row = 1; row <= m_window.rowCount(); ++row)
        rows.push_back(m_window.listRow(row));
    for (const std::string& path : Samples::SamplesToAdd(list, rows))
        m_window.AddToFileList(path);
    if (m_dialogs.messageBox(Samples::kOpenFolderQuestion, m_window.applicationTitle(), BoxStyle::YesNo) ==
        BoxAnswer::Yes)
        m_dialogs.openFolderInShell(m_sampleFolder);
}

} // namespace padwright
