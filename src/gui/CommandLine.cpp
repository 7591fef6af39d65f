/*
 * Reads the window program's arguments in two passes and builds the version text. The first pass
 * only looks for --help or --version before "--". The second pass sorts the remaining arguments
 * into paths, or stops at the first unknown option.
 */
#include "gui/CommandLine.h"

#include "padwright/Config.h"

namespace padwright::CommandLine {

const std::string_view kUsage =
    "Usage: padwright [Qt-options] [--] [FILE_OR_FOLDER]...\n"
    "Converts comma-separated text files into fixed-width text files, in a window.\n"
    "\n"
    "Each FILE is added to the list of files to convert; each FOLDER adds its files and those of\n"
    "its subfolders whose extension is the one \"Add All CSV File(s) In Folder\" last used (csv at\n"
    "first), as that button does. The list keeps the given order.\n"
    "\n"
    "  -h, --help     show this help\n"
    "  --version      show the version and where the support files are\n"
    "  --             end the options: every argument after it is a FILE_OR_FOLDER\n"
    "\n"
    "Qt's own options, such as -platform NAME and -style NAME, are taken as well.\n"
    "Files from a script: see padwright-cli(1).\n";

Parsed Parse(const std::vector<std::string>& args)
{
    Parsed parsed;
    for (const std::string& arg : args) {
        // A --help that follows "--" is a path, not an option.
        if (arg == "--")
            break;
        // The first match returns at once, so "--version -h" gives Version.
        if (arg == "--help" || arg == "-h") {
            parsed.action = Parsed::Action::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.action = Parsed::Action::Version;
            return parsed;
        }
    }
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            parsed.action = Parsed::Action::Usage;
            parsed.error = "unknown option '" + arg + "'";
            // Paths gathered before the bad option are dropped, so a usage error adds nothing to
            // the list.
            parsed.paths.clear();
            return parsed;
        } else if (!arg.empty()) {
            parsed.paths.push_back(arg);
        }
    }
    return parsed;
}

std::string VersionText(const SupportFiles::Location& supportFiles)
{
    return std::string("padwright ") + config::kVersion + "\n" + SupportFiles::Describe(supportFiles) + "\n";
}

} // namespace padwright::CommandLine
