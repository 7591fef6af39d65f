/*
 * Tests SamplesPanel with a FakeWindow that is both its window and its failure sink, plus scripted
 * dialogs and settings in memory. At the first start that finds files, startUp joins the Samples
 * folder's paths with '|' in byte order, enciphers them under the key and stores them as Snapshot.
 * loadSamples deciphers that list and appends each recorded file that still exists and is not yet
 * a row. Then it asks whether to open the folder. Failures are reported with a location and a
 * label number.
 */
#include "samples/SamplesPanel.h"

#include "TempDir.h"
#include "base/ErrorReport.h"
#include "fakes/MemorySettings.h"
#include "fakes/ScriptedDialogs.h"
#include "samples/Cipher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Box = test::ScriptedDialogs::Box;

const std::function<void()> kNoEvents = [] {};
constexpr const char* kBuiltInKey = "Built-in\x7F key";

const Box kQuestion{"Would you like this software to open the folder where these sample files are stored "
                    "(so that you can view them before working with them)?",
                    "Padwright", BoxStyle::YesNo};

struct FakeWindow final : SamplesWindow, FailureSink
{
    Strings rows;
    int pumps = 0;
    std::vector<Failure> failures;

    int rowCount() override { return static_cast<int>(rows.size()); }
    // Rows are numbered from 1, so row 1 is the first element.
    std::string listRow(int row) override { return rows.at(static_cast<std::size_t>(row - 1)); }
    void appendRow(std::string_view path) override { rows.emplace_back(path); }
    void pumpEvents() override { ++pumps; }
    std::string applicationTitle() override { return "Padwright"; }
    void report(const Failure& failure) override { failures.push_back(failure); }
};

// A Samples folder, whose name is not ASCII, in a temporary program folder.
class SamplesPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(samples()); }
    void TearDown() override { EXPECT_TRUE(dialogs.boxAnswers.empty()) << "a scripted box did not open"; }

    fs::path samples() const { return program / "S\xC3\xA4mples"; }
    // The slash follows the folder path, matching the trailing slash the panel is given.
    std::string sample(const char* name) const { return samples().string() + "/" + name; }

    void addSamples(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            test::writeFile(samples() / name, "x, y\n");
    }

    void start()
    {
        Trap trap(location::kStartUp, window);
        panel.startUp(trap);
    }

    void click(BoxAnswer answer)
    {
        // Boxes are cleared so each click's checks see only its own question, and one answer is
        // queued for it.
        dialogs.boxes.clear();
        dialogs.boxAnswers.push_back(answer);
        panel.loadSamples();
    }

    // The recorded list as it was before it was enciphered.
    std::string recordedList(std::string_view key = kBuiltInKey) const
    {
        return decipherText(settings.readSetting("Snapshot", "(none)"), key, kNoEvents);
    }

    test::TempDir program;
    FakeWindow window;
    test::ScriptedDialogs dialogs;
    test::MemorySettings settings;
    // The window serves as both the panel's window and its failure sink.
    SamplesPanel panel{window, dialogs, settings, window, samples().string() + "/", kBuiltInKey};
};

TEST_F(SamplesPanelTest, TheFirstStartRecordsTheFolderInByteOrderAndLaterStartsKeepIt)
{
    // Byte order puts .hidden first and the name whose leading byte is above 0x7F last.
    addSamples({"b.csv", "a.csv", "\xC3\xBC.csv", ".hidden"});
    start();
    const std::string want =
        sample(".hidden") + "|" + sample("a.csv") + "|" + sample("b.csv") + "|" + sample("\xC3\xBC.csv");
    EXPECT_EQ(recordedList(), want);
    EXPECT_NE(settings.readSetting("Snapshot", ""), want);  // enciphered
    // One pump per byte of the list, as the cipher calls back before every byte.
    EXPECT_EQ(window.pumps, static_cast<int>(want.size())); // the window runs while it is enciphered

    addSamples({"c.csv"});
    // c.csv, added after the record, does not change it: a non-empty list is kept.
    start();
    EXPECT_EQ(recordedList(), want);
    EXPECT_TRUE(window.failures.empty());
}

TEST_F(SamplesPanelTest, TheButtonAddsEachRecordedFileOnceAndAlwaysAsks)
{
    addSamples({"a.csv", "b.csv", "c.csv", "d.csv"});
    start();
    fs::remove(samples() / "c.csv");
    window.rows = {"/elsewhere/first.csv", sample("b.csv")};

    // c.csv was removed after recording and b.csv is already a row, so only a.csv and d.csv are
    // added, after the existing rows.
    click(BoxAnswer::No);
    const Strings loaded{"/elsewhere/first.csv", sample("b.csv"), sample("a.csv"), sample("d.csv")};
    EXPECT_EQ(window.rows, loaded);
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});
    EXPECT_TRUE(dialogs.openedFolders.empty());

    dialogs.allowOpenFolder = true;
    // A second click adds nothing new; answered Yes, it opens the folder path with its trailing
    // slash.
    click(BoxAnswer::Yes);
    EXPECT_EQ(window.rows, loaded);
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});
    EXPECT_EQ(dialogs.openedFolders, Strings{samples().string() + "/"});
    EXPECT_TRUE(window.failures.empty());
}

// Nothing recorded: the next start tries again, and the button adds nothing but still asks.
TEST_F(SamplesPanelTest, AnEmptyOrMissingFolderIsRecordedAgainAtTheNextStart)
{
    fs::remove(samples());
    start();
    // A missing folder stores an empty value instead of leaving the default, and the next start
    // records again over it.
    EXPECT_EQ(settings.readSetting("Snapshot", "(none)"), "");
    click(BoxAnswer::No);
    EXPECT_EQ(window.rows, Strings{});
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});

    fs::create_directories(samples());
    start();
    EXPECT_EQ(settings.readSetting("Snapshot", "(none)"), "");

    addSamples({"a.csv"});
    start();
    EXPECT_EQ(recordedList(), sample("a.csv"));
    EXPECT_TRUE(window.failures.empty());
}

// Without a start, the button deciphers the stored list's default, which names no file.
TEST_F(SamplesPanelTest, TheButtonBeforeAnyRecordAddsNothing)
{
    addSamples({"a.csv"});
    click(BoxAnswer::No);
    EXPECT_EQ(window.rows, Strings{});
    EXPECT_EQ(dialogs.boxes, std::vector<Box>{kQuestion});
    EXPECT_TRUE(window.failures.empty());
}

TEST_F(SamplesPanelTest, AStoredKeyReplacesTheBuiltInOne)
{
    addSamples({"a.csv"});
    // The stored key replaces the one given to the constructor, both for recording and for
    // loading.
    settings.values = {{"SampleKey", "\x7F~Other key"}};
    start();
    EXPECT_EQ(recordedList("\x7F~Other key"), sample("a.csv"));
    click(BoxAnswer::No);
    EXPECT_EQ(window.rows, Strings{sample("a.csv")});
}

TEST_F(SamplesPanelTest, StartUpReportsItsFailuresUnderTheStartUpsLocation)
{
    struct Case
    {
        const char* name;
        test::MemorySettings settings;
        int label;
        std::string description;
    };
    test::MemorySettings unreadable;
    unreadable.failReads = {"Snapshot"};
    test::MemorySettings unwritable;
    unwritable.failWrites = {"Snapshot"};
    test::MemorySettings noKey;
    noKey.values = {{"SampleKey", ""}};
    // Read failures carry label 114, while store and cipher failures carry 116; the empty-key
    // case's description is not checked.
    const Case cases[] = {
        {"the stored list cannot be read", unreadable, 114, std::string(test::MemorySettings::kReadFailure)},
        {"the list cannot be stored", unwritable, 116, std::string(test::MemorySettings::kWriteFailure)},
        {"an empty key cannot encipher", noKey, 116, ""},
    };
    addSamples({"a.csv"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow failing;
        test::MemorySettings store = c.settings;
        SamplesPanel started(failing, dialogs, store, failing, samples().string() + "/", kBuiltInKey);
        Trap trap(location::kStartUp, failing);
        started.startUp(trap);
        ASSERT_EQ(failing.failures.size(), 1u);
        EXPECT_EQ(failing.failures[0].location, location::kStartUp);
        EXPECT_EQ(failing.failures[0].label, c.label);
        if (!c.description.empty()) {
            EXPECT_EQ(failing.failures[0].description, c.description);
        }
        // No failing start leaves a Snapshot behind.
        EXPECT_FALSE(store.values.contains("Snapshot"));
    }
}

TEST_F(SamplesPanelTest, AFailureOfTheButtonIsReportedAtLine100AndEndsIt)
{
    addSamples({"a.csv"});
    start();
    // With the store broken, reading the list fails at once: label 100, no rows added and no
    // question asked.
    settings.breakStore();
    panel.loadSamples();
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.failures[0].location, location::kLoadSamples);
    EXPECT_EQ(window.failures[0].label, 100);
    EXPECT_EQ(window.failures[0].description, test::MemorySettings::kReadFailure);
    EXPECT_EQ(window.rows, Strings{});
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
} // namespace padwright
