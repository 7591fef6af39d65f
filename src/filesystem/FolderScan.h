#pragma once

// The folder-tree scan behind "Add All CSV File(s) In Folder" and folders dropped onto the list,
// and the file listing that the sample files use too.
//
// Paths are UTF-8 bytes with "/" between folders. A folder entry of a folder list ends in "/".
// A caller puts its start folder, with the trailing "/", into a list, lets listSubfolders
// extend it, and then lists the files of every folder of the list with listFolderFiles.

#include "conversion/core/Failure.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace padwright::FolderScan {

// Shown in the error report and quoted by users in support requests: keep as it is.
inline constexpr std::string_view kLocation = "in Tessaline2021/08/31.AddFolder.GetSubDirectories2016 ";
// Labels of the steps whose failures are reported: the deeper scan, and each found folder's check
// and append.
inline constexpr int kDeeperLabel = 150;
inline constexpr int kPumpLabel = 156;
inline constexpr int kCheckLabel = 158;
inline constexpr int kAppendLabel = 160;

inline constexpr std::size_t kMaxPathLength = 4096; // a folder path this long or longer is not searched
inline constexpr std::size_t kMaxNameLength = 255;  // a longer subfolder name is skipped

// Appends to folders the subfolders of its folders, level by level: all subfolders of the listed
// folders (grouped by parent, names in byte order), then, when recursive, all folders one level
// deeper, and so on. A start list holding data/, whose subfolders are a and b, where a holds x,
// ends as data/, data/a/, data/b/, data/a/x/.
//
// Skipped without a word, with everything below them: listed folders that do not exist (they stay
// in the list); subfolders whose names hold unusual characters (hasUnusualCharacters) or are too
// long; folders that isSearchedFolder refuses, such as symbolic links (never searched nor
// returned, so a link to a parent folder cannot make the scan endless).
//
// A folder that cannot be examined or listed because access is denied or it has gone is removed
// from the list it came from (the first entry equal to it); any other listing failure leaves it
// there. Either way the scan goes on. Failures outside the listing are reported to failures with
// kLocation and the step's label, and the scan goes on with the next step.
//
// pumpEvents is called once per folder examined, once per subfolder found and once per folder
// returned, so the window stays responsive; other handlers may run inside it.
//
// removed, when given, is told of each folder removed from a list and why (the command line names
// them; the window's rule is silence).
using RemovedFolder = std::function<void(const std::string& folder, const std::error_code& error)>;
void listSubfolders(std::vector<std::string>& folders,
                    bool recursive,
                    FailureSink& failures,
                    const std::function<void()>& pumpEvents,
                    const RemovedFolder& removed = {});

// The names (no folder) of the files of folder that match pattern and pass canOpenFile, in byte
// order: plain and hidden files, links to files, never folders. folder may end in "/" or not.
//
// The result is indexed from 1, like the rows of the file list: element 0 is always the empty
// string, and the names stand at 1..size()-1. With no name, the result is that one empty string,
// so a loop from 1 to size()-1 visits nothing.
//
// pattern: "*" stands for any run of characters, "?" for one character, everything else for
// itself, regardless of letter case (A-Z); a final ".*" also matches the end of a name, so "*.*" matches
// every name, with or without a dot.
//
// A folder that does not exist gives no names; any other failure to list it throws
// std::filesystem::filesystem_error.
std::vector<std::string> listFolderFiles(std::string folder, std::string_view pattern);

// Where path leads when it is a symbolic link whose file (after every link on the way) lies outside
// the folder tree top, given as the scan was given it; nullopt for a link that stays inside, and for
// anything that is no link. A link that cannot be followed to its end counts as leading out.
std::optional<std::string> linkOutside(const std::string& path, std::string_view top);

// True when path leads to an existing regular file. Never fails: anything else (a missing path,
// a folder, a link that leads nowhere, a pipe) is false.
bool canOpenFile(const std::string& path) noexcept;

// True when name holds a character that the scan refuses in folder names: a control character
// (below 32, or 127 to 159), "?", or bytes that are not UTF-8.
bool hasUnusualCharacters(std::string_view name);

// Whether the scan searches folder and returns it: a root folder always; otherwise not when its
// attribute word (FileAttributes::attributeWord) is exactly hidden + system + directory (22), the same
// with the reparse point bit (1046), or has the reparse point bit at all (a symbolic link).
bool isSearchedFolder(std::string_view folder, std::uint32_t attributes);

} // namespace padwright::FolderScan
