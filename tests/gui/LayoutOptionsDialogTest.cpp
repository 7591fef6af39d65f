#include "batch/LayoutOptions.h"
#include "gui/GuiTestSupport.h"
#include "gui/QtDialogs.h"
#include "gui/WindowTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace padwright {
namespace {

using test::readFile;
using test::writeFile;

const QString kDot = QString::fromUtf8("\u00b7");

LayoutChoice nonClassic()
{
    LayoutChoice choice;
    choice.csv = true;
    choice.delimiter = ";";
    choice.widths = LayoutChoice::Widths::Given;
    choice.givenWidths = "6,3,5";
    choice.cutTooLong = true;
    choice.widthUnit = WidthUnit::Chars;
    choice.rightAligned = "2";
    choice.rowEnd = RowEnd::Lf;
    return choice;
}

class LayoutOptionsDialogTest : public test::WindowTest
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.layoutAnswers.empty()) << "a scripted layout choice was not entered";
        WindowTest::TearDown();
    }

    void clickLayoutOptions()
    {
        QTest::mouseClick(control<QPushButton>("layoutOptionsButton"), Qt::LeftButton);
    }
    QString summary() { return control<QLabel>("layoutSummaryLabel")->text(); }

    test::TempDir dir;
};

TEST_F(LayoutOptionsDialogTest, TheButtonSitsInTheOutputFrameAfterTheOtherSeparatorEdit)
{
    start();
    auto* button = control<QPushButton>("layoutOptionsButton");
    EXPECT_EQ(button->text(), "Layout Options...");
    EXPECT_EQ(button->parentWidget()->objectName(), "separatorGroup");
    EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
    EXPECT_FALSE(button->geometry().intersects(control<QLineEdit>("otherSeparatorEdit")->geometry()));
    EXPECT_FALSE(control<QLabel>("layoutSummaryLabel")
                     ->geometry()
                     .intersects(control<QLineEdit>("otherSeparatorEdit")->geometry()));
    EXPECT_EQ(control<QLineEdit>("otherSeparatorEdit")->nextInFocusChain(), button);
    EXPECT_EQ(summary(), "");
}

TEST_F(LayoutOptionsDialogTest, TheChoiceIsStoredShownAndRestored)
{
    start();
    const LayoutChoice choice = nonClassic();
    dialogs.layoutAnswers = {choice};
    clickLayoutOptions();
    ASSERT_EQ(dialogs.layoutDialogs, std::vector<LayoutChoice>{LayoutChoice{}});
    const QString want = QStringList{"CSV", ";", "widths 6,3,5", "cut", "characters", "right 2", "LF"}.join(
        QStringLiteral(" ") + kDot + QStringLiteral(" "));
    EXPECT_EQ(summary(), want);
    EXPECT_EQ(settings.values.at("LayoutReading"), "CSV");
    EXPECT_EQ(settings.values.at("LayoutDelimiter"), ";");
    EXPECT_EQ(settings.values.at("LayoutWidths"), "Given");
    EXPECT_EQ(settings.values.at("LayoutGivenWidths"), "6,3,5");
    EXPECT_EQ(settings.values.at("LayoutOverflow"), "Cut");
    EXPECT_EQ(settings.values.at("LayoutWidthUnit"), "Characters");
    EXPECT_EQ(settings.values.at("LayoutRightAligned"), "2");
    EXPECT_EQ(settings.values.at("LayoutRowEnd"), "LF");

    open(); // the next start
    EXPECT_EQ(summary(), want);
    // A refused value stays in the dialog; Cancel then keeps the stored choice.
    LayoutChoice bad = choice;
    bad.rightAligned = "2,9";
    const auto before = settings.values;
    dialogs.layoutAnswers = {bad, std::nullopt};
    clickLayoutOptions();
    EXPECT_EQ(dialogs.layoutDialogs.back(), choice);
    ASSERT_EQ(dialogs.layoutProblems.size(), 1u);
    EXPECT_EQ(dialogs.layoutProblems[0].message, "Column 9 is beyond the 3 given widths.");
    EXPECT_EQ(settings.values, before);
    EXPECT_EQ(summary(), want);

    dialogs.layoutAnswers = {LayoutChoice{}};
    clickLayoutOptions();
    EXPECT_EQ(summary(), "");
    open();
    EXPECT_EQ(summary(), "");
}

TEST_F(LayoutOptionsDialogTest, ABadStoredValueIsReportedAtStartUp)
{
    dialogs.boxAnswers = {BoxAnswer::Ok};
    start({{"LayoutRowEnd", "LFCR"}, {"LayoutReading", "CSV"}});
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Application Error");
    EXPECT_EQ(dialogs.boxes[0].text.substr(0, dialogs.boxes[0].text.find('\r')),
              "The setting LayoutRowEnd holds 'LFCR'; it must be CRLF or LF.");
    EXPECT_NE(dialogs.boxes[0].text.find("Form1.Form_Load at line 174"), std::string::npos);
    EXPECT_EQ(summary(), "CSV"); // the rest restored, the row end the default
}

// The window's run and the command line, given the same options, write the same bytes.
TEST_F(LayoutOptionsDialogTest, ARunMatchesTheCommandLineWithTheSameOptions)
{
    std::string wide = "id;name;note\r\n";
    for (int row = 0; row < 5000; ++row) // past one block, so whole-file widths differ from the classic
        wide += std::to_string(row) + ";\"J\u00f6rg, " +
                std::string(static_cast<std::size_t>(row % 23), 'x') + "\";\"say \"\"hi\"\"\"\r\n";
    writeFile(dir / "in.csv", wide);

    struct Case
    {
        const char* name;
        LayoutChoice choice;
        std::string cliOptions;
    };
    LayoutChoice wholeFile;
    wholeFile.csv = true;
    wholeFile.delimiter = ";";
    wholeFile.widths = LayoutChoice::Widths::WholeFile;
    wholeFile.widthUnit = WidthUnit::Display;
    wholeFile.rightAligned = "1";
    const Case cases[] = {
        {"given widths, cut", nonClassic(),
         "--csv -d ';' --widths 6,3,5 --overflow truncate --width-unit chars --right 2 --eol lf"},
        {"whole file", wholeFile, "--csv -d ';' --whole-file --width-unit display --right 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({{"Option1", "False"},
               {"Option5", "True"},
               {"Text1", " | "},
               {"Option6", "False"},
               {"Option7", "True"}});
        dialogs.layoutAnswers = {c.choice};
        clickLayoutOptions();
        addRows({QString::fromStdString((dir / "in.csv").string())});
        std::filesystem::remove(dir / "in.txt");
        // The closing boxes are the run's tests' subject: answer whichever open.
        dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::No};
        QTest::mouseClick(control<QPushButton>("startButton"), Qt::LeftButton);
        dialogs.boxAnswers.clear();
        for (const auto& box : dialogs.boxes)
            EXPECT_NE(box.title, "Application Error") << box.text;
        dialogs.boxes.clear();

        test::TempDir cliOut;
        const std::string command = std::string(PADWRIGHT_CLI_PATH) + " -q --sep ' | ' " + c.cliOptions +
                                    " -o '" + cliOut.path().string() + "' '" + (dir / "in.csv").string() +
                                    "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string want = readFile(cliOut / "in.txt");
        EXPECT_NE(want, readFile(dir / "in.csv"));
        EXPECT_TRUE(test::sameBytes(readFile(dir / "in.txt"), want));
    }
}

// The real dialog: a bad value is refused with a line beside its field and the dialog stays open;
// a good one is returned.
TEST(QtLayoutDialog, RefusesABadValueBesideItsFieldThenAcceptsAGoodOne)
{
    QtDialogs dialogs;
    LayoutChoice current;
    current.delimiter = "#";
    std::optional<LayoutChoice> got;
    QString shownProblem;
    bool stayedOpen = false;
    test::answerModal([&] { got = dialogs.layoutOptions(current, LayoutOptions::Check); },
                      [&](QWidget* dialog) {
                          EXPECT_EQ(dialog->findChild<QComboBox*>("delimiter")->currentText(), "Other:");
                          EXPECT_EQ(dialog->findChild<QLineEdit*>("otherDelimiter")->text(), "#");
                          EXPECT_FALSE(dialog->findChild<QLineEdit*>("givenWidths")->isEnabled());
                          dialog->findChild<QRadioButton*>("given")->click();
                          dialog->findChild<QLineEdit*>("givenWidths")->setText("8,x");
                          QPushButton* ok = nullptr;
                          for (QPushButton* button : dialog->findChildren<QPushButton*>())
                              if (button->text().remove('&') == "OK")
                                  ok = button;
                          ASSERT_NE(ok, nullptr);
                          ok->click();
                          auto* problem = dialog->findChild<QLabel*>("givenWidthsProblem");
                          shownProblem = problem->isVisibleTo(dialog) ? problem->text() : QString();
                          stayedOpen = dialog->isVisible();
                          dialog->findChild<QLineEdit*>("givenWidths")->setText("8, 4");
                          dialog->findChild<QComboBox*>("rowEnd")->setCurrentIndex(1);
                          dialog->findChild<QCheckBox*>("csv")->setChecked(true);
                          ok->click();
                      });
    EXPECT_EQ(shownProblem,
              "'x' is not a width: enter whole numbers from 1, separated by commas (e.g. 10,30,12).");
    EXPECT_TRUE(stayedOpen);
    LayoutChoice want = current;
    want.csv = true;
    want.widths = LayoutChoice::Widths::Given;
    want.givenWidths = "8, 4";
    want.rowEnd = RowEnd::Lf;
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);
}

} // namespace
} // namespace padwright
