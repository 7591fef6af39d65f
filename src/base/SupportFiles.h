#pragma once

// Where the program's support files are: the samples (Samples/), the pointer images (HAND-M.CUR,
// drag.ico) and the skin (x/o.cjs). In a build tree they sit beside the programs; an installed
// program finds them in the install prefix's share folder (the platform's place for "the
// program's folder").

#include <string>

namespace padwright::SupportFiles {

struct Location
{
    std::string folder; // without a trailing separator
    bool installed = false;
};

// programFolder when it holds the support files (its Samples folder or its skin), else
// installShareFolder.
Location Find(const std::string& programFolder, const std::string& installShareFolder);

// The folder of the running program's file, without a trailing separator; empty when the system
// does not say.
std::string RunningProgramFolder();

// One line for --version: "support files: FOLDER (beside the program)" or "(installed)".
std::string Describe(const Location& location);

} // namespace padwright::SupportFiles
