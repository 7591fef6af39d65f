/*
 * Implements the program's Dialogs interface with Qt's modal message box, input dialog and file
 * dialogs, each parented to the window held in m_owner. Texts arrive as UTF-8 string_views and go
 * through toQString. Message and prompt texts also get their line breaks turned into "\n". Filter
 * strings of the form "description|patterns|..." are rebuilt as Qt name filters. Chosen paths come
 * back with the platform's native separators, and a cancelled file or folder dialog gives an empty
 * result. The layout options dialog is handed to LayoutOptionsForm, which is given this object so
 * that it can open boxes of its own.
 */
#include "gui/QtDialogs.h"

#include "gui/LayoutOptionsForm.h"
#include "gui/QtText.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace padwright {
namespace {

// The program's texts break lines with "\r\n" or a lone "\r"; Qt's labels break at "\n" only.
QString displayText(std::string_view text)
{
    QString shown = toQString(text);
    // "\r\n" must be replaced before the lone "\r". In the other order, "a\r\nb" would become
    // "a\n\nb", with an empty line between the two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*" as Qt's "CSV Files (*.csv);;All Files (*)".
// "*.*" means every file where the filter comes from; here it would only match names with a dot.
QString nameFilters(std::string_view filter)
{
    const QStringList parts = toQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in description/patterns pairs, and a trailing description with no patterns
    // is dropped. An empty filter splits into one empty part, so the loop never runs and the
    // result is "".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        // Strips the last parenthesised group at the end of the description, with the spaces
        // around it, because the line below appends the patterns in parentheses itself: "CSV Files
        // (*.csv)" becomes "CSV Files".
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
        // Patterns separated by ';' ("*.txt;*.csv") are joined with spaces below, which is what Qt
        // expects; empty ones are skipped.
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

QtDialogs::QtDialogs(QWidget* owner)
    : m_owner(owner)
{
}

void QtDialogs::setOwner(QWidget* owner)
{
    m_owner = owner;
}

BoxAnswer QtDialogs::messageBox(std::string_view text, std::string_view title, BoxStyle style)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(toQString(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    switch (style) {
    case BoxStyle::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxStyle::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case BoxStyle::OkWarning:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxStyle::OkOpenFolder:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    QPushButton* openFolder = nullptr;
    if (style == BoxStyle::OkOpenFolder) {
        // An ActionRole button does not show up as a standard button in exec()'s result, so
        // clickedButton() is compared with it after the box closes.
        openFolder = box.addButton(toQString(kOpenFolderButton), QMessageBox::ActionRole);
        openFolder->setObjectName(QStringLiteral("openFolderButton"));
    }
    box.setDefaultButton(QMessageBox::Ok);
    const int answer = box.exec();
    if (openFolder && box.clickedButton() == openFolder)
        return BoxAnswer::OpenFolder;
    if (style == BoxStyle::YesNo)
        return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    return BoxAnswer::Ok;
}

std::optional<std::string>
QtDialogs::inputBox(std::string_view prompt, std::string_view title, std::string_view defaultAnswer)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(m_owner, toQString(title), displayText(prompt),
                                                 QLineEdit::Normal, toQString(defaultAnswer), &accepted);
    // A cancelled box gives nullopt, so an accepted empty answer ("") can be told apart from it.
    if (!accepted)
        return std::nullopt;
    return answer.toStdString();
}

std::vector<std::string> QtDialogs::openFiles(std::string_view title, std::string_view filter, bool multiple)
{
    QStringList files;
    if (multiple) {
        files = QFileDialog::getOpenFileNames(m_owner, toQString(title), QString(), nameFilters(filter));
    } else {
        const QString file =
            QFileDialog::getOpenFileName(m_owner, toQString(title), QString(), nameFilters(filter));
        if (!file.isEmpty())
            files << file;
    }
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(QDir::toNativeSeparators(file).toStdString());
    return paths;
}

std::string QtDialogs::chooseFolder(std::string_view title, std::string_view startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(
        m_owner, toQString(title), toQString(startFolder), QFileDialog::ShowDirsOnly);
    return QDir::toNativeSeparators(folder).toStdString();
}

void QtDialogs::openFolderInShell(std::string_view folder)
{
    // fromLocalFile makes a file URL, so a path holding spaces or '#' is not read as URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(folder)));
}

std::string QtDialogs::saveFile(std::string_view title, std::string_view filter, std::string_view suggested)
{
    const QString file =
        QFileDialog::getSaveFileName(m_owner, toQString(title), toQString(suggested), nameFilters(filter));
    return QDir::toNativeSeparators(file).toStdString();
}

std::optional<LayoutChoice> QtDialogs::layoutOptions(const LayoutChoice& current,
                                                     const LayoutCheck& check,
                                                     const std::string& previewFile)
{
    // Modal until the user closes it; ask() gives its answer.
    LayoutOptionsForm form(current, check, previewFile, *this, m_owner);
    return form.ask();
}

} // namespace padwright
