/*
 * Tests the main window, Form1, against its stored settings, its layout and its support files.
 * Each test points HOME at a fresh temporary folder so the default output folder comes from a
 * known place. HOME is restored afterwards, and any user-dirs.dirs a test wrote is deleted.
 * Calling start() again inside a test opens a new window on the settings as they now stand; that
 * is how survival across a restart is checked. Settings live in an in-memory store whose writes
 * can be made to fail, and scripted dialogs record message boxes and supply their answers.
 */
#include "gui/Form1.h"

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

// The seven option buttons, in the order selectedOptions reports them.
const char* const kOptions[] = {"Option1", "Option2", "Option3", "Option4", "Option5", "Option6", "Option7"};

// What the settings hold besides the sample list, which every start on an empty store records.
Stored storedBesidesSampleList(const test::MemorySettings& settings)
{
    // Copying into a std::map lets two stores be compared key by key with operator==.
    Stored stored(settings.values.begin(), settings.values.end());
    stored.erase("Snapshot");
    return stored;
}

// Builds the full text of the application's error box: the failure's description, the procedure
// and line label where it arose, and the support line. Tests compare whole messages against it.
std::string errorText(const std::string& description, const std::string& procedure, int label)
{
    return description + "\r\nin Padwright2021/08/31.Form1." + procedure + " at line " +
           std::to_string(label) + "\r\rPlease email screenshot of this message to " + config::kSupportEmail;
}

class Form1Test : public test::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // HOME is saved and replaced after the base set-up and restored after the base tear-down,
        // so every window started in the test sees the temporary home.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        qputenv("HOME", m_oldHome);
        // user-dirs.dirs lives under XDG_CONFIG_HOME, which this fixture leaves as it is. Removing
        // the file keeps one test's desktop folder out of the next test.
        std::filesystem::remove(userDirsFile());
    }

    // Starts the window (again) on the settings as they are.
    Form1& start(const std::string& programFolder = QCoreApplication::applicationDirPath().toStdString())
    {
        // The program folder is where the skin and pointer image are looked for. By default it is
        // the test executable's own folder.
        return open(programFolder);
    }

    QRadioButton* option(const char* name) { return control<QRadioButton>(name); }
    QLineEdit* text(const char* name) { return control<QLineEdit>(name); }

    std::vector<std::string> selectedOptions()
    {
        std::vector<std::string> selected;
        for (const char* name : kOptions)
            if (option(name)->isChecked())
                selected.emplace_back(name);
        return selected;
    }

    // Whether Frame4 and the two controls in it can be used; all three must agree.
    bool frame4Enabled()
    {
        // A control that disagrees with its frame fails through EXPECT_EQ, while the frame's state
        // is still returned.
        const bool frame = control<QGroupBox>("Frame4")->isEnabled();
        EXPECT_EQ(text("Text2")->isEnabled(), frame);
        EXPECT_EQ(control<QPushButton>("PushButton7")->isEnabled(), frame);
        return frame;
    }

    void moveOver(QWidget* widget)
    {
        // A move with no button at (2, 2) inside the widget is enough for hover handling to see
        // the pointer enter it.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }

    std::filesystem::path userDirsFile() const
    {
        return std::filesystem::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) /
               "user-dirs.dirs";
    }

    test::TempDir home;

private:
    QByteArray m_oldHome;
};

TEST_F(Form1Test, FirstStartShowsTheDefaultsAndStoresOnlyTheSampleList)
{
    // With a Desktop folder under the temporary home, Text2 defaults to that folder with a
    // trailing slash.
    std::filesystem::create_directory(home / "Desktop");
    start();

    EXPECT_EQ(form->windowTitle(), "Padwright");
    EXPECT_EQ(form->applicationTitle(), "Padwright");
    // Option1 and Option6 are the defaults. Option6 being chosen is what leaves Frame4 enabled.
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"Option1", "Option6"}));
    EXPECT_TRUE(frame4Enabled());
    EXPECT_TRUE(text("Text1")->isEnabled());
    EXPECT_EQ(text("Text1")->text(), "");
    EXPECT_EQ(text("Text2")->text().toStdString(), (home / "Desktop").string() + "/");
    EXPECT_EQ(control<QProgressBar>("ProgressBar1")->text(), "Progress Bar");
    EXPECT_EQ(control<QProgressBar>("ProgressBar1")->value(), 0);
    auto* list = control<QTreeWidget>("ListView1");
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(list->headerItem()->text(0), "CSV File(s)");
    EXPECT_EQ(list->header()->sectionSize(0), 467); // 7000 twips
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(form->pointer(), kPointerDefault);
    EXPECT_FALSE(form->windowIcon().pixmap(32).isNull());

    // A first start stores nothing but Snapshot; the defaults on screen are written only when the
    // user changes them.
    EXPECT_EQ(storedBesidesSampleList(settings), Stored{});
    EXPECT_TRUE(settings.values.contains("Snapshot"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form1Test, LaysOutTheControlsAtFifteenTwipsAPixel)
{
    start();
    EXPECT_EQ(form->size(), QSize(536, 540));

    struct Case
    {
        const char* name;
        const char* caption;
        QRect geometry; // in its container
    };
    const Case cases[] = {
        {"ListView1", "", {8, 8, 520, 118}},
        {"PushButton1", "Add CSV File(s)", {8, 132, 256, 27}},
        {"PushButton3", "Add All CSV File(s) In Folder", {272, 132, 256, 27}},
        {"PushButton5", "Clear List", {8, 165, 256, 27}},
        {"PushButton6", "Load Sample/Example Files", {272, 165, 256, 27}},
        {"Frame3", "Output Option", {8, 194, 520, 144}},
        {"Option1", "Single space", {16, 20, 169, 19}},
        {"Option2", "Comma", {16, 43, 169, 19}},
        {"Option3", "Comma space", {16, 67, 169, 19}},
        {"Option4", "Tab", {16, 90, 169, 19}},
        {"Option5", "Other:", {16, 113, 65, 19}},
        {"Text1", "", {80, 111, 201, 23}},
        {"Frame2", "Save Option", {8, 341, 520, 121}},
        {"Option6", "Save results to this folder:", {16, 20, 241, 17}},
        {"Frame4", "", {32, 34, 456, 54}},
        {"Text2", "", {16, 20, 378, 23}},
        {"PushButton7", "...", {400, 20, 40, 23}},
        {"Option7", "Save results in folder of original file", {16, 94, 241, 17}},
        {"PushButton2", "Start Converting", {8, 470, 520, 27}},
        {"ProgressBar1", "", {8, 505, 520, 27}},
    };
    // Radio buttons are buttons too, so their text counts as the caption. Line edits, the list and
    // the progress bar have no caption, so the table gives them an empty one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry);
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            caption = button->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            caption = frame->title();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));

        const bool pushButton = qobject_cast<QPushButton*>(widget) != nullptr;
        // The design's face; which installed font stands in for it is the machine's business.
        EXPECT_EQ(widget->font().family(), "Arial");
        // QFontInfo reports the font actually resolved, so boldness is checked on what will be
        // drawn. The family, by contrast, is checked only as requested.
        EXPECT_TRUE(QFontInfo(widget->font()).bold());
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), pushButton ? 11.25 : 9);
    }
    // The geometries of Frame4, Text1 and the option buttons are relative to their frames. These
    // lines pin the nesting: Frame4 inside Frame2, Text1 inside Frame3.
    EXPECT_EQ(control<QGroupBox>("Frame4")->parentWidget()->objectName(), "Frame2");
    EXPECT_EQ(control<QWidget>("Text1")->parentWidget()->objectName(), "Frame3");
    EXPECT_EQ(
        control<QWidget>("ListView1")->toolTip(),
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
        "reveal full names.");
}

TEST_F(Form1Test, TheDesktopFolderIsTheDefaultOutputFolder)
{
    const std::string homeFolder = home.path().string();
    struct Case
    {
        const char* name;
        const char* createFolder; // under home
        const char* userDirs;     // the desktop's line in user-dirs.dirs
        std::string want;
    };
    // All cases run in order on one home, so later cases still have the folders made by earlier
    // ones. The third case has Desktop too, yet gets Schreibtisch because its user-dirs.dirs line
    // wins.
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
        // A new window is opened for each case because the default folder is worked out at start.
        start();
        EXPECT_EQ(text("Text2")->text().toStdString(), c.want);
    }
}

// The panel's rules are OptionsPanel's; here, that its controls show and store them.
TEST_F(Form1Test, RestoresTheStoredOptionsIntoTheControlsAndWritesNothingBack)
{
    const Stored stored{{"Option1", "False"}, {"Option3", "True"}, {"Option6", "False"},
                        {"Option7", "True"},  {"Text1", " | "},    {"Text2", "/srv/out/"}};
    // Every key is given a value. This shows that starting reads them all and writes none back:
    // the store is unchanged apart from Snapshot.
    settings.values = {stored.begin(), stored.end()};
    start();
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"Option3", "Option7"}));
    // With Option7 chosen, Frame4 and its controls are disabled.
    EXPECT_FALSE(frame4Enabled());
    EXPECT_EQ(text("Text1")->text(), " | ");
    EXPECT_EQ(text("Text2")->text(), "/srv/out/");
    EXPECT_EQ(storedBesidesSampleList(settings), stored);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form1Test, EachOptionStoresItsChoiceWhenClickedAndSurvivesARestart)
{
    start();
    for (const char* chosen : {"Option3", "Option4", "Option2", "Option5", "Option1"}) {
        SCOPED_TRACE(chosen);
        // Each click stores True under the clicked option's own key. After a restart, that option
        // shows alongside the untouched Option6, so the two groups are independent.
        option(chosen)->click();
        EXPECT_EQ(settings.values.at(chosen), "True");
        start();
        EXPECT_EQ(selectedOptions(), (std::vector<std::string>{chosen, "Option6"}));
    }

    // Option7 disables Frame4 but leaves Text1, in the other group, usable; choosing Option6 again
    // re-enables Frame4.
    option("Option7")->click();
    EXPECT_FALSE(frame4Enabled());
    EXPECT_TRUE(text("Text1")->isEnabled());
    option("Option6")->click();
    EXPECT_TRUE(frame4Enabled());
    option("Option7")->click();
    EXPECT_EQ(settings.values.at("Option7"), "True");
    // The loop ended with Option1 chosen, so the restart shows Option1 together with Option7.
    start();
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"Option1", "Option7"}));
    EXPECT_FALSE(frame4Enabled());
}

TEST_F(Form1Test, TextBoxesStoreEveryChange)
{
    start();
    for (const char* name : {"Text1", "Text2"}) {
        SCOPED_TRACE(name);
        QLineEdit* box = text(name);
        // Each edit stores the box's whole text immediately, including when it is cleared. Both
        // boxes get the same keys, so after a restart both read ' | '.
        box->setFocus();
        box->clear();
        EXPECT_EQ(settings.values[name], "");
        QTest::keyClick(box, Qt::Key_A);
        EXPECT_EQ(settings.values[name], "a");
        QTest::keyClick(box, Qt::Key_B);
        EXPECT_EQ(settings.values[name], "ab");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(settings.values[name], "a");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(settings.values[name], "");
        QTest::keyClicks(box, " | ");
        EXPECT_EQ(settings.values[name], " | ");
    }
    start();
    EXPECT_EQ(text("Text1")->text(), " | ");
    EXPECT_EQ(text("Text2")->text(), " | ");
}

TEST_F(Form1Test, PushButton7PutsThePickedFolderIntoText2)
{
    start();
    dialogs.folderAnswers.push_back("/data/out");
    QTest::mouseClick(control<QPushButton>("PushButton7"), Qt::LeftButton);
    // The folder picker is asked exactly once, with this prompt. The picked path gains a trailing
    // slash in both Text2 and the store.
    EXPECT_EQ(dialogs.folderPickers, (std::vector<Picker>{{"Please select folder:", ""}}));
    EXPECT_EQ(text("Text2")->text(), "/data/out/");
    EXPECT_EQ(settings.values.at("Text2"), "/data/out/");
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Text2's own change handler stores it; its failure belongs to the button whose step set the text.
TEST_F(Form1Test, AFailureOfText2sHandlerIsReportedByPushButton7)
{
    start();
    // Writes under Text2 fail, so the change handler cannot store the value, yet Text2 keeps the
    // new text. The error box names PushButton7_Click with label 106, and one Ok answer is queued
    // for it.
    settings.failWrites = {"Text2"};
    dialogs.folderAnswers.push_back("/data/out");
    dialogs.boxAnswers = {BoxAnswer::Ok};
    QTest::mouseClick(control<QPushButton>("PushButton7"), Qt::LeftButton);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{errorText(std::string(test::MemorySettings::kWriteFailure),
                                                          "PushButton7_Click", 106),
                                                "Application Error", BoxStyle::OkWarning}}));
    EXPECT_EQ(text("Text2")->text(), "/data/out/");
}

TEST_F(Form1Test, PointerFollowsTheHoverRulesAndKeepsTheHourglass)
{
    start();
    // The window itself is the background. buttons holds the six push buttons; plain holds the
    // frames, Text1 and the list's viewport, none of which show the hand.
    QWidget* background = form.get();
    QWidget* buttons[] = {control<QWidget>("PushButton1"), control<QWidget>("PushButton2"),
                          control<QWidget>("PushButton3"), control<QWidget>("PushButton5"),
                          control<QWidget>("PushButton6"), control<QWidget>("PushButton7")};
    QWidget* plain[] = {background,
                        control<QWidget>("Frame2"),
                        control<QWidget>("Frame3"),
                        control<QWidget>("Frame4"),
                        control<QWidget>("Text1"),
                        control<QTreeWidget>("ListView1")->viewport()};

    for (QWidget* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Each button is entered from the background, so every case is a fresh change of hover.
        moveOver(background);
        moveOver(button);
        EXPECT_EQ(form->pointer(), Form1::kPointerCustom);
        EXPECT_EQ(form->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(form->cursor().hotSpot(), QPoint(5, 0)); // as HAND-M.CUR says
    }
    for (QWidget* widget : plain) {
        SCOPED_TRACE(widget->objectName().toStdString());
        // Each plain widget is entered from a button, so the hand must be removed, not merely
        // never set.
        moveOver(buttons[0]);
        moveOver(widget);
        EXPECT_EQ(form->pointer(), kPointerDefault);
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    }
    moveOver(buttons[0]);
    // Clicking an option while the hand shows returns the pointer to the default.
    option("Option5")->click();
    EXPECT_EQ(form->pointer(), kPointerDefault);

    // Once the pointer is busy, hovering over buttons, moving to plain widgets and clicking
    // options must all leave the hourglass in place.
    form->setPointer(kPointerBusy);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
    moveOver(buttons[5]);
    moveOver(plain[0]);
    moveOver(plain[4]);
    option("Option1")->click();
    option("Option5")->click();
    EXPECT_EQ(form->pointer(), kPointerBusy);
    EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
}

TEST_F(Form1Test, SupportFilesBesideTheProgramGiveSkinAndHand)
{
    test::TempDir bare;
    // A program folder without support files gives an empty style sheet, and the custom pointer
    // then looks like the arrow.
    start(bare.path().string());
    EXPECT_EQ(form->styleSheet(), "");
    form->setPointer(Form1::kPointerCustom);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor); // no hand image: the custom pointer looks default

    start();
    EXPECT_EQ(form->styleSheet().toStdString(), test::readFile(PADWRIGHT_SKIN_FILE));

    // Made as the program makes it, the window looks beside its program first.
    Form1 plain(dialogs, settings);
    // A Form1 built without a folder argument loads the same skin as a start() on the executable's
    // folder.
    EXPECT_EQ(plain.styleSheet().toStdString(), test::readFile(PADWRIGHT_SKIN_FILE));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Form1Test, AnUnreadableSupportFileIsReported)
{
    test::TempDir folder;
    // A folder at the skin's path makes reading the skin fail, and a text file at the cursor's
    // path makes the image load fail. Both Ok answers are queued so start-up can get past each
    // box.
    std::filesystem::create_directories(folder / "x" / "o.cjs"); // a folder where the skin belongs
    test::writeFile(folder / "HAND-M.CUR", "not an image");
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok};
    start(folder.path().string());

    // The skin failure comes first, from Form_Load label 100, then the pointer failure from label
    // 110. Only the opening words and the origin of each message are checked.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].text.substr(0, 26), "Cannot read the skin file ");
    EXPECT_NE(dialogs.boxes[0].text.find("\r\nin Padwright2021/08/31.Form1.Form_Load at line 100\r\r"),
              std::string::npos);
    EXPECT_EQ(dialogs.boxes[1].text.substr(0, 28), "Cannot load the pointer imag");
    EXPECT_NE(dialogs.boxes[1].text.find("\r\nin Padwright2021/08/31.Form1.Form_Load at line 110\r\r"),
              std::string::npos);
    EXPECT_EQ(form->windowTitle(), "Padwright"); // start-up went on
    EXPECT_EQ(selectedOptions(), (std::vector<std::string>{"Option1", "Option6"}));
}

} // namespace
} // namespace padwright
