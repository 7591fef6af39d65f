/*
 * Turns the command-line arguments into Arguments and refuses choices that cannot go together;
 * each UsageError becomes exit status kExitUsage. readArguments calls parse, which handles the
 * bare flags itself and records them in reader.given. parse hands any other option in turn to
 * readLayoutOption, readRunOption and readToCsvOption. checkArguments then tests the combinations
 * against given, sets the whole-file default, reads the layout file and falls back to standard
 * input. The output folder and the save-layout inputs are checked last, and printable keeps
 * control bytes out of every message written to standard error.
 */
#include "cli/Arguments.h"

#include "base/SupportFiles.h"
#include "batch/NumberList.h"
#include "cli/Detect.h"
#include "cli/SaveLayout.h"
#include "cli/ToCsv.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/layoutfile/LayoutFile.h"
#include "conversion/sample/Detection.h"
#include "conversion/text/Encoding.h"
#include "padwright/Config.h"
#include "platform/Platform.h"

#include <algorithm>
#include <variant>

namespace fs = std::filesystem;

namespace padwright::cli {
namespace {

// readArguments writes this unchanged to standard output when --help or -h is met. parse returns
// before any check, so the arguments around it go unchecked.
constexpr const char* kUsage =
    "Usage: padwright-cli [--sep TEXT] [--whole-file | --per-block] [--csv] [-d CHAR] [--header]\n"
    "                     [--skip-lines N] [--comment CHAR] [--trailing-delimiter]\n"
    "                     [--auto] [--widths LIST] [--overflow MODE] [--right LIST] [--layout FILE]\n"
    "                     [--extra-fields MODE] [--save-layout FILE] [--infer-types]\n"
    "                     [--width-unit UNIT] [--eol EOL]\n"
    "                     [--to-csv] [--short-records MODE] [--encoding NAME]\n"
    "                     [--input-encoding NAME] [--unmappable MODE] [--verify]\n"
    "                     [-o DIR] [--ext EXT] [-j N] [--threads N] [-q] [--] [INPUT]...\n"
    "       padwright-cli --detect [--input-encoding NAME] FILE...\n"
    "Converts comma-separated text files into fixed-width text files, and back with --to-csv.\n"
    "\n"
    "INPUT is a file, a folder (every file named *.EXT in it and its subfolders), or - for\n"
    "standard input, converted to standard output. With no INPUT, standard input is read unless\n"
    "it is a terminal. Each output is named after its input with the last extension replaced by\n"
    ".txt.\n"
    "\n"
    "  --sep TEXT             put TEXT after every field (default: one blank; may be empty)\n"
    "  --whole-file           measure the widths over the whole file (two passes); the default\n"
    "                         with --csv, -d, --header, --skip-lines, --comment,\n"
    "                         --trailing-delimiter, --auto, --right, --width-unit or --eol\n"
    "  --per-block            measure the widths of each 64 KiB block alone, as with no option\n"
    "  --csv                  read as standard CSV (quoted fields, CR LF or LF records)\n"
    "  -d, --delimiter CHAR   input field delimiter: one character, or one of the words comma,\n"
    "                         semicolon, tab, pipe, colon and space\n"
    "  --header               the first record holds the column names: not written, not measured\n"
    "  --skip-lines N         skip the file's first N lines (line feeds), before the header or\n"
    "                         the data: not written, not measured\n"
    "  --comment CHAR         skip every line that starts with CHAR (one ASCII character), such\n"
    "                         as #, wherever it stands\n"
    "  --trailing-delimiter   every record ends with one delimiter too many: the empty field\n"
    "                         after it is no column (a record without it is read as it stands)\n"
    "  --auto                 find each input's delimiter, quotes, header, lines to skip and\n"
    "                         trailing delimiter, as --detect does;\n"
    "                         the options given win over what is found\n"
    "  --detect               convert nothing: print each FILE's name, a tab and the options it\n"
    "                         should be read with, such as \"--csv -d semicolon --header\";\n"
    "                         exit status 0, or 1 when a file cannot be read\n"
    "  --widths LIST          given widths, e.g. 10,30,12\n"
    "  --overflow MODE        error (default) or truncate; only with --widths\n"
    "  --right LIST           1-based column numbers to right-align, e.g. 3,4\n"
    "  --layout FILE          place the fields by a layout file: CSV with the columns column,\n"
    "                         start, length and optionally align, pad, overflow (no separator)\n"
    "  --extra-fields MODE    with --layout, a record with more fields: error (default) or ignore\n"
    "  --save-layout FILE     write the layout the conversion used to FILE (one input)\n"
    "  --infer-types          with --save-layout, type each column as its values suggest: numbers\n"
    "                         and ISO dates (YYYY-MM-DD) get the type number or date\n"
    "  --width-unit UNIT      bytes (default), chars or display\n"
    "  --eol EOL              crlf (default), lf or none (fixed-length records)\n"
    "  --encoding NAME        the output's encoding, any iconv knows (default UTF-8), e.g.\n"
    "                         ISO-8859-1, CP1252, CP437, IBM037 (EBCDIC pages need --eol none);\n"
    "                         widths in bytes count its bytes\n"
    "  --input-encoding NAME  the input's encoding (default UTF-8)\n"
    "  --unmappable MODE      a character the output's encoding cannot hold: error (default),\n"
    "                         replace (with its replacement, such as ?) or transliterate (with\n"
    "                         the closest letters it holds, such as e for an accented e, else ?)\n"
    "  --verify               read each output back by its layout before it replaces anything,\n"
    "                         and fail the file on any field that did not arrive (files only)\n"
    "  --to-csv               read fixed-width records by --layout and write them as CSV, named\n"
    "                         NAME.csv: -d is its delimiter, --header writes the layout's column\n"
    "                         names first, --eol ends its rows (none: the records have no row\n"
    "                         ends); folders give their *.txt files unless --ext says otherwise\n"
    "  --short-records MODE   with --to-csv, a record shorter than the layout: error (default) or\n"
    "                         pad (read as far as it goes: the fields it lacks are empty)\n"
    "  -o, --output DIR       write every output into the folder DIR (default: beside its input)\n"
    "  --ext EXT              extension of the files taken from folders (default: csv; csv, .csv\n"
    "                         and CSV are alike)\n"
    "  -j, --jobs N           convert up to N files at once (default: 1)\n"
    "  --threads N            lay each file out on up to N threads (default: one per core, at\n"
    "                         most 4); the files converted at once share them\n"
    "  -q, --quiet            no progress line and no summary line on standard error\n"
    "  -h, --help             show this help\n"
    "  --version              show the version and where the support files are\n"
    "  --                     end the options: every argument after it is an INPUT\n"
    "\n"
    "Option values may also follow an equals sign, as in --output=DIR or --jobs=4.\n"
    "\n"
    "Exit status: 0 when every input converted; 1 when any failed, or when none was converted\n"
    "(such as a folder with no matching file); 2 for a usage error.\n";

// Whether text is one to most decimal digits.
bool digits(std::string_view text, std::size_t most)
{
    // e.g. digits("0042", 4) is true, while digits("12345", 4) and digits("", 4) are false. The
    // length bound lets callers hand the text to std::stoul or std::stoull without overflow.
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A list of one or more numbers (NumberList::parse), for option.
std::vector<std::uint64_t> numberList(const std::string& option, const std::string& text)
{
    std::optional<std::vector<std::uint64_t>> numbers = NumberList::parse(text);
    // An empty or all-blank text parses to the empty list, which is refused here too, so --widths
    // and --right get at least one number. "10,,5" or "0" fail in parse itself.
    if (!numbers || numbers->empty())
        throw UsageError{option + " needs whole numbers from 1 up, separated by commas, not '" + text + "'"};
    return std::move(*numbers);
}

// What --help and --version print, to standard output.
std::string versionText()
{
    // The support files are looked for from the running program's folder and
    // config::kInstallShareFolder. Describe's text follows the version line.
    return std::string("padwright-cli ") + config::kVersion + "\n" +
           SupportFiles::Describe(
               SupportFiles::Find(SupportFiles::RunningProgramFolder(), config::kInstallShareFolder)) +
           "\n";
}

// A whole number from 1 to 9999 for -j and --threads.
unsigned countOf(const std::string& text, std::string_view option)
{
    // Four digits cap the value at 9999 and keep stoul from throwing. "0" passes digits and is
    // refused by the second test; "10000" is refused by its length.
    if (!digits(text, 4) || std::stoul(text) == 0)
        throw UsageError{std::string(option) + " needs a whole number from 1 to 9999, not '" + text + "'"};
    return static_cast<unsigned>(std::stoul(text));
}

// The extension as given to --ext: "csv", ".csv" and "CSV" are alike (the folder walk ignores
// letter case).
std::string extensionOf(const std::string& text)
{
    // Only one leading dot is removed: ".csv" gives "csv", "." gives the empty extension, which is
    // refused, and "..csv" keeps ".csv".
    std::string extension = text.starts_with('.') ? text.substr(1) : text;
    if (extension.empty() || extension.find('/') != std::string::npos)
        throw UsageError{"--ext needs an extension such as csv, not '" + text + "'"};
    return extension;
}

// The encoding called name, for option.
std::shared_ptr<const Encoding> encodingNamed(std::string_view option, const std::string& name)
{
    // An unknown name shows here as a null result from Encoding::Open.
    std::shared_ptr<const Encoding> encoding = Encoding::Open(name);
    if (!encoding)
        throw UsageError{std::string(option) + ": the system's iconv knows no encoding '" + name + "'"};
    return encoding;
}

// Reads an option of the layout that takes a value into options; false when the argument under way
// is none of them.
bool readLayoutOption(ArgumentReader& reader, ConversionOptions& options)
{
    // Each valueOf call tests the argument at reader.next, and the first that matches wins. The
    // final else leaves the argument to readRunOption and readToCsvOption.
    if (auto text = reader.valueOf("", "--sep")) {
        options.separator = *text;
    } else if (auto text = reader.valueOf("-d", "--delimiter", true)) {
        // DelimiterNamed accepts both a single byte and the words listed in the message; nullopt
        // means neither.
        const std::optional<char> delimiter = Detection::DelimiterNamed(*text);
        if (!delimiter)
            throw UsageError{
                "--delimiter needs one character (one byte) or one of the words comma, semicolon, "
                "tab, pipe, colon and space, not '" +
                *text + "'"};
        options.delimiter = *delimiter;
    } else if (auto text = reader.valueOf("", "--widths")) {
        options.widths = numberList("--widths", *text);
    } else if (auto text = reader.valueOf("", "--overflow")) {
        if (*text != "error" && *text != "truncate")
            throw UsageError{"--overflow needs error or truncate, not '" + *text + "'"};
        // Only the two words get past the check above, so anything but "error" is "truncate".
        options.overflow = *text == "error" ? Overflow::Error : Overflow::Truncate;
    } else if (auto text = reader.valueOf("", "--right")) {
        // e.g. --right 3,4 stores the indexes {2, 3}.
        options.rightAligned = NumberList::columnIndexes(numberList("--right", *text));
    } else if (auto text = reader.valueOf("", "--width-unit")) {
        if (*text == "bytes")
            options.widthUnit = WidthUnit::Bytes;
        else if (*text == "chars")
            options.widthUnit = WidthUnit::Chars;
        else if (*text == "display")
            options.widthUnit = WidthUnit::Display;
        else
            throw UsageError{"--width-unit needs bytes, chars or display, not '" + *text + "'"};
    } else if (auto text = reader.valueOf("", "--eol")) {
        if (*text != "crlf" && *text != "lf" && *text != "none")
            throw UsageError{"--eol needs crlf, lf or none, not '" + *text + "'"};
        // e.g. "lf" passes the check and maps to RowEnd::Lf, while "none" leaves the records
        // without row ends.
        options.rowEnd = *text == "crlf" ? RowEnd::CrLf : *text == "lf" ? RowEnd::Lf : RowEnd::None;
    } else if (auto text = reader.valueOf("", "--encoding")) {
        options.outputEncoding = encodingNamed("--encoding", *text);
    } else if (auto text = reader.valueOf("", "--input-encoding")) {
        options.inputEncoding = encodingNamed("--input-encoding", *text);
    } else if (auto text = reader.valueOf("", "--unmappable")) {
        if (*text != "error" && *text != "replace" && *text != "transliterate")
            throw UsageError{"--unmappable needs error, replace or transliterate, not '" + *text + "'"};
        // The word "error" maps to Unmappable::Fail.
        options.unmappable = *text == "replace"         ? Unmappable::Replace
                             : *text == "transliterate" ? Unmappable::Transliterate
                                                        : Unmappable::Fail;
    } else if (auto text = reader.valueOf("", "--extra-fields")) {
        if (*text != "error" && *text != "ignore")
            throw UsageError{"--extra-fields needs error or ignore, not '" + *text + "'"};
        options.extraFields = *text == "error" ? ExtraFields::Error : ExtraFields::Ignore;
    } else if (auto text = reader.valueOf("", "--skip-lines")) {
        // Nine digits bound the count at 999999999, well within what stoull returns without
        // throwing. "0" is allowed.
        if (!digits(*text, 9))
            throw UsageError{"--skip-lines needs a whole number from 0 to 999999999, not '" + *text + "'"};
        options.skipLines = std::stoull(*text);
    } else if (auto text = reader.valueOf("", "--comment")) {
        if (text->size() != 1)
            throw UsageError{"--comment needs one character (one byte), such as #, not '" + *text + "'"};
        // The test counts bytes, so a character of more than one UTF-8 byte is refused.
        options.comment = (*text)[0];
    } else {
        return false;
    }
    return true;
}

// Reads an option of the run that takes a value into parsed; false when the argument under way is
// none of them.
bool readRunOption(ArgumentReader& reader, Arguments& parsed)
{
    // These values go into Arguments itself, except --threads, which is kept in the conversion
    // options.
    if (auto text = reader.valueOf("-o", "--output", true))
        parsed.outputFolder = fs::path(*text);
    else if (auto text = reader.valueOf("", "--ext"))
        parsed.extension = extensionOf(*text);
    else if (auto text = reader.valueOf("-j", "--jobs", true))
        parsed.jobs = countOf(*text, "--jobs");
    else if (auto text = reader.valueOf("", "--threads"))
        parsed.options.threads = countOf(*text, "--threads");
    else if (auto text = reader.valueOf("", "--layout"))
        parsed.layoutFile = fs::path(*text);
    else if (auto text = reader.valueOf("", "--save-layout"))
        parsed.saveLayout = fs::path(*text);
    else
        return false;
    return true;
}

// The options that a layout file takes the place of, and why.
constexpr std::pair<std::string_view, std::string_view> kReplacedByLayout[] = {
    {"--sep", "the layout's starts place the fields, with no separator"},
    {"--widths", "the layout gives each field's length"},
    {"--whole-file", "the layout gives the widths: nothing is measured"},
    {"--per-block", "the layout gives the widths: nothing is measured"},
    {"--right", "the layout's align column aligns each field"},
    {"--overflow", "the layout's overflow column says what a longer field does"},
};

// The options that read or lay out a file otherwise than the classic layout: with any of them the
// widths are measured over the whole file unless --per-block asks otherwise.
constexpr std::string_view kBeyondClassic[] = {
    "--csv",        "--delimiter", "--width-unit",         "--right", "--eol", "--header",
    "--skip-lines", "--comment",   "--trailing-delimiter", "--auto"};

// The choices that cannot go together, the widths' default, the layout file, and no INPUT:
// standard input unless it is a terminal.
void checkArguments(Arguments& parsed, const std::set<std::string_view>& given, bool inputIsTerminal)
{
    // --detect converts nothing, so its own checks replace every check below.
    if (parsed.detectOnly) {
        checkDetectArguments(parsed, given, inputIsTerminal);
        return;
    }
    // This is recorded before the --to-csv branch returns, so both kinds of run can tell a given
    // delimiter from the default.
    parsed.delimiterGiven = given.contains("--delimiter");
    if (parsed.detect && parsed.toCsv)
        throw UsageError{
            "--auto cannot be combined with --to-csv: the input is fixed-width records, read by the "
            "layout"};
    if (parsed.toCsv) {
        checkToCsvArguments(parsed, given, inputIsTerminal);
        return;
    }
    if (given.contains("--short-records"))
        throw UsageError{"--short-records needs --to-csv"};
    ConversionOptions& options = parsed.options;
    auto has = [&](std::string_view option) { return given.contains(option); };
    // With --layout, every option in kReplacedByLayout is refused, and its reason becomes part of
    // the message.
    if (parsed.layoutFile) {
        for (const auto& [option, why] : kReplacedByLayout) {
            if (has(option))
                throw UsageError{std::string(option) +
                                 " cannot be combined with --layout: " + std::string(why)};
        }
    }
    if (has("--unmappable") && !options.outputEncoding)
        throw UsageError{"--unmappable needs --encoding"};
    if (has("--extra-fields") && !parsed.layoutFile)
        throw UsageError{"--extra-fields needs --layout"};
    // Only an explicit --whole-file has set wholeFile at this point. The default below is set
    // after these checks and never together with --widths.
    if (!options.widths.empty() && options.wholeFile)
        throw UsageError{"--widths cannot be combined with --whole-file"};
    if (!options.widths.empty() && has("--per-block"))
        throw UsageError{"--widths cannot be combined with --per-block: given widths hold for every block"};
    if (has("--whole-file") && has("--per-block"))
        throw UsageError{"--whole-file cannot be combined with --per-block"};
    if (has("--overflow") && options.widths.empty())
        throw UsageError{"--overflow needs --widths"};
    // e.g. --csv --right 3, with neither --widths, --layout nor --per-block, measures the widths
    // over the whole file. --csv --per-block keeps the per-block widths.
    if (!parsed.layoutFile && options.widths.empty() && !has("--per-block") &&
        std::any_of(std::begin(kBeyondClassic), std::end(kBeyondClassic), has))
        options.wholeFile = true;
    // Only an explicit --per-block is refused here. --eol none alone takes the whole-file default
    // through kBeyondClassic.
    if (options.rowEnd == RowEnd::None && has("--per-block"))
        throw UsageError{"--eol none cannot be combined with --per-block: records without row ends need one "
                         "length for the whole file"};
    checkSaveLayoutWidths(parsed);
    if (parsed.inferTypes && !parsed.saveLayout)
        throw UsageError{"--infer-types needs --save-layout: it proposes types for the layout saved"};
    if (parsed.inferTypes && parsed.layoutFile)
        throw UsageError{"--infer-types cannot be combined with --layout: the layout file gives the types"};
    if (parsed.layoutFile) {
        // The layout file is read only after the combination checks, in the unit layoutFileUnit
        // derives, so that checkOptions next validates it with the rest of the options.
        options.layout = readLayoutFile(*parsed.layoutFile, layoutFileUnit(options));
    }
    checkOptions(options);
    // When Unchecked returns a text, that text says what --verify cannot check with these options.
    if (options.verify) {
        if (std::optional<std::string> why = Unchecked(options))
            throw UsageError{"--verify: " + *why};
    }
    // This comes last, so that any error above is reported before the terminal test. With piped
    // input and no INPUT, the single input "-" is converted to standard output.
    if (parsed.inputs.empty()) {
        if (inputIsTerminal)
            throw UsageError{"no input given, and standard input is a terminal"};
        parsed.inputs.push_back("-");
    }
}

// Parses args; shown is set to what --help or --version prints, and the rest is then not parsed.
// With no INPUT, standard input is read unless it is a terminal.
Arguments parse(const std::vector<std::string>& args, bool inputIsTerminal, std::optional<std::string>& shown)
{
    Arguments parsed;
    bool optionsEnded = false;
    // The loop advances next, and valueOf works on the same reader.
    ArgumentReader reader{args, 0, {}};
    for (; reader.next < args.size(); ++reader.next) {
        const std::string& arg = args[reader.next];
        // After "--", every argument is an INPUT, and so is "-", an empty argument, or anything
        // not starting with '-'. e.g. "--" followed by "--help" adds "--help" as an input.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            parsed.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // parse returns at once here: arguments after --help, even unknown ones, are not read,
            // and checkArguments does not run.
            shown = kUsage;
            return parsed;
        } else if (arg == "--version") {
            shown = versionText();
            return parsed;
        } else if (arg == "--whole-file") {
            parsed.options.wholeFile = true;
            reader.given.insert("--whole-file");
        } else if (arg == "--per-block") {
            reader.given.insert("--per-block");
            parsed.perBlock = true;
        } else if (arg == "--csv") {
            parsed.options.reading = Reading::Csv;
            reader.given.insert("--csv");
        } else if (arg == "--verify") {
            parsed.options.verify = true;
            reader.given.insert("--verify");
        } else if (arg == "--infer-types") {
            parsed.inferTypes = true;
            reader.given.insert("--infer-types");
        } else if (arg == "--trailing-delimiter") {
            parsed.options.trailingDelimiter = true;
            reader.given.insert("--trailing-delimiter");
        } else if (arg == "--header") {
            parsed.options.header = true;
            reader.given.insert("--header");
        } else if (arg == "--auto") {
            parsed.detect = true;
            reader.given.insert("--auto");
        } else if (arg == "--detect") {
            parsed.detectOnly = true;
            reader.given.insert("--detect");
        } else if (arg == "-q" || arg == "--quiet") {
            // -q is not recorded in given, and no check looks for it.
            parsed.quiet = true;
        } else if (!readLayoutOption(reader, parsed.options) && !readRunOption(reader, parsed) &&
                   !readToCsvOption(reader, parsed)) {
            // This is reached only when none of the three readers took the argument.
            throw UsageError{"unknown option '" + arg + "'"};
        }
    }
    checkArguments(parsed, reader.given, inputIsTerminal);
    return parsed;
}

// An input read front to back: "-" or a pipe given by name.
bool isStream(const std::string& input)
{
    if (input == "-")
        return true;
    // A name that cannot be looked up gives no info and counts as no stream.
    const std::optional<platform::FileInfo> info = platform::fileInfo(input);
    return info && info->kind == platform::FileKind::Pipe;
}

// The output folder must be an existing folder, and of use to some input.
void checkOutputFolder(const Arguments& arguments)
{
    if (!arguments.outputFolder)
        return;
    const std::string name = arguments.outputFolder->string();
    // When every input is standard input or a pipe, an output folder is refused, since all of them
    // go to standard output.
    if (std::all_of(arguments.inputs.begin(), arguments.inputs.end(), isStream))
        throw UsageError{"--output '" + name +
                         "' has no use: standard input and pipes are converted to standard output"};
    std::error_code error;
    // The error_code form does not throw. not_found is tested before error, so a missing folder
    // gets its own message.
    const fs::file_status status = fs::status(*arguments.outputFolder, error);
    if (status.type() == fs::file_type::not_found)
        throw UsageError{"--output: folder '" + name + "' does not exist"};
    if (error)
        throw UsageError{"--output: cannot use folder '" + name + "': " + error.message()};
    if (status.type() != fs::file_type::directory)
        throw UsageError{"--output: '" + name + "' is a file, not a folder"};
}

} // namespace

void checkOptions(const ConversionOptions& options)
{
    // ValidateOptions reports at most one problem. The switch translates its option into the
    // command-line name that prefixes the message.
    const std::optional<OptionsProblem> problem = ValidateOptions(options);
    if (!problem)
        return;
    const char* option = "";
    switch (problem->option) {
    case OptionsProblem::Option::Delimiter:
        option = "--delimiter";
        break;
    case OptionsProblem::Option::Widths:
        option = "--widths";
        break;
    case OptionsProblem::Option::Overflow:
        option = "--overflow";
        break;
    case OptionsProblem::Option::RightAligned:
        option = "--right";
        break;
    case OptionsProblem::Option::Layout:
        option = "--layout";
        break;
    case OptionsProblem::Option::RowEnd:
        option = "--eol";
        break;
    case OptionsProblem::Option::Encoding:
        option = "--encoding";
        break;
    case OptionsProblem::Option::Comment:
        option = "--comment";
        break;
    }
    throw UsageError{std::string(option) + ": " + problem->message};
}

std::vector<LayoutField> readLayoutFile(const fs::path& path, WidthUnit unit)
{
    // Every message of this function begins with the option and the path, e.g. "--layout
    // 'cols.csv': ...".
    const std::string name = "--layout '" + path.string() + "'";
    BlockFiles::InputFile file;
    if (Status status = file.open(path); !status.ok())
        throw UsageError{name + ": " + status.message()};
    std::string text;
    for (;;) {
        const std::size_t at = text.size();
        // The string grows by 65536 bytes, read fills what it can, and the resize back to at + got
        // drops the unused tail. A read of zero bytes ends the loop.
        text.resize(at + 65536);
        std::size_t got = 0;
        if (Status status = file.read(text.data() + at, 65536, got); !status.ok())
            throw UsageError{name + ": " + status.message()};
        text.resize(at + got);
        if (got == 0)
            break;
        // The size is checked after each block, so at most one block beyond LayoutFile::kMostBytes
        // is held before the file is refused.
        if (text.size() > LayoutFile::kMostBytes)
            throw UsageError{name + " is larger than 16 MiB: it is no layout file"};
    }
    auto parsed = LayoutFile::Parse(text, unit);
    if (auto* problem = std::get_if<LayoutFile::Problem>(&parsed)) {
        std::string where = name + ", line " + std::to_string(problem->line);
        if (problem->column > 0)
            where += ", column " + std::to_string(problem->column);
        throw UsageError{where + ": " + problem->message};
    }
    return std::get<std::vector<LayoutField>>(std::move(parsed));
}

WidthUnit layoutFileUnit(const ConversionOptions& options)
{
    // When CharactersAreBytes holds for the output encoding, the layout's widths are read as
    // WidthUnit::Chars; otherwise --width-unit decides. The pointer passed is null when no
    // --encoding was given.
    return CharactersAreBytes(options.outputEncoding.get()) ? WidthUnit::Chars : options.widthUnit;
}

std::string printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A C1 control in UTF-8 is the two bytes 0xC2 then 0x80 to 0x9F; its second byte is the
        // code shown.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            // For a C1 control, ++i consumes both bytes. e.g. a line feed becomes \x0a (high
            // nibble 0, low nibble 10), and 0xC2 0x85 becomes \x85.
            const unsigned char shown = c1 ? static_cast<unsigned char>(text[++i]) : byte;
            result += "\\x";
            result += kHex[shown >> 4];
            result += kHex[shown & 15];
        } else {
            result += text[i];
        }
    }
    return result;
}

std::optional<int> readArguments(const std::vector<std::string>& args, Io& io, Arguments& arguments)
{
    try {
        std::optional<std::string> shown;
        // shown is filled only by --help or --version, and in that case no check has run.
        arguments = parse(args, io.inputIsTerminal, shown);
        if (shown) {
            // io.closedStandard with the 2u bit set stands for a closed standard output, as the
            // message says. Nothing is written then, and the exit status is kExitFailed.
            if (io.closedStandard & 2u) {
                io.errors << "padwright-cli: standard output is closed: nothing is shown\n";
                return kExitFailed;
            }
            // A failed write is reported through printable, like every other error text of this
            // function.
            const Status written = io.output.write(*shown);
            if (written.ok())
                return kExitOk;
            io.errors << "padwright-cli: " << printable(written.message()) << "\n";
            return kExitFailed;
        }
        // These checks need the finished list of inputs, so they run after parse. They sit inside
        // the try so that their UsageError is reported like any other.
        checkOutputFolder(arguments);
        checkSaveLayoutInputs(arguments);
    } catch (const UsageError& error) {
        // The message may quote the user's text, such as an unknown option, so printable escapes
        // its control bytes.
        io.errors << "padwright-cli: " << printable(error.message) << "; try 'padwright-cli --help'\n";
        return kExitUsage;
    }
    // nullopt tells the caller that the arguments are usable and conversion goes ahead.
    return std::nullopt;
}

} // namespace padwright::cli
