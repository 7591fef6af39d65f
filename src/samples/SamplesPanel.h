#pragma once

// "Load Sample/Example Files" and the start-up's part for it: the list of the sample files that the
// first start records, enciphered, in the settings, and the button that adds the recorded files
// still present to the file list and offers to open their folder.

#include "base/Dialogs.h"
#include "base/FileListRows.h"
#include "base/Settings.h"
#include "base/WindowEvents.h"
#include "conversion/core/Failure.h"

#include <string>
#include <string_view>

namespace padwright {

// What the samples' rules read from and set on the window: the rows, and its events and title.
struct SamplesWindow : virtual FileListRows, virtual WindowEvents
{
};

class SamplesPanel
{
public:
    // sampleFolder: the "Samples" folder beside the program, with its trailing separator.
    // builtInKey: the key of the stored list when no SampleKey setting replaces it.
    // failures receives the failures of the trapped procedures.
    SamplesPanel(SamplesWindow& window,
                 Dialogs& dialogs,
                 Settings& settings,
                 FailureSink& failures,
                 std::string sampleFolder,
                 std::string builtInKey);

    // startUp's part, its steps under the start-up's trap: records the list when none is stored.
    // A folder that is missing or empty records the empty text, so the next start tries again.
    void startUp(Trap& trap);

    // Adds the recorded files that still exist and are not listed yet, in recorded order, then asks
    // whether to open the sample folder. A failure ends the handler.
    void loadSamples();

private:
    // Recorded once, at the first start: samples added later are not offered, removed ones skipped.
    void recordSampleList();
    void addSampleFiles();
    std::string sampleKey() const;

    SamplesWindow& m_window;
    Dialogs& m_dialogs;
    Settings& m_settings;
    FailureSink& m_failures;
    std::string m_sampleFolder;
    std::string m_builtInKey;
};

} // namespace padwright
