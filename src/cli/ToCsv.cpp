/*
 * Reads the options of the way back, --to-csv and --short-records, while arguments are parsed,
 * then checks them once parsing is done. The check refuses the options that write fixed-width
 * records and requires a layout file. It then reads that layout and copies the checked conversion
 * options into parsed.toCsv, which FixedRecords uses. checkToCsvArguments dereferences
 * parsed.toCsv, so readToCsvOption must have emplaced it first.
 */
#include "cli/ToCsv.h"

#include <string>

namespace padwright::cli {
namespace {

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
    {"--skip-lines", "the input is fixed-width records, read by the layout"},
    {"--comment", "the input is fixed-width records, read by the layout"},
    {"--trailing-delimiter", "the input is fixed-width records, read by the layout"},
};

} // namespace

bool readToCsvOption(ArgumentReader& reader, Arguments& parsed)
{
    // Only this exact argument matches; emplace makes default FixedRecords options, which
    // checkToCsvArguments fills in.
    if (reader.args[reader.next] == "--to-csv") {
        parsed.toCsv.emplace();
        reader.given.insert("--to-csv");
    } else if (auto text = reader.valueOf("", "--short-records")) {
        // The value is compared exactly as given, so 'Pad' or 'ERROR' is refused.
        if (*text != "error" && *text != "pad")
            throw UsageError{"--short-records needs error or pad, not '" + *text + "'"};
        parsed.shortRecords =
            *text == "error" ? FixedRecords::ShortRecords::Error : FixedRecords::ShortRecords::Pad;
    } else {
        // The argument is none of these, so the caller tries its other readers.
        return false;
    }
    return true;
}

void checkToCsvArguments(Arguments& parsed, const std::set<std::string_view>& given, bool inputIsTerminal)
{
    // Table order decides the message: with --sep and --csv both given, --sep is the one named.
    for (const auto& [option, why] : kNotWithToCsv) {
        if (given.contains(option))
            throw UsageError{std::string(option) + " cannot be combined with --to-csv: " + std::string(why)};
    }
    if (!parsed.layoutFile)
        throw UsageError{"--to-csv needs --layout: the layout says where each field lies in the records"};
    // Files taken from folders default to the txt extension unless --ext chose one.
    if (!given.contains("--ext"))
        parsed.extension = "txt";
    ConversionOptions& options = parsed.options;
    // The layout is read before checkOptions so that the checks see it, and the values are copied
    // into toCsv only after they pass.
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
    // No INPUT means standard input, named '-', unless it is a terminal.
    if (parsed.inputs.empty()) {
        if (inputIsTerminal)
            throw UsageError{"no input given, and standard input is a terminal"};
        parsed.inputs.push_back("-");
    }
}

} // namespace padwright::cli
