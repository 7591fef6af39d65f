#include "filesystem/FileAttributes.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace padwright::FileAttributes {
namespace {

// "dir/" and "dir" name the same entry; without the separator, lstat sees a link as a link.
std::string withoutTrailingSeparators(const std::string& path)
{
    const auto last = path.find_last_not_of('/');
    if (last == std::string::npos)
        return path.empty() ? path : std::string("/");
    return path.substr(0, last + 1);
}

std::uint32_t modeBits(mode_t mode)
{
    std::uint32_t word = 0;
    if ((mode & S_IWUSR) == 0)
        word |= kReadOnly;
    if (S_ISDIR(mode))
        word |= kDirectory;
    else if (S_ISREG(mode))
        word |= kArchive;
    return word;
}

} // namespace

std::uint32_t attributeWord(const std::string& path, std::error_code& error)
{
    error.clear();
    const std::string entry = withoutTrailingSeparators(path);
    struct stat status
    {
    };
    if (::lstat(entry.c_str(), &status) != 0) {
        error.assign(errno, std::generic_category());
        return 0;
    }
    std::uint32_t word = 0;
    if (S_ISLNK(status.st_mode)) {
        word |= kReparsePoint;
        if (::stat(entry.c_str(), &status) == 0)
            word |= modeBits(status.st_mode);
    } else {
        word |= modeBits(status.st_mode);
    }
    const auto slash = entry.find_last_of('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(entry) : std::string_view(entry).substr(slash + 1);
    if (name.starts_with('.'))
        word |= kHidden;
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
    return !folder.empty() && folder.find_first_not_of('/') == std::string_view::npos;
}

} // namespace padwright::FileAttributes
