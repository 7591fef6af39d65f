#pragma once

// The attribute word of a file or folder, as the file list's rules read it: the bits below,
// combined. This is the one place where this platform's file facts turn into those bits.
//
//   read-only      1  the owner may not write (mode bit S_IWUSR clear)
//   hidden         2  the name begins with "." (Windows: the hidden attribute)
//   system         4  never set on POSIX (Windows: the system attribute)
//   directory     16  a folder
//   archive       32  every regular file
//   reparse point 0x400  a symbolic link
//
// A symbolic link gets the bits of what it leads to, plus the reparse point bit: a link to a
// folder is 16 + 0x400, a link that leads nowhere 0x400 alone. So a hidden, writable regular file
// is exactly 34, and a hidden folder 18.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace padwright::FileAttributes {

inline constexpr std::uint32_t kReadOnly = 0x1;
inline constexpr std::uint32_t kHidden = 0x2;
inline constexpr std::uint32_t kSystem = 0x4;
inline constexpr std::uint32_t kDirectory = 0x10;
inline constexpr std::uint32_t kArchive = 0x20;
inline constexpr std::uint32_t kReparsePoint = 0x400;

// The attribute word of path, a file or a folder; a folder may end in "/", which names the entry
// itself (a link stays a link). Throws std::filesystem::filesystem_error when the entry cannot be
// examined (missing, no access to its folder, a path too long).
std::uint32_t attributeWord(const std::string& path);
// The same; on failure sets error and returns 0.
std::uint32_t attributeWord(const std::string& path, std::error_code& error);

// True for the file system's root folder ("/"), which the folder scan always searches.
bool isRootFolder(std::string_view folder);

} // namespace padwright::FileAttributes
