#pragma once

// The window program's arguments: files and folders to put into the list at start-up, --help and
// --version. Qt's own options (-platform, -style, ...) are taken out by QApplication, so the
// arguments are read twice: for --help and --version before any display is needed, and for the
// rest once Qt has removed its options.

#include "base/SupportFiles.h"

#include <string>
#include <string_view>
#include <vector>

namespace padwright::CommandLine {

struct Parsed
{
    enum class Action
    {
        Open,    // the window, with paths added to its list
        Help,    // kUsage to standard output
        Version, // VersionText to standard output
        Usage,   // a usage error: error to standard error
    };
    Action action = Action::Open;
    std::vector<std::string> paths; // files and folders, in the given order
    std::string error;
};

extern const std::string_view kUsage;

// args: the arguments after the program's name. --help (-h) or --version before "--" win
// wherever they stand, the first of them first; then any other argument that begins with "-"
// before "--" is a usage error; everything else (and all after "--") is a path.
Parsed Parse(const std::vector<std::string>& args);

// Two lines: the program and its version, and where its support files are.
std::string VersionText(const SupportFiles::Location& supportFiles);

} // namespace padwright::CommandLine
