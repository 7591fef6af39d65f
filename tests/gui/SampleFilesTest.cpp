#include "gui/WindowTest.h"
#include "padwright/Config.h"
#include "shell/Cipher.h"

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

    Form1& startHere()
    {
        form.reset();
        form = std::make_unique<Form1>(dialogs, settings, program().string());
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
    std::string recordedList(std::string_view key = config::kSampleKey)
    {
        return DecipherText(settings.ReadSetting("Snapshot", "(none)"), key, kNoEvents);
    }

    void clickLoadSamples(BoxAnswer answer)
    {
        dialogs.boxes.clear();
        dialogs.boxAnswers.push_back(answer);
        QTest::mouseClick(control<QPushButton>("PushButton6"), Qt::LeftButton);
    }

    test::TempDir programParent;
};

TEST_F(SampleFilesTest, TheFirstStartRecordsTheSamplesAndTheButtonAddsEachOnce)
{
    addSamples({"b.csv", "a.csv", "\xC3\xBC.csv"});
    startHere();
    const std::string want = sample("a.csv") + "|" + sample("b.csv") + "|" + sample("\xC3\xBC.csv");
    EXPECT_EQ(recordedList(), want);
    EXPECT_NE(settings.ReadSetting("Snapshot", ""), want); // enciphered

    // Recorded once: a sample added later is not offered.
    addSamples({"c.csv"});
    startHere();
    EXPECT_EQ(recordedList(), want);

    addRows({"/elsewhere/first.csv"});
    clickLoadSamples(BoxAnswer::No);
    const QStringList loaded{"/elsewhere/first.csv", QString::fromStdString(sample("a.csv")),
                             QString::fromStdString(sample("b.csv")),
                             QString::fromStdString(sample("\xC3\xBC.csv"))};
    EXPECT_EQ(rows(), loaded);
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});
    EXPECT_TRUE(dialogs.openedFolders.empty());

    // The second press finds them all listed, and still asks.
    dialogs.allowOpenFolder = true;
    clickLoadSamples(BoxAnswer::Yes);
    EXPECT_EQ(rows(), loaded);
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});
    EXPECT_EQ(dialogs.openedFolders, std::vector<std::string>{samples().string() + "/"});
}

TEST_F(SampleFilesTest, ADeletedSampleIsSkipped)
{
    addSamples({"a.csv", "b.csv", "c.csv"});
    startHere();
    fs::remove(samples() / "b.csv");
    clickLoadSamples(BoxAnswer::No);
    EXPECT_EQ(rows(), (QStringList{QString::fromStdString(sample("a.csv")),
                                   QString::fromStdString(sample("c.csv"))}));
}

// Nothing recorded: the next start tries again, and the button adds nothing but still asks.
TEST_F(SampleFilesTest, AnEmptyOrMissingSampleFolderIsRecordedAgainAtTheNextStart)
{
    fs::remove(samples());
    startHere();
    EXPECT_EQ(settings.ReadSetting("Snapshot", "(none)"), "");
    clickLoadSamples(BoxAnswer::No);
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});

    fs::create_directories(samples());
    startHere();
    EXPECT_EQ(settings.ReadSetting("Snapshot", "(none)"), "");

    addSamples({"a.csv"});
    startHere();
    EXPECT_EQ(recordedList(), sample("a.csv"));
}

// The built-in key is only the default: a stored SampleKey takes its place.
TEST_F(SampleFilesTest, AStoredKeyReplacesTheBuiltInOne)
{
    addSamples({"a.csv"});
    settings.values = {{"SampleKey", "\x7F~Other key"}};
    startHere();
    EXPECT_EQ(recordedList("\x7F~Other key"), sample("a.csv"));
    clickLoadSamples(BoxAnswer::No);
    EXPECT_EQ(rows(), QStringList{QString::fromStdString(sample("a.csv"))});
}

TEST_F(SampleFilesTest, AFailureIsReportedAtLine100AndEndsTheHandler)
{
    addSamples({"a.csv"});
    startHere();
    settings.breakStore();
    dialogs.boxAnswers.push_back(BoxAnswer::Ok);
    QTest::mouseClick(control<QPushButton>("PushButton6"), Qt::LeftButton);
    EXPECT_EQ(dialogs.boxes,
              (std::vector<Box>{{std::string(test::MemorySettings::kReadFailure) +
                                     "\r\nin Padwright2021/08/31.Form1.PushButton6_Click at line 100\r\r"
                                     "Please email screenshot of this message to " +
                                     config::kSupportEmail,
                                 "Application Error", BoxStyle::OkWarning}}));
    EXPECT_EQ(rows(), QStringList{});
}

// Start-up reports a failure to record the list, and goes on.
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
    EXPECT_EQ(settings.ReadSetting("Snapshot", "(none)"), "(none)");
    EXPECT_EQ(form->windowTitle(), "Padwright");
}

} // namespace
} // namespace padwright
