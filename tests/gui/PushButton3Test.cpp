/*
 * Exercises the button that adds every matching file in a folder: the extension prompt, the folder
 * picker, which files the recursive scan lists, and what is remembered under Extension and
 * LastFolder. SetUp builds a tree of csv and txt files in a temporary folder, including a
 * tilde-prefixed name, dot-prefixed names and a read-only file. The listed results therefore show
 * which names the scan passes over. The cases within a test run in order on one window, so the
 * default each prompt offers and the folder each picker starts from come from what the previous
 * case stored.
 */
#include "gui/WindowTest.h"
#include "padwright/Config.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using Box = test::ScriptedDialogs::Box;
using Input = test::ScriptedDialogs::Input;
using Picker = test::ScriptedDialogs::FolderPicker;

// The prompt as the window passes it to the input box, with bare CRs as line breaks.
const std::string kPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";

class PushButton3Test : public test::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Files under sub/, sub/deep/ and sub2/ test the recursion; notes.txt and e.txt match only
        // a txt or * extension.
        for (const char* name : {"b.csv", "a.csv", "~a.csv", "a~.csv", ".h.csv", ".r.csv", "notes.txt",
                                 "sub/c.csv", "sub/deep/d.csv", "sub2/e.txt"}) {
            fs::create_directories((tree / name).parent_path());
            test::writeFile(tree / name, "x,y\n");
        }
        // Removing owner write makes .r.csv read-only; it is still expected among the results.
        fs::permissions(tree / ".r.csv", fs::perms::owner_write, fs::perm_options::remove);
    }

    // One click runs the whole prompt, picker and scan before returning, answered by the scripted
    // dialogs.
    void clickAddAll() { QTest::mouseClick(control<QPushButton>("PushButton3"), Qt::LeftButton); }

    // Turns tree-relative names into full paths, keeping their order, for comparison with rows().
    QStringList inTree(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names)
            paths << QString::fromStdString((tree / name.toStdString()).string());
        return paths;
    }

    std::string folder() const { return tree.path().string(); }

    // "(none)" marks a key that was never written, as distinct from one written empty.
    std::string stored(const char* key) { return settings.ReadSetting(key, "(none)"); }

    test::TempDir tree;
};

// Every flow through the prompt and the picker, one after the other on one window.
TEST_F(PushButton3Test, AsksForTheExtensionAndTheFolderAndRemembersBoth)
{
    // Rows come level by level, and each level's files come before any file one level deeper. In
    // allFiles this puts sub2/e.txt ahead of sub/deep/d.csv. ~a.csv and .h.csv never appear.
    const QStringList csvFiles =
        inTree({".r.csv", "a.csv", "a~.csv", "b.csv", "sub/c.csv", "sub/deep/d.csv"});
    const QStringList allFiles = inTree(
        {".r.csv", "a.csv", "a~.csv", "b.csv", "notes.txt", "sub/c.csv", "sub2/e.txt", "sub/deep/d.csv"});
    struct Case
    {
        const char* name;
        std::optional<std::string> answer;
        std::optional<std::string> picked; // nullopt: the picker must not open
        const char* offered;               // the prompt's default answer
        std::string startFolder;           // the picker's
        QStringList added;
        const char* extension;
        std::string lastFolder;
    };
    // The second case answers the picker with a trailing slash and still stores the folder without
    // one. An empty picker answer is Cancel, yet its extension is kept, so the next prompt offers
    // txt. After a Cancel the picker never opens and LastFolder stays as before.
    const Case cases[] = {
        // "~a.csv" begins with a tilde and ".h.csv" is hidden + archive; ".r.csv" is hidden and
        // read-only.
        {"first use offers csv", "csv", folder(), "csv", "", csvFiles, "csv", folder()},
        {"* lists every file, again", "*", folder() + "/", "csv", folder(), allFiles, "*", folder()},
        {"Cancel in the picker keeps the new extension", "txt", "", "*", folder(), {}, "txt", folder()},
        {"Cancel in the prompt", std::nullopt, std::nullopt, "txt", "", {}, "txt", folder()},
        {"an empty answer is Cancel", "", std::nullopt, "txt", "", {}, "txt", folder()},
        {"txt", "txt", folder(), "txt", folder(), inTree({"notes.txt", "sub2/e.txt"}), "txt", folder()},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list and the dialog records are cleared for each case, so the expectations cover
        // only that case's click; the stored settings carry over.
        list()->clear();
        dialogs.inputs.clear();
        dialogs.folderPickers.clear();
        dialogs.inputAnswers.push_back(c.answer);
        if (c.picked)
            dialogs.folderAnswers.push_back(*c.picked);
        clickAddAll();
        // Exactly one prompt per click, offering the extension stored so far.
        EXPECT_EQ(dialogs.inputs, (std::vector<Input>{{kPrompt, "Padwright", c.offered}}));
        const std::vector<Picker> pickers =
            c.picked ? std::vector<Picker>{{"Please select folder:", c.startFolder}} : std::vector<Picker>{};
        EXPECT_EQ(dialogs.folderPickers, pickers);
        EXPECT_EQ(rows(), c.added);
        EXPECT_EQ(stored("Extension"), c.extension);
        EXPECT_EQ(stored("LastFolder"), c.lastFolder);
        // The pointer is back to the default after every flow, including cancels.
        EXPECT_EQ(form->pointer(), Form1::kPointerDefault);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PushButton3Test, CancelledFirstStoresNothing)
{
    start();
    // The first prompt is cancelled, which writes nothing.
    dialogs.inputAnswers.push_back(std::nullopt);
    clickAddAll();
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back("");
    clickAddAll();
    // The extension is stored once the prompt is answered, even though the picker is then
    // cancelled; LastFolder is never written.
    EXPECT_EQ(stored("Extension"), "csv");
    EXPECT_EQ(stored("LastFolder"), "(none)");
}

TEST_F(PushButton3Test, FilesAlreadyListedAreAddedAgain)
{
    start();
    addRows(inTree({"a.csv"}));
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder() + "/sub");
    clickAddAll();
    // The scan's rows follow the row already in the list.
    EXPECT_EQ(rows(), inTree({"a.csv", "sub/c.csv", "sub/deep/d.csv"}));
}

// The window shows the hourglass while it scans, and refuses to clear the list meanwhile.
TEST_F(PushButton3Test, TheWindowIsBusyWhileItScans)
{
    start();
    processEventsAtEveryPoint();
    addRows({"kept"});
    std::set<int> pointers;
    // The probe runs while events are processed during the scan. It records the pointer and tries
    // to clear the list through PushButton5.
    test::WhileProcessingEvents probe([&] {
        pointers.insert(form->pointer());
        QTest::mouseClick(control<QPushButton>("PushButton5"), Qt::LeftButton);
    });
    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder());
    clickAddAll();
    EXPECT_EQ(pointers, std::set<int>{Form1::kPointerBusy});
    EXPECT_EQ(form->pointer(), Form1::kPointerDefault);
    // Seven rows: "kept" plus the six csv files in the whole tree, so the clear clicks during the
    // scan removed nothing.
    EXPECT_EQ(rows().size(), 7) << rows().join(" ").toStdString();
    EXPECT_EQ(rows().front(), "kept");
}

TEST_F(PushButton3Test, StoreFailuresAreReportedAndTheFilesStillCome)
{
    start();
    settings.breakStore();
    // Builds the report box expected for a failure raised in PushButton3_Click at the given label.
    const auto report = [](const std::string& description, int label) {
        return Box{description + "\r\nin Padwright2021/08/31.Form1.PushButton3_Click at line " +
                       std::to_string(label) + "\r\rPlease email screenshot of this message to " +
                       config::kSupportEmail,
                   "Application Error", BoxStyle::OkWarning};
    };
    const std::string readFailed(test::MemorySettings::kReadFailure);
    const std::string writeFailed(test::MemorySettings::kWriteFailure);

    dialogs.inputAnswers.push_back("csv");
    dialogs.folderAnswers.push_back(folder() + "/sub");
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok};
    clickAddAll();
    // Four reports, in order: a read and a write at label 100, a read at 104 and a write at 334.
    // Each is answered OK and the click carries on.
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{report(readFailed, 100), report(writeFailed, 100),
                                               report(readFailed, 104), report(writeFailed, 334)}));
    // With the read failed, the prompt offers an empty default.
    EXPECT_EQ(dialogs.inputs, (std::vector<Input>{{kPrompt, "Padwright", ""}}));
    // Scanning sub still lists its files despite every failure.
    EXPECT_EQ(rows(), inTree({"sub/c.csv", "sub/deep/d.csv"}));
    EXPECT_EQ(form->pointer(), Form1::kPointerDefault);
}

} // namespace
} // namespace padwright
