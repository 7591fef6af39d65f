/*
 * Decides which folder holds the support files, finds the running program's folder, and formats
 * that choice as one line of text.
 */
#include "base/SupportFiles.h"

#include "platform/Platform.h"

#include <filesystem>
#include <system_error>

namespace padwright::SupportFiles {

Location Find(const std::string& programFolder, const std::string& installShareFolder)
{
    const std::filesystem::path beside(programFolder);
    std::error_code error;
    // The error-code overloads keep these checks from throwing: a failed lookup counts as absent,
    // so the install share folder is chosen.
    if (!programFolder.empty() && (std::filesystem::is_directory(beside / "Samples", error) ||
                                   std::filesystem::is_regular_file(beside / "x" / "o.cjs", error)))
        return {programFolder, false};
    return {installShareFolder, true};
}

std::string RunningProgramFolder()
{
    // parent_path drops the program's file name; an empty program path gives an empty folder.
    return platform::programPath().parent_path().string();
}

std::string Describe(const Location& location)
{
    return "support files: " + location.folder +
           (location.installed ? " (installed)" : " (beside the program)");
}

} // namespace padwright::SupportFiles
