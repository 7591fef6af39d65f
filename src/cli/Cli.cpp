#include "cli/Cli.h"

#include "base/ErrorReport.h"
#include "base/SupportFiles.h"
#include "batch/NumberList.h"
#include "batch/OutputClaims.h"
#include "cli/Progress.h"
#include "conversion/Detection.h"
#include "conversion/Encoding.h"
#include "conversion/FileConversion.h"
#include "conversion/FixedRecords.h"
#include "conversion/LayoutFile.h"
#include "conversion/OutputCheck.h"
#include "conversion/TextWidth.h"
#include "filelist/FolderFiles.h"
#include "padwright/Config.h"
#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>

namespace fs = std::filesystem;

namespace padwright::cli {
namespace {

constexpr const char* kUsage =
    "Usage: padwright-cli [--sep TEXT] [--whole-file | --per-block] [--csv] [-d CHAR] [--header]\n"
    "                     [--auto] [--widths LIST] [--overflow MODE] [--right LIST] [--layout FILE]\n"
    "                     [--extra-fields MODE] [--save-layout FILE] [--width-unit UNIT] [--eol EOL]\n"
    "                     [--to-csv] [--short-records MODE] [--encoding NAME]\n"
    "                     [--input-encoding NAME] [--unmappable MODE] [--verify]\n"
    "                     [-o DIR] [--ext EXT] [-j N] [--threads N] [-q] [--] [INPUT]...\n"
    "       padwright-cli --detect FILE...\n"
    "Converts comma-separated text files into fixed-width text files, and back with --to-csv.\n"
    "\n"
    "INPUT is a file, a folder (every file named *.EXT in it and its subfolders), or - for\n"
    "standard input, converted to standard output. With no INPUT, standard input is read unless\n"
    "it is a terminal. Each output is named after its input with the last extension replaced by\n"
    ".txt.\n"
    "\n"
    "  --sep TEXT             put TEXT after every field (default: one blank; may be empty)\n"
    "  --whole-file           measure the widths over the whole file (two passes); the default\n"
    "                         with --csv, -d, --header, --auto, --right, --width-unit or --eol\n"
    "  --per-block            measure the widths of each 64 KiB block alone, as with no option\n"
    "  --csv                  read as standard CSV (quoted fields, CR LF or LF records)\n"
    "  -d, --delimiter CHAR   input field delimiter: one character, or one of the words comma,\n"
    "                         semicolon, tab, pipe, colon and space\n"
    "  --header               the first record holds the column names: not written, not measured\n"
    "  --auto                 find each input's delimiter, quotes and header, as --detect does;\n"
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
    "  --width-unit UNIT      bytes (default), chars or display\n"
    "  --eol EOL              crlf (default), lf or none (fixed-length records)\n"
    "  --encoding NAME        the output's encoding, any iconv knows (default UTF-8), e.g.\n"
    "                         ISO-8859-1, CP1252, CP437, IBM037 (EBCDIC pages need --eol none);\n"
    "                         widths in bytes count its bytes\n"
    "  --input-encoding NAME  the input's encoding (default UTF-8)\n"
    "  --unmappable MODE      a character the output's encoding cannot hold: error (default) or\n"
    "                         replace (with its replacement, such as ?)\n"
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

struct UsageError
{
    std::string message;
};

struct Arguments
{
    ConversionOptions options;
    std::optional<fs::path> layoutFile;
    std::optional<fs::path> saveLayout;
    std::optional<fs::path> outputFolder;
    std::string extension = "csv";
    unsigned jobs = 1;
    bool quiet = false;
    bool perBlock = false; // asked for: no remark that the widths change between blocks
    std::vector<std::string> inputs;
    // --to-csv: fixed-width records back into CSV, by these options.
    std::optional<FixedRecords::Options> toCsv;
    FixedRecords::ShortRecords shortRecords = FixedRecords::ShortRecords::Error;
    bool detectOnly = false;     // --detect: print each input's reading, convert nothing
    bool detect = false;         // --auto: read each input as it is found to be
    bool delimiterGiven = false; // -d: with --auto, quotes and header are found for it
};

// Whether text is one to most decimal digits.
bool digits(std::string_view text, std::size_t most)
{
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A list of one or more numbers (NumberList::parse), for option.
std::vector<std::uint64_t> numberList(const std::string& option, const std::string& text)
{
    std::optional<std::vector<std::uint64_t>> numbers = NumberList::parse(text);
    if (!numbers || numbers->empty())
        throw UsageError{option + " needs whole numbers from 1 up, separated by commas, not '" + text + "'"};
    return std::move(*numbers);
}

// The options value's own checks, named after the option that sets the wrong choice.
void checkOptions(const ConversionOptions& options)
{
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
    }
    throw UsageError{std::string(option) + ": " + problem->message};
}

struct Job
{
    fs::path input;
    fs::path output;
};

// What --help and --version print, to standard output.
std::string versionText()
{
    return std::string("padwright-cli ") + config::kVersion + "\n" +
           SupportFiles::Describe(
               SupportFiles::Find(SupportFiles::RunningProgramFolder(), config::kInstallShareFolder)) +
           "\n";
}

// A whole number from 1 to 9999 for -j and --threads.
unsigned countOf(const std::string& text, std::string_view option)
{
    if (!digits(text, 4) || std::stoul(text) == 0)
        throw UsageError{std::string(option) + " needs a whole number from 1 to 9999, not '" + text + "'"};
    return static_cast<unsigned>(std::stoul(text));
}

// The extension as given to --ext: "csv", ".csv" and "CSV" are alike (the folder walk ignores
// letter case).
std::string extensionOf(const std::string& text)
{
    std::string extension = text.starts_with('.') ? text.substr(1) : text;
    if (extension.empty() || extension.find('/') != std::string::npos)
        throw UsageError{"--ext needs an extension such as csv, not '" + text + "'"};
    return extension;
}

// The arguments, taken one after the other.
struct ArgumentReader
{
    const std::vector<std::string>& args;
    std::size_t next = 0;             // the argument under way
    std::set<std::string_view> given; // the options met so far, by their long names

    // The value of the option named shortName or longName when the argument under way is it:
    // "-x VALUE" (taking the next argument), "--name VALUE", "--name=VALUE", and "-xVALUE" when
    // attached.
    std::optional<std::string>
    valueOf(std::string_view shortName, std::string_view longName, bool attached = false)
    {
        const std::string& arg = args[next];
        std::optional<std::string> value;
        if ((!shortName.empty() && arg == shortName) || arg == longName) {
            if (next + 1 >= args.size())
                throw UsageError{"option " + arg + " needs a value"};
            value = args[++next];
        } else if (arg.size() > longName.size() && arg.starts_with(longName) && arg[longName.size()] == '=') {
            value = arg.substr(longName.size() + 1);
        } else if (attached && arg.size() > shortName.size() && arg.starts_with(shortName)) {
            value = arg.substr(shortName.size());
        }
        if (value)
            given.insert(longName);
        return value;
    }
};

// The encoding called name, for option.
std::shared_ptr<const Encoding> encodingNamed(std::string_view option, const std::string& name)
{
    std::shared_ptr<const Encoding> encoding = Encoding::Open(name);
    if (!encoding)
        throw UsageError{std::string(option) + ": the system's iconv knows no encoding '" + name + "'"};
    return encoding;
}

// Reads an option of the layout that takes a value into options; false when the argument under way
// is none of them.
bool readLayoutOption(ArgumentReader& reader, ConversionOptions& options)
{
    if (auto text = reader.valueOf("", "--sep")) {
        options.separator = *text;
    } else if (auto text = reader.valueOf("-d", "--delimiter", true)) {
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
        options.overflow = *text == "error" ? Overflow::Error : Overflow::Truncate;
    } else if (auto text = reader.valueOf("", "--right")) {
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
        options.rowEnd = *text == "crlf" ? RowEnd::CrLf : *text == "lf" ? RowEnd::Lf : RowEnd::None;
    } else if (auto text = reader.valueOf("", "--encoding")) {
        options.outputEncoding = encodingNamed("--encoding", *text);
    } else if (auto text = reader.valueOf("", "--input-encoding")) {
        options.inputEncoding = encodingNamed("--input-encoding", *text);
    } else if (auto text = reader.valueOf("", "--unmappable")) {
        if (*text != "error" && *text != "replace")
            throw UsageError{"--unmappable needs error or replace, not '" + *text + "'"};
        options.replaceUnmappable = *text == "replace";
    } else if (auto text = reader.valueOf("", "--extra-fields")) {
        if (*text != "error" && *text != "ignore")
            throw UsageError{"--extra-fields needs error or ignore, not '" + *text + "'"};
        options.extraFields = *text == "error" ? ExtraFields::Error : ExtraFields::Ignore;
    } else {
        return false;
    }
    return true;
}

// Reads an option of the run that takes a value into parsed; false when the argument under way is
// none of them.
bool readRunOption(ArgumentReader& reader, Arguments& parsed)
{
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

// Reads an option of the way back (--to-csv) into parsed; false when the argument under way is none
// of them.
bool readToCsvOption(ArgumentReader& reader, Arguments& parsed)
{
    if (reader.args[reader.next] == "--to-csv") {
        parsed.toCsv.emplace();
        reader.given.insert("--to-csv");
    } else if (auto text = reader.valueOf("", "--short-records")) {
        if (*text != "error" && *text != "pad")
            throw UsageError{"--short-records needs error or pad, not '" + *text + "'"};
        parsed.shortRecords =
            *text == "error" ? FixedRecords::ShortRecords::Error : FixedRecords::ShortRecords::Pad;
    } else {
        return false;
    }
    return true;
}

// A layout file's fields, for widths in unit; its faults are usage errors that say where they are.
std::vector<LayoutField> readLayoutFile(const fs::path& path, WidthUnit unit)
{
    constexpr std::size_t kMaxLayoutBytes = std::size_t{16} << 20;
    const std::string name = "--layout '" + path.string() + "'";
    BlockFiles::InputFile file;
    if (Status status = file.open(path); !status.ok())
        throw UsageError{name + ": " + status.message()};
    std::string text;
    for (;;) {
        const std::size_t at = text.size();
        text.resize(at + 65536);
        std::size_t got = 0;
        if (Status status = file.read(text.data() + at, 65536, got); !status.ok())
            throw UsageError{name + ": " + status.message()};
        text.resize(at + got);
        if (got == 0)
            break;
        if (text.size() > kMaxLayoutBytes)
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

// The unit a layout file's pads are read in: in bytes of a single-byte code page, a pad is one of
// its bytes, whatever it takes in UTF-8.
WidthUnit layoutFileUnit(const ConversionOptions& options)
{
    return CharactersAreBytes(options.outputEncoding.get()) ? WidthUnit::Chars : options.widthUnit;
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
constexpr std::string_view kBeyondClassic[] = {"--csv", "--delimiter", "--width-unit", "--right",
                                               "--eol", "--header",    "--auto"};

// The options that write fixed-width records, which --to-csv reads, and why they cannot go with it.
constexpr std::pair<std::string_view, std::string_view> kNotWithToCsv[] = {
    {"--sep", "the layout's starts place the fields, and -d separates them in the CSV"},
    {"--widths", "the layout gives each field's length"},
    {"--whole-file", "the layout gives the widths: nothing is measured"},
    {"--per-block", "the layout gives the widths: nothing is measured"},
    {"--right", "the layout's align column says how each field is aligned"},
    {"--overflow", "records are read, not written: no field is too long"},
    {"--save-layout", "the records are read by the layout given: there is no other to save"},
    {"--extra-fields", "each field of the layout is one field of the CSV: there is none beyond"},
    {"--csv", "the input is fixed-width records, and the output is standard CSV"},
    {"--input-encoding", "--encoding names the fixed file's encoding, and the CSV is UTF-8"},
    {"--unmappable", "the CSV is UTF-8, which holds every character"},
    {"--verify", "the check reads fixed-width output back, and this output is CSV"},
};

// --to-csv's choices: the layout, what cannot go with it, the extension of the files taken from
// folders, and no INPUT: standard input unless it is a terminal.
void checkToCsvArguments(Arguments& parsed, const std::set<std::string_view>& given, bool inputIsTerminal)
{
    for (const auto& [option, why] : kNotWithToCsv) {
        if (given.contains(option))
            throw UsageError{std::string(option) + " cannot be combined with --to-csv: " + std::string(why)};
    }
    if (!parsed.layoutFile)
        throw UsageError{"--to-csv needs --layout: the layout says where each field lies in the records"};
    if (!given.contains("--ext"))
        parsed.extension = "txt";
    ConversionOptions& options = parsed.options;
    options.layout = readLayoutFile(*parsed.layoutFile, layoutFileUnit(options));
    checkOptions(options);
    FixedRecords::Options& toCsv = *parsed.toCsv;
    toCsv.layout = options.layout;
    toCsv.widthUnit = options.widthUnit;
    toCsv.rowEnd = options.rowEnd;
    toCsv.delimiter = options.delimiter;
    toCsv.header = options.header;
    toCsv.shortRecords = parsed.shortRecords;
    toCsv.encoding = options.outputEncoding.get(); // the fixed file's
    if (parsed.inputs.empty()) {
        if (inputIsTerminal)
            throw UsageError{"no input given, and standard input is a terminal"};
        parsed.inputs.push_back("-");
    }
}

// The choices that cannot go together, the widths' default, the layout file, and no INPUT:
// standard input unless it is a terminal.
void checkArguments(Arguments& parsed, const std::set<std::string_view>& given, bool inputIsTerminal)
{
    if (parsed.detectOnly) {
        for (std::string_view option : given) {
            if (option != "--detect")
                throw UsageError{std::string(option) + " has no use with --detect, which converts nothing"};
        }
        if (parsed.inputs.empty()) {
            if (inputIsTerminal)
                throw UsageError{"--detect needs a FILE, and standard input is a terminal"};
            parsed.inputs.push_back("-");
        }
        return;
    }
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
    if (!options.widths.empty() && options.wholeFile)
        throw UsageError{"--widths cannot be combined with --whole-file"};
    if (!options.widths.empty() && has("--per-block"))
        throw UsageError{"--widths cannot be combined with --per-block: given widths hold for every block"};
    if (has("--whole-file") && has("--per-block"))
        throw UsageError{"--whole-file cannot be combined with --per-block"};
    if (has("--overflow") && options.widths.empty())
        throw UsageError{"--overflow needs --widths"};
    if (!parsed.layoutFile && options.widths.empty() && !has("--per-block") &&
        std::any_of(std::begin(kBeyondClassic), std::end(kBeyondClassic), has))
        options.wholeFile = true;
    if (options.rowEnd == RowEnd::None && has("--per-block"))
        throw UsageError{"--eol none cannot be combined with --per-block: records without row ends need one "
                         "length for the whole file"};
    if (parsed.saveLayout && !parsed.layoutFile && options.widths.empty() && !options.wholeFile)
        throw UsageError{"--save-layout needs one layout for the whole file: add --whole-file (each 64 KiB "
                         "block is measured alone)"};
    if (parsed.layoutFile) {
        options.layout = readLayoutFile(*parsed.layoutFile, layoutFileUnit(options));
    }
    checkOptions(options);
    if (options.verify) {
        if (std::optional<std::string> why = OutputCheck::Unchecked(options))
            throw UsageError{"--verify: " + *why};
    }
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
    ArgumentReader reader{args, 0, {}};
    for (; reader.next < args.size(); ++reader.next) {
        const std::string& arg = args[reader.next];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            parsed.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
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
            parsed.quiet = true;
        } else if (!readLayoutOption(reader, parsed.options) && !readRunOption(reader, parsed) &&
                   !readToCsvOption(reader, parsed)) {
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
    const std::optional<platform::FileInfo> info = platform::fileInfo(input);
    return info && info->kind == platform::FileKind::Pipe;
}

// The output folder must be an existing folder, and of use to some input.
void checkOutputFolder(const Arguments& arguments)
{
    if (!arguments.outputFolder)
        return;
    const std::string name = arguments.outputFolder->string();
    if (std::all_of(arguments.inputs.begin(), arguments.inputs.end(), isStream))
        throw UsageError{"--output '" + name +
                         "' has no use: standard input and pipes are converted to standard output"};
    std::error_code error;
    const fs::file_status status = fs::status(*arguments.outputFolder, error);
    if (status.type() == fs::file_type::not_found)
        throw UsageError{"--output: folder '" + name + "' does not exist"};
    if (error)
        throw UsageError{"--output: cannot use folder '" + name + "': " + error.message()};
    if (status.type() != fs::file_type::directory)
        throw UsageError{"--output: '" + name + "' is a file, not a folder"};
}

// Reports of the folder walk: what could not be read or listed, in plain words.
struct WalkFailures final : FailureSink
{
    void report(const Failure& failure) override { messages.push_back(failure.description); }
    std::vector<std::string> messages;
};

// The files of folder and its subfolders that "Add All" in the window would add for the pattern
// "*.extension" (same scan, same filters, letter case ignored). Folders that cannot be read, and
// failures to list one, are named in unreadable.
std::vector<fs::path>
filesInFolder(const std::string& folder, const std::string& extension, std::vector<std::string>& unreadable)
{
    constexpr std::string_view kWalk = "in padwright-cli folder walk ";
    std::vector<fs::path> files;
    WalkFailures failures;
    Trap trap(kWalk, failures);
    FolderFiles::addFolderFiles(
        folder, "*." + extension, failures, [] {}, [&](const std::string& path) { files.emplace_back(path); },
        &trap,
        [&](const std::string& removed, const std::error_code& error) {
            std::string name = removed;
            if (name.size() > 1 && name.ends_with('/'))
                name.pop_back();
            unreadable.push_back("cannot read folder '" + name + "': " + error.message());
        });
    for (const std::string& message : failures.messages)
        unreadable.push_back(message);
    return files;
}

// A name as the terminal may show it: control characters (C0, DEL and C1) as \xHH escapes.
std::string printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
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

// Prints trapped failures in the window's report form, and counts bytes for the progress line.
class CliObserver final : public ConversionObserver
{
public:
    explicit CliObserver(Progress& progress)
        : m_progress(progress)
    {
    }
    void progress(int) override {}
    void pumpEvents() override {}
    void bytesDone(std::uint64_t count) override { m_progress.bytes += count; }
    void report(const Failure& failure) override
    {
        std::string text =
            ApplicationErrorText(failure.description, failure.location, failure.label, config::kSupportEmail);
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::lock_guard lock(m_progress.errorsMutex());
        m_progress.printLine("padwright-cli: " + text);
    }

private:
    Progress& m_progress;
};

using platform::FileId;

std::optional<FileId> fileIdOf(int descriptor)
{
    const std::optional<platform::FileInfo> info = platform::fileInfo(descriptor);
    return info ? std::optional(info->id) : std::nullopt;
}

// An input read front to back and converted to standard output: "-" or a pipe given by name.
struct StreamInput
{
    std::string name; // "-" for standard input
};

// The closing line of a run on a terminal, such as "3 files converted, 1 failed, 2.4 MB in 0.8 s".
std::string
summaryLine(std::size_t converted, std::size_t failed, std::uint64_t bytes, double seconds, bool checked)
{
    char amount[64];
    if (bytes < 1'000'000)
        std::snprintf(amount, sizeof amount, "%llu byte%s", static_cast<unsigned long long>(bytes),
                      bytes == 1 ? "" : "s");
    else
        std::snprintf(amount, sizeof amount, "%.1f MB", static_cast<double>(bytes) / 1e6);
    char line[160];
    std::snprintf(line, sizeof line, "padwright-cli: %zu file%s converted%s, %zu failed, %s in %.1f s",
                  converted, converted == 1 ? "" : "s", checked ? " and checked" : "", failed, amount,
                  seconds);
    return line;
}

// The run's failures, printed as they come, and its counts for the summary line and the exit status.
struct Tally
{
    explicit Tally(std::ostream& errors)
        : errors(errors)
    {
    }

    // Prints a failure; an input's failure (not a folder's) counts in the summary. Once the progress
    // line may be on screen (shown), call with its errorsMutex() held.
    void fail(const std::string& message, bool anInput = true)
    {
        const std::string line = "padwright-cli: " + printable(message);
        if (shown)
            shown->printLine(line);
        else
            errors << line << "\n";
        status = kExitFailed;
        failed += anInput ? 1 : 0;
    }

    // Prints a remark on an input that converted. Call as fail().
    void note(const std::string& message)
    {
        const std::string line = "padwright-cli: " + printable(message);
        if (shown)
            shown->printLine(line);
        else
            errors << line << "\n";
    }

    std::ostream& errors;
    Progress* shown = nullptr;                  // once the progress line may be on screen
    bool quiet = false;                         // no remarks (-q, or widths per block asked for)
    std::optional<ConversionReport> lastReport; // of the last input that converted
    std::string detected;                       // with --auto: the last input's reading, as words
    std::uint64_t replaced = 0;                 // characters written as the encoding's replacement
    int status = kExitOk;
    std::size_t failed = 0;                // inputs that failed
    std::atomic<std::size_t> converted{0}; // inputs converted
};

// Parses args into arguments. Returns the exit status when the run ends here: after --help or
// --version, or on a usage error.
std::optional<int> readArguments(const std::vector<std::string>& args, Io& io, Arguments& arguments)
{
    try {
        std::optional<std::string> shown;
        arguments = parse(args, io.inputIsTerminal, shown);
        if (shown) {
            if (io.closedStandard & 2u) {
                io.errors << "padwright-cli: standard output is closed: nothing is shown\n";
                return kExitFailed;
            }
            const Status written = io.output.write(*shown);
            if (written.ok())
                return kExitOk;
            io.errors << "padwright-cli: " << printable(written.message()) << "\n";
            return kExitFailed;
        }
        checkOutputFolder(arguments);
        if (arguments.saveLayout && arguments.inputs.size() > 1)
            throw UsageError{"--save-layout takes one input, not " + std::to_string(arguments.inputs.size())};
    } catch (const UsageError& error) {
        io.errors << "padwright-cli: " << printable(error.message) << "; try 'padwright-cli --help'\n";
        return kExitUsage;
    }
    return std::nullopt;
}

// What the inputs come to: files, each with its output, and streams converted to standard output.
struct Inputs
{
    std::vector<Job> jobs;
    std::vector<StreamInput> streams;
};

// Two inputs must never write the same output, nor any its own input. A file named twice (itself
// and through its folder) is converted once.
Inputs collectInputs(const Arguments& arguments, Tally& tally)
{
    Inputs collected;
    OutputClaims claims;
    auto addJob = [&](const fs::path& input) {
        fs::path folder = arguments.outputFolder ? *arguments.outputFolder : input.parent_path();
        const std::string name = input.filename().string();
        fs::path output = folder / (arguments.toCsv ? FixedRecords::CsvFileName(name) : OutputFileName(name));
        const OutputClaims::Claim claim = claims.claim(input, output);
        if (claim.verdict == OutputClaims::Verdict::SameInput)
            return;
        if (claim.verdict != OutputClaims::Verdict::Free) {
            tally.fail(OutputClaimMessage(claim, input, output));
            return;
        }
        collected.jobs.push_back({input, output});
    };
    bool standardInput = false;
    for (const std::string& input : arguments.inputs) {
        std::optional<platform::FileInfo> info;
        if (input == "-") {
            if (standardInput)
                tally.fail("standard input is given more than once");
            else
                collected.streams.push_back({input});
            standardInput = true;
        } else if ((info = platform::fileInfo(input)) && info->kind == platform::FileKind::Directory) {
            std::vector<std::string> unreadable;
            const std::vector<fs::path> files = filesInFolder(input, arguments.extension, unreadable);
            for (const std::string& message : unreadable)
                tally.fail(message, false);
            if (files.empty() && unreadable.empty())
                tally.errors << "padwright-cli: no file matches '*." << printable(arguments.extension)
                             << "' in folder '" << printable(input) << "'\n";
            for (const fs::path& file : files)
                addJob(file);
        } else if (info && info->kind == platform::FileKind::Pipe) {
            collected.streams.push_back({input}); // read like standard input, e.g. <(command)
        } else {
            addJob(input); // regular files; anything else is refused when opened
        }
    }
    return collected;
}

// Standard output must be open, and must not be an input: it would grow as it is read.
void dropUnusableStreams(std::vector<StreamInput>& streams, const Io& io, Tally& tally)
{
    if (io.closedStandard & 2u) {
        tally.fail("standard output is closed: nothing is converted to it");
        streams.clear();
    } else if (const std::optional<FileId> out = fileIdOf(io.outputDescriptor)) {
        std::erase_if(streams, [&](const StreamInput& stream) {
            if (stream.name != "-")
                return false;
            const std::optional<FileId> in = fileIdOf(io.input);
            if (in && in->device == out->device && in->inode == out->inode && !(io.closedStandard & 1u)) {
                tally.fail("standard input and standard output are the same file: it is not converted");
                return true;
            }
            return false;
        });
    }
}

// Standard output, counting what is handed to it: a stream whose conversion fails after some of
// its output went out cannot take it back, and says so.
class CountingSink final : public ByteSink
{
public:
    explicit CountingSink(ByteSink& sink)
        : m_sink(sink)
    {
    }
    Status write(std::string_view bytes) override
    {
        m_handed += bytes.size();
        return m_sink.write(bytes);
    }
    Status accepting() const override { return m_sink.accepting(); }
    std::uint64_t handed() const { return m_handed; }

private:
    ByteSink& m_sink;
    std::uint64_t m_handed = 0;
};

// The failure of a stream whose output has partly gone out.
std::string incompleteOutput(std::string message)
{
    constexpr std::string_view kNothingWritten = ": nothing is written for it";
    if (message.ends_with(kNothingWritten))
        message.resize(message.size() - kNothingWritten.size());
    return message + ": the output so far is incomplete";
}

// What a converted input's report tells the user: that the classic layout's widths moved between
// blocks (once, unless quiet). Call with the progress's errorsMutex() held.
void converted(const std::string& name, ConversionReport&& report, Tally& tally)
{
    ++tally.converted;
    tally.replaced += report.replaced;
    if (report.widthsChangeLine != 0 && !tally.quiet)
        tally.note("'" + name + "': column widths change at line " + std::to_string(report.widthsChangeLine) +
                   " (each 64 KiB block is measured alone): --whole-file gives the whole file one layout");
    tally.lastReport = std::move(report);
}

// Reads the start of input into sample and finds its reading there (for the delimiter given, if
// one was).
Status detectIn(BlockFiles::ByteSource& input,
                const Arguments& arguments,
                std::string& sample,
                Detection::Dialect& dialect)
{
    bool complete = false;
    Status status = Detection::ReadSample(input, sample, complete);
    if (status.ok())
        dialect = Detection::Detect(sample, complete,
                                    arguments.delimiterGiven ? std::optional(arguments.options.delimiter)
                                                             : std::nullopt);
    return status;
}

// --detect: each input's name, a tab and the options it should be read with, on standard output.
int printReadings(const Arguments& arguments, Io& io)
{
    if (io.closedStandard & 2u) {
        io.errors << "padwright-cli: standard output is closed: nothing is shown\n";
        return kExitFailed;
    }
    int status = kExitOk;
    for (const std::string& name : arguments.inputs) {
        BlockFiles::InputFile file;
        Status result;
        if (name == "-")
            result = io.closedStandard & 1u
                         ? Status::error("standard input is closed: there is nothing to read")
                         : file.openDescriptor(io.input, "standard input");
        else
            result = file.open(name, BlockFiles::SpecialFiles::ReadPipes);
        std::string sample;
        Detection::Dialect dialect;
        if (result.ok())
            result = detectIn(file, arguments, sample, dialect);
        if (result.ok())
            result = io.output.write(name + "\t" + Detection::Words(dialect) + "\n");
        if (!result.ok()) {
            io.errors << "padwright-cli: " << printable(result.message()) << "\n";
            status = kExitFailed;
        }
    }
    return status;
}

// Each stream in turn into standard output.
void convertStreams(const std::vector<StreamInput>& streams,
                    Io& io,
                    const Arguments& arguments,
                    Progress& progress,
                    Tally& tally)
{
    for (const StreamInput& stream : streams) {
        CliObserver observer(progress);
        BlockFiles::InputFile file;
        Status result;
        if (stream.name == "-") {
            result = io.closedStandard & 1u
                         ? Status::error("standard input is closed: there is nothing to convert")
                         : file.openDescriptor(io.input, "standard input");
        } else {
            result = file.open(stream.name, BlockFiles::SpecialFiles::ReadPipes);
        }
        CountingSink output(io.output);
        ConversionReport report;
        ConversionOptions options = arguments.options;
        std::string detected;
        // A stream's sample cannot be read again: it is handed to the conversion before the rest.
        std::optional<Detection::ReplayedSource> replayed;
        BlockFiles::ByteSource* input = &file;
        if (result.ok() && arguments.detect) {
            std::string sample;
            Detection::Dialect dialect;
            result = detectIn(file, arguments, sample, dialect);
            if (result.ok() && file.seekable())
                result = file.rewind();
            else if (result.ok())
                input = &replayed.emplace(file, std::move(sample));
            options = Detection::ReadWith(options, dialect);
            detected = Detection::Words(dialect);
        }
        if (result.ok())
            result = arguments.toCsv ? FixedRecords::ConvertToCsv(file, output, *arguments.toCsv, observer)
                                     : ConvertStream(*input, output, options, observer, &report);
        std::lock_guard lock(progress.errorsMutex());
        if (!result.ok()) {
            tally.fail(output.handed() > 0 ? incompleteOutput(result.message()) : result.message());
        } else {
            converted(stream.name == "-" ? "standard input" : stream.name, std::move(report), tally);
            tally.detected = std::move(detected);
        }
    }
}

// The files, up to --jobs of them at once as the cores allow (see shareCores), each into its output.
void convertFiles(const std::vector<Job>& jobs, const Arguments& arguments, Progress& progress, Tally& tally)
{
    const CoreShare share =
        shareCores(arguments.jobs, jobs.size(), arguments.options.threads, WorkerCount(ConversionOptions()));
    ConversionOptions options = arguments.options;
    options.threads = share.threadsPerFile;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        CliObserver observer(progress);
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Status result;
            ConversionReport report;
            std::string detected;
            try {
                ConversionOptions fileOptions = options;
                if (arguments.detect) {
                    BlockFiles::InputFile file;
                    std::string sample;
                    Detection::Dialect dialect;
                    result = file.open(jobs[i].input);
                    if (result.ok())
                        result = detectIn(file, arguments, sample, dialect);
                    fileOptions = Detection::ReadWith(options, dialect);
                    detected = Detection::Words(dialect);
                }
                if (result.ok())
                    result = arguments.toCsv
                                 ? FixedRecords::ConvertFileToCsv(jobs[i].input, jobs[i].output,
                                                                  *arguments.toCsv, observer)
                                 : ConvertFile(jobs[i].input, jobs[i].output, fileOptions, observer,
                                               BlockFiles::SpecialFiles::Refuse, &report);
            } catch (const std::exception& e) {
                result = Status::error("'" + jobs[i].input.string() + "' is not converted: " + e.what());
            }
            {
                std::lock_guard lock(progress.errorsMutex());
                if (!result.ok()) {
                    tally.fail(result.message());
                } else {
                    converted(jobs[i].input.string(), std::move(report), tally);
                    tally.detected = std::move(detected);
                }
            }
            ++progress.filesDone;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < share.files; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
}

// Writes the layout of the run's one conversion to --save-layout's file.
void saveLayout(const Arguments& arguments, const ConversionReport& report, Tally& tally)
{
    const fs::path& path = *arguments.saveLayout;
    BlockFiles::OutputFile file;
    Status status = file.create(path);
    if (status.ok())
        status = file.write(
            LayoutFile::Write(OutputCheck::UsedLayout(arguments.options, report.widths, report.names)));
    if (status.ok())
        status = file.commit();
    if (!status.ok())
        tally.fail("the layout is not saved to '" + path.string() + "': " + status.message(), false);
}

} // namespace

CoreShare shareCores(unsigned jobs, std::size_t files, unsigned threads, unsigned cores)
{
    CoreShare share;
    share.files =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({jobs, files, cores})));
    share.threadsPerFile = std::max(1u, std::min(threads != 0 ? threads : cores, cores / share.files));
    return share;
}

int runCli(const std::vector<std::string>& args, Io& io)
{
    Arguments arguments;
    if (const std::optional<int> ended = readArguments(args, io, arguments))
        return *ended;

    if (arguments.detectOnly)
        return printReadings(arguments, io);

    Tally tally(io.errors);
    tally.quiet = arguments.quiet || arguments.perBlock;
    Inputs inputs = collectInputs(arguments, tally);
    if (arguments.saveLayout && inputs.jobs.size() + inputs.streams.size() > 1) {
        io.errors << "padwright-cli: --save-layout takes one input, and the inputs come to "
                  << inputs.jobs.size() + inputs.streams.size() << " files; try 'padwright-cli --help'\n";
        return kExitUsage;
    }
    if (arguments.options.verify && !inputs.streams.empty()) {
        io.errors << "padwright-cli: --verify reads each output back, and standard output cannot be: convert "
                     "files; try 'padwright-cli --help'\n";
        return kExitUsage;
    }
    if (!inputs.streams.empty())
        dropUnusableStreams(inputs.streams, io, tally);

    Progress progress(io.errors, inputs.jobs.size(), io.errorsIsTerminal && !arguments.quiet);
    tally.shown = &progress;
    convertStreams(inputs.streams, io, arguments, progress, tally);
    convertFiles(inputs.jobs, arguments, progress, tally);
    progress.stop();
    if (arguments.saveLayout && tally.lastReport)
        saveLayout(arguments, *tally.lastReport, tally);
    if (io.errorsIsTerminal && !arguments.quiet)
        io.errors << summaryLine(tally.converted, tally.failed, progress.bytes, progress.seconds(),
                                 arguments.options.verify)
                  << (tally.replaced > 0
                          ? ", " + std::to_string(tally.replaced) +
                                (tally.replaced == 1 ? " character replaced" : " characters replaced")
                          : "")
                  << (inputs.jobs.size() + inputs.streams.size() == 1 && !tally.detected.empty()
                          ? "; read with " + tally.detected + " (found)"
                          : "")
                  << "\n";
    // Nothing converted at all (such as a folder with no matching file) is a failed run.
    return tally.converted == 0 ? kExitFailed : tally.status;
}

} // namespace padwright::cli
