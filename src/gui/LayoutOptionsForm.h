#pragma once

// The "Layout Options" dialog: the controls of a LayoutChoice, each with an objectName by its role
// (csv, delimiter, otherDelimiter, header, skipLines, comment, trailingDelimiter, perBlock, wholeFile, given,
// givenWidths, cut, report, fromLayoutFile, chooseLayoutFile, layoutFileName, widthUnit, rightAligned,
// rowEnd, encoding, otherEncoding, unmappableFail, unmappableReplace,
// unmappableTransliterate, verify, saveLayout), under the fields
// that can be refused a line that says why (delimiterProblem, commentProblem, givenWidthsProblem,
// layoutFileProblem, rightAlignedProblem, rowEndProblem, encodingProblem, verifyProblem), and below them the
// preview of a file as it will be written (previewFile, previewSummary, previewDetected, previewText,
// previewProblem).

#include "base/Dialogs.h"
#include "conversion/sample/Preview.h"

#include <QDialog>

#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextEdit;
class QTimer;

namespace padwright {

class LayoutOptionsForm final : public QDialog
{
public:
    // Shows the choices of current and previews previewFile (none when empty). OK is refused while
    // check finds problems, which are shown each under its field. dialogs: for choosing the layout
    // file and where to save a layout.
    LayoutOptionsForm(const LayoutChoice& current,
                      LayoutCheck check,
                      const std::string& previewFile,
                      Dialogs& dialogs,
                      QWidget* owner);

    // Shows the dialog modal and waits for it to close: the accepted choice, which has passed the
    // check; nullopt on Cancel.
    std::optional<LayoutChoice> ask();

    // The choice as the controls show it.
    LayoutChoice chosen() const;
    // Shows the preview for the controls as they are now (a change of an option shows it shortly
    // after, once the changes have settled).
    void updatePreview();

private:
    QWidget* createReading(const LayoutChoice& current);
    // The lines and the delimiter that are no data: the first lines, comment lines, a trailing
    // delimiter.
    void addSkipping(QFormLayout* form, const LayoutChoice& current);
    QWidget* createWidths(const LayoutChoice& current);
    QWidget* createOutput(const LayoutChoice& current);
    QWidget* createPreview();
    void connectFields(QDialogButtonBox* buttons);
    // Enables the fields that the chosen delimiter, widths and encoding use.
    void enableFields();
    // Any change: widths measured per block turn to the whole file with the first choice beyond the
    // classic layout, as on the command line; the preview follows.
    void changed();
    void chooseLayoutFile();
    void saveLayout();
    // OK: accepts a choice that passes the check, or shows every problem under its field.
    void acceptChecked();
    void showProblems(const std::vector<LayoutProblem>& problems);

    LayoutCheck m_check;
    Dialogs& m_dialogs;
    std::string m_previewFile;
    std::optional<Preview::Sample> m_sample;
    std::string m_sampleProblem;
    std::optional<LayoutChoice> m_accepted;
    bool m_widthsChosen = false;  // the user picked how widths are found
    bool m_startedClassic = true; // and the dialog opened with the classic layout
    std::string m_layoutFile;
    QTimer* m_previewTimer = nullptr;

    QCheckBox* m_csv = nullptr;
    QComboBox* m_delimiter = nullptr;
    QLineEdit* m_otherDelimiter = nullptr;
    QCheckBox* m_header = nullptr;
    QSpinBox* m_skipLines = nullptr;
    QLineEdit* m_comment = nullptr;
    QCheckBox* m_trailingDelimiter = nullptr;
    QRadioButton* m_perBlock = nullptr;
    QRadioButton* m_wholeFile = nullptr;
    QRadioButton* m_given = nullptr;
    QLineEdit* m_givenWidths = nullptr;
    QRadioButton* m_cut = nullptr;
    QRadioButton* m_report = nullptr;
    QRadioButton* m_fromLayoutFile = nullptr;
    QPushButton* m_chooseLayoutFile = nullptr;
    QLabel* m_layoutFileName = nullptr;
    QComboBox* m_widthUnit = nullptr;
    QLineEdit* m_rightAligned = nullptr;
    QComboBox* m_rowEnd = nullptr;
    QComboBox* m_encoding = nullptr;
    QLineEdit* m_otherEncoding = nullptr;
    QRadioButton* m_unmappableFail = nullptr;
    QRadioButton* m_unmappableReplace = nullptr;
    QRadioButton* m_unmappableTransliterate = nullptr;
    QCheckBox* m_verify = nullptr;
    QPushButton* m_saveLayout = nullptr;
    QLabel* m_saveLayoutResult = nullptr;
    std::map<LayoutProblem::Field, QLabel*> m_problems;

    QLabel* m_previewSummary = nullptr;
    QLabel* m_previewDetected = nullptr;
    QLabel* m_previewProblem = nullptr;
    QTextEdit* m_previewText = nullptr;
};

} // namespace padwright
