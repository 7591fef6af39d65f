/*
 * Walks a folder tree for the file list: the scan gathers the folder and its subfolders, then each
 * folder's files matching pattern are filtered and handed to addToFileList one by one. Steps that
 * can fail run under trap when one is given, so a failure is reported and the walk goes on;
 * without it they run directly and a failure leaves the call.
 */
#include "filelist/FolderFiles.h"

#include "base/Paths.h"
#include "filesystem/FileAttributes.h"
#include "filesystem/FolderScan.h"

#include <cassert>
#include <vector>

namespace padwright::FolderFiles {

void addFolderFiles(std::string_view folder,
                    std::string_view pattern,
                    FailureSink& failures,
                    const std::function<void()>& pumpEvents,
                    const std::function<void(const std::string& path)>& addToFileList,
                    Trap* trap,
                    const FolderScan::RemovedFolder& removed,
                    const LinkLeftOut& linkLeftOut)
{
    using namespace addFolderFilesSteps;
    assert(!folder.empty());
    // Runs body under the trap with its label, or plainly when there is none.
    const auto step = [trap](int label, auto&& body) {
        if (trap)
            trap->step(label, body);
        else
            body();
    };
    constexpr std::uint32_t kHiddenArchive = FileAttributes::kHidden | FileAttributes::kArchive;

    // A folder given with its separator (the root) ends up with two; the joins below collapse them.
    std::vector<std::string> folders{std::string(folder) + Paths::kSeparator};
    step(kScan, [&] { FolderScan::listSubfolders(folders, true, failures, pumpEvents, removed); });

    for (const std::string& entry : folders) {
        // Entries end in the separator, as the first is given; the path drops that last character.
        const std::string path = entry.substr(0, entry.size() - 1);
        std::vector<std::string> names; // a folder that cannot be listed adds nothing
        step(kListFiles, [&] { names = FolderScan::listFolderFiles(path, pattern); });
        for (std::size_t i = 1; i < names.size(); ++i) {
            if (names[i].starts_with('~'))
                continue;
            const std::string file = path + Paths::kSeparator + names[i];
            if (!FolderScan::canOpenFile(file))
                continue;
            if (const std::optional<std::string> target = FolderScan::linkOutside(file, folder)) {
                if (linkLeftOut)
                    linkLeftOut(Paths::collapseSeparators(file), *target);
                continue;
            }
            bool hiddenArchive = false;
            // hiddenArchive starts false, so a file whose attribute read fails under a trap is
            // still added.
            step(kAdd, [&] { hiddenArchive = FileAttributes::attributeWord(file) == kHiddenArchive; });
            if (!hiddenArchive)
                step(kAdd, [&] { addToFileList(Paths::collapseSeparators(file)); });
        }
    }
}

} // namespace padwright::FolderFiles
