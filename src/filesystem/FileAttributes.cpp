/*
 * Turns platform::fileInfo facts into the attribute word described in the header. The entry itself
 * is examined without following a link; a link then adds the reparse point bit to the mode bits of
 * whatever it leads to. The overload that throws wraps the one that takes an error_code.
 */
#include "filesystem/FileAttributes.h"

#include "platform/Platform.h"

#include <filesystem>

namespace padwright::FileAttributes {
namespace {

// "dir/" and "dir" name the same entry; without the separator, lstat sees a link as a link.
std::string withoutTrailingSeparators(const std::string& path)
{
    // "dir//" gives last = 2 and so "dir"; "///" has no other character and becomes "/"; "" stays
    // "".
    const auto last = path.find_last_not_of('/');
    if (last == std::string::npos)
        return path.empty() ? path : std::string("/");
    return path.substr(0, last + 1);
}

std::uint32_t modeBits(const platform::FileInfo& info)
{
    std::uint32_t word = 0;
    // Only the owner's write bit counts; group and others may still write.
    if ((info.permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        word |= kReadOnly;
    // Other kinds, such as pipes or devices, get no kind bit.
    if (info.kind == platform::FileKind::Directory)
        word |= kDirectory;
    else if (info.kind == platform::FileKind::Regular)
        word |= kArchive;
    return word;
}

} // namespace

std::uint32_t attributeWord(const std::string& path, std::error_code& error)
{
    error.clear();
    const std::string entry = withoutTrailingSeparators(path);
    const std::optional<platform::FileInfo> own = platform::fileInfo(entry, platform::Links::Own, error);
    if (!own)
        return 0;
    std::uint32_t word = 0;
    if (own->kind == platform::FileKind::SymbolicLink) {
        word |= kReparsePoint;
        // This lookup follows the link and reports no error, so a link that leads nowhere keeps
        // 0x400 alone.
        if (const std::optional<platform::FileInfo> target = platform::fileInfo(entry))
            word |= modeBits(*target);
    } else {
        word |= modeBits(*own);
    }
    // Hidden and system come from the entry itself, not from a link's target.
    if (own->hidden)
        word |= kHidden;
    if (own->system)
        word |= kSystem;
    return word;
}

std::uint32_t attributeWord(const std::string& path)
{
    std::error_code error;
    const std::uint32_t word = attributeWord(path, error);
    if (error)
        throw std::filesystem::filesystem_error("Cannot read the attributes", path, error);
    return word;
}

bool isRootFolder(std::string_view folder)
{
    // "/" and "//" are roots; "" and "/a" are not.
    return !folder.empty() && folder.find_first_not_of('/') == std::string_view::npos;
}

} // namespace padwright::FileAttributes
