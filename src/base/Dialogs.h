#pragma once

// Every modal box the program shows, and the desktop shell's folder window, behind one interface:
// QtDialogs shows the real ones, tests script the answers. All texts are UTF-8.

#include "conversion/ConversionOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// The message box styles the program uses (their values are the usual message-box style codes).
enum class BoxStyle
{
    Ok = 0,           // OK button, no icon
    YesNo = 4,        // Yes and No buttons, no icon
    OkWarning = 0x30, // OK button with the exclamation-mark warning icon
};

enum class BoxAnswer
{
    Ok,
    Yes,
    No,
};

// The layout options as the "Layout Options" dialog shows them; the lists are text as typed.
// The defaults are the classic layout.
struct LayoutChoice
{
    enum class Widths
    {
        PerBlock,  // measured per block of the file (the classic layout)
        WholeFile, // measured over the whole file
        Given,     // givenWidths
    };

    bool csv = false;            // read as standard CSV
    std::string delimiter = ","; // the input's field delimiter, one byte ("\t" for tab)
    Widths widths = Widths::PerBlock;
    std::string givenWidths; // "10,30,12"
    bool cutTooLong = false; // with given widths: cut a field that is too long, else report it
    WidthUnit widthUnit = WidthUnit::Bytes;
    std::string rightAligned; // column numbers from 1: "3,4"
    RowEnd rowEnd = RowEnd::CrLf;

    bool operator==(const LayoutChoice&) const = default;
};

// A value of the dialog that cannot be used: the field it belongs to, and why in plain words.
struct LayoutProblem
{
    enum class Field
    {
        Delimiter,
        GivenWidths,
        RightAligned,
    };
    Field field;
    std::string message;

    bool operator==(const LayoutProblem&) const = default;
};

// Tells whether the dialog may accept a choice: nullopt when it may.
using LayoutCheck = std::function<std::optional<LayoutProblem>(const LayoutChoice&)>;

struct Dialogs
{
    virtual ~Dialogs() = default;

    // Shows text under title and waits for the answer. Line breaks in text may be "\r\n" or a lone
    // "\r". A Yes/No box closed without a choice answers No.
    virtual BoxAnswer messageBox(std::string_view text, std::string_view title, BoxStyle style) = 0;

    // Asks for one line of text, offering defaultAnswer; nullopt on Cancel.
    virtual std::optional<std::string>
    inputBox(std::string_view prompt, std::string_view title, std::string_view defaultAnswer) = 0;

    // Lets the user pick existing files. filter holds pairs of description and pattern, all joined
    // by "|" ("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*"); the first pair is offered first.
    // Returns full paths in the dialog's order; empty on Cancel.
    virtual std::vector<std::string>
    openFiles(std::string_view title, std::string_view filter, bool multiple) = 0;

    // Lets the user pick an existing folder, opened at startFolder (with or without a trailing
    // separator; empty or missing: the dialog's own choice). Returns the folder, or the empty text
    // on Cancel.
    virtual std::string chooseFolder(std::string_view title, std::string_view startFolder) = 0;

    // Asks the desktop shell to show the folder in its own window; the outcome is not reported.
    virtual void openFolderInShell(std::string_view folder) = 0;

    // Shows the layout options as current holds them and lets the user change them. OK is refused
    // while check finds a problem, which is shown beside its field; the choice returned has passed
    // check. nullopt on Cancel.
    virtual std::optional<LayoutChoice> layoutOptions(const LayoutChoice& current,
                                                      const LayoutCheck& check) = 0;
};

} // namespace padwright
