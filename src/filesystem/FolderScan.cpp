#include "filesystem/FolderScan.h"

#include "filesystem/FileAttributes.h"
#include "platform/Platform.h"

#include <algorithm>
#include <filesystem>

// listSubfolders works one level per call. It lists the subfolders of every folder of its
// list into a level list of its own, hands that level list to a deeper call (which appends the
// levels below to it), and finally appends the level list, checked once more, to its own list.
// So each folder list ends in level order, and a folder that a deeper call drops (access denied,
// gone) is dropped from the level list before it could be returned. Each level's list lives only
// until the level above has taken its entries.

namespace padwright::FolderScan {
namespace {

bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Position after the UTF-8 character that starts at position (or after a stray byte).
std::size_t nextCharacter(std::string_view text, std::size_t position)
{
    ++position;
    while (position < text.size() && isContinuationByte(static_cast<unsigned char>(text[position])))
        ++position;
    return position;
}

// Names match regardless of letter case, as on the system whose patterns these are: "*.csv"
// matches DATA.CSV.
bool sameLetter(char a, char b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

bool wildcardMatch(std::string_view name, std::string_view pattern)
{
    constexpr auto kNone = std::string_view::npos;
    std::size_t n = 0, p = 0;
    std::size_t starPattern = kNone, starName = 0; // the last "*" seen, and where its run ends
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n = nextCharacter(name, n);
            ++p;
        } else if (p < pattern.size() && sameLetter(pattern[p], name[n])) {
            ++n;
            ++p;
        } else if (starPattern != kNone) {
            // Let the last "*" take one more character, and try again after it.
            starName = nextCharacter(name, starName);
            n = starName;
            p = starPattern + 1;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    if (wildcardMatch(name, pattern))
        return true;
    // A final ".*" may also stand for nothing: "*.*" is every name, "a.*" matches "a".
    return pattern.ends_with(".*") && wildcardMatch(name, pattern.substr(0, pattern.size() - 2));
}

bool folderExists(const std::string& path)
{
    std::error_code error;
    const std::uint32_t attributes = FileAttributes::attributeWord(path, error);
    return !error && (attributes & FileAttributes::kDirectory) != 0;
}

bool acceptsSubfolderName(std::string_view name)
{
    // "?" is among the unusual characters.
    return name.size() <= kMaxNameLength && !hasUnusualCharacters(name) && name != "." && name != "..";
}

// Access denied, or the folder (or a folder on its path) has gone.
bool removesFolder(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// Examines folder and appends its accepted subfolders to level. Returns the first failure; the
// subfolders found before it stay in level.
std::error_code listSubfolders(const std::string& folder,
                               std::vector<std::string>& level,
                               const std::function<void()>& pumpEvents)
{
    pumpEvents();
    std::error_code error;
    const std::uint32_t attributes = FileAttributes::attributeWord(folder, error);
    if (error || !isSearchedFolder(folder, attributes))
        return error;

    std::vector<std::string> names;
    std::filesystem::directory_iterator entry(folder, error);
    while (!error && entry != std::filesystem::directory_iterator()) {
        std::error_code typeError; // an entry that cannot be examined is no folder
        if (entry->is_directory(typeError))
            names.push_back(entry->path().filename().string());
        entry.increment(error);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        pumpEvents();
        if (acceptsSubfolderName(name))
            level.push_back(folder + name + '/');
    }
    return error;
}

} // namespace

void listSubfolders(std::vector<std::string>& folders,
                    bool recursive,
                    FailureSink& failures,
                    const std::function<void()>& pumpEvents,
                    const RemovedFolder& removed)
{
    Trap trap(kLocation, failures);
    std::vector<std::string> level;

    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string folder = folders[i];
        if (!folderExists(folder) || folder.size() >= kMaxPathLength)
            continue;
        std::error_code error;
        try {
            error = listSubfolders(folder, level, pumpEvents);
        } catch (...) {
            continue; // not one of the failures that remove the folder: it stays
        }
        if (!removesFolder(error))
            continue;
        if (removed)
            removed(folder, error);
        const auto first = std::find(folders.begin(), folders.end(), folder);
        if (first - folders.begin() <= static_cast<std::ptrdiff_t>(i))
            --i; // the next folder has moved into this place
        folders.erase(first);
    }

    trap.step(kDeeperLabel, [&] {
        if (recursive && !level.empty())
            listSubfolders(level, true, failures, pumpEvents, removed);
    });

    for (std::string& folder : level) {
        if (!folderExists(folder))
            continue;
        trap.step(kPumpLabel, [&] { pumpEvents(); });
        bool searched = false;
        trap.step(kCheckLabel,
                  [&] { searched = isSearchedFolder(folder, FileAttributes::attributeWord(folder)); });
        if (searched)
            trap.step(kAppendLabel, [&] { folders.push_back(std::move(folder)); });
    }
}

std::vector<std::string> listFolderFiles(std::string folder, std::string_view pattern)
{
    if (!folder.ends_with('/'))
        folder += '/';
    std::vector<std::string> names(1); // element 0 is unused

    std::vector<std::string> matching;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    while (!error && entry != std::filesystem::directory_iterator()) {
        std::string name = entry->path().filename().string();
        if (matchesPattern(name, pattern))
            matching.push_back(std::move(name));
        entry.increment(error);
    }
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return names;
    if (error)
        throw std::filesystem::filesystem_error("Cannot list the folder", folder, error);

    std::sort(matching.begin(), matching.end());
    for (std::string& name : matching) {
        if (canOpenFile(folder + name))
            names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::string> linkOutside(const std::string& path, std::string_view top)
{
    const std::optional<platform::FileInfo> own = platform::fileInfo(path, platform::Links::Own);
    if (!own || own->kind != platform::FileKind::SymbolicLink)
        return std::nullopt;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error)
        return std::filesystem::read_symlink(path, error).string();
    std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(top), error);
    if (error)
        return target.string();
    if (folder.has_relative_path() && folder.filename().empty())
        folder = folder.parent_path(); // no empty last step after a trailing separator
    const auto [inFolder, inTarget] =
        std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    if (inFolder == folder.end())
        return std::nullopt;
    return target.string();
}

bool canOpenFile(const std::string& path) noexcept
{
    const std::optional<platform::FileInfo> info = platform::fileInfo(path);
    return info && info->kind == platform::FileKind::Regular;
}

bool hasUnusualCharacters(std::string_view name)
{
    std::size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return true; // not a UTF-8 lead byte
        }
        if (i + length > name.size())
            return true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(name[i + k]);
            if (!isContinuationByte(byte))
                return true;
            code = (code << 6) | (byte & 0x3Fu);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return true;
        if (code < 32 || (code >= 127 && code <= 159) || code == '?')
            return true;
        i += length;
    }
    return false;
}

bool isSearchedFolder(std::string_view folder, std::uint32_t attributes)
{
    if (FileAttributes::isRootFolder(folder))
        return true;
    constexpr std::uint32_t kHiddenSystemFolder =
        FileAttributes::kDirectory | FileAttributes::kSystem | FileAttributes::kHidden;
    return attributes != kHiddenSystemFolder &&
           attributes != (kHiddenSystemFolder | FileAttributes::kReparsePoint) &&
           (attributes & FileAttributes::kReparsePoint) == 0;
}

} // namespace padwright::FolderScan
