#include "batch/OptionsPanel.h"

#include "base/ErrorReport.h"
#include "fakes/MemorySettings.h"
#include "fakes/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace padwright {
namespace {

using Box = test::ScriptedDialogs::Box;
using Picker = test::ScriptedDialogs::FolderPicker;
using Stored = std::map<std::string, std::string, std::less<>>;

// The panel's controls as plain values. Like the real Text2, a change of text2 runs its change
// handler at once, once the handlers are connected (panel set).
struct FakeWindow final : OptionsWindow, FailureSink
{
    std::array<bool, 8> options{}; // [1] to [7]
    std::string t1;
    std::string t2;
    bool frame4 = true;
    OptionsPanel* panel = nullptr;
    std::vector<Failure> failures;

    bool option(int number) override { return options.at(static_cast<std::size_t>(number)); }
    void setOption(int number, bool value) override
    {
        if (value) {
            const int first = number <= 5 ? 1 : 6;
            const int last = number <= 5 ? 5 : 7;
            for (int other = first; other <= last; ++other)
                options.at(static_cast<std::size_t>(other)) = false;
        }
        options.at(static_cast<std::size_t>(number)) = value;
    }
    std::string text1() override { return t1; }
    void setText1(const std::string& text) override { t1 = text; }
    std::string text2() override { return t2; }
    void setText2(const std::string& text) override
    {
        if (text == t2)
            return;
        t2 = text;
        if (panel)
            panel->Text2_Change();
    }
    void enableFrame4(bool enabled) override { frame4 = enabled; }
    std::string desktopFolder() override { return "/home/u/Desktop/"; }
    std::string applicationTitle() override { return "Padwright"; }
    void report(const Failure& failure) override { failures.push_back(failure); }

    std::vector<int> selected() const
    {
        std::vector<int> numbers;
        for (int number = 1; number <= 7; ++number)
            if (options.at(static_cast<std::size_t>(number)))
                numbers.push_back(number);
        return numbers;
    }
    std::vector<int> failedLabels() const
    {
        std::vector<int> labels;
        for (const Failure& failure : failures)
            labels.push_back(failure.label);
        return labels;
    }
};

class OptionsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { window.panel = &panel; }

    void TearDown() override
    {
        EXPECT_TRUE(dialogs.boxAnswers.empty()) << "a scripted box did not open";
        EXPECT_TRUE(dialogs.folderAnswers.empty()) << "a scripted folder picker did not open";
    }

    // The start-up's restoring, its failures reported as Form_Load's. The window connects its
    // handlers after it.
    void load()
    {
        window.panel = nullptr;
        Trap trap(location::kFormLoad, window);
        panel.Form_Load(trap);
        window.panel = &panel;
    }

    void select(int number)
    {
        window.setOption(number, true);
        switch (number) {
        case 1:
            panel.Option1_Click();
            break;
        case 2:
            panel.Option2_Click();
            break;
        case 3:
            panel.Option3_Click();
            break;
        case 4:
            panel.Option4_Click();
            break;
        case 5:
            panel.Option5_Click();
            break;
        case 6:
            panel.Option6_Click();
            break;
        case 7:
            panel.Option7_Click();
            break;
        }
    }

    FakeWindow window;
    test::ScriptedDialogs dialogs;
    test::MemorySettings settings;
    OptionsPanel panel{window, dialogs, settings, window};
};

TEST_F(OptionsPanelTest, RestoresTheStoredOptionsAndWritesNothing)
{
    struct Case
    {
        const char* name;
        Stored stored;
        std::vector<int> selected;
        bool frame4;
    };
    const Case cases[] = {
        {"nothing stored", {}, {1, 6}, true},
        {"a separator", {{"Option1", "False"}, {"Option3", "True"}}, {3, 6}, true},
        {"beside the input", {{"Option6", "False"}, {"Option7", "True"}}, {1, 7}, false},
        {"the last of several true values", {{"Option2", "True"}, {"Option4", "True"}}, {4, 6}, true},
        {"numbers",
         {{"Option1", "0"}, {"Option5", "-1"}, {"Option6", "0"}, {"Option7", "2.5"}},
         {5, 7},
         false},
        {"none selected", {{"Option1", "False"}, {"Option6", "False"}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window = FakeWindow{};
        settings.values = c.stored;
        load();
        EXPECT_EQ(window.selected(), c.selected);
        EXPECT_EQ(window.frame4, c.frame4);
        EXPECT_EQ(window.t1, "");
        EXPECT_EQ(window.t2, "/home/u/Desktop/");
        EXPECT_EQ(settings.values, c.stored);
        EXPECT_TRUE(window.failures.empty());
    }

    settings.values = {{"Text1", " | "}, {"Text2", "/srv/out/"}};
    load();
    EXPECT_EQ(window.t1, " | ");
    EXPECT_EQ(window.t2, "/srv/out/");
    EXPECT_EQ(settings.values, (Stored{{"Text1", " | "}, {"Text2", "/srv/out/"}}));
}

TEST_F(OptionsPanelTest, BadStoredTruthValuesAreReportedAndStartUpGoesOn)
{
    settings.values = {{"Option3", "maybe"}, {"Option6", ""}, {"Option7", "True"}, {"Text2", "/srv/out/"}};
    window.setOption(3, true);
    load();
    EXPECT_EQ(window.failedLabels(), (std::vector<int>{130, 136}));
    EXPECT_EQ(window.failures.at(0).description, "Type mismatch: \"maybe\" is not True, False or a number");
    EXPECT_EQ(window.failures.at(0).location, location::kFormLoad);
    // Option3 kept its state, which Option1 then took; the steps after them ran.
    EXPECT_EQ(window.selected(), (std::vector<int>{1, 7}));
    EXPECT_FALSE(window.frame4);
    EXPECT_EQ(window.t2, "/srv/out/");
}

TEST_F(OptionsPanelTest, EachUnreadableSettingIsReportedAtItsOwnLabel)
{
    settings.failReads = {"Text1", "Option2", "Option7", "Text2"};
    load();
    EXPECT_EQ(window.failedLabels(), (std::vector<int>{124, 128, 138, 158}));
    EXPECT_EQ(window.failures.at(0).description, test::MemorySettings::kReadFailure);
    EXPECT_EQ(window.selected(), (std::vector<int>{1, 6}));
    EXPECT_TRUE(window.frame4);
}

TEST_F(OptionsPanelTest, EverySeparatorChoiceStoresAllFive)
{
    for (int chosen : {3, 4, 2, 5, 1}) {
        SCOPED_TRACE(chosen);
        select(chosen);
        Stored want;
        for (int number = 1; number <= 5; ++number)
            want["Option" + std::to_string(number)] = number == chosen ? "True" : "False";
        EXPECT_EQ(settings.values, want);
    }
}

TEST_F(OptionsPanelTest, SaveOptionsStoreBothAndSwitchFrame4)
{
    select(7);
    EXPECT_FALSE(window.frame4);
    EXPECT_EQ(settings.values, (Stored{{"Option6", "False"}, {"Option7", "True"}}));
    select(6);
    EXPECT_TRUE(window.frame4);
    EXPECT_EQ(settings.values, (Stored{{"Option6", "True"}, {"Option7", "False"}}));
}

TEST_F(OptionsPanelTest, TextChangesAreStoredAsTheyAre)
{
    for (const char* text : {"a", "", " | "}) {
        window.t1 = text;
        panel.Text1_Change();
        window.setText2(std::string(text) + "2");
        EXPECT_EQ(settings.values, (Stored{{"Text1", text}, {"Text2", std::string(text) + "2"}}));
    }
}

TEST_F(OptionsPanelTest, PushButton7PutsThePickedFolderIntoText2)
{
    window.t2 = "/before/";
    struct Case
    {
        const char* name;
        const char* picked;
        const char* text2;
        const char* lastFolderDot;
    };
    const Case cases[] = {
        {"a folder gets a trailing separator", "/data/out", "/data/out/", "/data/out"},
        {"the root keeps its one separator", "/", "/", "/"},
        {"a picked folder with a separator is stored without it", "/srv/x/", "/srv/x/", "/srv/x"},
        {"Cancel changes nothing", "", "/srv/x/", "/srv/x"},
    };
    std::string startFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.folderPickers.clear();
        dialogs.folderAnswers.push_back(c.picked);
        panel.PushButton7_Click();
        EXPECT_EQ(dialogs.folderPickers, (std::vector<Picker>{{"Please select folder:", startFolder}}));
        EXPECT_EQ(window.t2, c.text2);
        EXPECT_EQ(settings.values, (Stored{{"LastFolderDot", c.lastFolderDot}, {"Text2", c.text2}}));
        startFolder = c.lastFolderDot;
    }
    EXPECT_TRUE(window.failures.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(OptionsPanelTest, PushButton7CancelledFirstStoresNothing)
{
    window.t2 = "/before/";
    dialogs.folderAnswers.push_back("");
    panel.PushButton7_Click();
    EXPECT_EQ(window.t2, "/before/");
    EXPECT_EQ(settings.values, Stored{});
}

// Storing Text2 fails inside its change handler, which PushButton7_Click ran: the failure is
// the button's, at the step that set the text.
TEST_F(OptionsPanelTest, StoreFailuresAreReportedAndTheHandlersGoOn)
{
    settings.breakStore();
    dialogs.folderAnswers.push_back("/data/out");
    panel.PushButton7_Click();
    EXPECT_EQ(window.failedLabels(), (std::vector<int>{100, 104, 106}));
    for (const Failure& failure : window.failures)
        EXPECT_EQ(failure.location, location::kPushButton7Click);
    EXPECT_EQ(window.failures.at(0).description, test::MemorySettings::kReadFailure);
    EXPECT_EQ(window.failures.at(2).description, test::MemorySettings::kWriteFailure);
    EXPECT_EQ(window.t2, "/data/out/");
    EXPECT_TRUE(dialogs.boxes.empty());

    // A handler without a trap of its own shows its failure under the application title.
    const std::string writeFailed(test::MemorySettings::kWriteFailure);
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok};
    window.setText2("/elsewhere/");
    panel.Text1_Change();
    select(7);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{writeFailed, "Padwright", BoxStyle::OkWarning},
                                               {writeFailed, "Padwright", BoxStyle::OkWarning},
                                               {writeFailed, "Padwright", BoxStyle::OkWarning}}));
    EXPECT_FALSE(window.frame4);
    EXPECT_EQ(window.failures.size(), 3u);
}

TEST_F(OptionsPanelTest, TheRunReadsTheSelectedOptions)
{
    struct Case
    {
        int option;
        std::optional<std::string> separator;
    };
    window.t1 = " | ";
    const Case cases[] = {{1, " "}, {2, ","}, {3, ", "}, {4, "\t"}, {5, " | "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        window.setOption(c.option, true);
        EXPECT_EQ(panel.separator(), c.separator);
    }
    window.setOption(5, false);
    EXPECT_EQ(panel.separator(), std::nullopt);

    EXPECT_EQ(panel.saveOption(), BatchWindow::SaveOption::None);
    window.setOption(6, true);
    EXPECT_EQ(panel.saveOption(), BatchWindow::SaveOption::ThisFolder);
    window.setOption(7, true);
    EXPECT_EQ(panel.saveOption(), BatchWindow::SaveOption::BesideOriginal);
}

} // namespace
} // namespace padwright
