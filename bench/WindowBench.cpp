// Times one file through the real window: the window starts offscreen with its settings in memory,
// takes INPUT into its list, saves into OUTPUT_FOLDER ("Save results to this folder:"), and
// "Start Converting" is clicked. A run lasts from the click until the closing message box opens.
// The separator is the window's default (a blank), as `padwright-cli --sep ' '` uses it.
//
//   padwright_bench_window INPUT.csv OUTPUT_FOLDER [RUNS]
//
// Prints "window: N.NNN s" for each run. Exits 0 only when every run wrote the output file with the
// size that the engine gives for the same input and options.

#include "conversion/convert/FileConversion.h"
#include "fakes/MemorySettings.h"
#include "fakes/OwnDesktop.h"
#include "fakes/ScriptedDialogs.h"
#include "gui/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {
namespace {

using Clock = std::chrono::steady_clock;

// The scripted dialogs, with the moment the first message box of a run opened.
class TimedDialogs final : public Dialogs
{
public:
    explicit TimedDialogs(test::ScriptedDialogs& scripted)
        : m_scripted(scripted)
    {
    }

    std::optional<Clock::time_point> firstBox;

    BoxAnswer messageBox(std::string_view text, std::string_view title, BoxStyle style) override
    {
        if (!firstBox)
            firstBox = Clock::now();
        return m_scripted.messageBox(text, title, style);
    }
    std::optional<std::string>
    inputBox(std::string_view prompt, std::string_view title, std::string_view defaultAnswer) override
    {
        return m_scripted.inputBox(prompt, title, defaultAnswer);
    }
    std::vector<std::string>
    openFiles(std::string_view title, std::string_view filter, bool multiple) override
    {
        return m_scripted.openFiles(title, filter, multiple);
    }
    std::string chooseFolder(std::string_view title, std::string_view startFolder) override
    {
        return m_scripted.chooseFolder(title, startFolder);
    }
    void openFolderInShell(std::string_view folder) override { m_scripted.openFolderInShell(folder); }
    std::string saveFile(std::string_view title, std::string_view filter, std::string_view suggested) override
    {
        return m_scripted.saveFile(title, filter, suggested);
    }
    std::optional<LayoutChoice> layoutOptions(const LayoutChoice& current,
                                              const LayoutCheck& check,
                                              const std::string& previewFile) override
    {
        return m_scripted.layoutOptions(current, check, previewFile);
    }

private:
    test::ScriptedDialogs& m_scripted;
};

// Counts what the engine writes.
class CountingSink final : public ByteSink
{
public:
    std::uint64_t bytes = 0;
    Status write(std::string_view text) override
    {
        bytes += text.size();
        return {};
    }
};

template <class Widget> Widget* control(MainWindow& form, const char* name)
{
    Widget* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget)
        std::fprintf(stderr, "padwright_bench_window: the window has no control %s\n", name);
    return widget;
}

// Shows the window and sets it up to save input's output into folder. Returns "Start Converting",
// or nullptr when the window is not as the run needs it (said on standard error).
QPushButton* setUpWindow(MainWindow& form, const std::string& input, const std::string& folder)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "padwright_bench_window: the window was not shown\n");
        return nullptr;
    }
    auto* separatorBlank = control<QRadioButton>(form, "separatorBlank");
    auto* saveToFolder = control<QRadioButton>(form, "saveToFolder");
    auto* outputFolderText = control<QLineEdit>(form, "outputFolderEdit");
    auto* start = control<QPushButton>(form, "startButton");
    if (!separatorBlank || !saveToFolder || !outputFolderText || !start)
        return nullptr;
    if (!separatorBlank->isChecked()) {
        std::fprintf(stderr, "padwright_bench_window: the window's default separator is not a blank\n");
        return nullptr;
    }
    QTest::mouseClick(saveToFolder, Qt::LeftButton);
    outputFolderText->setText(QString::fromStdString(folder));
    form.appendRow(input);
    QCoreApplication::processEvents();
    return start;
}

// The size of the engine's own output for input with the window's options; nullopt when the engine
// fails (said on standard error).
std::optional<std::uint64_t> expectedSize(MainWindow& form, const std::string& input)
{
    ConversionOptions options = form.runOptions().layout();
    options.separator = form.runOptions().separator().value_or(" ");
    BlockFiles::InputFile file;
    CountingSink counted;
    NullObserver quiet;
    if (Status opened = file.open(input); !opened.ok()) {
        std::fprintf(stderr, "padwright_bench_window: %s\n", opened.message().c_str());
        return std::nullopt;
    }
    if (Status converted = ConvertStream(file, counted, options, quiet); !converted.ok()) {
        std::fprintf(stderr, "padwright_bench_window: %s\n", converted.message().c_str());
        return std::nullopt;
    }
    return counted.bytes;
}

enum class RunOutcome
{
    Matched,
    Mismatched, // the run did not end with its one closing box, or wrote an output of another size
    NoClosingMessage,
};

// One click of start, timed until the closing message opens. What went wrong is said on standard
// error.
RunOutcome timeOneRun(QPushButton* start,
                      TimedDialogs& dialogs,
                      test::ScriptedDialogs& scripted,
                      const std::string& folder,
                      const std::filesystem::path& output,
                      std::uint64_t expected)
{
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    scripted.boxes.clear();
    scripted.boxAnswers = {BoxAnswer::Ok}; // the closing message: OK, not Open Folder
    dialogs.firstBox.reset();

    const Clock::time_point clicked = Clock::now();
    QTest::mouseClick(start, Qt::LeftButton);
    if (!dialogs.firstBox) {
        std::fprintf(stderr, "padwright_bench_window: no closing message\n");
        return RunOutcome::NoClosingMessage;
    }
    const std::chrono::duration<double> seconds = *dialogs.firstBox - clicked;
    std::printf("window: %.3f s\n", seconds.count());
    std::fflush(stdout);

    RunOutcome outcome = RunOutcome::Matched;
    const std::string done = "Done.\r\rNewly created Text files were saved to " + folder;
    if (scripted.boxes.size() != 1 || scripted.boxes[0].text != done || !scripted.boxAnswers.empty()) {
        std::fprintf(stderr, "padwright_bench_window: the run did not end with its one closing box:\n");
        for (const test::ScriptedDialogs::Box& box : scripted.boxes)
            std::fprintf(stderr, "  %s\n", box.text.c_str());
        outcome = RunOutcome::Mismatched;
    }
    const std::uint64_t size = std::filesystem::exists(output) ? std::filesystem::file_size(output) : 0;
    if (size != expected) {
        std::fprintf(stderr, "padwright_bench_window: %s has %llu bytes, expected %llu\n", output.c_str(),
                     static_cast<unsigned long long>(size), static_cast<unsigned long long>(expected));
        outcome = RunOutcome::Mismatched;
    }
    return outcome;
}

int run(const std::string& input, std::string folder, int runs)
{
    if (!std::filesystem::is_regular_file(input)) {
        std::fprintf(stderr, "padwright_bench_window: %s is not a file\n", input.c_str());
        return 2;
    }
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "padwright_bench_window: %s is not a folder\n", folder.c_str());
        return 2;
    }
    if (folder.back() != '/')
        folder += '/'; // as the folder picker sets it
    const std::filesystem::path output =
        std::filesystem::path(folder) / OutputFileName(std::filesystem::path(input).filename().string());

    test::ScriptedDialogs scripted;
    TimedDialogs dialogs(scripted);
    test::MemorySettings settings;
    MainWindow form(dialogs, settings, QCoreApplication::applicationDirPath().toStdString());
    QPushButton* start = setUpWindow(form, input, folder);
    if (!start)
        return 1;
    const std::optional<std::uint64_t> expected = expectedSize(form, input);
    if (!expected)
        return 1;

    int status = 0;
    for (int i = 0; i < runs; ++i) {
        const RunOutcome outcome = timeOneRun(start, dialogs, scripted, folder, output, *expected);
        if (outcome == RunOutcome::NoClosingMessage)
            return 1;
        if (outcome == RunOutcome::Mismatched)
            status = 1;
        QCoreApplication::processEvents();
    }
    return status;
}

} // namespace
} // namespace padwright

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: padwright_bench_window INPUT.csv OUTPUT_FOLDER [RUNS]\n");
        return 2;
    }
    int runs = 1;
    if (argc == 4) {
        const std::string_view text = argv[3];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
        if (error != std::errc() || end != text.data() + text.size() || runs < 1) {
            std::fprintf(stderr, "padwright_bench_window: RUNS must be a whole number from 1\n");
            return 2;
        }
    }
    // Nothing of the user's is read or written: the window's settings live in memory, and Qt's own
    // files go to a folder that is removed at the end.
    QTemporaryDir config;
    if (!padwright::test::UseOwnDesktop(config))
        return 2;

    QApplication application(argc, argv);
    return padwright::run(argv[1], argv[2], runs);
}
