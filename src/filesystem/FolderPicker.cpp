/*
 * Wraps the folder dialog and trims trailing separators from its answer, so each folder has one
 * spelling while roots keep theirs.
 */
#include "filesystem/FolderPicker.h"

#include "base/Paths.h"

namespace padwright::FolderPicker {
namespace {

bool isRoot(std::string_view folder)
{
    if (folder.size() == 1)
        return folder[0] == Paths::kSeparator;
#ifdef _WIN32
    return folder.size() == 3 && folder[1] == ':' && folder[2] == '\\';
#else
    return false;
#endif
}

} // namespace

std::string pickFolder(Dialogs& dialogs, std::string_view title, std::string_view startFolder)
{
    std::string folder = dialogs.chooseFolder(title, startFolder);
    // "/data//" becomes "/data". The size check keeps "/" whole, and isRoot keeps "C:\".
    while (folder.size() > 1 && folder.back() == Paths::kSeparator && !isRoot(folder))
        folder.pop_back();
    return folder;
}

} // namespace padwright::FolderPicker
