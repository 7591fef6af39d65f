/*
 * Drives the main window through the fixture's scripted dialogs and in-memory settings. It checks
 * the first-start defaults, the layout and fonts of the controls, the default output folder, how
 * options and text boxes are restored and stored, the pointer's hover rules, and the support files
 * found beside the program. SetUp points HOME at a fresh temporary folder, so the desktop lookup
 * sees only the folders a test creates there. TearDown restores HOME and deletes any
 * user-dirs.dirs a test wrote. Many tests call start() more than once on the same settings, which
 * proves that what one window stored is what the next window shows.
 */
#include "gui/MainWindow.h"

#include "TempDir.h"
#include "fakes/ScriptedDialogs.h"
#include "gui/WindowTest.h"
#include "padwright/Config.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace padwright {
namespace {

using Box = test::ScriptedDialogs::Box;
using Picker = test::ScriptedDialogs::FolderPicker;
using Stored = std::map<std::string, std::string>;

// Every radio button on the form, separators first and then the two save options; selectedOptions
// reports checked ones in this order.
const char* const kOptions[] = {"separatorBlank", "separatorComma", "separatorCommaBlank", "separatorTab",
                                "separatorOther", "saveToFolder",   "saveBesideOriginal"};

// What the settings hold besides the sample list, which every start on an empty store records.
Stored storedBesidesSampleList(const test::MemorySettings& settings)
{
    // Copies the values into a new map, so the erase below leaves the fixture's settings
    // untouched.
    Stored stored(settings.values.begin(), settings.values.end());
    // Erasing a key that is absent does nothing, so this also works on a store that never saw a
    // start.
    stored.erase("Snapshot");
    return stored;
}

std::string errorText(const std::string& description, const std::string& procedure, int label)
{
    return description + "\r\nin Padwright2021/08/31.Form1." + procedure + " at line " +
           std::to_string(label) + "\r\rPlease email screenshot of this message to " + config::kSupportEmail;
}

class MainWindowTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first, and HOME is saved before it is overridden so that TearDown
        // can put it back.
        WindowTest::SetUp();
        m_oldHome = qgetenv("HOME");
        // With HOME redirected, the window's desktop and home lookups land in an empty temporary
        // folder unless the test creates Desktop or another folder in it.
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        qputenv("HOME", m_oldHome);
        // user-dirs.dirs sits under XDG_CONFIG_HOME rather than HOME, so it outlives the temporary
        // folder and would pass its desktop line on to later tests. std::filesystem::remove just
        // returns false when no test wrote the file.
        std::filesystem::remove(userDirsFile());
    }

    // Starts the window (again) on the settings as they are.
    MainWindow& start(const std::string& programFolder = QCoreApplication::applicationDirPath().toStdString())
    {
        // The default folder is the test binary's own, which is where start() finds the skin and
        // hand files; SupportFilesBesideTheProgramGiveSkinAndHand passes an empty folder instead.
        return open(programFolder);
    }

    QRadioButton* option(const char* name) { return control<QRadioButton>(name); }
    QLineEdit* text(const char* name) { return control<QLineEdit>(name); }

    std::vector<std::string> selectedOptions()
    {
        // Comparing the result with a two-name vector proves that exactly those two buttons are
        // checked and no others.
        std::vector<std::string> selected;
        for (const char* name : kOptions)
            if (option(name)->isChecked())
                selected.emplace_back(name);
        return selected;
    }

    // Whether outputFolderGroup and the two controls in it can be used; all three must agree.
    bool outputFolderEnabled()
    {
        // EXPECT rather than ASSERT, so a disagreement is reported while the caller still gets the
        // frame's state.
        const bool frame = control<QGroupBox>("outputFolderGroup")->isEnabled();
        EXPECT_EQ(text("outputFolderEdit")->isEnabled(), frame);
        EXPECT_EQ(control<QPushButton>("chooseFolderButton")->isEnabled(), frame);
        return frame;
    }

    void moveOver(QWidget* widget)
    {
        // A synthetic move to (2, 2) inside the widget with no buttons held, enough to trigger the
        // hover handling without real mouse input.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers synchronously, so the pointer can be checked as soon as moveOver
        // returns.
        QCoreApplication::sendEvent(widget, &move);
    }

    std::filesystem::path userDirsFile() const
    {
        // qEnvironmentVariable yields an empty string when XDG_CONFIG_HOME is unset, and the path
        // then becomes a relative user-dirs.dirs in the current directory.
        return std::filesystem::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) /
               "user-dirs.dirs";
    }

    // A fresh temporary folder that serves as HOME for one test.
    test::TempDir home;

private:
    // HOME as it was before SetUp; TearDown writes it back.
    QByteArray m_oldHome;
};

TEST_F(MainWindowTest, FirstStartShowsTheDefaultsAndStoresOnlyTheSampleList)
{
    // With a Desktop folder present, the output folder defaults to that folder plus a trailing
    // slash.
    std::filesystem::create_directory(home / "Desktop");
    start();

    EXPECT_EQ(form->windowTitle(), "Padwright");
    EXPECT_EQ(form->applicationTitle(), "Padwright");
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"separatorBlank", "saveToFolder"}));
    EXPECT_TRUE(outputFolderEnabled());
    EXPECT_TRUE(text("otherSeparatorEdit")->isEnabled());
    EXPECT_EQ(text("otherSeparatorEdit")->text(), "");
    EXPECT_EQ(text("outputFolderEdit")->text().toStdString(), (home / "Desktop").string() + "/");
    EXPECT_EQ(control<QProgressBar>("progressBar")->text(), "Progress Bar");
    EXPECT_EQ(control<QProgressBar>("progressBar")->value(), 0);
    auto* list = control<QTreeWidget>("fileList");
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), "CSV File(s)");
    // At fifteen twips a pixel, 7000 / 15 is about 466.7, which comes out as 467.
    EXPECT_EQ(list->header()->sectionSize(0), 467); // 7000 twips
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(form->pointer(), kPointerDefault);
    EXPECT_FALSE(form->windowIcon().pixmap(32).isNull());

    // A first start writes no option or text key, and no box appears.
    EXPECT_EQ(storedBesidesSampleList(settings), Stored{});
    EXPECT_TRUE(settings.values.contains("Snapshot"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindowTest, LaysOutTheControlsAtFifteenTwipsAPixel)
{
    start();
    // At fifteen twips a pixel this is 8040 by 8100 twips.
    EXPECT_EQ(form->size(), QSize(536, 540));

    struct Case
    {
        const char* name;
        const char* caption;
        QRect geometry; // in its container
    };
    // Each geometry is relative to the widget's parent, which is why the buttons and the edit
    // inside a group start near (16, 20) of that group.
    const Case cases[] = {
        {"fileList", "", {8, 8, 520, 118}},
        {"addFilesButton", "Add CSV File(s)", {8, 132, 256, 27}},
        {"addFolderButton", "Add All CSV File(s) In Folder", {272, 132, 256, 27}},
        {"clearListButton", "Clear List", {8, 165, 256, 27}},
        {"samplesButton", "Load Sample/Example Files", {272, 165, 256, 27}},
        {"separatorGroup", "Output Option", {8, 194, 520, 144}},
        {"separatorBlank", "Single space", {16, 20, 169, 19}},
        {"separatorComma", "Comma", {16, 43, 169, 19}},
        {"separatorCommaBlank", "Comma space", {16, 67, 169, 19}},
        {"separatorTab", "Tab", {16, 90, 169, 19}},
        {"separatorOther", "Other:", {16, 113, 65, 19}},
        {"otherSeparatorEdit", "", {80, 111, 201, 23}},
        {"saveGroup", "Save Option", {8, 341, 520, 121}},
        {"saveToFolder", "Save results to this folder:", {16, 20, 241, 17}},
        {"outputFolderGroup", "", {32, 34, 456, 54}},
        {"outputFolderEdit", "", {16, 20, 378, 23}},
        {"chooseFolderButton", "...", {400, 20, 40, 23}},
        {"saveBesideOriginal", "Save results in folder of original file", {16, 94, 241, 17}},
        {"startButton", "Start Converting", {8, 470, 520, 27}},
        {"progressBar", "", {8, 505, 520, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry);
        QString caption;
        // Only buttons and group boxes have captions; any other widget keeps an empty caption,
        // which matches the empty strings in the table.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            caption = button->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            caption = frame->title();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));

        const bool pushButton = qobject_cast<QPushButton*>(widget) != nullptr;
        // The design's face; which installed font stands in for it is the machine's business.
        EXPECT_EQ(widget->font().family(), "Arial");
        // Boldness is read through QFontInfo, that is, from the font actually resolved rather than
        // only the weight requested.
        EXPECT_TRUE(QFontInfo(widget->font()).bold());
        // Push buttons use the larger 11.25-point size; every other control uses 9.
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), pushButton ? 11.25 : 9);
    }
    // The nesting that the relative geometries in the table depend on.
    EXPECT_EQ(control<QGroupBox>("outputFolderGroup")->parentWidget()->objectName(), "saveGroup");
    EXPECT_EQ(control<QWidget>("otherSeparatorEdit")->parentWidget()->objectName(), "separatorGroup");
    EXPECT_EQ(
        control<QWidget>("fileList")->toolTip(),
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
        "reveal full names.");
}

TEST_F(MainWindowTest, TheDesktopFolderIsTheDefaultOutputFolder)
{
    const std::string homeFolder = home.path().string();
    struct Case
    {
        const char* name;
        const char* createFolder; // under home
        const char* userDirs;     // the desktop's line in user-dirs.dirs
        std::string want;
    };
    // The cases share one HOME and build on one another. The Desktop folder made by the second
    // case still exists in the third, so the third proves that the user-dirs.dirs entry wins over
    // an existing Desktop.
    const Case cases[] = {
        {"no desktop folder: the home folder", nullptr, nullptr, homeFolder + "/"},
        {"the usual desktop folder", "Desktop", nullptr, homeFolder + "/Desktop/"},
        {"a desktop folder of the user's choosing", "Schreibtisch",
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", homeFolder + "/Schreibtisch/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.createFolder)
            std::filesystem::create_directory(home / c.createFolder);
        if (c.userDirs)
            test::writeFile(userDirsFile(), c.userDirs);
        // Each start() opens the window anew, so each case sees every folder and file written so
        // far.
        start();
        EXPECT_EQ(text("outputFolderEdit")->text().toStdString(), c.want);
    }
}

// The panel's rules are OptionsPanel's; here, that its controls show and store them.
TEST_F(MainWindowTest, RestoresTheStoredOptionsIntoTheControlsAndWritesNothingBack)
{
    // Option3 True selects comma-space, and Option7 True selects save-beside-original, which
    // disables the output folder frame.
    const Stored stored{{"Option1", "False"}, {"Option3", "True"}, {"Option6", "False"},
                        {"Option7", "True"},  {"Text1", " | "},    {"Text2", "/srv/out/"}};
    settings.values = {stored.begin(), stored.end()};
    start();
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"separatorCommaBlank", "saveBesideOriginal"}));
    EXPECT_FALSE(outputFolderEnabled());
    EXPECT_EQ(text("otherSeparatorEdit")->text(), " | ");
    EXPECT_EQ(text("outputFolderEdit")->text(), "/srv/out/");
    // The stored map comes back unchanged, so filling the controls triggers no write.
    EXPECT_EQ(storedBesidesSampleList(settings), stored);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindowTest, EachOptionStoresItsChoiceWhenClickedAndSurvivesARestart)
{
    start();
    // Pairs each separator button with its key. Ending on separatorBlank leaves the separators at
    // their first-start choice for the save checks below.
    const std::pair<const char*, const char*> choices[] = {{"separatorCommaBlank", "Option3"},
                                                           {"separatorTab", "Option4"},
                                                           {"separatorComma", "Option2"},
                                                           {"separatorOther", "Option5"},
                                                           {"separatorBlank", "Option1"}};
    for (const auto& [chosen, key] : choices) {
        SCOPED_TRACE(chosen);
        option(chosen)->click();
        EXPECT_EQ(settings.values.at(key), "True");
        // The restart after each click proves that the choice was stored and not merely shown.
        start();
        EXPECT_EQ(selectedOptions(), (std::vector<std::string>{chosen, "saveToFolder"}));
    }

    // The save options enable and disable only the output folder frame; the separator edit keeps
    // its state.
    option("saveBesideOriginal")->click();
    EXPECT_FALSE(outputFolderEnabled());
    EXPECT_TRUE(text("otherSeparatorEdit")->isEnabled());
    option("saveToFolder")->click();
    EXPECT_TRUE(outputFolderEnabled());
    option("saveBesideOriginal")->click();
    EXPECT_EQ(settings.values.at("Option7"), "True");
    start();
    // The last separator click and the last save click both survived the restart together.
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"separatorBlank", "saveBesideOriginal"}));
    EXPECT_FALSE(outputFolderEnabled());
}

TEST_F(MainWindowTest, TextBoxesStoreEveryChange)
{
    start();
    const std::pair<const char*, const char*> boxes[] = {{"otherSeparatorEdit", "Text1"},
                                                         {"outputFolderEdit", "Text2"}};
    // Both edits get the same keystrokes; each edit, backspace included, is written to its key
    // immediately.
    for (const auto& [control, key] : boxes) {
        SCOPED_TRACE(control);
        QLineEdit* box = text(control);
        box->setFocus();
        box->clear();
        EXPECT_EQ(settings.values[key], "");
        QTest::keyClick(box, Qt::Key_A);
        EXPECT_EQ(settings.values[key], "a");
        QTest::keyClick(box, Qt::Key_B);
        EXPECT_EQ(settings.values[key], "ab");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(settings.values[key], "a");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(settings.values[key], "");
        QTest::keyClicks(box, " | ");
        EXPECT_EQ(settings.values[key], " | ");
    }
    // After a restart, both edits show the last text typed into them.
    start();
    EXPECT_EQ(text("otherSeparatorEdit")->text(), " | ");
    EXPECT_EQ(text("outputFolderEdit")->text(), " | ");
}

TEST_F(MainWindowTest, ChooseOutputFolderPutsThePickedFolderIntoTheEdit)
{
    start();
    // The scripted picker answers without a trailing slash, and the window adds one before showing
    // and storing it.
    dialogs.folderAnswers.push_back("/data/out");
    QTest::mouseClick(control<QPushButton>("chooseFolderButton"), Qt::LeftButton);
    // The picker opens with the prompt text and an empty start folder.
    EXPECT_EQ(dialogs.folderPickers, (std::vector<Picker>{{"Please select folder:", ""}}));
    EXPECT_EQ(text("outputFolderEdit")->text(), "/data/out/");
    EXPECT_EQ(settings.values.at("Text2"), "/data/out/");
    EXPECT_TRUE(dialogs.boxes.empty());
}

// outputFolderEdit's own change handler stores it; its failure belongs to the button whose step set the text.
TEST_F(MainWindowTest, AFailureOfTheOutputFolderHandlerIsReportedByTheFolderPicker)
{
    start();
    // Every write of Text2 fails, so the edit's change handler fails while the button's click is
    // still running.
    settings.failWrites = {"Text2"};
    dialogs.folderAnswers.push_back("/data/out");
    // One OK answer for the single report box.
    dialogs.boxAnswers = {BoxAnswer::Ok};
    QTest::mouseClick(control<QPushButton>("chooseFolderButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{errorText(std::string(test::MemorySettings::kWriteFailure),
                                                          "PushButton7_Click", 106),
                                                "Application Error", BoxStyle::OkWarning}}));
    // The edit keeps the picked text even though storing it failed.
    EXPECT_EQ(text("outputFolderEdit")->text(), "/data/out/");
}

TEST_F(MainWindowTest, PointerFollowsTheHoverRulesAndKeepsTheHourglass)
{
    start();
    QWidget* background = form.get();
    QWidget* buttons[] = {control<QWidget>("addFilesButton"),  control<QWidget>("startButton"),
                          control<QWidget>("addFolderButton"), control<QWidget>("clearListButton"),
                          control<QWidget>("samplesButton"),   control<QWidget>("chooseFolderButton")};
    QWidget* plain[] = {background,
                        control<QWidget>("saveGroup"),
                        control<QWidget>("separatorGroup"),
                        control<QWidget>("outputFolderGroup"),
                        control<QWidget>("otherSeparatorEdit"),
                        control<QTreeWidget>("fileList")->viewport()};

    // Each button is entered from the background, so every move is a real change from plain to
    // button.
    for (QWidget* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        moveOver(background);
        moveOver(button);
        EXPECT_EQ(form->pointer(), MainWindow::kPointerCustom);
        EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(form->cursor().hotSpot(), QPoint(5, 0)); // as HAND-M.CUR says
    }
    // Each plain widget is entered from a button, so the pointer has to drop back to the default.
    for (QWidget* widget : plain) {
        SCOPED_TRACE(widget->objectName().toStdString());
        moveOver(buttons[0]);
        moveOver(widget);
        EXPECT_EQ(form->pointer(), kPointerDefault);
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    }
    moveOver(buttons[0]);
    // Clicking an option while the custom pointer shows brings back the default pointer.
    option("separatorOther")->click();
    EXPECT_EQ(form->pointer(), kPointerDefault);

    // Once the pointer is busy, hovering and option clicks leave it alone; buttons[5] is
    // chooseFolderButton, plain[0] the form, and plain[4] otherSeparatorEdit.
    form->setPointer(kPointerBusy);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    moveOver(buttons[5]);
    moveOver(plain[0]);
    moveOver(plain[4]);
    option("separatorBlank")->click();
    option("separatorOther")->click();
    EXPECT_EQ(form->pointer(), kPointerBusy);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
}

TEST_F(MainWindowTest, SupportFilesBesideTheProgramGiveSkinAndHand)
{
    // An empty folder holds neither the skin file nor the hand image.
    test::TempDir bare;
    start(bare.path().string());
    EXPECT_EQ(form->styleSheet(), "");
    form->setPointer(MainWindow::kPointerCustom);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor); // no hand image: the custom pointer looks default

    start();
    // Started from the test binary's folder, the window takes its style sheet verbatim from the
    // skin file.
    EXPECT_EQ(form->styleSheet().toStdString(), test::readFile(PADWRIGHT_SKIN_FILE));

    // Made as the program makes it, the window looks beside its program first.
    MainWindow plain(dialogs, settings);
    // Built directly, without start(), it still finds the skin.
    EXPECT_EQ(plain.styleSheet().toStdString(), test::readFile(PADWRIGHT_SKIN_FILE));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainWindowTest, AnUnreadableSupportFileIsReported)
{
    test::TempDir folder;
    std::filesystem::create_directories(folder / "x" / "o.cjs"); // a folder where the skin belongs
    // A hand file that exists but holds no image.
    test::writeFile(folder / "HAND-M.CUR", "not an image");
    // Two OK answers, one for each report box.
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok};
    start(folder.path().string());

    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text.substr(0, 26), "Cannot read the skin file ");
    EXPECT_NE(dialogs.boxes[0].text.find("\r\nin Padwright2021/08/31.Form1.Form_Load at line 100\r\r"),
              std::string::npos);
    EXPECT_EQ(dialogs.boxes[1].text.substr(0, 28), "Cannot load the pointer imag");
    EXPECT_NE(dialogs.boxes[1].text.find("\r\nin Padwright2021/08/31.Form1.Form_Load at line 110\r\r"),
              std::string::npos);
    EXPECT_EQ(form->windowTitle(), "Padwright"); // start-up went on
    // The stored options and defaults still load after both failures.
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"separatorBlank", "saveToFolder"}));
}

} // namespace
} // namespace padwright
