#include "conversion/convert/FileConversion.h"
#include "gui/WindowTest.h"
#include "padwright/Config.h"

#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace padwright {
namespace {

using Box = test::ScriptedDialogs::Box;
using test::readFile;
using test::writeFile;

const Box kDone{"Done.\r\rNewly created Text files were saved to same folder", "Padwright", BoxStyle::Ok};

// The closing box when every new file is in one folder: OK and "Open Folder" beside it.
Box offering(Box box)
{
    box.style = BoxStyle::OkOpenFolder;
    return box;
}

// The closing message when some files failed, their outputs beside their inputs.
Box someFailed(const std::string& counts)
{
    return {counts + "\r\rNewly created Text files were saved to same folder", "Padwright", BoxStyle::Ok};
}

std::string errorText(const std::string& description, int label)
{
    return description + "\r\nin Padwright2021/08/31.Form1.PushButton2_Click at line " +
           std::to_string(label) + "\r\rPlease email screenshot of this message to " + config::kSupportEmail;
}

std::string converted(std::string_view content, std::string_view separator)
{
    NullObserver observer;
    return ClassicLayout::layOutText(content, separator, observer);
}

// Should a reader block on opening the pipe at path, comes as its writer after a while, opens it and
// closes it again at once, so that the reader sees an empty pipe and goes on: a test then fails
// instead of hanging.
class PipeWriterAfterAWhile
{
public:
    PipeWriterAfterAWhile(std::string path, std::chrono::seconds wait)
        : m_thread([this, path = std::move(path), wait] {
            std::unique_lock lock(m_mutex);
            if (m_changed.wait_for(lock, wait, [this] { return m_stopped; }))
                return;
            while (!m_stopped) {
                // Without a reader, a writer that does not wait is refused (ENXIO).
                if (const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    descriptor >= 0) {
                    ::close(descriptor);
                    m_came = true;
                }
                m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopped; });
            }
        })
    {
    }
    ~PipeWriterAfterAWhile() { stop(); }

    // Returns whether the writer had to come.
    bool stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_came;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    bool m_came = false;
    std::thread m_thread;
};

class StartConvertingTest : public test::WindowTest
{
protected:
    std::string path(std::string_view name) const { return (dir / name).string(); }

    void clickStart() { QTest::mouseClick(control<QPushButton>("startButton"), Qt::LeftButton); }

    QProgressBar* progressBar() { return control<QProgressBar>("progressBar"); }

    // Starts the window saving beside the originals and processing events at every point, with
    // these files of dir in its list.
    void startBesideTheOriginalsWith(const std::vector<std::string>& names)
    {
        start({{"Option6", "False"}, {"Option7", "True"}});
        processEventsAtEveryPoint();
        addRowsOf(names);
    }

    // Adds these files of dir to the list.
    void addRowsOf(const std::vector<std::string>& names)
    {
        QStringList texts;
        for (const std::string& name : names)
            texts << QString::fromStdString(path(name));
        addRows(texts);
    }

    // Every ".txt" file under dir, by its path from dir: its content.
    std::map<std::string, std::string> textFilesInDir() const
    {
        std::map<std::string, std::string> texts;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.path().extension() == ".txt")
                texts[entry.path().lexically_relative(dir.path()).string()] = readFile(entry.path());
        return texts;
    }

    // Only the files in dir, without the folders.
    std::vector<std::string> filesIn(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir;
};

TEST_F(StartConvertingTest, EarlyMessagesEndTheRunBeforeAnyFile)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> stored;
        bool rows;
        std::string message;
    };
    const Case cases[] = {
        {"an empty list", {{"Text2", "/no/such/folder/"}}, false, "No files added."},
        {"a missing output folder",
         {{"Text2", "/no/such/folder/"}},
         true,
         "Folder does not exist. Please select another folder."},
        {"an output folder that is a file",
         {{"Text2", "IN"}},
         true,
         "Folder does not exist. Please select another folder."},
    };
    writeFile(dir / "a.csv", "1,2\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> stored = c.stored;
        if (stored["Text2"] == "IN")
            stored["Text2"] = path("a.csv");
        start(stored);
        if (c.rows)
            addRows({QString::fromStdString(path("a.csv"))});
        dialogs.boxes.clear();
        dialogs.boxAnswers = {BoxAnswer::Ok};
        clickStart();
        EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{c.message, "Padwright", BoxStyle::Ok}}));
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"a.csv"});
        EXPECT_EQ(progressBar()->text(), "Progress Bar");
        EXPECT_EQ(form->pointer(), kPointerDefault);
    }
}

TEST_F(StartConvertingTest, TheSelectedOptionGivesTheSeparator)
{
    const std::string content = "id,name\n7,Lee, Ann\n";
    writeFile(dir / "a.csv", content);
    struct Case
    {
        const char* option; // nullptr: none selected
        const char* otherSeparatorText;
        std::string separator;
    };
    const Case cases[] = {
        {"Option1", "", " "},      {"Option2", "", ","}, {"Option3", "", ", "}, {"Option4", "", "\t"},
        {"Option5", " | ", " | "}, {"Option5", "", ""},  {nullptr, "x", ""}, // the first file of a run
                                                                             // without a separator option
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "none") + " '" + c.otherSeparatorText + "'");
        std::map<std::string, std::string> stored{
            {"Option1", "False"}, {"Option6", "False"}, {"Option7", "True"}, {"Text1", c.otherSeparatorText}};
        if (c.option)
            stored[c.option] = "True";
        start(stored);
        addRows({QString::fromStdString(path("a.csv"))});
        dialogs.boxes.clear();
        dialogs.boxAnswers = {BoxAnswer::Ok};
        clickStart();
        EXPECT_EQ(readFile(dir / "a.txt"), converted(content, c.separator));
        EXPECT_EQ(dialogs.boxes, (std::vector<Box>{offering(kDone)}));
    }
}

TEST_F(StartConvertingTest, TheSaveOptionPlacesTheOutputs)
{
    std::filesystem::create_directories(dir / "sales.old");
    std::filesystem::create_directories(dir / "out");
    writeFile(dir / "sales.2021.csv", "a\n");
    writeFile(dir / "sales.old" / "data", "b\n");
    const QStringList inputs{QString::fromStdString(path("sales.2021.csv")),
                             QString::fromStdString(path("sales.old/data"))};
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> stored;
        std::vector<std::filesystem::path> outputs;
        std::vector<Box> end; // the boxes at the end of the run
    };
    const Case cases[] = {
        {"beside each input",
         {{"Option6", "False"}, {"Option7", "True"}, {"Text2", "/no/such/folder/"}},
         {dir / "sales.2021.txt", dir / "sales.old" / "data.txt"},
         {kDone}}, // in two folders: none to offer
        {"into the chosen folder",
         {{"Text2", path("out") + "/"}},
         {dir / "out" / "sales.2021.txt", dir / "out" / "data.txt"},
         {offering({"Done.\r\rNewly created Text files were saved to " + path("out") + "/", "Padwright",
                    BoxStyle::Ok})}},
        {"into the chosen folder typed without its separator",
         {{"Text2", path("out")}},
         {dir / "out" / "sales.2021.txt", dir / "out" / "data.txt"},
         {offering({"Done.\r\rNewly created Text files were saved to " + path("out") + "/", "Padwright",
                    BoxStyle::Ok})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        std::filesystem::remove(dir / "sales.2021.txt");
        std::filesystem::remove(dir / "sales.old" / "data.txt");
        start(c.stored);
        addRows(inputs);
        dialogs.boxes.clear();
        const bool offered = c.end.back().style == BoxStyle::OkOpenFolder;
        dialogs.boxAnswers = {offered ? BoxAnswer::OpenFolder : BoxAnswer::Ok};
        dialogs.allowOpenFolder = offered;
        dialogs.openedFolders.clear();
        clickStart();
        for (const std::filesystem::path& output : c.outputs)
            EXPECT_TRUE(std::filesystem::exists(output)) << output;
        EXPECT_EQ(dialogs.boxes, c.end);
        EXPECT_EQ(dialogs.openedFolders,
                  offered ? std::vector<std::string>{path("out") + "/"} : std::vector<std::string>{});
    }
}

// A new output takes no permission that its input lacks, as cp makes a copy: a file only its owner
// may read gives an output only its owner may read.
TEST_F(StartConvertingTest, ANewOutputTakesNoPermissionItsInputLacks)
{
    writeFile(dir / "private.csv", "a,b\n");
    ASSERT_EQ(::chmod(path("private.csv").c_str(), 0600), 0);
    startBesideTheOriginalsWith({"private.csv"});
    dialogs.boxAnswers = {BoxAnswer::Ok};
    clickStart();
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{offering(kDone)}); // one folder: offered
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path("private.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Without a save option (only a stored setting can leave both off) the run has no place for its
// outputs: every file fails at its write, and nothing is written.
TEST_F(StartConvertingTest, WithoutASaveOptionEveryWriteFails)
{
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "b.csv", "3,4\n");
    start({{"Option6", "False"}, {"Option7", "False"}, {"outputFolderEdit", dir.path().string()}});
    addRows({QString::fromStdString(path("a.csv")), QString::fromStdString(path("b.csv"))});
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok};
    clickStart();
    const Box failed{errorText("cannot create the output file: no save option is selected", 158),
                     "Application Error", BoxStyle::OkWarning};
    EXPECT_EQ(dialogs.boxes,
              (std::vector<Box>{failed,
                                failed,
                                {"0 of 2 files were converted.\r\rThe others failed and were reported.",
                                 "Padwright", BoxStyle::Ok}}));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
}

TEST_F(StartConvertingTest, AnUnreadableInputIsReportedAndTheRunGoesOn)
{
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "c.csv", "3,4\n");
    writeFile(dir / "b.txt", "an earlier output");
    start({{"Option6", "False"}, {"Option7", "True"}});
    addRows({QString::fromStdString(path("a.csv")), QString::fromStdString(path("b.csv")),
             QString::fromStdString(path("c.csv"))});
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok};
    clickStart();
    EXPECT_EQ(
        dialogs.boxes,
        (std::vector<Box>{{errorText("cannot open '" + path("b.csv") + "': No such file or directory", 144),
                           "Application Error", BoxStyle::OkWarning},
                          offering(someFailed(
                              "2 of 3 files were converted.\r\rThe other file failed and was reported."))}));
    EXPECT_EQ(readFile(dir / "a.txt"), converted("1,2\n", " "));
    EXPECT_EQ(readFile(dir / "b.txt"), "an earlier output");
    EXPECT_EQ(readFile(dir / "c.txt"), converted("3,4\n", " "));
}

// Opening a pipe waits for a program to write to it, possibly for ever: a row that is not a regular
// file is reported and skipped without being opened for reading, and the run goes on.
TEST_F(StartConvertingTest, APipeInTheListIsReportedAndSkipped)
{
    const std::string pipe = path("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    writeFile(dir / "a.csv", "1,2\n");
    start({{"Option6", "False"}, {"Option7", "True"}});
    addRows({QString::fromStdString(pipe), QString::fromStdString(path("a.csv"))});
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok};
    PipeWriterAfterAWhile writer(pipe, std::chrono::seconds(10));
    clickStart();
    EXPECT_FALSE(writer.stop()) << "the run waited for a writer to the pipe";

    ASSERT_EQ(dialogs.boxes.size(), 2u);
    const Box& failed = dialogs.boxes[0];
    EXPECT_EQ(failed.title, "Application Error");
    EXPECT_NE(failed.text.find("'" + pipe + "'"), std::string::npos) << failed.text;
    EXPECT_NE(failed.text.find("not a regular file"), std::string::npos) << failed.text;
    EXPECT_NE(failed.text.find("PushButton2_Click at line 144\r"), std::string::npos) << failed.text;
    EXPECT_EQ(dialogs.boxes[1],
              offering(someFailed("1 of 2 files was converted.\r\rThe other file failed and was reported.")));
    EXPECT_EQ(readFile(dir / "a.txt"), converted("1,2\n", " "));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.csv", "a.txt"}));
}

// Rows whose outputs would collide: the later row is reported at its output path and not
// converted, the earlier row's output stays, and the run goes on to its closing message. A file
// that would be its own output is reported too: its fixed-width form cannot be turned back into it.
TEST_F(StartConvertingTest, ARowWhoseOutputIsTakenOrIsItsInputIsReportedAndSkipped)
{
    for (const char* folder : {"x", "y", "out"})
        std::filesystem::create_directories(dir / folder);
    const std::map<std::string, std::string> inputs{
        {"x/a.csv", "1,2\n"}, {"y/a.csv", "333,4\n"}, {"x/a.dat", "5,66\n"}, {"notes.txt", "a,b\nc,d\n"}};
    for (const auto& [name, content] : inputs)
        writeFile(dir / name, content);
    const std::map<std::string, std::string> intoOut{{"Text2", path("out") + "/"}};
    const std::map<std::string, std::string> beside{{"Option6", "False"}, {"Option7", "True"}};
    auto notConverted = [&](const std::string& input, const std::string& why) {
        return Box{errorText("'" + path(input) + "' is not converted: " + why, 150), "Application Error",
                   BoxStyle::OkWarning};
    };
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> stored;
        std::vector<std::string> rows;
        std::vector<Box> refused;
        std::map<std::string, std::string> outputs; // every ".txt" file afterwards: its input
        std::vector<Box> end;                       // the boxes at the end of the run
    };
    const Box oneOfTwo{"1 of 2 files was converted.\r\rThe other file failed and was reported.\r\rNewly "
                       "created Text files were saved to " +
                           path("out") + "/",
                       "Padwright", BoxStyle::Ok};
    const Case cases[] = {
        {"one file name from two folders into one folder",
         intoOut,
         {"x/a.csv", "y/a.csv"},
         {notConverted("y/a.csv", "its output '" + path("out/a.txt") + "' is also the output of '" +
                                      path("x/a.csv") + "'")},
         {{"out/a.txt", "x/a.csv"}, {"notes.txt", "notes.txt"}},
         {offering(oneOfTwo)}},
        {"two files of one folder with one output name",
         beside,
         {"x/a.csv", "x/a.dat"},
         {notConverted("x/a.dat", "its output '" + path("x/a.txt") + "' is also the output of '" +
                                      path("x/a.csv") + "'")},
         {{"x/a.txt", "x/a.csv"}, {"notes.txt", "notes.txt"}},
         {offering(someFailed("1 of 2 files was converted.\r\rThe other file failed and was reported."))}},
        // Outputs in two folders: none is offered.
        {"one file listed twice",
         beside,
         {"y/a.csv", "x/a.csv", "y/a.csv"},
         {notConverted("y/a.csv", "it is listed more than once")},
         {{"y/a.txt", "y/a.csv"}, {"x/a.txt", "x/a.csv"}, {"notes.txt", "notes.txt"}},
         {someFailed("2 of 3 files were converted.\r\rThe other file failed and was reported.")}},
        {"a comma-separated text file beside itself",
         beside,
         {"notes.txt", "x/a.csv"},
         {notConverted("notes.txt", "its output would replace it: choose an output folder")},
         {{"notes.txt", "notes.txt"}, {"x/a.txt", "x/a.csv"}},
         {offering(someFailed("1 of 2 files was converted.\r\rThe other file failed and was reported."))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* output : {"out/a.txt", "x/a.txt", "y/a.txt"})
            std::filesystem::remove(dir / output);
        start(c.stored);
        addRowsOf(c.rows);
        dialogs.boxes.clear();
        dialogs.boxAnswers.assign(c.refused.size() + 1, BoxAnswer::Ok);
        clickStart();

        std::vector<Box> boxes = c.refused;
        boxes.insert(boxes.end(), c.end.begin(), c.end.end());
        EXPECT_EQ(dialogs.boxes, boxes);
        std::map<std::string, std::string> want;
        for (const auto& [output, input] : c.outputs)
            want[output] = output == input ? inputs.at(input) : converted(inputs.at(input), " ");
        EXPECT_EQ(textFilesInDir(), want);
    }
}

// What the window shows while it works, seen whenever it processes its events.
TEST_F(StartConvertingTest, ProgressShowsTheShareOfFilesBegunAndTheFileName)
{
    const std::vector<std::string> names{"a.csv", "50%p.csv", "%v of %m.csv", "100%.csv"};
    for (const std::string& name : names) {
        std::string content;
        for (int line = 0; line < 300; ++line)
            content += std::to_string(line) + ",x\n";
        writeFile(dir / name, content);
    }
    startBesideTheOriginalsWith(names);

    struct Seen
    {
        std::string text;
        int value;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen; // the first look at every text
    bool busyThroughout = true;
    test::WhileProcessingEvents look([&] {
        const std::string text = progressBar()->text().toStdString();
        if (seen.empty() || seen.back().text != text)
            seen.push_back({text, progressBar()->value()});
        if (text.starts_with("Processing: "))
            busyThroughout &= form->pointer() == kPointerBusy && form->cursor().shape() == Qt::WaitCursor;
    });
    dialogs.boxAnswers = {BoxAnswer::Ok};
    clickStart();

    EXPECT_EQ(seen, (std::vector<Seen>{{"Progress Bar", 0},
                                       {"Processing: a.csv", 25},
                                       {"Processing: 50%p.csv", 50},
                                       {"Processing: %v of %m.csv", 75},
                                       {"Processing: 100%.csv", 100}}));
    EXPECT_TRUE(busyThroughout);
    EXPECT_EQ(progressBar()->text(), "Progress Bar");
    EXPECT_EQ(progressBar()->value(), 0);
    EXPECT_EQ(form->pointer(), kPointerDefault);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{offering(kDone)}));
}

// The conversion gives the window its events at most once a pacing interval, however often the
// run and the conversion offer to; the progress bar takes its value and is drawn then, not at every
// change of value.
TEST_F(StartConvertingTest, EventsWaitForThePacingInterval)
{
    std::string content;
    for (int line = 0; line < 5000; ++line)
        content += std::to_string(line) + ",x,y\n";
    writeFile(dir / "a.csv", content);
    writeFile(dir / "b.csv", content);
    start({{"Option6", "False"}, {"Option7", "True"}});
    addRows({QString::fromStdString(path("a.csv")), QString::fromStdString(path("b.csv"))});

    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } bar;
    progressBar()->installEventFilter(&bar);
    int valueChanges = 0;
    QObject::connect(progressBar(), &QProgressBar::valueChanged, [&] { ++valueChanges; });

    for (const bool clockMoves : {false, true}) {
        SCOPED_TRACE(clockMoves ? "the clock moves on" : "the clock stands still");
        if (clockMoves)
            processEventsAtEveryPoint();
        else
            form->setClock([] { return PumpThrottle::Clock::time_point{}; });
        int looks = 0;
        test::WhileProcessingEvents look([&] { ++looks; });
        bar.paints = 0;
        valueChanges = 0;
        dialogs.boxAnswers = {BoxAnswer::Ok};
        clickStart();
        if (clockMoves) {
            EXPECT_GT(looks, 4); // two yields of the run per file, and the conversion's
        } else {
            EXPECT_EQ(looks, 1); // the first yield only
            EXPECT_LE(bar.paints, 1);
            EXPECT_LE(valueChanges, 1); // not the conversion's hundred values per block
        }
    }
}

TEST_F(StartConvertingTest, ASecondClickDuringARunDoesNothing)
{
    writeFile(dir / "a.csv", "1,2\n");
    writeFile(dir / "b.csv", "3,4\n");
    startBesideTheOriginalsWith({"a.csv", "b.csv"});

    int clicks = 0;
    std::vector<std::string> texts;
    test::WhileProcessingEvents look([&] {
        const std::string text = progressBar()->text().toStdString();
        if (texts.empty() || texts.back() != text)
            texts.push_back(text);
        if (clicks++ == 0)
            clickStart(); // inside the first run's yield
    });
    dialogs.boxAnswers = {BoxAnswer::Ok};
    clickStart();
    EXPECT_GT(clicks, 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Progress Bar", "Processing: a.csv", "Processing: b.csv"}));
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{offering(kDone)}));

    // The run is over: the next click starts a new one.
    dialogs.boxAnswers = {BoxAnswer::Ok};
    clickStart();
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{offering(kDone), offering(kDone)}));
}

// The first yield of a run comes before the hourglass: a row removed there is gone when the run
// reaches it. Later yields find the window busy, and removal waits.
TEST_F(StartConvertingTest, ARowRemovedDuringTheRunEndsItAtTheLastRowLeft)
{
    for (const char* name : {"a.csv", "b.csv", "c.csv"})
        writeFile(dir / name, "1,2\n");
    startBesideTheOriginalsWith({"a.csv", "b.csv", "c.csv"});

    test::WhileProcessingEvents removeTheLastRow([&] {
        if (list()->topLevelItemCount() == 0)
            return;
        list()->setCurrentItem(list()->topLevelItem(list()->topLevelItemCount() - 1));
        QTest::keyClick(list(), Qt::Key_Delete);
    });
    dialogs.boxAnswers = {BoxAnswer::Ok};
    clickStart();
    EXPECT_EQ(rows(),
              (QStringList{QString::fromStdString(path("a.csv")), QString::fromStdString(path("b.csv"))}));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.csv", "a.txt", "b.csv", "b.txt", "c.csv"}));
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{offering(kDone)}));
}

// Closing the window ends the program: the run stops in the file under way, which keeps its
// earlier output, and says nothing more.
TEST_F(StartConvertingTest, ClosingTheWindowDuringARunStopsIt)
{
    test::writeALargeFileBetweenTwoSmall(dir, 4'000'000, "3,4\n");
    writeFile(dir / "b.txt", "an earlier output");
    startBesideTheOriginalsWith({"a.csv", "b.csv", "c.csv"});

    int looksAtB = 0;
    test::WhileProcessingEvents closeDuringB([&] {
        if (form->isVisible() && progressBar()->text() == "Processing: b.csv" && ++looksAtB == 5)
            form->close();
    });
    clickStart();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(readFile(dir / "a.txt"), converted("1,2\n", " "));
    EXPECT_EQ(readFile(dir / "b.txt"), "an earlier output");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.csv", "a.txt", "b.csv", "b.txt", "c.csv"}));

    // Closing told the application to end; a short event loop of its own lets later tests wait
    // for their dialogs again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Esc during a run asks first. On Yes the file under way is dropped (its earlier output stays and
// no temporary file is left), the files converted before stay, and nothing more is converted.
TEST_F(StartConvertingTest, EscStopsARunOnceTheUserAgrees)
{
    test::writeALargeFileBetweenTwoSmall(dir, 4'000'000, "3,4\n");
    writeFile(dir / "b.txt", "an earlier output");
    startBesideTheOriginalsWith({"a.csv", "b.csv", "c.csv"});

    QTest::keyClick(list(), Qt::Key_Escape); // no run: nothing to ask
    EXPECT_TRUE(dialogs.boxes.empty());

    int looksAtB = 0;
    test::WhileProcessingEvents pressEsc([&] {
        if (progressBar()->text() != "Processing: b.csv")
            return;
        ++looksAtB;
        if (looksAtB == 3 || looksAtB == 6) // No the first time, Yes the second
            QTest::keyClick(list(), Qt::Key_Escape);
    });
    dialogs.boxAnswers = {BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::Ok};
    clickStart();
    const Box stop{"Stop converting? The file under way will not be written.", "Padwright", BoxStyle::YesNo};
    EXPECT_EQ(dialogs.boxes,
              (std::vector<Box>{stop, stop,
                                offering({"Stopped.\r\r1 of 3 files was converted before the "
                                          "stop.\r\rNewly created Text files were saved to same folder",
                                          "Padwright", BoxStyle::Ok})}));
    EXPECT_EQ(readFile(dir / "a.txt"), converted("1,2\n", " "));
    EXPECT_EQ(readFile(dir / "b.txt"), "an earlier output");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.csv", "a.txt", "b.csv", "b.txt", "c.csv"}));
    EXPECT_EQ(progressBar()->text(), "Progress Bar");
    EXPECT_EQ(form->pointer(), kPointerDefault);
}

// Real files, added through the file dialog, converted by clicks on the real window with its own
// pacing: each output is the engine's conversion of its input, byte for byte.
TEST_F(StartConvertingTest, ConvertsRealFilesLikeTheEngine)
{
    const std::filesystem::path samples = QCoreApplication::applicationDirPath().toStdString() + "/Samples";
    std::vector<std::string> picked;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
        picked.push_back(path(entry.path().filename().string()));
    }
    std::string large; // several blocks of whole lines, with widths that differ from block to block
    for (int line = 0; large.size() < 300'000; ++line)
        large += std::to_string(line) + ", item " + std::string(line % 37, 'w') + ",," +
                 std::to_string(line * 7) + "\r\n";
    writeFile(dir / "large.csv", large);
    picked.push_back(path("large.csv"));
    ASSERT_GE(picked.size(), 6u);

    test::TempDir reference;
    for (const std::string& input : picked)
        std::filesystem::copy_file(input, reference.path() / std::filesystem::path(input).filename());

    start();
    dialogs.fileAnswers.push_back(picked);
    QTest::mouseClick(control<QPushButton>("addFilesButton"), Qt::LeftButton);
    ASSERT_EQ(rows().size(), static_cast<qsizetype>(picked.size()));
    QTest::mouseClick(control<QRadioButton>("separatorCommaBlank"), Qt::LeftButton);
    QTest::mouseClick(control<QRadioButton>("saveBesideOriginal"), Qt::LeftButton);
    dialogs.boxAnswers = {BoxAnswer::Ok};
    clickStart();
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{offering(kDone)}));

    for (const std::string& input : picked) {
        const std::string name = std::filesystem::path(input).filename().string();
        SCOPED_TRACE(name);
        NullObserver observer;
        const std::filesystem::path want = reference.path() / (name + ".want");
        ASSERT_TRUE(ConvertFile(reference.path() / name, want, {", ", false}, observer).ok());
        EXPECT_TRUE(test::sameBytes(readFile(dir / OutputFileName(name)), readFile(want)));
    }
}

} // namespace
} // namespace padwright
