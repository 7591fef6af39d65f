#include "gui/QtDialogs.h"

#include "gui/QtText.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace padwright {
namespace {

// The program's texts break lines with "\r\n" or a lone "\r"; Qt's labels break at "\n" only.
QString displayText(std::string_view text)
{
    QString shown = toQString(text);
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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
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

// The delimiters offered by name; "Other:" takes any one character.
struct NamedDelimiter
{
    const char* name;
    const char* delimiter;
};
constexpr std::array<NamedDelimiter, 4> kNamedDelimiters = {{
    {"Comma", ","},
    {"Semicolon", ";"},
    {"Tab", "\t"},
    {"Pipe", "|"},
}};

template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A line under a field that says why its value is refused; hidden while there is nothing to say.
QLabel* problemLabel(const char* name)
{
    auto* label = named(new QLabel, name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->hide();
    return label;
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
    }
    const int answer = box.exec();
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(folder)));
}

std::optional<LayoutChoice> QtDialogs::layoutOptions(const LayoutChoice& current, const LayoutCheck& check)
{
    QDialog dialog(m_owner);
    dialog.setObjectName(QStringLiteral("LayoutOptionsDialog"));
    dialog.setWindowTitle(QStringLiteral("Layout Options"));
    auto* form = new QFormLayout(&dialog);

    auto* csv =
        named(new QCheckBox(QStringLiteral("Read as standard CSV (quoted fields, CR LF or LF rows)")), "csv");
    csv->setChecked(current.csv);
    form->addRow(csv);

    auto* delimiter = named(new QComboBox, "delimiter");
    for (const NamedDelimiter& entry : kNamedDelimiters)
        delimiter->addItem(QString::fromLatin1(entry.name));
    delimiter->addItem(QStringLiteral("Other:"));
    auto* otherDelimiter = named(new QLineEdit, "otherDelimiter");
    otherDelimiter->setMaximumWidth(60);
    int delimiterIndex = static_cast<int>(kNamedDelimiters.size());
    for (std::size_t i = 0; i < kNamedDelimiters.size(); ++i) {
        if (current.delimiter == kNamedDelimiters[i].delimiter)
            delimiterIndex = static_cast<int>(i);
    }
    delimiter->setCurrentIndex(delimiterIndex);
    if (delimiterIndex == static_cast<int>(kNamedDelimiters.size()))
        otherDelimiter->setText(toQString(current.delimiter));
    auto* delimiterRow = new QHBoxLayout;
    delimiterRow->addWidget(delimiter);
    delimiterRow->addWidget(otherDelimiter);
    delimiterRow->addStretch();
    form->addRow(QStringLiteral("Input delimiter:"), delimiterRow);
    QLabel* delimiterProblem = problemLabel("delimiterProblem");
    form->addRow(delimiterProblem);

    auto* widthsBox = named(new QGroupBox(QStringLiteral("Column widths")), "widths");
    auto* widthsLayout = new QVBoxLayout(widthsBox);
    auto* perBlock =
        named(new QRadioButton(QStringLiteral("Measured per block of the file (classic)")), "perBlock");
    auto* wholeFile = named(new QRadioButton(QStringLiteral("Measured over the whole file")), "wholeFile");
    auto* given = named(new QRadioButton(QStringLiteral("&Given:")), "given");
    auto* givenWidths = named(new QLineEdit(toQString(current.givenWidths)), "givenWidths");
    givenWidths->setPlaceholderText(QStringLiteral("e.g. 10,30,12"));
    auto* givenRow = new QHBoxLayout;
    givenRow->addWidget(given);
    givenRow->addWidget(givenWidths, 1);
    auto* cut = named(new QRadioButton(QStringLiteral("&Cut fields that are too long")), "cut");
    auto* report = named(new QRadioButton(QStringLiteral("Report them")), "report");
    auto* overflowGroup = new QButtonGroup(&dialog); // apart from the three above
    overflowGroup->addButton(cut);
    overflowGroup->addButton(report);
    (current.cutTooLong ? cut : report)->setChecked(true);
    auto* overflowRow = new QHBoxLayout;
    overflowRow->addSpacing(24);
    overflowRow->addWidget(cut);
    overflowRow->addWidget(report);
    overflowRow->addStretch();
    widthsLayout->addWidget(perBlock);
    widthsLayout->addWidget(wholeFile);
    widthsLayout->addLayout(givenRow);
    widthsLayout->addLayout(overflowRow);
    QLabel* widthsProblem = problemLabel("givenWidthsProblem");
    widthsLayout->addWidget(widthsProblem);
    switch (current.widths) {
    case LayoutChoice::Widths::PerBlock:
        perBlock->setChecked(true);
        break;
    case LayoutChoice::Widths::WholeFile:
        wholeFile->setChecked(true);
        break;
    case LayoutChoice::Widths::Given:
        given->setChecked(true);
        break;
    }
    form->addRow(widthsBox);

    auto* widthUnit = named(new QComboBox, "widthUnit");
    widthUnit->addItems(
        {QStringLiteral("Bytes"), QStringLiteral("Characters"), QStringLiteral("Screen columns")});
    constexpr std::array<WidthUnit, 3> kUnits = {WidthUnit::Bytes, WidthUnit::Chars, WidthUnit::Display};
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        if (current.widthUnit == kUnits[i])
            widthUnit->setCurrentIndex(static_cast<int>(i));
    }
    form->addRow(QStringLiteral("Width counted in:"), widthUnit);

    auto* rightAligned = named(new QLineEdit(toQString(current.rightAligned)), "rightAligned");
    rightAligned->setPlaceholderText(QStringLiteral("column numbers, e.g. 3,4"));
    form->addRow(QStringLiteral("&Right-aligned columns:"), rightAligned);
    QLabel* rightProblem = problemLabel("rightAlignedProblem");
    form->addRow(rightProblem);

    auto* rowEnd = named(new QComboBox, "rowEnd");
    rowEnd->addItems({QStringLiteral("CR LF"), QStringLiteral("LF")});
    rowEnd->setCurrentIndex(current.rowEnd == RowEnd::Lf ? 1 : 0);
    form->addRow(QStringLiteral("Rows end with:"), rowEnd);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);

    const auto enable = [&] {
        otherDelimiter->setEnabled(delimiter->currentIndex() == static_cast<int>(kNamedDelimiters.size()));
        givenWidths->setEnabled(given->isChecked());
        cut->setEnabled(given->isChecked());
        report->setEnabled(given->isChecked());
    };
    enable();
    QObject::connect(delimiter, &QComboBox::currentIndexChanged, &dialog, enable);
    QObject::connect(given, &QRadioButton::toggled, &dialog, enable);

    const auto chosen = [&] {
        LayoutChoice choice;
        choice.csv = csv->isChecked();
        const int index = delimiter->currentIndex();
        choice.delimiter = index < static_cast<int>(kNamedDelimiters.size())
                               ? std::string(kNamedDelimiters[static_cast<std::size_t>(index)].delimiter)
                               : otherDelimiter->text().toStdString();
        choice.widths = given->isChecked()       ? LayoutChoice::Widths::Given
                        : wholeFile->isChecked() ? LayoutChoice::Widths::WholeFile
                                                 : LayoutChoice::Widths::PerBlock;
        choice.givenWidths = givenWidths->text().toStdString();
        choice.cutTooLong = cut->isChecked();
        choice.widthUnit = kUnits[static_cast<std::size_t>(std::max(0, widthUnit->currentIndex()))];
        choice.rightAligned = rightAligned->text().toStdString();
        choice.rowEnd = rowEnd->currentIndex() == 1 ? RowEnd::Lf : RowEnd::CrLf;
        return choice;
    };
    std::optional<LayoutChoice> accepted;
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const LayoutChoice choice = chosen();
        delimiterProblem->hide();
        widthsProblem->hide();
        rightProblem->hide();
        const std::optional<LayoutProblem> problem = check(choice);
        if (!problem) {
            accepted = choice;
            dialog.accept();
            return;
        }
        QLabel* line = delimiterProblem;
        QWidget* field = otherDelimiter->isEnabled() ? static_cast<QWidget*>(otherDelimiter) : delimiter;
        if (problem->field == LayoutProblem::Field::GivenWidths) {
            line = widthsProblem;
            field = givenWidths;
        } else if (problem->field == LayoutProblem::Field::RightAligned) {
            line = rightProblem;
            field = rightAligned;
        }
        line->setText(toQString(problem->message));
        line->show();
        field->setFocus();
    });

    dialog.exec();
    return accepted;
}

} // namespace padwright
