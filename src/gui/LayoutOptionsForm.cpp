#include "gui/LayoutOptionsForm.h"

#include "gui/QtText.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <utility>

namespace padwright {
namespace {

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
constexpr int kOtherDelimiterIndex = static_cast<int>(kNamedDelimiters.size());

// The width units in the order widthUnit offers them.
constexpr std::array<WidthUnit, 3> kUnits = {WidthUnit::Bytes, WidthUnit::Chars, WidthUnit::Display};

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

LayoutOptionsForm::LayoutOptionsForm(const LayoutChoice& current, LayoutCheck check, QWidget* owner)
    : QDialog(owner)
    , m_check(std::move(check))
{
    setObjectName(QStringLiteral("LayoutOptionsDialog"));
    setWindowTitle(QStringLiteral("Layout Options"));
    auto* form = new QFormLayout(this);
    addReading(form, current);
    addWidths(form, current);
    addUnitAndColumns(form, current);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connectFields(buttons);
}

std::optional<LayoutChoice> LayoutOptionsForm::ask()
{
    exec();
    return m_accepted;
}

void LayoutOptionsForm::addReading(QFormLayout* form, const LayoutChoice& current)
{
    m_csv =
        named(new QCheckBox(QStringLiteral("Read as standard CSV (quoted fields, CR LF or LF rows)")), "csv");
    m_csv->setChecked(current.csv);
    form->addRow(m_csv);

    m_delimiter = named(new QComboBox, "delimiter");
    for (const NamedDelimiter& entry : kNamedDelimiters)
        m_delimiter->addItem(QString::fromLatin1(entry.name));
    m_delimiter->addItem(QStringLiteral("Other:"));
    m_otherDelimiter = named(new QLineEdit, "otherDelimiter");
    m_otherDelimiter->setMaximumWidth(60);
    int delimiterIndex = kOtherDelimiterIndex;
    for (std::size_t i = 0; i < kNamedDelimiters.size(); ++i) {
        if (current.delimiter == kNamedDelimiters[i].delimiter)
            delimiterIndex = static_cast<int>(i);
    }
    m_delimiter->setCurrentIndex(delimiterIndex);
    if (delimiterIndex == kOtherDelimiterIndex)
        m_otherDelimiter->setText(toQString(current.delimiter));
    auto* delimiterRow = new QHBoxLayout;
    delimiterRow->addWidget(m_delimiter);
    delimiterRow->addWidget(m_otherDelimiter);
    delimiterRow->addStretch();
    form->addRow(QStringLiteral("Input delimiter:"), delimiterRow);
    m_delimiterProblem = problemLabel("delimiterProblem");
    form->addRow(m_delimiterProblem);
}

void LayoutOptionsForm::addWidths(QFormLayout* form, const LayoutChoice& current)
{
    auto* widthsBox = named(new QGroupBox(QStringLiteral("Column widths")), "widths");
    auto* widthsLayout = new QVBoxLayout(widthsBox);
    m_perBlock =
        named(new QRadioButton(QStringLiteral("Measured per block of the file (classic)")), "perBlock");
    m_wholeFile = named(new QRadioButton(QStringLiteral("Measured over the whole file")), "wholeFile");
    m_given = named(new QRadioButton(QStringLiteral("&Given:")), "given");
    m_givenWidths = named(new QLineEdit(toQString(current.givenWidths)), "givenWidths");
    m_givenWidths->setPlaceholderText(QStringLiteral("e.g. 10,30,12"));
    auto* givenRow = new QHBoxLayout;
    givenRow->addWidget(m_given);
    givenRow->addWidget(m_givenWidths, 1);
    m_cut = named(new QRadioButton(QStringLiteral("&Cut fields that are too long")), "cut");
    m_report = named(new QRadioButton(QStringLiteral("Report them")), "report");
    auto* overflowGroup = new QButtonGroup(this); // apart from the three above
    overflowGroup->addButton(m_cut);
    overflowGroup->addButton(m_report);
    (current.cutTooLong ? m_cut : m_report)->setChecked(true);
    auto* overflowRow = new QHBoxLayout;
    overflowRow->addSpacing(24);
    overflowRow->addWidget(m_cut);
    overflowRow->addWidget(m_report);
    overflowRow->addStretch();
    widthsLayout->addWidget(m_perBlock);
    widthsLayout->addWidget(m_wholeFile);
    widthsLayout->addLayout(givenRow);
    widthsLayout->addLayout(overflowRow);
    m_widthsProblem = problemLabel("givenWidthsProblem");
    widthsLayout->addWidget(m_widthsProblem);
    switch (current.widths) {
    case LayoutChoice::Widths::PerBlock:
        m_perBlock->setChecked(true);
        break;
    case LayoutChoice::Widths::WholeFile:
        m_wholeFile->setChecked(true);
        break;
    case LayoutChoice::Widths::Given:
        m_given->setChecked(true);
        break;
    }
    form->addRow(widthsBox);
}

void LayoutOptionsForm::addUnitAndColumns(QFormLayout* form, const LayoutChoice& current)
{
    m_widthUnit = named(new QComboBox, "widthUnit");
    m_widthUnit->addItems(
        {QStringLiteral("Bytes"), QStringLiteral("Characters"), QStringLiteral("Screen columns")});
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        if (current.widthUnit == kUnits[i])
            m_widthUnit->setCurrentIndex(static_cast<int>(i));
    }
    form->addRow(QStringLiteral("Width counted in:"), m_widthUnit);

    m_rightAligned = named(new QLineEdit(toQString(current.rightAligned)), "rightAligned");
    m_rightAligned->setPlaceholderText(QStringLiteral("column numbers, e.g. 3,4"));
    form->addRow(QStringLiteral("&Right-aligned columns:"), m_rightAligned);
    m_rightProblem = problemLabel("rightAlignedProblem");
    form->addRow(m_rightProblem);

    m_rowEnd = named(new QComboBox, "rowEnd");
    m_rowEnd->addItems({QStringLiteral("CR LF"), QStringLiteral("LF")});
    m_rowEnd->setCurrentIndex(current.rowEnd == RowEnd::Lf ? 1 : 0);
    form->addRow(QStringLiteral("Rows end with:"), m_rowEnd);
}

void LayoutOptionsForm::connectFields(QDialogButtonBox* buttons)
{
    enableFields();
    connect(m_delimiter, &QComboBox::currentIndexChanged, this, [this] { enableFields(); });
    connect(m_given, &QRadioButton::toggled, this, [this] { enableFields(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { acceptChecked(); });
}

void LayoutOptionsForm::enableFields()
{
    m_otherDelimiter->setEnabled(m_delimiter->currentIndex() == kOtherDelimiterIndex);
    m_givenWidths->setEnabled(m_given->isChecked());
    m_cut->setEnabled(m_given->isChecked());
    m_report->setEnabled(m_given->isChecked());
}

LayoutChoice LayoutOptionsForm::chosen() const
{
    LayoutChoice choice;
    choice.csv = m_csv->isChecked();
    const int index = m_delimiter->currentIndex();
    choice.delimiter = index < kOtherDelimiterIndex
                           ? std::string(kNamedDelimiters[static_cast<std::size_t>(index)].delimiter)
                           : m_otherDelimiter->text().toStdString();
    choice.widths = m_given->isChecked()       ? LayoutChoice::Widths::Given
                    : m_wholeFile->isChecked() ? LayoutChoice::Widths::WholeFile
                                               : LayoutChoice::Widths::PerBlock;
    choice.givenWidths = m_givenWidths->text().toStdString();
    choice.cutTooLong = m_cut->isChecked();
    choice.widthUnit = kUnits[static_cast<std::size_t>(std::max(0, m_widthUnit->currentIndex()))];
    choice.rightAligned = m_rightAligned->text().toStdString();
    choice.rowEnd = m_rowEnd->currentIndex() == 1 ? RowEnd::Lf : RowEnd::CrLf;
    return choice;
}

void LayoutOptionsForm::acceptChecked()
{
    const LayoutChoice choice = chosen();
    m_delimiterProblem->hide();
    m_widthsProblem->hide();
    m_rightProblem->hide();
    const std::optional<LayoutProblem> problem = m_check(choice);
    if (!problem) {
        m_accepted = choice;
        accept();
        return;
    }
    QLabel* line = m_delimiterProblem;
    QWidget* field = m_otherDelimiter->isEnabled() ? static_cast<QWidget*>(m_otherDelimiter) : m_delimiter;
    if (problem->field == LayoutProblem::Field::GivenWidths) {
        line = m_widthsProblem;
        field = m_givenWidths;
    } else if (problem->field == LayoutProblem::Field::RightAligned) {
        line = m_rightProblem;
        field = m_rightAligned;
    }
    line->setText(toQString(problem->message));
    line->show();
    field->setFocus();
}

} // namespace padwright
