#pragma once

// The folder picker of the folder scan and of the output folder.

#include "base/Dialogs.h"

#include <string>
#include <string_view>

namespace padwright::FolderPicker {

// Shows the folder picker titled title, opened at startFolder (with or without a trailing
// separator, or empty), and returns the chosen folder without a trailing separator, except for
// the root ("/", or a drive root such as "C:\" on Windows); the empty text on Cancel.
std::string pickFolder(Dialogs& dialogs, std::string_view title, std::string_view startFolder);

} // namespace padwright::FolderPicker
