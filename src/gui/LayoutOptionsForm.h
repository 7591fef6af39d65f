#pragma once

// The "Layout Options" dialog: the controls of a LayoutChoice, each with an objectName by its role
// (csv, delimiter, otherDelimiter, perBlock, wholeFile, given, givenWidths, cut, report, widthUnit,
// rightAligned, rowEnd), and under the fields that can be refused a line that says why
// (delimiterProblem, givenWidthsProblem, rightAlignedProblem).

#include "base/Dialogs.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace padwright {

class LayoutOptionsForm final : public QDialog
{
public:
    // Shows the choices of current. OK is refused while check finds a problem, which is shown
    // under its field.
    LayoutOptionsForm(const LayoutChoice& current, LayoutCheck check, QWidget* owner);

    // Shows the dialog modal and waits for it to close: the accepted choice, which has passed the
    // check; nullopt on Cancel.
    std::optional<LayoutChoice> ask();

private:
    void addReading(QFormLayout* form, const LayoutChoice& current);
    void addWidths(QFormLayout* form, const LayoutChoice& current);
    void addUnitAndColumns(QFormLayout* form, const LayoutChoice& current);
    void connectFields(QDialogButtonBox* buttons);
    // Enables the fields that the chosen delimiter and widths use.
    void enableFields();
    LayoutChoice chosen() const;
    // OK: accepts a choice that passes the check, or shows its problem under its field.
    void acceptChecked();

    LayoutCheck m_check;
    std::optional<LayoutChoice> m_accepted;

    QCheckBox* m_csv = nullptr;
    QComboBox* m_delimiter = nullptr;
    QLineEdit* m_otherDelimiter = nullptr;
    QLabel* m_delimiterProblem = nullptr;
    QRadioButton* m_perBlock = nullptr;
    QRadioButton* m_wholeFile = nullptr;
    QRadioButton* m_given = nullptr;
    QLineEdit* m_givenWidths = nullptr;
    QRadioButton* m_cut = nullptr;
    QRadioButton* m_report = nullptr;
    QLabel* m_widthsProblem = nullptr;
    QComboBox* m_widthUnit = nullptr;
    QLineEdit* m_rightAligned = nullptr;
    QLabel* m_rightProblem = nullptr;
    QComboBox* m_rowEnd = nullptr;
};

} // namespace padwright
