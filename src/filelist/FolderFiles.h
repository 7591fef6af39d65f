#pragma once

// The folder listing behind "Add All CSV File(s) In Folder" and folders dropped onto the list.

#include "conversion/core/Failure.h"
#include "filesystem/FolderScan.h"

#include <functional>
#include <string>
#include <string_view>

namespace padwright::FolderFiles {

// The labels of addFolderFiles' steps, which the error report of "Add All CSV File(s) In Folder"
// quotes as the line where a step failed: keep them as they are.
namespace addFolderFilesSteps {
inline constexpr int kScan = 112;
inline constexpr int kListFiles = 118;
inline constexpr int kAdd = 126; // the attribute test and the append
} // namespace addFolderFilesSteps

// Passes to addToFileList, one by one, the files of folder and of all its subfolders at any depth
// whose names match pattern (the wildcards of FolderScan::listFolderFiles, such as "*.csv" or
// "*.*"): folder by folder in the order of FolderScan::listSubfolders (the folder itself
// first, then level by level), and within a folder in the order of listFolderFiles. Each path is
// folder, separator and name with doubled separators collapsed (Paths::collapseSeparators), so a
// folder given with its trailing separator, such as the root "/", gives the same paths.
//
// Left out: names that begin with "~", entries that canOpenFile refuses, and files whose attribute
// word is exactly hidden + archive (34: on this platform a writable regular file whose name begins
// with "."). A file that is only hidden in some other way (read-only, a link) is kept.
//
// REQUIRES: folder is not empty; it may end in its separator or not. failures receives the folder
// scan's own reports, and pumpEvents is called at its points for processing events
// (FolderScan::listSubfolders).
//
// removed: told of each folder left out because it cannot be read (FolderScan::listSubfolders).
//
// A symbolic link to a file outside folder's tree is left out too (FolderScan::linkOutside), so that
// a link can never make the list take in a file from elsewhere; linkLeftOut, when given, is told of
// each, with where it leads. A link whose file lies inside the tree is added as any file.
//
// trap: the caller's, when it has one. Each numbered step runs under it: a failed step is reported
// with its label and the listing goes on with the next step (a folder that cannot be listed adds
// nothing; a file whose attributes cannot be read is still added). Without a trap (nullptr) the
// first failure ends the call and is thrown to the caller; the files passed before it stay passed.
using LinkLeftOut = std::function<void(const std::string& link, const std::string& target)>;
void addFolderFiles(std::string_view folder,
                    std::string_view pattern,
                    FailureSink& failures,
                    const std::function<void()>& pumpEvents,
                    const std::function<void(const std::string& path)>& addToFileList,
                    Trap* trap,
                    const FolderScan::RemovedFolder& removed = {},
                    const LinkLeftOut& linkLeftOut = {});

} // namespace padwright::FolderFiles
