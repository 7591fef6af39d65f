/*
 * Tests OptionsPanel against a FakeWindow, scripted dialogs and in-memory settings. The tests
 * cover restoring the stored options at start-up, storing each change, choosing an output folder,
 * reading the choices for a run, and the layout options dialog. FakeWindow holds each control as a
 * plain value and is also the FailureSink that collects reported failures. The fixture connects
 * the panel's handlers, and load() runs startUp under a Trap with the handlers cut off. TearDown
 * then requires every scripted dialog answer to have been used.
 */
#include "batch/OptionsPanel.h"

#include "base/ErrorReport.h"
#include "fakes/MemorySettings.h"
#include "fakes/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace padwright {
namespace {

using Box = test::ScriptedDialogs::Box;
using Picker = test::ScriptedDialogs::FolderPicker;
using Stored = std::map<std::string, std::string, std::less<>>;
using Choice = OptionsWindow::Choice;
using Choices = std::vector<Choice>;
// Short names for the radio choices, so the tables below stay on one line.
constexpr Choice kBlank = Choice::SeparatorBlank;
constexpr Choice kComma = Choice::SeparatorComma;
constexpr Choice kCommaBlank = Choice::SeparatorCommaBlank;
constexpr Choice kTab = Choice::SeparatorTab;
constexpr Choice kOther = Choice::SeparatorOther;
constexpr Choice kToFolder = Choice::SaveToFolder;
constexpr Choice kBesideOriginal = Choice::SaveBesideOriginal;

// The panel's controls as plain values. Like the real outputFolderEdit, a change of outputFolderText runs its
// change handler at once, once the handlers are connected (panel set).
struct FakeWindow final : OptionsWindow, FailureSink
{
    // A choice that was never set reads as false, because operator[] inserts false.
    std::map<Choice, bool> chosen;
    std::string t1;
    std::string t2;
    bool outputFolderGroup = true;
    std::string layoutSummary = "(never set)";
    OptionsPanel* panel = nullptr;
    std::vector<Failure> failures;

    bool isChosen(Choice choice) override { return chosen[choice]; }
    // Works like radio groups: setting a choice on clears every other choice in its group, either
    // the separators or the save choices. Setting a choice off clears only that choice.
    void setChosen(Choice choice, bool value) override
    {
        if (value) {
            const bool separator =
                std::ranges::find(kSeparatorChoices, choice) != std::end(kSeparatorChoices);
            for (Choice other : separator ? std::span<const Choice>(kSeparatorChoices) : kSaveChoices)
                chosen[other] = false;
        }
        chosen[choice] = value;
    }
    std::string otherSeparatorText() override { return t1; }
    void setOtherSeparatorText(const std::string& text) override { t1 = text; }
    std::string outputFolderText() override { return t2; }
    // An unchanged text runs no handler. A changed text runs outputFolderChanged only while panel
    // is set, which load() prevents during startUp.
    void setOutputFolderText(const std::string& text) override
    {
        if (text == t2)
            return;
        t2 = text;
        if (panel)
            panel->outputFolderChanged();
    }
    void enableOutputFolder(bool enabled) override { outputFolderGroup = enabled; }
    void setLayoutSummary(const std::string& text) override { layoutSummary = text; }
    // The folder that start-up puts in the output folder edit when no Text2 is stored.
    std::string desktopFolder() override { return "/home/u/Desktop/"; }
    std::string previewFile() override { return previewed; }
    std::string previewed;
    void pumpEvents() override {}
    std::string applicationTitle() override { return "Padwright"; }
    // Failures are kept rather than shown, so tests can compare their labels, descriptions and
    // locations.
    void report(const Failure& failure) override { failures.push_back(failure); }

    // Lists the choices in the map's key order, which is why the expected lists put separators
    // before save choices.
    std::vector<Choice> selected() const
    {
        std::vector<Choice> choices;
        for (const auto& [choice, on] : chosen)
            if (on)
                choices.push_back(choice);
        return choices;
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

    // Any answer left over means a dialog that the test expected never opened.
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.boxAnswers.empty()) << "a scripted box did not open";
        EXPECT_TRUE(dialogs.folderAnswers.empty()) << "a scripted folder picker did not open";
        EXPECT_TRUE(dialogs.layoutAnswers.empty()) << "a scripted layout choice was not entered";
    }

    // The start-up's restoring, its failures reported as startUp's. The window connects its
    // handlers after it.
    void load()
    {
        // Without this, restoring Text2 through setOutputFolderText would run the change handler
        // and write the setting back, but start-up must write nothing.
        window.panel = nullptr;
        Trap trap(location::kStartUp, window);
        panel.startUp(trap);
        window.panel = &panel;
    }

    // Does what a click does: the control is marked first, and then the handler of its group runs,
    // because the panel reads the state back from the window.
    void select(Choice choice)
    {
        window.setChosen(choice, true);
        if (std::ranges::find(OptionsWindow::kSaveChoices, choice) != std::end(OptionsWindow::kSaveChoices))
            panel.saveChoiceChosen();
        else
            panel.separatorChosen();
    }

    FakeWindow window;
    test::ScriptedDialogs dialogs;
    test::MemorySettings settings;
    // The window is passed twice, once as the OptionsWindow and once as the FailureSink. Declaring
    // panel last means window, dialogs and settings are built before it.
    OptionsPanel panel{window, dialogs, settings, window};
};

TEST_F(OptionsPanelTest, RestoresTheStoredOptionsAndWritesNothing)
{
    struct Case
    {
        const char* name;
        Stored stored;
        Choices selected;
        bool outputFolderGroup;
    };
    // Option1 to Option5 are the five separators, and Option6 and Option7 are the two save
    // choices. When nothing is stored, separatorBlank and the output folder are chosen. Each true
    // value chosen on restore clears the group, so of Option2 and Option4 the later one, tab,
    // stays. A nonzero number counts as true and zero counts as false. When every choice is false,
    // none is shown and the output folder group is disabled.
    const Case cases[] = {
        {"nothing stored", {}, {kBlank, kToFolder}, true},
        {"a separator", {{"Option1", "False"}, {"Option3", "True"}}, {kCommaBlank, kToFolder}, true},
        {"beside the input", {{"Option6", "False"}, {"Option7", "True"}}, {kBlank, kBesideOriginal}, false},
        {"the last of several true values",
         {{"Option2", "True"}, {"Option4", "True"}},
         {kTab, kToFolder},
         true},
        {"numbers",
         {{"Option1", "0"}, {"Option5", "-1"}, {"Option6", "0"}, {"Option7", "2.5"}},
         {kOther, kBesideOriginal},
         false},
        {"none selected", {{"Option1", "False"}, {"Option6", "False"}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window also drops the panel pointer, which load() sets again.
        window = FakeWindow{};
        settings.values = c.stored;
        load();
        EXPECT_EQ(window.selected(), c.selected);
        EXPECT_EQ(window.outputFolderGroup, c.outputFolderGroup);
        // When no texts are stored, the other separator is empty and the output folder is the
        // desktop folder.
        EXPECT_EQ(window.t1, "");
        EXPECT_EQ(window.t2, "/home/u/Desktop/");
        EXPECT_EQ(settings.values, c.stored);
        EXPECT_TRUE(window.failures.empty());
    }

    // Stored texts come back exactly as stored, with the blanks around the bar kept.
    settings.values = {{"Text1", " | "}, {"Text2", "/srv/out/"}};
    load();
    EXPECT_EQ(window.t1, " | ");
    EXPECT_EQ(window.t2, "/srv/out/");
    EXPECT_EQ(settings.values, (Stored{{"Text1", " | "}, {"Text2", "/srv/out/"}}));
}

TEST_F(OptionsPanelTest, BadStoredTruthValuesAreReportedAndStartUpGoesOn)
{
    settings.values = {{"Option3", "maybe"}, {"Option6", ""}, {"Option7", "True"}, {"Text2", "/srv/out/"}};
    // Set in advance to show that a failed read leaves the control untouched.
    window.setChosen(kCommaBlank, true);
    load();
    // "maybe" for Option3 and an empty Option6 are each refused at their own label, while Option7
    // and Text2 are still restored.
    EXPECT_EQ(window.failedLabels(), (std::vector<int>{130, 136}));
    EXPECT_EQ(window.failures.at(0).description, "Type mismatch: \"maybe\" is not True, False or a number");
    EXPECT_EQ(window.failures.at(0).location, location::kStartUp);
    // separatorCommaBlank kept its state, which separatorBlank then took; the steps after them ran.
    EXPECT_EQ(window.selected(), (Choices{kBlank, kBesideOriginal}));
    EXPECT_FALSE(window.outputFolderGroup);
    EXPECT_EQ(window.t2, "/srv/out/");
}

TEST_F(OptionsPanelTest, EachUnreadableSettingIsReportedAtItsOwnLabel)
{
    settings.failReads = {"Text1", "Option2", "Option7", "Text2"};
    load();
    // The four failed reads each report their own label. The choices not read keep their start-up
    // state: blank separator and output folder.
    EXPECT_EQ(window.failedLabels(), (std::vector<int>{124, 128, 138, 158}));
    EXPECT_EQ(window.failures.at(0).description, test::MemorySettings::kReadFailure);
    EXPECT_EQ(window.selected(), (Choices{kBlank, kToFolder}));
    EXPECT_TRUE(window.outputFolderGroup);
}

TEST_F(OptionsPanelTest, EverySeparatorChoiceStoresAllFive)
{
    const std::pair<Choice, const char*> separators[] = {
        {kBlank, "Option1"}, {kComma, "Option2"}, {kCommaBlank, "Option3"},
        {kTab, "Option4"},   {kOther, "Option5"},
    };
    // The choices go out of order and the settings are not reset between them, so each step must
    // rewrite all five keys, including setting the previous true key back to False.
    for (std::size_t chosen : {2, 3, 1, 4, 0}) {
        SCOPED_TRACE(separators[chosen].second);
        select(separators[chosen].first);
        Stored want;
        for (std::size_t i = 0; i < std::size(separators); ++i)
            want[separators[i].second] = i == chosen ? "True" : "False";
        EXPECT_EQ(settings.values, want);
    }
}

TEST_F(OptionsPanelTest, SaveOptionsStoreBothAndSwitchTheOutputFolderGroup)
{
    select(kBesideOriginal);
    EXPECT_FALSE(window.outputFolderGroup);
    // Both save keys are written each time, and the output folder group is enabled only for the
    // output folder choice.
    EXPECT_EQ(settings.values, (Stored{{"Option6", "False"}, {"Option7", "True"}}));
    select(kToFolder);
    EXPECT_TRUE(window.outputFolderGroup);
    EXPECT_EQ(settings.values, (Stored{{"Option6", "True"}, {"Option7", "False"}}));
}

TEST_F(OptionsPanelTest, TextChangesAreStoredAsTheyAre)
{
    // The other separator's handler is run by hand, because the fake only runs the output folder
    // handler. The empty text is stored as empty, not skipped.
    for (const char* text : {"a", "", " | "}) {
        window.t1 = text;
        panel.otherSeparatorChanged();
        window.setOutputFolderText(std::string(text) + "2");
        EXPECT_EQ(settings.values, (Stored{{"Text1", text}, {"Text2", std::string(text) + "2"}}));
    }
}

TEST_F(OptionsPanelTest, ChooseOutputFolderPutsThePickedFolderIntoTheEdit)
{
    window.t2 = "/before/";
    struct Case
    {
        const char* name;
        const char* picked;
        const char* outputFolderText;
        const char* lastFolderDot;
    };
    // The cases run in turn: each stored LastFolderDot becomes the folder where the next picker
    // opens. "/data/out" is shown as "/data/out/" and stored as "/data/out". The root "/" is kept
    // as it is in both places. An empty answer is a cancel and leaves the values of the case
    // before it.
    const Case cases[] = {
        {"a folder gets a trailing separator", "/data/out", "/data/out/", "/data/out"},
        {"the root keeps its one separator", "/", "/", "/"},
        {"a picked folder with a separator is stored without it", "/srv/x/", "/srv/x/", "/srv/x"},
        {"Cancel changes nothing", "", "/srv/x/", "/srv/x"},
    };
    // Empty for the first picker, because nothing is stored yet.
    std::string startFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so exactly one picker is expected per call.
        dialogs.folderPickers.clear();
        dialogs.folderAnswers.push_back(c.picked);
        panel.chooseOutputFolder();
        EXPECT_EQ(dialogs.folderPickers, (std::vector<Picker>{{"Please select folder:", startFolder}}));
        EXPECT_EQ(window.t2, c.outputFolderText);
        EXPECT_EQ(settings.values,
                  (Stored{{"LastFolderDot", c.lastFolderDot}, {"Text2", c.outputFolderText}}));
        startFolder = c.lastFolderDot;
    }
    EXPECT_TRUE(window.failures.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(OptionsPanelTest, ChooseOutputFolderCancelledFirstStoresNothing)
{
    window.t2 = "/before/";
    dialogs.folderAnswers.push_back("");
    panel.chooseOutputFolder();
    // A cancel before any pick stores nothing, not even LastFolderDot.
    EXPECT_EQ(window.t2, "/before/");
    EXPECT_EQ(settings.values, Stored{});
}

// Storing outputFolderEdit fails inside its change handler, which chooseOutputFolder ran: the failure is
// the button's, at the step that set the text.
TEST_F(OptionsPanelTest, StoreFailuresAreReportedAndTheHandlersGoOn)
{
    // Every read and write on the settings fails from here on.
    settings.breakStore();
    dialogs.folderAnswers.push_back("/data/out");
    panel.chooseOutputFolder();
    // Three failures, all attributed to the button. The first is a read failure and the third is
    // the failure to write Text2 inside the change handler, yet the edit still shows the picked
    // folder.
    EXPECT_EQ(window.failedLabels(), (std::vector<int>{100, 104, 106}));
    for (const Failure& failure : window.failures)
        EXPECT_EQ(failure.location, location::kChooseOutputFolder);
    EXPECT_EQ(window.failures.at(0).description, test::MemorySettings::kReadFailure);
    EXPECT_EQ(window.failures.at(2).description, test::MemorySettings::kWriteFailure);
    EXPECT_EQ(window.t2, "/data/out/");
    EXPECT_TRUE(dialogs.boxes.empty());

    // A handler without a trap of its own shows its failure under the application title.
    const std::string writeFailed(test::MemorySettings::kWriteFailure);
    // One OK answer for each of the three handlers below, each of which has a failure to show.
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Ok};
    window.setOutputFolderText("/elsewhere/");
    panel.otherSeparatorChanged();
    select(kBesideOriginal);
    EXPECT_EQ(dialogs.boxes, (std::vector<Box>{{writeFailed, "Padwright", BoxStyle::OkWarning},
                                               {writeFailed, "Padwright", BoxStyle::OkWarning},
                                               {writeFailed, "Padwright", BoxStyle::OkWarning}}));
    EXPECT_FALSE(window.outputFolderGroup);
    // Still three: the handlers without a trap show a box and add nothing to the window's
    // failures.
    EXPECT_EQ(window.failures.size(), 3u);
}

TEST_F(OptionsPanelTest, TheRunReadsTheSelectedOptions)
{
    struct Case
    {
        Choice choice;
        std::optional<std::string> separator;
    };
    window.t1 = " | ";
    // Each choice maps to its own separator text. The other choice gives the other separator's
    // text as typed, " | ".
    const Case cases[] = {{kBlank, " "}, {kComma, ","}, {kCommaBlank, ", "}, {kTab, "\t"}, {kOther, " | "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.separator);
        window.setChosen(c.choice, true);
        EXPECT_EQ(panel.separator(), c.separator);
    }
    // With the last separator turned off, none is chosen, and separator() gives nullopt.
    window.setChosen(kOther, false);
    EXPECT_EQ(panel.separator(), std::nullopt);

    // No save choice is chosen yet. Each setChosen below replaces the one before it.
    EXPECT_EQ(panel.saveOption(), RunOptions::SaveOption::None);
    window.setChosen(kToFolder, true);
    EXPECT_EQ(panel.saveOption(), RunOptions::SaveOption::ThisFolder);
    window.setChosen(kBesideOriginal, true);
    EXPECT_EQ(panel.saveOption(), RunOptions::SaveOption::BesideOriginal);
}

// Each option of the dialog goes into its own key, the next start-up restores it, and the run and
// layoutSummaryLabel follow it.
TEST_F(OptionsPanelTest, LayoutOptionsAreStoredRestoredAndUsed)
{
    load();
    // An empty summary stands for the classic layout.
    EXPECT_EQ(window.layoutSummary, "");
    EXPECT_TRUE(IsClassicLayout(panel.layout()));
    EXPECT_EQ(settings.values, Stored{}); // nothing is written at start-up

    LayoutChoice choice;
    choice.csv = true;
    choice.delimiter = "\t";
    choice.widths = LayoutChoice::Widths::Given;
    choice.givenWidths = "4, 2,9";
    choice.cutTooLong = true;
    choice.widthUnit = WidthUnit::Display;
    choice.rightAligned = "3";
    choice.rowEnd = RowEnd::Lf;
    dialogs.layoutAnswers = {choice};
    panel.openLayoutOptions();
    // Opened with a default LayoutChoice, because nothing was stored.
    EXPECT_EQ(dialogs.layoutDialogs, std::vector<LayoutChoice>{LayoutChoice{}});
    // All sixteen keys are written, even those left at their defaults. Some stored words differ
    // from the values: a tab delimiter is "Tab", Display width is "Columns", and Truncate is
    // "Cut". The given widths are stored as typed, blanks included.
    EXPECT_EQ(settings.values, (Stored{{"LayoutReading", "CSV"},
                                       {"LayoutDelimiter", "Tab"},
                                       {"LayoutWidths", "Given"},
                                       {"LayoutGivenWidths", "4, 2,9"},
                                       {"LayoutOverflow", "Cut"},
                                       {"LayoutWidthUnit", "Columns"},
                                       {"LayoutRightAligned", "3"},
                                       {"LayoutRowEnd", "LF"},
                                       {"LayoutHeader", "False"},
                                       {"LayoutFile", ""},
                                       {"LayoutEncoding", ""},
                                       {"LayoutUnmappable", "Fail"},
                                       {"LayoutVerify", "False"},
                                       {"LayoutSkipLines", "0"},
                                       {"LayoutComment", ""},
                                       {"LayoutTrailingDelimiter", "False"}}));
    // The summary joins the non-default options with middle dots and shows the widths without the
    // typed blank.
    EXPECT_EQ(window.layoutSummary,
              "CSV \u00b7 tab \u00b7 widths 4,2,9 \u00b7 cut \u00b7 screen columns \u00b7 "
              "right 3 \u00b7 LF");
    const ConversionOptions options = panel.layout();
    EXPECT_EQ(options.reading, Reading::Csv);
    EXPECT_EQ(options.delimiter, '\t');
    EXPECT_EQ(options.widths, (std::vector<std::uint64_t>{4, 2, 9}));
    EXPECT_EQ(options.overflow, Overflow::Truncate);
    EXPECT_EQ(options.widthUnit, WidthUnit::Display);
    // Right-aligned column 3, counted from one, becomes index 2.
    EXPECT_EQ(options.rightAligned, std::vector<std::size_t>{2});
    EXPECT_EQ(options.rowEnd, RowEnd::Lf);

    // The next start-up, and the dialog opened after it, show the stored choice.
    OptionsPanel restarted{window, dialogs, settings, window};
    window.layoutSummary.clear();
    Trap trap(location::kStartUp, window);
    restarted.startUp(trap);
    EXPECT_TRUE(window.failures.empty());
    EXPECT_EQ(window.layoutSummary,
              "CSV \u00b7 tab \u00b7 widths 4,2,9 \u00b7 cut \u00b7 screen columns \u00b7 "
              "right 3 \u00b7 LF");
    // nullopt cancels the dialog, which is still recorded with the choice it was opened with.
    dialogs.layoutAnswers = {std::nullopt};
    restarted.openLayoutOptions();
    EXPECT_EQ(dialogs.layoutDialogs.back(), choice);

    // Whole-file widths and the other words.
    LayoutChoice other;
    other.delimiter = "|";
    other.widths = LayoutChoice::Widths::WholeFile;
    other.widthUnit = WidthUnit::Chars;
    dialogs.layoutAnswers = {other};
    restarted.openLayoutOptions();
    EXPECT_EQ(settings.values.at("LayoutDelimiter"), "|");
    EXPECT_EQ(settings.values.at("LayoutWidths"), "WholeFile");
    EXPECT_EQ(settings.values.at("LayoutWidthUnit"), "Characters");
    // No "CSV" word appears here, because this choice leaves csv off.
    EXPECT_EQ(window.layoutSummary, "| \u00b7 whole file \u00b7 characters");
    EXPECT_TRUE(restarted.layout().wholeFile);
    // The first panel restarts and reads what the other panel stored.
    load();
    dialogs.layoutAnswers = {std::nullopt};
    panel.openLayoutOptions();
    EXPECT_EQ(dialogs.layoutDialogs.back(), other);
}

TEST_F(OptionsPanelTest, RefusedLayoutChoicesAreNeverStored)
{
    LayoutChoice badWidths;
    badWidths.widths = LayoutChoice::Widths::Given;
    badWidths.givenWidths = "10,x";
    LayoutChoice beyond = badWidths;
    beyond.givenWidths = "10,20";
    beyond.rightAligned = "3";
    // Refused twice, then cancelled: nothing changes.
    dialogs.layoutAnswers = {badWidths, beyond, std::nullopt};
    panel.openLayoutOptions();
    // Each problem names its field. The widths "10,20" give two columns, so column 3 lies beyond
    // them.
    EXPECT_EQ(dialogs.layoutProblems,
              (std::vector<LayoutProblem>{
                  {LayoutProblem::Field::GivenWidths,
                   "'x' is not a width: enter whole numbers from 1, separated by commas (e.g. 10,30,12)."},
                  {LayoutProblem::Field::RightAligned, "Column 3 is beyond the 2 given widths."}}));
    EXPECT_EQ(settings.values, Stored{});
    EXPECT_TRUE(IsClassicLayout(panel.layout()));
}

TEST_F(OptionsPanelTest, UnusableStoredLayoutValuesAreToldOnceAndTheClassicChoicesUsed)
{
    settings.values = {{"LayoutReading", "CSV"},      {"LayoutDelimiter", ";;"},
                       {"LayoutWidths", "Sideways"},  {"LayoutWidthUnit", "characters"},
                       {"LayoutRightAligned", "2,0"}, {"LayoutRowEnd", "LF"}};
    // One OK answer for the single box that lists every unusable value.
    dialogs.boxAnswers = {BoxAnswer::Ok};
    load();
    EXPECT_TRUE(window.failures.empty()) << "no error report: the values are the user's";
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].style, BoxStyle::Ok);
    // Only the unusable values are listed, each paragraph naming the setting, its value, what it
    // must be and the classic value used. "2,0" is refused because 0 is not a column number.
    EXPECT_EQ(dialogs.boxes[0].text,
              "The setting LayoutDelimiter holds ';;', which cannot be used (it must be one character of one "
              "byte, Tab or Detect), so the classic choice, a comma, is used.\r\n\r\n"
              "The setting LayoutWidths holds 'Sideways', which cannot be used (it must be PerBlock, "
              "WholeFile, Given or LayoutFile), so the classic choice, PerBlock, is used.\r\n\r\n"
              "The setting LayoutRightAligned holds '2,0', which cannot be used (it must list whole numbers "
              "from 1, separated by commas), so the classic choice, none, is used.");
    // The usable values are kept beside the classic ones used in place of the bad values.
    EXPECT_EQ(window.layoutSummary, "CSV \u00b7 characters \u00b7 LF");

    // Values each readable, but together no layout: the classic one is used.
    window = FakeWindow{};
    dialogs.boxes.clear();
    // Each value can be read, but right-aligned column 3 lies beyond the two given widths.
    settings.values = {{"LayoutReading", "CSV"},
                       {"LayoutOverflow", "Cut"},
                       {"LayoutRightAligned", "3"},
                       {"LayoutWidths", "Given"},
                       {"LayoutGivenWidths", "5,5"}};
    dialogs.boxAnswers = {BoxAnswer::Ok};
    load();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              "The stored layout options cannot be used together (Column 3 is beyond the "
              "2 given widths), so the classic layout is used.");
    // The whole layout falls back to classic, so even the stored CSV reading is dropped.
    EXPECT_EQ(window.layoutSummary, "");
    EXPECT_TRUE(IsClassicLayout(panel.layout()));
}

} // namespace
} // namespace padwright
