#pragma once

// Every modal box the program shows, and the desktop shell's folder window, behind one interface:
// QtDialogs shows the real ones, tests script the answers. All texts are UTF-8.

#include "conversion/options/ConversionOptions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// The message box styles the program uses (their values are the usual message-box style codes).
enum class BoxStyle
{
    Ok = 0,                 // OK button, no icon
    YesNo = 4,              // Yes and No buttons, no icon
    OkWarning = 0x30,       // OK button with the exclamation-mark warning icon
    OkOpenFolder = 0x10000, // OK button and an "Open Folder" button beside it, no icon
};

enum class BoxAnswer
{
    Ok,
    Yes,
    No,
    OpenFolder, // the "Open Folder" button of BoxStyle::OkOpenFolder
};

// The caption of the button that BoxStyle::OkOpenFolder adds.
inline constexpr std::string_view kOpenFolderButton = "Open Folder";

// The layout options as the "Layout Options" dialog shows them; the lists are text as typed.
// The defaults are the classic layout.
struct LayoutChoice
{
    enum class Widths
    {
        PerBlock,   // measured per block of the file (the classic layout)
        WholeFile,  // measured over the whole file
        Given,      // givenWidths
        LayoutFile, // placed by the layout file layoutFile
    };

    bool csv = false;               // read as standard CSV
    std::string delimiter = ",";    // the input's field delimiter, one byte ("\t" for tab)
    bool detect = false;            // find each file's delimiter, quotes and header instead
    bool header = false;            // the first row holds column names
    std::uint64_t skipLines = 0;    // the file's first lines, skipped before the header or the data
    std::string comment;            // lines that start with it (one byte) are skipped; empty: none
    bool trailingDelimiter = false; // every row ends with one delimiter too many
    Widths widths = Widths::PerBlock;
    std::string givenWidths; // "10,30,12"
    bool cutTooLong = false; // with given widths: cut a field that is too long, else report it
    std::string layoutFile;  // with Widths::LayoutFile
    WidthUnit widthUnit = WidthUnit::Bytes;
    std::string rightAligned; // column numbers from 1: "3,4"
    RowEnd rowEnd = RowEnd::CrLf;
    std::string encoding;                     // of the output, as iconv names it; empty: UTF-8
    Unmappable unmappable = Unmappable::Fail; // a character the encoding cannot hold
    bool verify = false;                      // each output read back and checked before it is kept

    bool operator==(const LayoutChoice&) const = default;
};

// A value of the dialog that cannot be used: the field it belongs to, and why in plain words.
struct LayoutProblem
{
    enum class Field
    {
        Delimiter,
        GivenWidths,
        LayoutFile,
        RightAligned,
        RowEnd,
        Encoding,
        Verify,
        Comment,
    };
    Field field;
    std::string message;

    bool operator==(const LayoutProblem&) const = default;
};

// Everything that keeps the dialog from accepting a choice, each problem beside its field; empty
// when it may.
using LayoutCheck = std::function<std::vector<LayoutProblem>(const LayoutChoice&)>;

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

    // Lets the user name a file to write, offering suggested; the empty text on Cancel. filter as
    // for openFiles.
    virtual std::string
    saveFile(std::string_view title, std::string_view filter, std::string_view suggested) = 0;

    // Shows the layout options as current holds them and lets the user change them, with a preview
    // of previewFile (none when empty) as it would be written. OK is refused while check finds
    // problems, which are shown each beside its field; the choice returned has passed check.
    // nullopt on Cancel.
    virtual std::optional<LayoutChoice>
    layoutOptions(const LayoutChoice& current, const LayoutCheck& check, const std::string& previewFile) = 0;
};

} // namespace padwright
