#pragma once

// The conversion run behind "Start Converting": every row of the file list, one after the other,
// through the engine into its ".txt" output beside the input or in the chosen folder, with
// progress, the busy pointer, and the closing message. A row that is not a regular file, whose
// output an earlier row of the run writes, or whose output would replace it is reported and
// skipped, and so is a row whose conversion fails: no output of a failed row replaces an earlier one.
// The user may stop a run while it yields (askToStop): the file under way is dropped like a failed
// one, the outputs already written stay, and the closing message says how far the run got.

#include "base/FileListRows.h"
#include "base/WindowEvents.h"
#include "conversion/core/Failure.h"
#include "conversion/core/Status.h"
#include "conversion/options/ConversionOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

class OutputClaims;
namespace BlockFiles {
class ByteSource;
class InputFile;
} // namespace BlockFiles

// The options the run reads, each at the moment it needs it, so that a change while the run yields
// counts from then on: the separator and then the layout at the start of every file; the save
// option, and with "this folder" the output folder, as each file's output is named; and at the
// start of the run the output folder, with the save option when that folder does not exist.
struct RunOptions
{
    enum class SaveOption
    {
        None,
        ThisFolder,     // "Save results to this folder:" with the folder of outputFolder()
        BesideOriginal, // "Save results in folder of original file"
    };

    virtual ~RunOptions() = default;

    // The separator of the selected separator option; nullopt when none is selected.
    virtual std::optional<std::string> separator() = 0;
    virtual SaveOption saveOption() = 0;
    virtual std::string outputFolder() = 0;
    // The layout options every file is converted with (the run puts in the separator).
    virtual ConversionOptions layout() = 0;
    // Whether each file's delimiter, quotes and header are found in its first records, and used
    // in place of layout()'s.
    virtual bool detectEachFile() { return false; }
};

// What the run reads from and shows on the window: the rows (removed ones may be gone by the time
// the run comes to them), the busy pointer, progress, the closing boxes.
struct BatchWindow : virtual FileListRows, virtual WindowEvents
{
    virtual void setPointer(int value) = 0;
    virtual void setProgressValue(int value) = 0;
    virtual void setProgressText(const std::string& text) = 0;
    // True once the window has been closed while the run yielded: the program is ending. The run
    // then stops at once, without finishing the file under way (its earlier output stays as it
    // was) and without its closing message.
    virtual bool closed() = 0;
    // An OK box without icon under the application title.
    virtual void showMessage(std::string_view text) = 0;
    // The run's closing box: an OK box as showMessage's, with a button "Open Folder" beside OK when
    // offerFolder; true when that button closed it.
    virtual bool showClosingMessage(std::string_view text, bool offerFolder) = 0;
    // A Yes/No box without icon under the application title; true for Yes.
    virtual bool askYesNo(std::string_view question) = 0;
    // Shows folder in the desktop shell's own window.
    virtual void openFolder(const std::string& folder) = 0;
};

inline constexpr std::string_view kProgressIdleText = "Progress Bar";
inline constexpr std::string_view kProcessingText = "Processing: ";
inline constexpr std::string_view kDoneMessage =
    "Done.\r\rNewly created Text files were saved to same folder";
inline constexpr std::string_view kFolderMissingMessage =
    "Folder does not exist. Please select another folder.";
inline constexpr std::string_view kNoFilesMessage = "No files added.";
inline constexpr std::string_view kStopQuestion = "Stop converting? The file under way will not be written.";

// What a run that got to its end did, for its closing message.
struct RunSummary
{
    int files = 0;     // the rows the run took on
    int converted = 0; // outputs written
    int failed = 0;    // rows reported and not converted
    bool stopped = false;
    bool besideOriginals = true; // every output went beside its input
    // The folders the outputs went to, each once, in the order of their first output.
    std::vector<std::string> folders;
    // Characters of the outputs that their encoding could not hold: written as its replacement, or
    // transliterated.
    std::uint64_t replaced = 0;
    std::uint64_t transliterated = 0;
};

// The closing box's text. kDoneMessage exactly when every file converted beside its original and
// no character was replaced or transliterated; otherwise it says how many files of how many were
// converted, where the outputs went, and how many characters were replaced or transliterated.
std::string ClosingMessage(const RunSummary& summary);

class BatchRun
{
public:
    // failures receives the run's trapped failures (and the conversion's).
    BatchRun(BatchWindow& window, RunOptions& options, FailureSink& failures);

    // The handler of "Start Converting". Returns at once while a run is under way.
    void startConverting();

    bool running() const { return m_running; }

    // Esc: while a run is under way, asks whether to stop it; on Yes the run stops at its next
    // yield or write. Does nothing between runs, or once a stop has been agreed.
    void askToStop();

private:
    enum class RowOutcome
    {
        Next,
        RowGone, // removed meanwhile: the rows that still exist are done
        Closed,
        Stopped, // the user stopped the run
    };
    RowOutcome convertRow(int row, int rows, OutputClaims& claims, Trap& trap);
    // Sets m_outputPath for input by the save option, and claims it. Throws when another row of the
    // run writes that output, or when it would replace its own input.
    void nameOutput(const std::string& input, OutputClaims& claims);
    // Converts file into m_outputPath, checks it when options ask, and counts it in the run's
    // summary. Nothing is written when the run ends on the way (Closed, Stopped), the conversion has
    // reported its failure itself, or the file's data stops it (told in a plain box that says what
    // to change); any other failure throws.
    RowOutcome
    writeOutput(BlockFiles::InputFile& file, const std::string& input, const ConversionOptions& options);
    // Shows the box for a failure of input's conversion when it is a fault of its data; false when
    // it is a failure of another kind.
    bool toldAsDataFault(const Status& failure,
                         BlockFiles::ByteSource& file,
                         const std::string& input,
                         const ConversionOptions& options);
    // Closed or stopped, or Next when the run goes on.
    RowOutcome ending();

    BatchWindow& m_window;
    RunOptions& m_options;
    FailureSink& m_failures;
    bool m_running = false;
    bool m_stopAgreed = false;
    RunSummary m_summary;    // of the run under way
    std::string m_separator; // kept from file to file when no separator option is selected
    std::string m_outputPath;
    bool m_outputBeside = false; // m_outputPath is beside its input
};

} // namespace padwright
