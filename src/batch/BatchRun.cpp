#include "batch/BatchRun.h"

#include "base/ErrorReport.h"
#include "base/Paths.h"
#include "base/Pointer.h"
#include "batch/DataFault.h"
#include "batch/OutputClaims.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/sample/Detection.h"
#include "conversion/sample/Preview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace padwright {
namespace {

// Labels of the run's steps, as the error report quotes them.
constexpr int kRunningLabel = 102;
constexpr int kEmptyListLabel = 104;
constexpr int kFolderTestLabel = 106;
constexpr int kRowCountLabel = 110;
constexpr int kFirstPumpLabel = 112;
constexpr int kBusyLabel = 114;
constexpr int kShareLabel = 116;
constexpr int kRowLabel = 118;
constexpr int kProcessingLabel = 120;
constexpr int kSecondPumpLabel = 122;
constexpr int kSeparatorLabel = 124;
constexpr int kReadLabel = 144;
constexpr int kOutputPathLabel = 150;
constexpr int kWriteLabel = 158;
constexpr int kIdlePointerLabel = 164;
constexpr int kIdleValueLabel = 166;
constexpr int kIdleTextLabel = 168;
constexpr int kDoneLabel = 174;
constexpr int kFolderMissingLabel = 176;
constexpr int kNoFilesLabel = 178;

void check(const Status& status)
{
    if (!status.ok())
        throw std::runtime_error(status.message());
}

// Fails every write once the window has closed or the user has agreed to stop, so a conversion under
// way stops within a block or two instead of running on to the end of its file. The conversion may
// write from its worker threads: the refusal is a flag that the window's thread sets.
class StopOnRequest final : public ByteSink
{
public:
    enum class Reason
    {
        None,
        Closed,
        Stopped,
    };

    explicit StopOnRequest(ByteSink& target)
        : m_target(target)
    {
    }
    Status write(std::string_view bytes) override
    {
        if (Status refused = accepting(); !refused.ok())
            return refused;
        return m_target.write(bytes);
    }
    Status accepting() const override
    {
        switch (m_refused.load(std::memory_order_acquire)) {
        case Reason::Closed:
            return Status::error("the window was closed");
        case Reason::Stopped:
            return Status::error("the run was stopped");
        case Reason::None:
            break;
        }
        return {};
    }
    void refuse(Reason reason) { m_refused.store(reason, std::memory_order_release); }

private:
    ByteSink& m_target;
    std::atomic<Reason> m_refused{Reason::None};
};

// The conversion's progress and yields go to the window, its failures to the run's sink. The window
// can only close, and the user only agree to stop, while it processes its events.
class RunObserver final : public ConversionObserver
{
public:
    RunObserver(BatchWindow& window, FailureSink& failures, const bool& stopAgreed, StopOnRequest& sink)
        : m_window(window)
        , m_failures(failures)
        , m_stopAgreed(stopAgreed)
        , m_sink(sink)
    {
    }
    void progress(int percent) override { m_window.setProgressValue(percent); }
    void pumpEvents() override
    {
        m_window.pumpEvents();
        if (m_window.closed())
            m_sink.refuse(StopOnRequest::Reason::Closed);
        else if (m_stopAgreed)
            m_sink.refuse(StopOnRequest::Reason::Stopped);
    }
    void report(const Failure& failure) override { m_failures.report(failure); }

private:
    BatchWindow& m_window;
    FailureSink& m_failures;
    const bool& m_stopAgreed;
    StopOnRequest& m_sink;
};

// "1 of 3 files was", "2 of 3 files were".
std::string filesOf(int count, int files)
{
    return std::to_string(count) + " of " + std::to_string(files) +
           (count == 1 ? " files was" : " files were");
}

std::string wereReported(int failed)
{
    return failed == 1 ? "one failed and was reported" : std::to_string(failed) + " failed and were reported";
}

// "1 character was replaced.", "12 characters were transliterated."
std::string charactersWere(std::uint64_t count, std::string_view done)
{
    return std::to_string(count) + (count == 1 ? " character was " : " characters were ") +
           std::string(done) + ".";
}

} // namespace

std::string ClosingMessage(const RunSummary& summary)
{
    std::string message;
    if (summary.stopped) {
        message = "Stopped.\r\r" + filesOf(summary.converted, summary.files) + " converted before the stop.";
        if (summary.failed > 0)
            message += " Of the others, " + wereReported(summary.failed) + ".";
    } else if (summary.failed > 0) {
        message = filesOf(summary.converted, summary.files) + " converted.\r\rThe other" +
                  (summary.failed == 1 ? " file failed and was reported." : "s failed and were reported.");
    } else {
        message = "Done.";
    }
    if (summary.converted == 0)
        return message;
    message += "\r\rNewly created Text files were saved to ";
    if (summary.besideOriginals)
        message += "same folder";
    else if (summary.folders.size() == 1)
        message += summary.folders.front();
    else
        message += "several folders";
    if (summary.replaced > 0)
        message += "\r\r" + charactersWere(summary.replaced, "replaced");
    if (summary.transliterated > 0)
        message += "\r\r" + charactersWere(summary.transliterated, "transliterated");
    return message;
}

BatchRun::BatchRun(BatchWindow& window, RunOptions& options, FailureSink& failures)
    : m_window(window)
    , m_options(options)
    , m_failures(failures)
{
}

void BatchRun::startConverting()
{
    if (m_running)
        return; // a second press while the run yields does nothing
    Trap trap(location::kStartConverting, m_failures);
    trap.step(kRunningLabel, [&] { m_running = true; });
    m_stopAgreed = false;
    m_summary = {};

    enum class Outcome
    {
        Done,
        FolderMissing,
        NoFiles
    } outcome = Outcome::Done;
    trap.step(kEmptyListLabel, [&] {
        if (m_window.rowCount() == 0)
            outcome = Outcome::NoFiles;
    });
    if (outcome == Outcome::Done) {
        trap.step(kFolderTestLabel, [&] {
            if (!Paths::folderExists(m_options.outputFolder()) &&
                m_options.saveOption() != RunOptions::SaveOption::BesideOriginal)
                outcome = Outcome::FolderMissing;
        });
    }

    if (outcome == Outcome::Done) {
        int rows = 0;
        trap.step(kRowCountLabel, [&] { rows = m_window.rowCount(); });
        OutputClaims claims; // no two rows of one run write the same output
        RowOutcome last = RowOutcome::Next;
        for (int row = 1; row <= rows && last == RowOutcome::Next; ++row) {
            const int converted = m_summary.converted;
            last = convertRow(row, rows, claims, trap);
            if (last != RowOutcome::RowGone)
                m_summary.files = row;
            if (last == RowOutcome::Next && m_summary.converted == converted)
                ++m_summary.failed; // reported already
        }
        m_summary.stopped = last == RowOutcome::Stopped;
        if (m_summary.stopped)
            m_summary.files = rows;
        if (last == RowOutcome::Closed) {
            m_running = false; // the program is ending: nothing more to show
            return;
        }
        trap.step(kIdlePointerLabel, [&] { m_window.setPointer(kPointerDefault); });
        trap.step(kIdleValueLabel, [&] { m_window.setProgressValue(0); });
        trap.step(kIdleTextLabel, [&] { m_window.setProgressText(std::string(kProgressIdleText)); });
        trap.step(kDoneLabel, [&] {
            // One folder holds every new file: the box offers to show it.
            const bool oneFolder = m_summary.converted > 0 && m_summary.folders.size() == 1;
            if (m_window.showClosingMessage(ClosingMessage(m_summary), oneFolder) && oneFolder)
                m_window.openFolder(m_summary.folders.front());
        });
    } else if (outcome == Outcome::FolderMissing) {
        trap.step(kFolderMissingLabel, [&] { m_window.showMessage(kFolderMissingMessage); });
    } else {
        trap.step(kNoFilesLabel, [&] { m_window.showMessage(kNoFilesMessage); });
    }
    m_running = false;
}

void BatchRun::askToStop()
{
    if (!m_running || m_stopAgreed)
        return;
    m_stopAgreed = m_window.askYesNo(kStopQuestion);
}

BatchRun::RowOutcome BatchRun::ending()
{
    if (m_window.closed())
        return RowOutcome::Closed;
    if (m_stopAgreed)
        return RowOutcome::Stopped;
    return RowOutcome::Next;
}

BatchRun::RowOutcome BatchRun::convertRow(int row, int rows, OutputClaims& claims, Trap& trap)
{
    trap.step(kFirstPumpLabel, [&] { m_window.pumpEvents(); });
    if (const RowOutcome end = ending(); end != RowOutcome::Next)
        return end;
    trap.step(kBusyLabel, [&] { m_window.setPointer(kPointerBusy); });
    trap.step(kShareLabel,
              [&] { m_window.setProgressValue(static_cast<int>(std::lround(100.0 * row / rows))); });
    std::optional<std::string> input;
    trap.step(kRowLabel, [&] {
        if (row <= m_window.rowCount()) // else removed while the run yielded
            input = m_window.listRow(row);
    });
    if (!input)
        return RowOutcome::RowGone;
    trap.step(kProcessingLabel,
              [&] { m_window.setProgressText(std::string(kProcessingText) + Paths::fileName(*input)); });
    trap.step(kSecondPumpLabel, [&] { m_window.pumpEvents(); });
    if (const RowOutcome end = ending(); end != RowOutcome::Next)
        return end;
    ConversionOptions options;
    trap.step(kSeparatorLabel, [&] {
        if (std::optional<std::string> separator = m_options.separator())
            m_separator = *separator;
        options = m_options.layout();
        options.separator = m_separator;
    });

    BlockFiles::InputFile file;
    if (!trap.step(kReadLabel, [&] {
            check(file.open(*input));
            if (m_options.detectEachFile()) {
                std::string sample;
                Detection::Dialect dialect;
                check(Detection::DetectIn(file, std::nullopt, options.inputEncoding.get(), sample, dialect));
                check(file.rewind());
                options = Detection::ReadWith(options, dialect);
            }
        }))
        return RowOutcome::Next; // nothing is written for a file that cannot be read
    // Nothing is written for a row whose output path cannot be formed, whose output an earlier row
    // of the run writes (that row's output stays), or whose output would replace its own input.
    if (!trap.step(kOutputPathLabel, [&] { nameOutput(*input, claims); }))
        return RowOutcome::Next;
    RowOutcome outcome = RowOutcome::Next;
    trap.step(kWriteLabel, [&] { outcome = writeOutput(file, *input, options); });
    return outcome;
}

void BatchRun::nameOutput(const std::string& input, OutputClaims& claims)
{
    // The output is named after the input's file name alone: a dot in a folder name never counts.
    const std::string name = OutputFileName(Paths::fileName(input));
    switch (m_options.saveOption()) {
    case RunOptions::SaveOption::ThisFolder:
        m_outputPath = Paths::collapseSeparators(m_options.outputFolder() + Paths::kSeparator + name);
        m_outputBeside = false;
        break;
    case RunOptions::SaveOption::BesideOriginal:
        m_outputPath = Paths::collapseSeparators(Paths::folderPath(input) + Paths::kSeparator + name);
        m_outputBeside = true;
        break;
    case RunOptions::SaveOption::None:
        break; // the output path stays as it was
    }
    if (m_outputPath.empty())
        return; // no place at all: the write step says so
    const OutputClaims::Claim claim = claims.claim(input, m_outputPath);
    if (claim.verdict != OutputClaims::Verdict::Free)
        throw std::runtime_error(OutputClaimMessage(claim, input, m_outputPath));
}

bool BatchRun::toldAsDataFault(const Status& failure,
                               BlockFiles::ByteSource& file,
                               const std::string& input,
                               const ConversionOptions& options)
{
    const Fault* fault = failure.fault();
    if (!fault)
        return false;
    std::optional<std::string> field;
    if (fault->kind == Fault::Kind::TooWide || fault->kind == Fault::Kind::TooLong) {
        const std::variant<ConversionPlan, OptionsProblem> planned = Plan(options);
        if (const auto* plan = std::get_if<ConversionPlan>(&planned); plan && file.rewind().ok())
            field = Preview::FieldAt(file, *plan, fault->line, fault->column);
    }
    m_window.showMessage(DataFaultMessage(*fault, Paths::fileName(input), field));
    return true;
}

BatchRun::RowOutcome
BatchRun::writeOutput(BlockFiles::InputFile& file, const std::string& input, const ConversionOptions& options)
{
    // Until a save option has been selected the output has no place: an empty path would put
    // the temporary file into the working folder.
    if (m_outputPath.empty())
        throw std::runtime_error("cannot create the output file: no save option is selected");
    BlockFiles::OutputFile output;
    check(output.create(m_outputPath, file.permissions()));
    StopOnRequest sink(output);
    RunObserver observer(m_window, m_failures, m_stopAgreed, sink);
    ConversionReport report;
    const Status converted = ConvertChecked(file, sink, output, options, observer, report);
    const RowOutcome outcome = ending();
    if (outcome != RowOutcome::Next)
        return outcome; // dropped unfinished: an earlier output file of its name stays as it was
    if (converted.reported())
        return outcome; // shown already; dropped, so an earlier output file of its name stays as it was
    // A fault of the file's data: told as what to change, and the run goes on with the next file.
    if (!converted.ok() && toldAsDataFault(converted, file, input, options))
        return outcome;
    check(converted);
    check(output.commit());
    ++m_summary.converted;
    (options.unmappable == Unmappable::Transliterate ? m_summary.transliterated : m_summary.replaced) +=
        report.replaced;
    m_summary.besideOriginals = m_summary.besideOriginals && m_outputBeside;
    const std::string folder = Paths::folderPath(m_outputPath);
    if (std::find(m_summary.folders.begin(), m_summary.folders.end(), folder) == m_summary.folders.end())
        m_summary.folders.push_back(folder);
    return outcome;
}

} // namespace padwright
