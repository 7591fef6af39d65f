/*
 * Checks the Qt-backed dialogs by opening them for real and answering them through
 * test::answerModal, whose second lambda receives the open dialog and answers it. inspect and
 * button read a box only through Qt properties and button captions, with the '&' accelerator marks
 * removed. The message box tests cover each style's icon and buttons, the answer returned for each
 * press and the conversion of CRs into line breaks. The input box and folder picker tests cover
 * the default offered, the value returned and the result of a cancel.
 */
#include "gui/QtDialogs.h"

#include "TempDir.h"
#include "fakes/MemorySettings.h"
#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "padwright/Config.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaEnum>
#include <gtest/gtest.h>

namespace padwright {
namespace {

// What a message box showed, read through its properties.
struct ShownBox
{
    std::string title;
    std::string text;
    std::string icon;
    // Button captions in child order, with '&' removed.
    std::vector<std::string> buttons;
};

ShownBox inspect(QWidget* box)
{
    ShownBox shown;
    // A mismatch fails the test but still fills in what can be read.
    EXPECT_STREQ(box->metaObject()->className(), "QMessageBox");
    shown.title = box->windowTitle().toStdString();
    shown.text = box->property("text").toString().toStdString();
    // The icon property is an enum; its key name, such as Warning or NoIcon, is looked up through
    // the meta-object so that cases compare readable names.
    const QMetaProperty icon = box->metaObject()->property(box->metaObject()->indexOfProperty("icon"));
    shown.icon = icon.enumerator().valueToKey(box->property("icon").toInt());
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
        shown.buttons.push_back(button->text().remove(QLatin1Char('&')).toStdString());
    return shown;
}

QAbstractButton* button(QWidget* box, const char* caption)
{
    // Returns the first child button whose caption without '&' matches; when none does, it records
    // a failure and returns nullptr.
    for (QAbstractButton* candidate : box->findChildren<QAbstractButton*>())
        if (candidate->text().remove(QLatin1Char('&')) == QLatin1String(caption))
            return candidate;
    ADD_FAILURE() << "no button " << caption;
    return nullptr;
}

TEST(QtDialogs, TheErrorReportIsAWarningBoxWithOneOkButton)
{
    QtDialogs dialogs;
    test::MemorySettings settings;
    // Option2 holding "perhaps" makes the window's load raise a type-mismatch report.
    settings.values = {{"Option2", "perhaps"}};
    ShownBox shown;
    std::unique_ptr<MainWindow> form;
    // The window is built inside answerModal because its constructor shows the report modally.
    test::answerModal([&] { form = std::make_unique<MainWindow>(dialogs, settings); },
                      [&](QWidget* box) {
                          shown = inspect(box);
                          button(box, "OK")->click();
                      });

    EXPECT_EQ(shown.title, "Application Error");
    EXPECT_EQ(shown.icon, "Warning");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"OK"}));
    // The report's CR LF and bare CRs are shown as line breaks.
    EXPECT_EQ(shown.text, std::string("Type mismatch: \"perhaps\" is not True, False or a number\n"
                                      "in Padwright2021/08/31.Form1.Form_Load at line 128\n\n"
                                      "Please email screenshot of this message to ") +
                              config::kSupportEmail);
}

TEST(QtDialogs, MessageBoxStylesAndAnswers)
{
    QtDialogs dialogs;
    struct Case
    {
        BoxStyle style;
        const char* press;
        BoxAnswer want;
        std::string icon;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {BoxStyle::Ok, "OK", BoxAnswer::Ok, "NoIcon", {"OK"}},
        {BoxStyle::YesNo, "Yes", BoxAnswer::Yes, "NoIcon", {"Yes", "No"}},
        {BoxStyle::YesNo, "No", BoxAnswer::No, "NoIcon", {"Yes", "No"}},
        {BoxStyle::OkWarning, "OK", BoxAnswer::Ok, "Warning", {"OK"}},
        {BoxStyle::OkOpenFolder, "OK", BoxAnswer::Ok, "NoIcon", {"OK", "Open Folder"}},
        {BoxStyle::OkOpenFolder, "Open Folder", BoxAnswer::OpenFolder, "NoIcon", {"OK", "Open Folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        ShownBox shown;
        // Value-initialized, so the variable has a defined value before the box answers.
        BoxAnswer answer{};
        test::answerModal(
            [&] { answer = dialogs.messageBox("Done.\r\rSaved <b>here</b>", "Padwright", c.style); },
            [&](QWidget* box) {
                shown = inspect(box);
                button(box, c.press)->click();
            });
        EXPECT_EQ(answer, c.want);
        EXPECT_EQ(shown.title, "Padwright");
        EXPECT_EQ(shown.text, "Done.\n\nSaved <b>here</b>");
        EXPECT_EQ(shown.icon, c.icon);
        // Both sides are sorted, so the check does not depend on the order in which Qt lays out
        // the buttons.
        std::sort(shown.buttons.begin(), shown.buttons.end());
        std::vector<std::string> want = c.buttons;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shown.buttons, want);
    }
}

TEST(QtDialogs, InputBoxOffersTheDefaultAndTellsCancel)
{
    QtDialogs dialogs;
    std::optional<std::string> answer;
    std::string offered;
    test::answerModal([&] { answer = dialogs.inputBox("Enter file extension to load:", "Padwright", "csv"); },
                      [&](QWidget* box) {
                          EXPECT_EQ(box->windowTitle(), "Padwright");
                          QLineEdit* edit = box->findChild<QLineEdit*>();
                          ASSERT_NE(edit, nullptr);
                          offered = edit->text().toStdString();
                          edit->setText(QStringLiteral("txt"));
                          // accept and reject are invoked through the meta-object because the
                          // dialog is known here only as a QWidget.
                          QMetaObject::invokeMethod(box, "accept");
                      });
    EXPECT_EQ(offered, "csv");
    EXPECT_EQ(answer, "txt");

    test::answerModal([&] { answer = dialogs.inputBox("Enter file extension to load:", "Padwright", "csv"); },
                      [&](QWidget* box) { QMetaObject::invokeMethod(box, "reject"); });
    // A cancel gives nullopt rather than an empty string.
    EXPECT_EQ(answer, std::nullopt);
}

TEST(QtDialogs, ChooseFolderOpensAtTheStartFolder)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "data" / "sub");
    const std::string data = (dir / "data").string();
    QtDialogs dialogs;
    struct Case
    {
        std::string start;
        bool accept;
        std::string want;
    };
    // A trailing slash on the start folder is dropped from the result, "/" stays "/", and a reject
    // gives an empty string.
    const Case cases[] = {
        {data + "/", true, data}, // accepting at once chooses the start folder
        {data, true, data},
        {"/", true, "/"},
        {data + "/", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // "not called" shows whether chooseFolder returned at all.
        std::string chosen = "not called";
        test::answerModal([&] { chosen = dialogs.chooseFolder("Please select folder:", c.start); },
                          [&](QWidget* dialog) {
                              EXPECT_STREQ(dialog->metaObject()->className(), "QFileDialog");
                              EXPECT_EQ(dialog->windowTitle(), "Please select folder:");
                              QMetaObject::invokeMethod(dialog, c.accept ? "accept" : "reject");
                          });
        EXPECT_EQ(chosen, c.want);
    }
}

} // namespace
} // namespace padwright
