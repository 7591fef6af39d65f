/*
 * Checks the layout options both in the main window and in the real dialog. The fixture tests
 * drive the window through scripted dialogs. Each layoutAnswers entry answers one opening of the
 * layout dialog, a LayoutChoice to accept or nullopt to cancel. layoutDialogs records the choice
 * each opening showed, and boxes records every message box, each answered from boxAnswers. The
 * tests check the summary label, the Layout* settings keys, the restore after open(), and runs
 * started with startButton, some compared byte for byte with the program at PADWRIGHT_CLI_PATH.
 * The QtLayoutDialog tests build LayoutOptionsForm or QtDialogs directly and click their controls
 * to check refusals, problem lines and the preview.
 */
#include "batch/BatchRun.h"
#include "batch/LayoutOptions.h"
#include "gui/GuiTestSupport.h"
#include "gui/LayoutOptionsForm.h"
#include "gui/QtDialogs.h"
#include "gui/WindowTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace padwright {
namespace {

using test::readFile;
using test::writeFile;

// Separator between the parts of the layout summary: the parts are joined by a space, this middle
// dot and a space, as in "CSV · ;".
const QString kDot = QString::fromUtf8("\u00b7");

// A choice that differs from LayoutChoice{} in each part the summary lists, so every part shows in
// the summary; the command-line comparison reuses it with flags asking for the same layout.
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

// Fixture for tests that open the layout options from the main window; dir holds the input and
// layout files each test writes.
class LayoutOptionsDialogTest : public test::WindowTest
{
protected:
    // Each scripted answer is taken by one opening of the dialog, so an answer left over means the
    // window opened it fewer times than the test planned.
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.layoutAnswers.empty()) << "a scripted layout choice was not entered";
        WindowTest::TearDown();
    }

    // Opens the dialog through the window's button, as a user would, so the scripted dialogs take
    // the next answer in turn.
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
    // The button and the summary label must lie inside separatorGroup without covering
    // otherSeparatorEdit.
    EXPECT_EQ(button->parentWidget()->objectName(), "separatorGroup");
    EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
    EXPECT_FALSE(button->geometry().intersects(control<QLineEdit>("otherSeparatorEdit")->geometry()));
    EXPECT_FALSE(control<QLabel>("layoutSummaryLabel")
                     ->geometry()
                     .intersects(control<QLineEdit>("otherSeparatorEdit")->geometry()));
    // Tab from otherSeparatorEdit must land on the button.
    EXPECT_EQ(control<QLineEdit>("otherSeparatorEdit")->nextInFocusChain(), button);
    // The default choice shows no summary at all.
    EXPECT_EQ(summary(), "");
}

TEST_F(LayoutOptionsDialogTest, TheChoiceIsStoredShownAndRestored)
{
    start();
    const LayoutChoice choice = nonClassic();
    dialogs.layoutAnswers = {choice};
    clickLayoutOptions();
    // Nothing is stored yet, so the first opening shows the default choice.
    ASSERT_EQ(dialogs.layoutDialogs, std::vector<LayoutChoice>{LayoutChoice{}});
    // Seven parts in summary order: reading, delimiter, widths, overflow, unit, right-aligned
    // columns, row end. Enum values are shown as words, such as Cut as "cut" and Chars as
    // "characters".
    const QString want = QStringList{"CSV", ";", "widths 6,3,5", "cut", "characters", "right 2", "LF"}.join(
        QStringLiteral(" ") + kDot + QStringLiteral(" "));
    EXPECT_EQ(summary(), want);
    // Each part has its own settings key, stored as words such as "Given" and "Cut".
    EXPECT_EQ(settings.values.at("LayoutReading"), "CSV");
    EXPECT_EQ(settings.values.at("LayoutDelimiter"), ";");
    EXPECT_EQ(settings.values.at("LayoutWidths"), "Given");
    EXPECT_EQ(settings.values.at("LayoutGivenWidths"), "6,3,5");
    EXPECT_EQ(settings.values.at("LayoutOverflow"), "Cut");
    EXPECT_EQ(settings.values.at("LayoutWidthUnit"), "Characters");
    EXPECT_EQ(settings.values.at("LayoutRightAligned"), "2");
    EXPECT_EQ(settings.values.at("LayoutRowEnd"), "LF");

    // open() builds the window again from the stored settings, so an equal summary shows that the
    // choice was read back.
    open(); // the next start
    EXPECT_EQ(summary(), want);
    // A refused value stays in the dialog; Cancel then keeps the stored choice.
    LayoutChoice bad = choice;
    // Columns 2 and 9 are asked to be right-aligned, but only three widths, 6,3,5, are given, so
    // column 9 is refused.
    bad.rightAligned = "2,9";
    const auto before = settings.values;
    dialogs.layoutAnswers = {bad, std::nullopt};
    clickLayoutOptions();
    // This opening shows the stored choice, not the default.
    EXPECT_EQ(dialogs.layoutDialogs.back(), choice);
    // Exactly one problem is recorded, for the refused value; the nullopt answer then cancels.
    ASSERT_EQ(dialogs.layoutProblems.size(), 1u);
    EXPECT_EQ(dialogs.layoutProblems[0].message, "Column 9 is beyond the 3 given widths.");
    // Neither the refused value nor the cancel wrote any settings key.
    EXPECT_EQ(settings.values, before);
    EXPECT_EQ(summary(), want);

    // Accepting the default choice again clears the summary, and the empty summary lasts through
    // the next start.
    dialogs.layoutAnswers = {LayoutChoice{}};
    clickLayoutOptions();
    EXPECT_EQ(summary(), "");
    open();
    EXPECT_EQ(summary(), "");
}

// The choices beyond the reading and the widths: header, detection, a layout file, no row ends, the
// encoding and the check, each in a key of its own and back at the next start.
TEST_F(LayoutOptionsDialogTest, EveryNewChoiceIsStoredAndRestored)
{
    // A layout file with one column, name, starting at 0 with length 10.
    writeFile(dir / "layout.csv", "column,start,length\nname,0,10\n");
    LayoutChoice choice;
    choice.detect = true;
    choice.header = true;
    choice.widths = LayoutChoice::Widths::LayoutFile;
    choice.layoutFile = (dir / "layout.csv").string();
    choice.rowEnd = RowEnd::None;
    choice.encoding = "ISO-8859-1";
    choice.unmappable = Unmappable::Replace;
    choice.verify = true;
    start();
    dialogs.layoutAnswers = {choice};
    clickLayoutOptions();
    // Detection is stored in the LayoutDelimiter key, in place of a delimiter.
    EXPECT_EQ(settings.values.at("LayoutDelimiter"), "Detect");
    EXPECT_EQ(settings.values.at("LayoutHeader"), "True");
    EXPECT_EQ(settings.values.at("LayoutWidths"), "LayoutFile");
    // The layout file is stored as its full path, while the summary shows only its file name,
    // layout.csv.
    EXPECT_EQ(settings.values.at("LayoutFile"), choice.layoutFile);
    EXPECT_EQ(settings.values.at("LayoutRowEnd"), "None");
    EXPECT_EQ(settings.values.at("LayoutEncoding"), "ISO-8859-1");
    EXPECT_EQ(settings.values.at("LayoutUnmappable"), "Replace");
    EXPECT_EQ(settings.values.at("LayoutVerify"), "True");
    const QString want = summary();
    EXPECT_EQ(want, QStringList({"detect", "header", "layout layout.csv", "no row ends", "ISO-8859-1",
                                 "replace", "check"})
                        .join(QStringLiteral(" ") + kDot + QStringLiteral(" ")));
    open();
    EXPECT_EQ(summary(), want);
    // Cancelling after the restart shows that the dialog opens on the restored choice, so every
    // new field was read back, not only the summary.
    dialogs.layoutAnswers = {std::nullopt};
    clickLayoutOptions();
    EXPECT_EQ(dialogs.layoutDialogs.back(), choice);
}

// The dialog shows its words in the window's font.
TEST_F(LayoutOptionsDialogTest, TheDialogHasTheWindowsFont)
{
    start();
    // Built directly with the window as parent, not through the scripted dialogs, so that its real
    // widgets can be looked at.
    LayoutOptionsForm dialog(LayoutChoice{}, LayoutOptions::Check, "", dialogs, form.get());
    dialog.show();
    // QFontInfo gives the font actually resolved for a widget, so family, boldness and size are
    // compared as shown, not as requested.
    const QFontInfo window(control<QRadioButton>("separatorBlank")->font());
    for (QWidget* widget : {static_cast<QWidget*>(dialog.findChild<QCheckBox*>("csv")),
                            static_cast<QWidget*>(dialog.findChild<QRadioButton*>("perBlock"))}) {
        const QFontInfo shown(widget->font());
        EXPECT_EQ(shown.family(), window.family());
        EXPECT_EQ(shown.bold(), window.bold());
        EXPECT_EQ(shown.pointSizeF(), window.pointSizeF());
    }
}

// A field too long for its given width is told in a plain box that says what to change, and the
// run goes on with the next file to its one closing box.
TEST_F(LayoutOptionsDialogTest, AFieldTooLongIsToldAsWhatToChange)
{
    writeFile(dir / "x.csv", "id,town\n1,Lund\n2,Saint-R\u00e9my-de-Provence\n");
    // y.csv fits, so the run must go on to it after x.csv fails.
    writeFile(dir / "y.csv", "id,town\n3,Oslo\n");
    LayoutChoice choice;
    choice.csv = true;
    choice.widths = LayoutChoice::Widths::Given;
    choice.givenWidths = "2,20";
    start({{"Option6", "False"}, {"Option7", "True"}});
    dialogs.layoutAnswers = {choice};
    clickLayoutOptions();
    addRows(
        {QString::fromStdString((dir / "x.csv").string()), QString::fromStdString((dir / "y.csv").string())});
    // Two boxes are expected: the problem for x.csv and the closing box.
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok};
    QTest::mouseClick(control<QPushButton>("startButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].style, BoxStyle::Ok);
    EXPECT_EQ(dialogs.boxes[0].title, "Padwright");
    EXPECT_EQ(dialogs.boxes[0].text,
              "'x.csv', line 3, column 2: 'Saint-R\u00e9my-de-Provence' needs 23 bytes; "
              "the layout gives 20. Widen the column or choose Cut.");
    EXPECT_EQ(dialogs.boxes[1].style, BoxStyle::OkOpenFolder);
    // Compares the first 28 characters: "1 of 2 files was converted." is 27, and a CR follows it
    // before the message goes on.
    EXPECT_EQ(dialogs.boxes[1].text.substr(0, 28), "1 of 2 files was converted.\r");
    // x.csv leaves no output file behind, while y.csv is converted.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "y.txt"));
}

// A layout that names a column the file's header row lacks is told in a plain box, not as an
// unexpected failure.
TEST_F(LayoutOptionsDialogTest, AHeaderWithoutTheLayoutsColumnIsToldAsWhatToChange)
{
    writeFile(dir / "x.csv", "name,town\nAda,Lund\n");
    // The layout names filler and name; the header row name,town has no filler, so the check
    // refuses the file before any output is written.
    writeFile(dir / "layout.csv", "column,start,length\nfiller,0,4\nname,4,6\n");
    LayoutChoice choice;
    choice.csv = true;
    choice.header = true;
    choice.widths = LayoutChoice::Widths::LayoutFile;
    choice.layoutFile = (dir / "layout.csv").string();
    start({{"Option6", "False"}, {"Option7", "True"}});
    dialogs.layoutAnswers = {choice};
    clickLayoutOptions();
    addRows({QString::fromStdString((dir / "x.csv").string())});
    dialogs.boxAnswers = {BoxAnswer::Ok, BoxAnswer::Ok};
    QTest::mouseClick(control<QPushButton>("startButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].style, BoxStyle::Ok);
    EXPECT_EQ(dialogs.boxes[0].title, "Padwright");
    EXPECT_EQ(dialogs.boxes[0].text,
              "'x.csv': its header row has no column 'filler', which the layout names. Name "
              "the file's own column in the layout file, or turn off the header row.");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
}

// "Transliterate", chosen in the real dialog, is stored and restored at the next start; a run with it
// writes the closest letters and says in its closing box how many characters it changed.
TEST_F(LayoutOptionsDialogTest, TransliteratedCharactersAreCountedInTheClosingBox)
{
    // Of these characters, ß and ó exist in ISO-8859-1; the two curly quotes, Ł, ź and the dash do
    // not. Those five are the 5 transliterated characters the closing box counts.
    writeFile(dir / "x.csv", "Stra\u00dfe,\u201cx\u201d\n\u0141\u00f3d\u017a,\u2013\n");
    LayoutChoice choice;
    choice.encoding = "ISO-8859-1";
    {
        // A real form with no parent turns the radio click into a choice through chosen(). The
        // block destroys the form before the window starts, and inside the block it hides the
        // fixture's form member.
        LayoutOptionsForm form(choice, LayoutOptions::Check, "", dialogs, nullptr);
        form.findChild<QRadioButton*>("unmappableTransliterate")->click();
        choice = form.chosen();
    }
    EXPECT_EQ(choice.unmappable, Unmappable::Transliterate);
    start({{"Option6", "False"}, {"Option7", "True"}});
    dialogs.layoutAnswers = {choice};
    clickLayoutOptions();
    EXPECT_EQ(settings.values.at("LayoutUnmappable"), "Transliterate");
    open(); // the next start
    // Only the parts that differ from the default show: the encoding and the unmappable mode.
    EXPECT_EQ(summary(), "ISO-8859-1 " + kDot + " transliterate");

    addRows({QString::fromStdString((dir / "x.csv").string())});
    dialogs.boxAnswers = {BoxAnswer::Ok};
    QTest::mouseClick(control<QPushButton>("startButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The count of transliterated characters follows the usual done message after two CRs.
    EXPECT_EQ(dialogs.boxes[0].text, std::string(kDoneMessage) + "\r\r5 characters were transliterated.");
    // Compares raw bytes. The output is in ISO-8859-1, so the characters it holds are single
    // bytes, and each row ends with CR LF.
    EXPECT_TRUE(test::sameBytes(readFile(dir / "x.txt"), "Stra\xDF"
                                                         "e \"x\" \r\nL\xF3"
                                                         "dz   -   \r\n          \r\n"));
}

TEST_F(LayoutOptionsDialogTest, AnUnusableStoredValueIsToldInAPlainBoxAtStartUp)
{
    // The box about the bad setting comes during start(), so its answer must be queued first.
    dialogs.boxAnswers = {BoxAnswer::Ok};
    // LFCR is not a row end, while CSV and Columns can be used, so only one box is expected.
    start({{"LayoutRowEnd", "LFCR"}, {"LayoutReading", "CSV"}, {"LayoutWidthUnit", "Columns"}});
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].style, BoxStyle::Ok);
    // The problem is told as a plain message, not through the box titled Application Error.
    EXPECT_NE(dialogs.boxes[0].title, "Application Error");
    EXPECT_EQ(dialogs.boxes[0].text,
              "The setting LayoutRowEnd holds 'LFCR', which cannot be used (it must be "
              "CRLF, LF or None), so the classic choice, CRLF, is used.");
    // The rest restored, the row end the classic one; the unit by its one name in the window.
    EXPECT_EQ(summary(), "CSV " + kDot + " screen columns");
}

// The window's run and the command line, given the same options, write the same bytes.
TEST_F(LayoutOptionsDialogTest, ARunMatchesTheCommandLineWithTheSameOptions)
{
    // Semicolon-separated input with CRLF rows. Each name field is quoted and holds a comma, an ö
    // and row % 23 x's, so field lengths vary; each note holds doubled quotes.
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
    // Widths are taken from the whole file, measured in display columns, with column 1
    // right-aligned.
    LayoutChoice wholeFile;
    wholeFile.csv = true;
    wholeFile.delimiter = ";";
    wholeFile.widths = LayoutChoice::Widths::WholeFile;
    wholeFile.widthUnit = WidthUnit::Display;
    wholeFile.rightAligned = "1";
    // Each case pairs a LayoutChoice with the CLI flags for the same layout. The separator " | "
    // reaches both sides, through Text1 in the window's settings and through --sep on the command
    // line.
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
        // Removes the previous case's output, so a run that writes nothing cannot pass by
        // comparing the old file.
        std::filesystem::remove(dir / "in.txt");
        dialogs.boxAnswers = {BoxAnswer::Ok}; // the one closing box
        QTest::mouseClick(control<QPushButton>("startButton"), Qt::LeftButton);
        // Every box shown is checked, since one titled Application Error means the run failed
        // unexpectedly; its text is printed.
        dialogs.boxAnswers.clear();
        for (const auto& box : dialogs.boxes)
            EXPECT_NE(box.title, "Application Error") << box.text;
        dialogs.boxes.clear();

        test::TempDir cliOut;
        // -o sends the CLI's in.txt into a folder of its own, apart from the window's output
        // beside in.csv.
        const std::string command = std::string(PADWRIGHT_CLI_PATH) + " -q --sep ' | ' " + c.cliOptions +
                                    " -o '" + cliOut.path().string() + "' '" + (dir / "in.csv").string() +
                                    "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string want = readFile(cliOut / "in.txt");
        // The output must differ from the input, so the comparison below cannot pass on a plain
        // copy.
        EXPECT_NE(want, readFile(dir / "in.csv"));
        EXPECT_TRUE(test::sameBytes(readFile(dir / "in.txt"), want));
    }
}

// The real dialog: a bad value is refused with a line beside its field and the dialog stays open;
// a good one is returned.
TEST(QtLayoutDialog, RefusesABadValueBesideItsFieldThenAcceptsAGoodOne)
{
    // Real dialogs, answered from inside their modal loop by answerModal.
    QtDialogs dialogs;
    LayoutChoice current;
    // A delimiter that is not in the list shows as "Other:" with its text in otherDelimiter.
    current.delimiter = "#";
    std::optional<LayoutChoice> got;
    QString shownProblem;
    bool stayedOpen = false;
    test::answerModal([&] { got = dialogs.layoutOptions(current, LayoutOptions::Check, ""); },
                      [&](QWidget* dialog) {
                          EXPECT_EQ(dialog->findChild<QComboBox*>("delimiter")->currentText(), "Other:");
                          EXPECT_EQ(dialog->findChild<QLineEdit*>("otherDelimiter")->text(), "#");
                          // givenWidths stays disabled until the given radio button is chosen.
                          EXPECT_FALSE(dialog->findChild<QLineEdit*>("givenWidths")->isEnabled());
                          dialog->findChild<QRadioButton*>("given")->click();
                          dialog->findChild<QLineEdit*>("givenWidths")->setText("8,x");
                          QPushButton* ok = nullptr;
                          // OK is found by its text with any & mnemonic marker removed.
                          for (QPushButton* button : dialog->findChildren<QPushButton*>())
                              if (button->text().remove('&') == "OK")
                                  ok = button;
                          ASSERT_NE(ok, nullptr);
                          ok->click();
                          auto* problem = dialog->findChild<QLabel*>("givenWidthsProblem");
                          // Read right after the refused OK, while the dialog is still open;
                          // isVisibleTo checks the label's visibility relative to the dialog.
                          shownProblem = problem->isVisibleTo(dialog) ? problem->text() : QString();
                          stayedOpen = dialog->isVisible();
                          // A space after the comma is accepted and kept as typed, as
                          // want.givenWidths shows.
                          dialog->findChild<QLineEdit*>("givenWidths")->setText("8, 4");
                          // rowEnd index 1 is LF.
                          dialog->findChild<QComboBox*>("rowEnd")->setCurrentIndex(1);
                          dialog->findChild<QCheckBox*>("csv")->setChecked(true);
                          ok->click();
                      });
    // The problem names the bad part, x, and gives an example of valid widths.
    EXPECT_EQ(shownProblem,
              "'x' is not a width: enter whole numbers from 1, separated by commas (e.g. 10,30,12).");
    EXPECT_TRUE(stayedOpen);
    // Only the changed fields differ from the starting choice, so the delimiter # is kept.
    LayoutChoice want = current;
    want.csv = true;
    want.widths = LayoutChoice::Widths::Given;
    want.givenWidths = "8, 4";
    want.rowEnd = RowEnd::Lf;
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);
}

// The lines to skip, the comment mark and the trailing delimiter come back as chosen; a comment mark
// of more than one byte is refused beside its field.
TEST(QtLayoutDialog, SkippedLinesAreChosenOnTheirControls)
{
    test::ScriptedDialogs scripted;
    LayoutChoice current;
    current.skipLines = 2;
    current.comment = "#";
    current.trailingDelimiter = true;
    LayoutOptionsForm form(current, LayoutOptions::Check, "", scripted, nullptr);
    form.show();
    // chosen() gives back exactly the choice the form was built with.
    EXPECT_EQ(form.chosen(), current);
    form.findChild<QSpinBox*>("skipLines")->setValue(0);
    form.findChild<QCheckBox*>("trailingDelimiter")->setChecked(false);
    // "//" is two bytes, one more than a comment mark allows.
    form.findChild<QLineEdit*>("comment")->setText("//");
    for (QPushButton* button : form.findChildren<QPushButton*>())
        if (button->text().remove('&') == "OK")
            button->click();
    // The refused OK leaves the form shown, with the problem beside the comment field.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.findChild<QLabel*>("commentProblem")->isVisible());
    EXPECT_EQ(form.findChild<QLabel*>("commentProblem")->text().toStdString(),
              "The comment mark must be one character of one byte; '//' is 2 bytes.");
    form.findChild<QLineEdit*>("comment")->setText("");
    // With the other fields already reset, an empty comment mark brings the choice back to
    // LayoutChoice{}. So 0 skipped lines, no trailing delimiter and no comment mark are the
    // defaults.
    EXPECT_EQ(form.chosen(), LayoutChoice{});
}

// The real dialog shows every problem at once, each beside its field, and stays open.
TEST(QtLayoutDialog, ShowsEveryProblemAtOnce)
{
    test::ScriptedDialogs scripted;
    LayoutOptionsForm form(LayoutChoice{}, LayoutOptions::Check, "", scripted, nullptr);
    form.show();
    form.findChild<QComboBox*>("delimiter")->setCurrentIndex(6); // Other:, left empty
    form.findChild<QRadioButton*>("given")->click();
    form.findChild<QLineEdit*>("givenWidths")->setText("8,x");
    form.findChild<QLineEdit*>("rightAligned")->setText("zero");
    // The last encoding entry lets a name be typed into otherEncoding; NO-SUCH-PAGE is refused as
    // an encoding.
    form.findChild<QComboBox*>("encoding")
        ->setCurrentIndex(form.findChild<QComboBox*>("encoding")->count() - 1);
    form.findChild<QLineEdit*>("otherEncoding")->setText("NO-SUCH-PAGE");
    for (QPushButton* button : form.findChildren<QPushButton*>())
        if (button->text().remove('&') == "OK")
            button->click();
    EXPECT_TRUE(form.isVisible());
    // Four fields hold bad values, and after a single OK each must show its own problem line.
    for (const char* name :
         {"delimiterProblem", "givenWidthsProblem", "rightAlignedProblem", "encodingProblem"}) {
        auto* line = form.findChild<QLabel*>(name);
        EXPECT_TRUE(line->isVisible()) << name;
        EXPECT_FALSE(line->text().isEmpty()) << name;
        // Whole: the label has the height its wrapped text needs.
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << name;
    }
    // The row end was left valid, so its problem line stays hidden.
    EXPECT_FALSE(form.findChild<QLabel*>("rowEndProblem")->isVisible());
}

// The preview in the real dialog, for options set on its controls, is the first records that
// padwright-cli writes with the same options.
TEST(QtLayoutDialog, ThePreviewIsWhatTheCommandLineWrites)
{
    test::TempDir dir;
    // Quoted fields hold the delimiter, doubled quotes and non-ASCII letters, and rows end with
    // CRLF.
    writeFile(dir / "people.csv",
              "id;name;city\r\n1;\"Lee; Ann\";Oslo\r\n22;\"J\u00f6rg \"\"JJ\"\" Wei\u00df\";"
              "Z\u00fcrich\r\n333;Bo;Lund\r\n");
    // A title whose quoted text runs over a line break, comment lines starting with #, and rows
    // ending in a trailing semicolon.
    writeFile(dir / "report.csv", "Report \"March\n# by till;\"2\nid;name;\n1;Lee;\n# void\n22;Bo;\n");
    struct Case
    {
        const char* name;
        std::function<void(LayoutOptionsForm&)> set;
        std::string cliOptions;
        std::string file = "people.csv";
    };
    // Each case sets the form's controls and lists the CLI flags for the same choice. Delimiter
    // index 1 is the semicolon and index 7 is Detect (--auto); widthUnit and rowEnd index 1 are
    // characters and LF.
    const Case cases[] = {
        {"classic", [](LayoutOptionsForm&) {}, ""},
        {"csv, semicolon, header, right 1",
         [](LayoutOptionsForm& form) {
             form.findChild<QCheckBox*>("csv")->setChecked(true);
             form.findChild<QComboBox*>("delimiter")->setCurrentIndex(1);
             form.findChild<QCheckBox*>("header")->setChecked(true);
             form.findChild<QLineEdit*>("rightAligned")->setText("1");
         },
         "--csv -d ';' --header --right 1"},
        {"found, given widths cut, characters, LF",
         [](LayoutOptionsForm& form) {
             form.findChild<QComboBox*>("delimiter")->setCurrentIndex(7); // Detect for each file
             form.findChild<QRadioButton*>("given")->click();
             form.findChild<QLineEdit*>("givenWidths")->setText("2,6,5");
             form.findChild<QRadioButton*>("cut")->click();
             form.findChild<QComboBox*>("widthUnit")->setCurrentIndex(1);
             form.findChild<QComboBox*>("rowEnd")->setCurrentIndex(1);
         },
         "--auto --widths 2,6,5 --overflow truncate --width-unit chars --eol lf"},
        {"a title, comment lines, a trailing delimiter",
         [](LayoutOptionsForm& form) {
             form.findChild<QCheckBox*>("csv")->setChecked(true);
             form.findChild<QComboBox*>("delimiter")->setCurrentIndex(1);
             form.findChild<QCheckBox*>("header")->setChecked(true);
             form.findChild<QSpinBox*>("skipLines")->setValue(1);
             form.findChild<QLineEdit*>("comment")->setText("#");
             form.findChild<QCheckBox*>("trailingDelimiter")->setChecked(true);
         },
         "--csv -d ';' --header --skip-lines 1 --comment '#' --trailing-delimiter", "report.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedDialogs scripted;
        // The form is given the sample file's path, so its preview reads that file.
        LayoutOptionsForm form(LayoutChoice{}, LayoutOptions::Check, (dir / c.file).string(), scripted,
                               nullptr);
        c.set(form);
        // Called directly, so the preview reflects the controls just set.
        form.updatePreview();
        // A shown previewProblem means the preview failed; its text is printed with the failure.
        EXPECT_FALSE(form.findChild<QLabel*>("previewProblem")->isVisibleTo(&form))
            << form.findChild<QLabel*>("previewProblem")->text().toStdString();
        QStringList lines = form.findChild<QTextEdit*>("previewText")->toPlainText().split(QLatin1Char('\n'));
        lines = lines.mid(2); // under the ruler
        // Trailing empty lines are dropped on both sides before comparing.
        while (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();

        test::TempDir out;
        const std::string command = std::string(PADWRIGHT_CLI_PATH) + " -q " + c.cliOptions + " -o '" +
                                    out.path().string() + "' '" + (dir / c.file).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The CLI writes the input's name with .txt in place of .csv into the out folder.
        QString want = QString::fromStdString(
            readFile(out / std::filesystem::path(c.file).replace_extension(".txt").string()));
        // The preview is split on LF, so CRLF row ends become LF before comparing.
        want.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        want.replace(QLatin1Char('\r'), QChar(0x240d)); // a CR in a classic field, shown as its symbol
        QStringList wantLines = want.split(QLatin1Char('\n'));
        while (!wantLines.isEmpty() && wantLines.back().isEmpty())
            wantLines.removeLast();
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
                  wantLines.join(QLatin1Char('\n')).toStdString());
    }
}

} // namespace
} // namespace padwright
