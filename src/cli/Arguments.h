#pragma once

// padwright-cli's arguments, shared by every mode: read once into Arguments and checked together,
// so that a usage error is found before anything is converted. Usage errors are thrown as
// UsageError and printed by readArguments.

#include "cli/Cli.h"
#include "conversion/back/FixedRecords.h"
#include "conversion/options/ConversionOptions.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::cli {

// A wrong argument, or arguments that cannot go together: printed with a pointer to --help, exit
// status kExitUsage.
struct UsageError
{
    std::string message;
};

// The run's choices, as parsed and checked.
struct Arguments
{
    ConversionOptions options;
    std::optional<std::filesystem::path> layoutFile;
    std::optional<std::filesystem::path> saveLayout;
    bool inferTypes = false; // --save-layout proposes types from the data
    std::optional<std::filesystem::path> outputFolder;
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

// The options value's own checks, named after the option that sets the wrong choice.
void checkOptions(const ConversionOptions& options);

// A layout file's fields, for widths in unit; its faults are usage errors that say where they are.
std::vector<LayoutField> readLayoutFile(const std::filesystem::path& path, WidthUnit unit);

// The unit a layout file's pads are read in: in bytes of a single-byte code page, a pad is one of
// its bytes, whatever it takes in UTF-8.
WidthUnit layoutFileUnit(const ConversionOptions& options);

// A name as the terminal may show it: control characters (C0, DEL and C1) as \xHH escapes.
std::string printable(std::string_view text);

// Parses args into arguments. Returns the exit status when the run ends here: after --help or
// --version, or on a usage error.
std::optional<int> readArguments(const std::vector<std::string>& args, Io& io, Arguments& arguments);

} // namespace padwright::cli
