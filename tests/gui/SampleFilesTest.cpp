#include "gui/WindowTest.h"
#include "padwright/Config.h"
#include "samples/Cipher.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using Box = test::ScriptedDialogs::Box;

const Box kQuestion{"Would you like this software to open the folder where these sample files are stored "
                    "(so that you can view them before working with them)?",
                    "Padwright", BoxStyle::YesNo};

const std::function<void()> kNoEvents = [] {};

// The window started from a program folder of its own, whose name is not ASCII, with a Samples
// folder beside it.
class SampleFilesTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fs::create_directories(samples());
    }

    MainWindow& startHere()
    {
        form.reset();
        form = std::make_unique<MainWindow>(dialogs, settings, program().string());
        form->show();
        return *form;
    }

    fs::path program() const { return programParent / "Pr\xC3\xB6gram"; }
    fs::path samples() const { return program() / "Samples"; }

    std::string sample(const char* name) const { return (samples() / name).string(); }

    void addSamples(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            test::writeFile(samples() / name, "x, y\n");
    }

    // The recorded list as it was before it was enciphered.
    std::string recordedList()
    {
        return decipherText(settings.readSetting("Snapshot", "(none)"), config::kSampleKey, kNoEvents);
    }

    void clickLoadSamples(BoxAnswer answer)
    {
        dialogs.boxes.clear();
        dialogs.boxAnswers.push_back(answer);
        QTest::mouseClick(control<QPushButton>("samplesButton"), Qt::LeftButton);
    }

    test::TempDir programParent;
};

// The rules of the list and of the button are SamplesPanel's (tests/samples/SamplesPanelTest.cpp);
// these tests prove the window's part: the folder beside the program, the built-in key, the rows of
// fileList and the boxes.
TEST_F(SampleFilesTest, TheFirstStartRecordsTheSamplesAndAClickAddsThem)
{
    addSamples({"b.csv", "\xC3\xBC.csv"});
    startHere();
    EXPECT_EQ(recordedList(), sample("b.csv") + "|" + sample("\xC3\xBC.csv"));

    addRows({"/elsewhere/first.csv"});
    dialogs.allowOpenFolder = true;
    clickLoadSamples(BoxAnswer::Yes);
    EXPECT_EQ(rows(), (QStringList{"/elsewhere/first.csv", QString::fromStdString(sample("b.csv")),
                                   QString::fromStdString(sample("\xC3\xBC.csv"))}));
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});
    EXPECT_EQ(dialogs.openedFolders, std::vector<std::string>{samples().string() + "/"});
}

TEST_F(SampleFilesTest, AFailureOfTheButtonIsShownInTheErrorBox)
{
    addSamples({"a.csv"});
    startHere();
    settings.breakStore();
    dialogs.boxAnswers.push_back(BoxAnswer::Ok);
    QTest::mouseClick(control<QPushButton>("samplesButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.boxes,
              (std::vector<Box>{{std::string(test::MemorySettings::kReadFailure) +
                                     "\r\nin Padwright2021/08/31.Form1.PushButton6_Click at line 100\r\r"
                                     "Please email screenshot of this message to " +
                                     config::kSupportEmail,
                                 "Application Error", BoxStyle::OkWarning}}));
    EXPECT_EQ(rows(), QStringList{});
}

// Start-up reports a failure to record the list, and goes on with the list's column.
TEST_F(SampleFilesTest, AFailureToRecordIsReportedByStartUp)
{
    addSamples({"a.csv"});
    settings.values = {{"SampleKey", ""}};
    dialogs.boxAnswers.push_back(BoxAnswer::Ok);
    startHere();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find("\r\nin Padwright2021/08/31.Form1.Form_Load at line 116\r\r"),
              std::string::npos)
        << dialogs.boxes[0].text;
    EXPECT_EQ(settings.readSetting("Snapshot", "(none)"), "(none)");
    EXPECT_EQ(list()->headerItem()->text(0), "CSV File(s)");
}

} // namespace
} // namespace padwright
