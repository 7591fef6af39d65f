/*
 * Builds the "|"-joined list of sample paths to record and, from a recorded list, picks the paths
 * that should be appended to the file list.
 */
#include "samples/Samples.h"

#include "base/Paths.h"
#include "filesystem/FolderScan.h"

namespace padwright::Samples {

std::string SampleList(const std::string& sampleFolder)
{
    const std::vector<std::string> names = FolderScan::listFolderFiles(sampleFolder, "*.*");
    std::string list;
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (i > 1)
            list += '|';
        list += sampleFolder + names[i];
    }
    return list;
}

std::vector<std::string> SamplesToAdd(std::string_view list, std::span<const std::string> rows)
{
    // Copies the rows so that each added path joins the list it is checked against, which also
    // drops later repeats within the recorded list.
    std::vector<std::string> listed(rows.begin(), rows.end());
    std::vector<std::string> added;
    if (list.empty())
        return added;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = list.find('|', start);
        // With no further bar, substr up to npos takes the rest. So "a|b" gives "a" then "b", and
        // "a|" gives "a" then the empty piece, which fileExists rejects.
        const std::string piece(list.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (Paths::fileExists(piece) && !Paths::isInList(listed, piece)) {
            listed.push_back(piece);
            added.push_back(piece);
        }
        if (bar == std::string_view::npos)
            return added;
        start = bar + 1;
    }
}

} // namespace padwright::Samples
