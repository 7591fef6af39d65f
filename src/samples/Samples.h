#pragma once

// The sample files in the "Samples" folder beside the program: the list of them that the first
// start records, and which recorded files "Load Sample/Example Files" adds. SamplesPanel enciphers
// the list (encipherText) and keeps it in the settings.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::Samples {

inline constexpr std::string_view kSnapshotSetting = "Snapshot";
// The setting that may replace the built-in key of the stored list (config::kSampleKey).
inline constexpr std::string_view kKeySetting = "SampleKey";
inline constexpr std::string_view kOpenFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored (so that "
    "you can view them before working with them)?";

// The list to record for sampleFolder (given with its trailing separator): sampleFolder + name for
// each of its files (FolderScan::listFolderFiles with "*.*", so hidden files too, in byte order),
// joined by "|"; the empty text when the folder is missing or empty. Throws
// std::filesystem::filesystem_error when the folder cannot be listed.
std::string SampleList(const std::string& sampleFolder);

// The paths of a recorded list to append to a file list that holds rows, in recorded order: the
// list split at every "|" (the empty text gives none), less the paths that do not exist
// (Paths::fileExists) and those already in the list, as a row or as an earlier path of this list.
std::vector<std::string> SamplesToAdd(std::string_view list, std::span<const std::string> rows);

} // namespace padwright::Samples
