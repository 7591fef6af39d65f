#pragma once

// Paths: the small path and text rules that the window's handlers share.
//
// The path rules are plain text operations on the path string, not calls into a path library:
// callers depend on their exact results, for example on the trailing separator that folderPath
// keeps and that collapseSeparators removes again after a join. They work on the platform's
// folder separator unless told another one, so either form can be checked anywhere.
// None of them keeps state; none changes its argument.

#include <span>
#include <string>
#include <string_view>

namespace padwright::Paths {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The text after the last separator; path whole when it has none; empty when it ends in one.
std::string fileName(std::string_view path, char separator = kSeparator);

// The text up to and including the last separator; empty when there is none.
std::string folderPath(std::string_view path, char separator = kSeparator);

// The text before the last "." of the whole path (not only of its last component), when that "."
// is not the first character; otherwise path unchanged.
// Kept for its rule; outputs are named by OutputFileName, which looks at the file name alone.
std::string stripExtension(std::string_view path);

// Reduces the doubled separators that joining a folder and a name leaves, in one left-to-right
// pass: two become one, three become two, four become two. A leading run of separators becomes
// exactly two where the separator is "\" (a network path, \\server\share) and one elsewhere
// (there are no such network paths, and "//" would only look odd).
std::string collapseSeparators(std::string_view path, char separator = kSeparator);

// Whether the path names anything whose modification time can be read (a file or a folder).
// Never fails: a missing path, an empty text or a refused lookup give false.
bool fileExists(std::string_view path) noexcept;

// Whether the path names a folder, with or without a trailing separator. Never fails: a missing
// path, an empty text or a refused lookup give false.
bool folderExists(std::string_view path) noexcept;

// Whether any row equals text exactly (case-sensitive, whole text).
bool isInList(std::span<const std::string> rows, std::string_view text);

// The application title made from the product name: the name is cut before its last blank, at
// least once and then until it has at most 40 characters. A name without a blank to cut at is its
// own title.
std::string applicationTitle(std::string_view productName);

} // namespace padwright::Paths
