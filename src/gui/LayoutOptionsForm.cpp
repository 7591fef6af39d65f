/*
 * A modal dialog that edits a LayoutChoice. The constructor builds the reading, output, widths and
 * preview groups from the current choice, reads a sample of the preview file once, and draws the
 * first preview. Every edit goes through changed, which re-applies the enabling rules and restarts
 * a 40 ms single-shot timer; its timeout redraws the preview from chosen(), so a burst of edits
 * redraws once. On OK, acceptChecked passes chosen() to the check function given to the
 * constructor: an empty list of problems stores the choice for ask() to return, otherwise each
 * message shows under its field and the focus moves to the first problem's field.
 */
#include "gui/LayoutOptionsForm.h"

#include "batch/LayoutOptions.h"
#include "gui/QtText.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace padwright {
namespace {

using Field = LayoutProblem::Field;

// The delimiters offered by name; "Other:" takes any one character.
struct NamedDelimiter
{
    const char* name;
    const char* delimiter;
};
// The order here gives the delimiter combo's first six items, and chosen() indexes this array by
// the combo's index, so the two must stay in step.
constexpr std::array<NamedDelimiter, 6> kNamedDelimiters = {{
    {"Comma", ","},
    {"Semicolon", ";"},
    {"Tab", "\t"},
    {"Pipe", "|"},
    {"Colon", ":"},
    {"Space", " "},
}};
// "Other:" follows the named delimiters at index 6, and "Detect for each file" is index 7.
constexpr int kOtherDelimiterIndex = static_cast<int>(kNamedDelimiters.size());
constexpr int kDetectIndex = kOtherDelimiterIndex + 1;

// The width units in the order widthUnit offers them, by the window's one name for each.
constexpr std::array<WidthUnit, 3> kUnits = {WidthUnit::Bytes, WidthUnit::Chars, WidthUnit::Display};
// Same order as the items of m_rowEnd: CR LF, LF, None.
constexpr std::array<RowEnd, 3> kRowEnds = {RowEnd::CrLf, RowEnd::Lf, RowEnd::None};

// The output encodings offered by name (iconv's names); "Other..." takes any iconv knows.
constexpr std::array<const char*, 8> kEncodings = {"UTF-8", "ISO-8859-1", "ISO-8859-15", "WINDOWS-1252",
                                                   "CP437", "CP850",      "UTF-16LE",    "SHIFT_JIS"};
// "Other..." is index 8. chosen() treats index 0 as no encoding at all, and enableFields disables
// the unmappable buttons there.
constexpr int kOtherEncodingIndex = static_cast<int>(kEncodings.size());

// How long the options must rest before the preview follows them.
constexpr int kPreviewDelayMs = 40;

// Sets the object name and returns the same pointer with its own type, so a widget can be made,
// named and stored in one expression.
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
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    label->hide();
    return label;
}

// A cell's text as the view shows it: control characters (a CR that the classic reading keeps in a
// field, a tab) as their visible symbols, one place wide like every other character.
QString visible(const std::string& text)
{
    // Codes below 0x20 move to the Unicode control pictures at U+2400 plus the code: a tab (9)
    // becomes U+2409 and a CR (13) U+240D, each one column wide in the preview.
    QString shown = toQString(text);
    for (QChar& c : shown)
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
    return shown;
}

QString escaped(const std::string& text)
{
    return visible(text).toHtmlEscaped();
}

// The ruler over the records: tens, then units, as wide as the widest record.
QString ruler(int width)
{
    // Width 12 gives tens "         1  " and units "123456789012": a tens digit only over each
    // tenth position, so position 100 shows 0 over units 0.
    QString tens;
    QString units;
    for (int position = 1; position <= width; ++position) {
        tens += position % 10 == 0 ? QString::number(position / 10 % 10) : QStringLiteral(" ");
        units += QString::number(position % 10);
    }
    return tens + QLatin1Char('\n') + units;
}

} // namespace

// m_startedClassic holds only when the starting choice is within the classic layout and uses
// per-block widths; changed() uses it to move the widths choice to Whole file.
LayoutOptionsForm::LayoutOptionsForm(const LayoutChoice& current,
                                     LayoutCheck check,
                                     const std::string& previewFile,
                                     Dialogs& dialogs,
                                     QWidget* owner)
    : QDialog(owner)
    , m_check(std::move(check))
    , m_dialogs(dialogs)
    , m_previewFile(previewFile)
    , m_startedClassic(!LayoutOptions::BeyondClassic(current) &&
                       current.widths == LayoutChoice::Widths::PerBlock)
    , m_layoutFile(current.layoutFile)
{
    setObjectName(QStringLiteral("LayoutOptionsDialog"));
    setWindowTitle(QStringLiteral("Layout Options"));
    // The reading group sits top left, the output group spans both rows on the right, the widths
    // group sits below reading, and the preview takes all spare height.
    auto* layout = new QVBoxLayout(this);
    auto* options = new QGridLayout;
    options->addWidget(createReading(current), 0, 0);
    options->addWidget(createOutput(current), 0, 1, 2, 1);
    options->addWidget(createWidths(current), 1, 0);
    layout->addLayout(options);
    layout->addWidget(createPreview(), 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // The widgets already hold the current choice when this runs, so those initial settings fire
    // no change and start no timer.
    connectFields(buttons);
    // One font for the window and its dialogs. A dialog is a window of its own, which takes the
    // application's font, and under the window's style sheet its controls would too: each is given
    // the window's, but the preview keeps its fixed pitch.
    if (owner) {
        setFont(owner->font());
        for (QWidget* control : findChildren<QWidget*>())
            if (control != m_previewText && !m_previewText->isAncestorOf(control))
                control->setFont(owner->font());
    }

    // The sample is read once; a failed read keeps its message, which updatePreview shows in place
    // of a preview. With no preview file neither is set.
    if (!m_previewFile.empty()) {
        Preview::Sample sample;
        if (Status status = Preview::ReadSample(m_previewFile, sample); status.ok())
            m_sample = std::move(sample);
        else
            m_sampleProblem = status.message();
    }
    // The first preview is drawn at once rather than through the timer.
    updatePreview();
}

std::optional<LayoutChoice> LayoutOptionsForm::ask()
{
    // exec blocks until the dialog closes; m_accepted is set only by acceptChecked once the check
    // finds no problem.
    exec();
    return m_accepted;
}

QWidget* LayoutOptionsForm::createReading(const LayoutChoice& current)
{
    auto* box = named(new QGroupBox(QStringLiteral("Reading")), "readingGroup");
    auto* form = new QFormLayout(box);
    m_csv = named(new QCheckBox(QStringLiteral("&Standard CSV (quoted fields, CR LF or LF rows)")), "csv");
    m_csv->setChecked(current.csv);
    form->addRow(m_csv);

    m_delimiter = named(new QComboBox, "delimiter");
    for (const NamedDelimiter& entry : kNamedDelimiters)
        m_delimiter->addItem(QString::fromLatin1(entry.name));
    m_delimiter->addItem(QStringLiteral("Other:"));
    m_delimiter->addItem(QStringLiteral("Detect for each file"));
    m_otherDelimiter = named(new QLineEdit, "otherDelimiter");
    m_otherDelimiter->setMaximumWidth(60);
    // Other is the default, a matching named delimiter replaces it, and detection overrides both:
    // ";" gives index 1, "#" gives 6 with "#" in the Other field, and detect gives 7 with the
    // Other field left empty.
    int delimiterIndex = kOtherDelimiterIndex;
    for (std::size_t i = 0; i < kNamedDelimiters.size(); ++i) {
        if (current.delimiter == kNamedDelimiters[i].delimiter)
            delimiterIndex = static_cast<int>(i);
    }
    if (current.detect)
        delimiterIndex = kDetectIndex;
    m_delimiter->setCurrentIndex(delimiterIndex);
    if (delimiterIndex == kOtherDelimiterIndex)
        m_otherDelimiter->setText(toQString(current.delimiter));
    auto* delimiterRow = new QHBoxLayout;
    delimiterRow->addWidget(m_delimiter);
    delimiterRow->addWidget(m_otherDelimiter);
    delimiterRow->addStretch();
    auto* delimiterLabel = new QLabel(QStringLiteral("&Delimiter:"));
    delimiterLabel->setBuddy(m_delimiter);
    form->addRow(delimiterLabel, delimiterRow);
    // m_problems maps each checked field to its label; showProblems walks it to show or hide every
    // one.
    m_problems[Field::Delimiter] = problemLabel("delimiterProblem");
    form->addRow(m_problems[Field::Delimiter]);

    m_header = named(new QCheckBox(QStringLiteral("&First row holds column names")), "header");
    m_header->setChecked(current.header);
    form->addRow(m_header);
    addSkipping(form, current);

    m_widthUnit = named(new QComboBox, "widthUnit");
    m_widthUnit->addItems(
        {QStringLiteral("Bytes"), QStringLiteral("Characters"), QStringLiteral("Screen columns")});
    // The index is the unit's position in kUnits, which lists the units in the combo's order.
    m_widthUnit->setCurrentIndex(
        static_cast<int>(std::find(kUnits.begin(), kUnits.end(), current.widthUnit) - kUnits.begin()));
    form->addRow(QStringLiteral("Width &unit:"), m_widthUnit);

    m_rightAligned = named(new QLineEdit(toQString(current.rightAligned)), "rightAligned");
    m_rightAligned->setPlaceholderText(QStringLiteral("column numbers, e.g. 3,4"));
    form->addRow(QStringLiteral("&Right-aligned columns:"), m_rightAligned);
    m_problems[Field::RightAligned] = problemLabel("rightAlignedProblem");
    form->addRow(m_problems[Field::RightAligned]);
    return box;
}

void LayoutOptionsForm::addSkipping(QFormLayout* form, const LayoutChoice& current)
{
    m_skipLines = named(new QSpinBox, "skipLines");
    m_skipLines->setRange(0, 999999);
    // The count is stored as 64 bits but the spin box holds an int, so any larger count shows, and
    // is read back by chosen(), as 999999.
    m_skipLines->setValue(static_cast<int>(std::min<std::uint64_t>(current.skipLines, 999999)));
    m_skipLines->setSuffix(QStringLiteral(" lines"));
    form->addRow(QStringLiteral("S&kip the first:"), m_skipLines);

    m_comment = named(new QLineEdit(toQString(current.comment)), "comment");
    m_comment->setMaximumWidth(60);
    m_comment->setPlaceholderText(QStringLiteral("e.g. #"));
    form->addRow(QStringLiteral("C&omment lines start with:"), m_comment);
    m_problems[Field::Comment] = problemLabel("commentProblem");
    form->addRow(m_problems[Field::Comment]);

    m_trailingDelimiter = named(new QCheckBox(QStringLiteral("Every row &ends with one delimiter too many")),
                                "trailingDelimiter");
    m_trailingDelimiter->setChecked(current.trailingDelimiter);
    form->addRow(m_trailingDelimiter);
}

QWidget* LayoutOptionsForm::createWidths(const LayoutChoice& current)
{
    auto* box = named(new QGroupBox(QStringLiteral("Column widths")), "widths");
    auto* column = new QVBoxLayout(box);
    m_wholeFile = named(new QRadioButton(QStringLiteral("&Whole file: one width per column")), "wholeFile");
    m_perBlock = named(new QRadioButton(QStringLiteral("Per &block")), "perBlock");
    // Disabled only to grey the note; it takes no input.
    auto* perBlockNote =
        new QLabel(QStringLiteral("widths may change every 64 KiB, as the classic layout does"));
    perBlockNote->setEnabled(false);
    auto* perBlockRow = new QHBoxLayout;
    perBlockRow->addWidget(m_perBlock);
    perBlockRow->addWidget(perBlockNote, 1);

    m_given = named(new QRadioButton(QStringLiteral("&Given:")), "given");
    m_givenWidths = named(new QLineEdit(toQString(current.givenWidths)), "givenWidths");
    m_givenWidths->setPlaceholderText(QStringLiteral("e.g. 10,30,12"));
    auto* givenRow = new QHBoxLayout;
    givenRow->addWidget(m_given);
    givenRow->addWidget(m_givenWidths, 1);
    m_cut = named(new QRadioButton(QStringLiteral("&Cut fields that are too long")), "cut");
    m_report = named(new QRadioButton(QStringLiteral("Report them")), "report");
    // Radio buttons with one parent widget are exclusive together unless grouped, so this group
    // keeps Cut and Report from deselecting the widths choice, and the widths group does the same
    // the other way.
    auto* overflowGroup = new QButtonGroup(this); // apart from the widths' buttons
    overflowGroup->addButton(m_cut);
    overflowGroup->addButton(m_report);
    (current.cutTooLong ? m_cut : m_report)->setChecked(true);
    auto* overflowRow = new QHBoxLayout;
    overflowRow->addSpacing(24);
    overflowRow->addWidget(m_cut);
    overflowRow->addWidget(m_report);
    overflowRow->addStretch();

    m_fromLayoutFile = named(new QRadioButton(QStringLiteral("From a &layout file:")), "fromLayoutFile");
    m_chooseLayoutFile = named(new QPushButton(QStringLiteral("C&hoose...")), "chooseLayoutFile");
    m_layoutFileName = named(new QLabel, "layoutFileName");
    // The label shows the file's name alone; the tooltip carries the whole path.
    m_layoutFileName->setText(m_layoutFile.empty()
                                  ? QStringLiteral("(none)")
                                  : toQString(std::filesystem::path(m_layoutFile).filename().string()));
    m_layoutFileName->setToolTip(toQString(m_layoutFile));
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(m_fromLayoutFile);
    layoutRow->addWidget(m_chooseLayoutFile);
    layoutRow->addWidget(m_layoutFileName, 1);

    auto* widthsGroup = new QButtonGroup(this);
    for (QRadioButton* button : {m_wholeFile, m_perBlock, m_given, m_fromLayoutFile})
        widthsGroup->addButton(button);
    column->addWidget(m_wholeFile);
    column->addLayout(perBlockRow);
    column->addLayout(givenRow);
    column->addLayout(overflowRow);
    m_problems[Field::GivenWidths] = problemLabel("givenWidthsProblem");
    column->addWidget(m_problems[Field::GivenWidths]);
    column->addLayout(layoutRow);
    m_problems[Field::LayoutFile] = problemLabel("layoutFileProblem");
    column->addWidget(m_problems[Field::LayoutFile]);
    // Checked after every widths button is in its group, so exactly one stays selected.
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
    case LayoutChoice::Widths::LayoutFile:
        m_fromLayoutFile->setChecked(true);
        break;
    }
    return box;
}

QWidget* LayoutOptionsForm::createOutput(const LayoutChoice& current)
{
    auto* box = named(new QGroupBox(QStringLiteral("Output")), "outputGroup");
    auto* form = new QFormLayout(box);
    m_rowEnd = named(new QComboBox, "rowEnd");
    m_rowEnd->addItems(
        {QStringLiteral("CR LF"), QStringLiteral("LF"), QStringLiteral("None (fixed-length records)")});
    m_rowEnd->setCurrentIndex(
        static_cast<int>(std::find(kRowEnds.begin(), kRowEnds.end(), current.rowEnd) - kRowEnds.begin()));
    form->addRow(QStringLiteral("Rows &end with:"), m_rowEnd);
    m_problems[Field::RowEnd] = problemLabel("rowEndProblem");
    form->addRow(m_problems[Field::RowEnd]);

    m_encoding = named(new QComboBox, "encoding");
    for (const char* name : kEncodings)
        m_encoding->addItem(QString::fromLatin1(name));
    m_encoding->addItem(QStringLiteral("Other..."));
    m_otherEncoding = named(new QLineEdit, "otherEncoding");
    m_otherEncoding->setPlaceholderText(QStringLiteral("an iconv name, e.g. CP1250"));
    // An empty encoding selects index 0; any other is matched without case against the named ones,
    // so "cp850" selects index 5, and an unknown "CP1250" selects Other (8) with its name in the
    // text field.
    int encodingIndex = 0;
    if (!current.encoding.empty()) {
        encodingIndex = kOtherEncodingIndex;
        for (std::size_t i = 0; i < kEncodings.size(); ++i)
            if (QString::fromLatin1(kEncodings[i])
                    .compare(toQString(current.encoding), Qt::CaseInsensitive) == 0)
                encodingIndex = static_cast<int>(i);
        if (encodingIndex == kOtherEncodingIndex)
            m_otherEncoding->setText(toQString(current.encoding));
    }
    m_encoding->setCurrentIndex(encodingIndex);
    form->addRow(QStringLiteral("E&ncoding:"), m_encoding);
    // The Other field has a row of its own with no label; enableFields shows it only while Other
    // is chosen.
    form->addRow(QString(), m_otherEncoding);
    m_unmappableFail = named(new QRadioButton(QStringLiteral("Fail")), "unmappableFail");
    m_unmappableReplace = named(new QRadioButton(QStringLiteral("Replace them")), "unmappableReplace");
    m_unmappableTransliterate =
        named(new QRadioButton(QStringLiteral("Transliterate")), "unmappableTransliterate");
    m_unmappableTransliterate->setToolTip(
        QStringLiteral("Write the closest letters the encoding holds (e for \u00e9, ss for \u00df), else ?"));
    auto* unmappableGroup = new QButtonGroup(this);
    auto* unmappableRow = new QHBoxLayout;
    for (QRadioButton* button : {m_unmappableFail, m_unmappableReplace, m_unmappableTransliterate}) {
        unmappableGroup->addButton(button);
        unmappableRow->addWidget(button);
    }
    (current.unmappable == Unmappable::Replace         ? m_unmappableReplace
     : current.unmappable == Unmappable::Transliterate ? m_unmappableTransliterate
                                                       : m_unmappableFail)
        ->setChecked(true);
    unmappableRow->addStretch();
    form->addRow(QStringLiteral("Characters it cannot hold:"), unmappableRow);
    m_problems[Field::Encoding] = problemLabel("encodingProblem");
    form->addRow(m_problems[Field::Encoding]);

    m_verify = named(new QCheckBox(QStringLiteral("Chec&k each file after writing it")), "verify");
    m_verify->setChecked(current.verify);
    form->addRow(m_verify);
    m_problems[Field::Verify] = problemLabel("verifyProblem");
    form->addRow(m_problems[Field::Verify]);

    m_saveLayout = named(new QPushButton(QStringLiteral("Save l&ayout...")), "saveLayout");
    m_saveLayout->setToolTip(QStringLiteral("Writes the layout of the previewed file as a layout file"));
    m_saveLayoutResult = named(new QLabel, "saveLayoutResult");
    m_saveLayoutResult->setWordWrap(true);
    form->addRow(m_saveLayout);
    form->addRow(m_saveLayoutResult);
    return box;
}

QWidget* LayoutOptionsForm::createPreview()
{
    auto* box = named(new QGroupBox(QStringLiteral("Preview")), "previewGroup");
    auto* column = new QVBoxLayout(box);
    auto* file = named(new QLabel, "previewFile");
    file->setText(m_previewFile.empty()
                      ? QStringLiteral("Add a file to the list to see it here as it will be written.")
                      : QStringLiteral("The first records of %1 as they will be written:")
                            .arg(toQString(std::filesystem::path(m_previewFile).filename().string())));
    file->setWordWrap(true);
    m_previewSummary = named(new QLabel, "previewSummary");
    m_previewDetected = named(new QLabel, "previewDetected");
    m_previewProblem = problemLabel("previewProblem");
    m_previewText = named(new QTextEdit, "previewText");
    m_previewText->setReadOnly(true);
    m_previewText->setLineWrapMode(QTextEdit::NoWrap);
    m_previewText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_previewText->setMinimumHeight(200);
    // Single shot, and each start() restarts the 40 ms count, so the preview follows only once the
    // options rest.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(kPreviewDelayMs);
    column->addWidget(file);
    column->addWidget(m_previewSummary);
    column->addWidget(m_previewDetected);
    column->addWidget(m_previewProblem);
    column->addWidget(m_previewText, 1);
    return box;
}

void LayoutOptionsForm::connectFields(QDialogButtonBox* buttons)
{
    // Sets the enabled and visible states for the restored values before any handler can do so.
    enableFields();
    const auto onChange = [this] { changed(); };
    connect(m_delimiter, &QComboBox::currentIndexChanged, this, onChange);
    connect(m_widthUnit, &QComboBox::currentIndexChanged, this, onChange);
    connect(m_rowEnd, &QComboBox::currentIndexChanged, this, onChange);
    connect(m_encoding, &QComboBox::currentIndexChanged, this, onChange);
    connect(m_skipLines, &QSpinBox::valueChanged, this, onChange);
    for (QLineEdit* edit : {m_otherDelimiter, m_comment, m_givenWidths, m_rightAligned, m_otherEncoding})
        connect(edit, &QLineEdit::textChanged, this, onChange);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             m_csv, m_header, m_trailingDelimiter, m_cut, m_report, m_unmappableFail, m_unmappableReplace,
             m_unmappableTransliterate, m_verify})
        connect(button, &QAbstractButton::toggled, this, onChange);
    for (QRadioButton* button : {m_perBlock, m_wholeFile, m_given, m_fromLayoutFile}) {
        // clicked comes only from the user, never from setChecked, so only a widths button the
        // user presses stops changed() from switching the choice by itself.
        connect(button, &QRadioButton::clicked, this, [this] { m_widthsChosen = true; });
        connect(button, &QRadioButton::toggled, this, onChange);
    }
    connect(m_chooseLayoutFile, &QPushButton::clicked, this, [this] { chooseLayoutFile(); });
    connect(m_saveLayout, &QPushButton::clicked, this, [this] { saveLayout(); });
    connect(m_previewTimer, &QTimer::timeout, this, [this] { updatePreview(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK goes through acceptChecked, which closes the dialog only when the check finds no problem.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { acceptChecked(); });
}

void LayoutOptionsForm::enableFields()
{
    m_otherDelimiter->setEnabled(m_delimiter->currentIndex() == kOtherDelimiterIndex);
    m_givenWidths->setEnabled(m_given->isChecked());
    m_cut->setEnabled(m_given->isChecked());
    m_report->setEnabled(m_given->isChecked());
    // Right-aligned columns are disabled while widths come from a layout file.
    m_rightAligned->setEnabled(!m_fromLayoutFile->isChecked());
    const bool otherEncoding = m_encoding->currentIndex() == kOtherEncodingIndex;
    m_otherEncoding->setVisible(otherEncoding);
    for (QRadioButton* button : {m_unmappableFail, m_unmappableReplace, m_unmappableTransliterate})
        button->setEnabled(m_encoding->currentIndex() != 0);
    // Saving a layout needs the previewed file, so the button stays off without one.
    m_saveLayout->setEnabled(!m_previewFile.empty());
}

void LayoutOptionsForm::changed()
{
    // Example: the dialog opens on classic per-block widths and the user ticks an option that
    // BeyondClassic flags; unless a widths button was clicked, Whole file is selected. That
    // setChecked re-enters changed() through toggled, where per-block is no longer checked, so it
    // stops there.
    if (!m_widthsChosen && m_startedClassic && m_perBlock->isChecked() &&
        LayoutOptions::BeyondClassic(chosen()))
        m_wholeFile->setChecked(true);
    enableFields();
    // Each change restarts the countdown, so the preview waits for the edits to rest.
    m_previewTimer->start();
}

void LayoutOptionsForm::chooseLayoutFile()
{
    const std::vector<std::string> files = m_dialogs.openFiles(
        "Choose the layout file", "Layout Files (*.csv)|*.csv|All Files (*.*)|*.*", false);
    // An empty list means the user chose nothing; the previous file stays.
    if (files.empty())
        return;
    m_layoutFile = files.front();
    m_layoutFileName->setText(toQString(std::filesystem::path(m_layoutFile).filename().string()));
    m_layoutFileName->setToolTip(toQString(m_layoutFile));
    // Choosing a file counts as the user's widths choice and selects From a layout file.
    m_widthsChosen = true;
    m_fromLayoutFile->setChecked(true);
    // Called directly because setChecked emits no toggled when From a layout file was already
    // selected, and the new file must still reach the preview.
    changed();
}

void LayoutOptionsForm::saveLayout()
{
    const std::filesystem::path input(m_previewFile);
    // The suggestion sits beside the previewed file: data.csv gives data.layout.csv in the same
    // folder.
    const std::filesystem::path suggested = input.parent_path() / (input.stem().string() + ".layout.csv");
    const std::string output = m_dialogs.saveFile(
        "Save Layout", "Layout Files (*.csv)|*.csv|All Files (*.*)|*.*", suggested.string());
    if (output.empty())
        return;
    // The result, or the failure reworded by WindowWords, goes to the label under the button
    // instead of a message box.
    const Status saved = LayoutOptions::SaveLayout(chosen(), input, output);
    m_saveLayoutResult->setText(saved.ok()
                                    ? QStringLiteral("Saved the layout of %1 to %2.")
                                          .arg(toQString(input.filename().string()),
                                               toQString(std::filesystem::path(output).filename().string()))
                                    : toQString(LayoutOptions::WindowWords(saved.message())));
}

LayoutChoice LayoutOptionsForm::chosen() const
{
    LayoutChoice choice;
    choice.csv = m_csv->isChecked();
    const int index = m_delimiter->currentIndex();
    // Below index 6 a named delimiter is taken; index 6 takes the Other text as typed; Detect (7)
    // leaves the delimiter at the LayoutChoice default. max(0, index) turns a combo with no
    // current item (-1) into the first entry.
    choice.detect = index == kDetectIndex;
    if (index < kOtherDelimiterIndex)
        choice.delimiter = kNamedDelimiters[static_cast<std::size_t>(std::max(0, index))].delimiter;
    else if (index == kOtherDelimiterIndex)
        choice.delimiter = m_otherDelimiter->text().toStdString();
    choice.header = m_header->isChecked();
    choice.skipLines = static_cast<std::uint64_t>(m_skipLines->value());
    choice.comment = m_comment->text().toStdString();
    choice.trailingDelimiter = m_trailingDelimiter->isChecked();
    // Given wins, then Whole file, then From a layout file; with none of these checked the choice
    // is Per block.
    choice.widths = m_given->isChecked()            ? LayoutChoice::Widths::Given
                    : m_wholeFile->isChecked()      ? LayoutChoice::Widths::WholeFile
                    : m_fromLayoutFile->isChecked() ? LayoutChoice::Widths::LayoutFile
                                                    : LayoutChoice::Widths::PerBlock;
    // The given widths and the layout file are kept whichever widths choice is made, so switching
    // back restores them.
    choice.givenWidths = m_givenWidths->text().toStdString();
    choice.cutTooLong = m_cut->isChecked();
    choice.layoutFile = m_layoutFile;
    choice.widthUnit = kUnits[static_cast<std::size_t>(std::max(0, m_widthUnit->currentIndex()))];
    choice.rightAligned = m_rightAligned->text().toStdString();
    choice.rowEnd = kRowEnds[static_cast<std::size_t>(std::max(0, m_rowEnd->currentIndex()))];
    const int encoding = m_encoding->currentIndex();
    // The Other name is trimmed of surrounding spaces; index 0 leaves the encoding empty.
    if (encoding == kOtherEncodingIndex)
        choice.encoding = m_otherEncoding->text().trimmed().toStdString();
    else if (encoding > 0)
        choice.encoding = kEncodings[static_cast<std::size_t>(encoding)];
    // The unmappable rule is read only when there is an encoding; otherwise the LayoutChoice
    // default stays.
    if (!choice.encoding.empty())
        choice.unmappable = m_unmappableReplace->isChecked()         ? Unmappable::Replace
                            : m_unmappableTransliterate->isChecked() ? Unmappable::Transliterate
                                                                     : Unmappable::Fail;
    choice.verify = m_verify->isChecked();
    return choice;
}

void LayoutOptionsForm::updatePreview()
{
    // A direct call cancels a pending timer redraw, so the same state is not drawn twice.
    m_previewTimer->stop();
    m_previewDetected->hide();
    m_previewSummary->clear();
    m_previewText->clear();
    if (m_previewFile.empty()) {
        m_previewProblem->hide();
        return;
    }
    // A sample that could not be read shows only its stored message.
    if (!m_sample) {
        m_previewProblem->setText(toQString(m_sampleProblem));
        m_previewProblem->show();
        return;
    }
    const Preview::View view = LayoutOptions::PreviewOf(chosen(), *m_sample);
    m_previewProblem->setText(toQString(view.problem));
    m_previewProblem->setVisible(!view.problem.empty());
    m_previewSummary->setText(toQString(view.summary));
    if (!view.detected.empty()) {
        m_previewDetected->setText(QStringLiteral("Found: ") + toQString(view.detected));
        m_previewDetected->show();
    }
    // Fields on alternating grounds, so that each one's bounds show; too long red, cut orange.
    QString html = QStringLiteral("<pre style=\"margin:0\">");
    QString lines;
    int widest = 0;
    for (const Preview::Record& record : view.records) {
        QString line;
        int shown = 0;
        int field = 0;
        for (const Preview::Cell& cell : record.cells) {
            const QString text = escaped(cell.text);
            // The width counts visible characters before HTML escaping, so "a&b" counts 3, not the
            // 7 of "a&amp;b", and the ruler matches the columns.
            shown += static_cast<int>(visible(cell.text).size());
            // Cells that are not fields are drawn grey and do not advance the field count, so the
            // alternating grounds follow fields alone.
            if (!cell.field) {
                line += QStringLiteral("<span style=\"color:#888\">") + text + QStringLiteral("</span>");
                continue;
            }
            // Too long wins over cut, and either wins over the alternating ground of odd and even
            // fields.
            const char* ground = cell.tooLong ? "#f5a3a3"
                                 : cell.cut   ? "#ffd08a"
                                 : field % 2  ? "#dde8f8"
                                              : "#eef3fb";
            line += QStringLiteral("<span style=\"background:%1\">").arg(QString::fromLatin1(ground)) + text +
                    QStringLiteral("</span>");
            ++field;
        }
        widest = std::max(widest, shown);
        lines += line + QLatin1Char('\n');
    }
    // The ruler goes above the records and is as wide as the widest record's visible text.
    html += QStringLiteral("<span style=\"color:#777\">") + ruler(widest).toHtmlEscaped() +
            QStringLiteral("</span>\n") + lines + QStringLiteral("</pre>");
    m_previewText->setHtml(html);
}

void LayoutOptionsForm::showProblems(const std::vector<LayoutProblem>& problems)
{
    // Messages for one field are joined line by line into one label.
    std::map<Field, QString> texts;
    for (const LayoutProblem& problem : problems) {
        QString& text = texts[problem.field];
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + toQString(problem.message);
    }
    // Every label is visited, so a message left from an earlier OK is cleared and hidden once its
    // field passes.
    for (auto& [field, label] : m_problems) {
        const auto found = texts.find(field);
        label->setText(found == texts.end() ? QString() : found->second);
        label->setVisible(found != texts.end());
    }
    // Every message whole: the dialog grows to hold them.
    layout()->activate();
    // The height only grows, never shrinks, and the width stays as the user left it.
    resize(width(), std::max(height(), sizeHint().height()));
}

void LayoutOptionsForm::acceptChecked()
{
    const LayoutChoice choice = chosen();
    const std::vector<LayoutProblem> problems = m_check(choice);
    showProblems(problems);
    if (problems.empty()) {
        m_accepted = choice;
        accept();
        return;
    }
    // A delimiter problem focuses the Other field while it is enabled, else the combo; the switch
    // replaces this for every other field.
    QWidget* field = m_otherDelimiter->isEnabled() ? static_cast<QWidget*>(m_otherDelimiter) : m_delimiter;
    // Only the first problem's field gets the focus, though every message is shown.
    switch (problems.front().field) {
    case Field::Delimiter:
        break;
    case Field::Comment:
        field = m_comment;
        break;
    case Field::GivenWidths:
        field = m_givenWidths;
        break;
    case Field::LayoutFile:
        field = m_chooseLayoutFile;
        break;
    case Field::RightAligned:
        field = m_rightAligned;
        break;
    case Field::RowEnd:
        field = m_rowEnd;
        break;
    case Field::Encoding:
        // An encoding problem focuses the typed name when Other is chosen, else the combo.
        field = m_encoding->currentIndex() == kOtherEncodingIndex ? static_cast<QWidget*>(m_otherEncoding)
                                                                  : m_encoding;
        break;
    case Field::Verify:
        field = m_verify;
        break;
    }
    field->setFocus();
}

} // namespace padwright
