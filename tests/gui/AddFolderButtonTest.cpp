/*
 * Drives the Add Folder button of the main window through scripted dialogs. SetUp fills a
 * temporary tree with files of several kinds; a click then answers the extension prompt and the
 * folder picker from queued answers, and the tests check the dialogs shown, the rows added, the
 * settings stored and the mouse pointer during and after the scan.
 */
#include "gui/WindowTest.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using Input = test::ScriptedDialogs::Input;
using Picker = test::ScriptedDialogs::FolderPicker;

const std::string kPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";

class AddFolderButtonTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const char* name : {"b.csv", "a.csv", "~a.csv", "a~.csv", ".h.csv", ".r.csv", "notes.txt",
                                 "sub/c.csv", "sub/deep/d.csv", "sub2/e.txt"}) {
            fs::create_directories((tree / name).parent_path());
            test::writeFile(tree / name, "x,y\n");
        }
        // Clearing owner write makes .r.csv read-only, the only dot-named file that the expected
        // rows keep.
        fs::permissions(tree / ".r.csv", fs::perms::owner_write, fs::perm_options::remove);
    }

    void clickAddAll() { QTest::mouseClick(control<QPushButton>("addFolderButton"), Qt::LeftButton); }

    QStringList inTree(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names)
            paths << QString::fromStdString((tree / name.toStdString()).string());
        return paths;
    }

    std::string folder() const { return tree.path().string(); }

    // Returns "(none)" when the key was never written, so a missing setting is told apart from an
    // empty one.
    std::string stored(const char* key) { return settings.readSetting(key, "(none)"); }

    test::TempDir tree;
};

// The prompt's and the picker's rules are ListPanel's; here, that the button reaches them.
TEST_F(AddFolderButtonTest, AddsTheFolderTreesFilesAndRemembersTheChoice)
{
    start();
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder());
    clickAddAll();
    EXPECT_EQ(dialogs.inputs, (std::vector<Input>{{kPrompt, "Padwright", "csv"}}));
    EXPECT_EQ(dialogs.folderPickers, (std::vector<Picker>{{"Please select folder:", ""}}));
    // "~a.csv" begins with a tilde and ".h.csv" is hidden + archive; ".r.csv" is hidden and
    // read-only.
    EXPECT_EQ(rows(), inTree({".r.csv", "a.csv", "a~.csv", "b.csv", "sub/c.csv", "sub/deep/d.csv"}));
    // Both the typed extension and the picked folder are saved for the next use.
    EXPECT_EQ(stored("Extension"), "csv");
    EXPECT_EQ(stored("LastFolder"), folder());
    EXPECT_EQ(form->pointer(), kPointerDefault);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The window shows the hourglass while it scans, and refuses to clear the list meanwhile.
TEST_F(AddFolderButtonTest, TheWindowIsBusyWhileItScans)
{
    start();
    // With events processed at every point, the probe below runs each time the scan yields to the
    // window.
    processEventsAtEveryPoint();
    addRows({"kept"});
    std::set<int> pointers;
    // pointers collects every pointer seen while events are processed; holding only kPointerBusy
    // shows that the hourglass covers the whole scan.
    test::WhileProcessingEvents probe([&] {
        pointers.insert(form->pointer());
        QTest::mouseClick(control<QPushButton>("clearListButton"), Qt::LeftButton);
    });
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder());
    clickAddAll();
    EXPECT_EQ(pointers, std::set<int>{kPointerBusy});
    EXPECT_EQ(form->pointer(), kPointerDefault);
    // Seven rows are "kept" plus the six files found, showing that each Clear List click during
    // the scan was refused.
    EXPECT_EQ(rows().size(), 7) << rows().join(" ").toStdString();
    EXPECT_EQ(rows().front(), "kept");
}

} // namespace
} // namespace padwright
