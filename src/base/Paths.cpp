/*
 * Helpers that work on path strings with a separator the caller gives, plus file-system checks.
 * They cover splitting a path at its last separator, dropping an extension, collapsing doubled
 * separators, existence tests that never throw, exact list lookup, and shortening a product name
 * for a title.
 */
#include "base/Paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace padwright::Paths {
namespace {

// Replaces every pair of separators by one, scanning on after each pair.
std::string collapsePairs(std::string_view text, char separator)
{
    std::string result;
    result.reserve(text.size());
    // After a pair, scanning goes on from the character after it, so "a///b" becomes "a//b".
    for (std::size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

std::size_t characterCount(std::string_view utf8)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per
    // character.
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string fileName(std::string_view path, char separator)
{
    // A path with no separator is returned whole; a path ending in a separator gives an empty
    // name.
    const std::size_t last = path.rfind(separator);
    if (last == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(last + 1));
}

std::string folderPath(std::string_view path, char separator)
{
    // The folder keeps its trailing separator, so "C:\a\b.txt" gives "C:\a\".
    const std::size_t last = path.rfind(separator);
    if (last == std::string_view::npos)
        return {};
    return std::string(path.substr(0, last + 1));
}

std::string stripExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A leading dot, as in ".profile", is kept as part of the name.
    if (dot == std::string_view::npos || dot == 0)
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string collapseSeparators(std::string_view path, char separator)
{
    if (path.empty() || path.front() != separator)
        return collapsePairs(path, separator);
    // All leading separators are skipped; if the path is nothing but separators, rest equals its
    // size and no rest is added.
    const std::size_t rest = std::min(path.find_first_not_of(separator), path.size());
    // A leading run of backslashes becomes exactly two, and a leading run of any other separator
    // becomes one; for example, "///a//b" with '/' becomes "/a/b".
    std::string result(separator == '\\' ? 2 : 1, separator);
    result += collapsePairs(path.substr(rest), separator);
    return result;
}

bool fileExists(std::string_view path) noexcept
{
    if (path.empty())
        return false;
    try {
        std::error_code error;
        // Reading the write time succeeds for any existing entry, folders included, so success is
        // taken to mean the path exists.
        static_cast<void>(std::filesystem::last_write_time(std::filesystem::path(path), error));
        return !error;
    } catch (...) {
        return false; // the path itself could not be formed
    }
}

bool folderExists(std::string_view path) noexcept
{
    if (path.empty())
        return false;
    try {
        std::error_code error;
        return std::filesystem::is_directory(std::filesystem::path(path), error);
    } catch (...) {
        return false;
    }
}

bool isInList(std::span<const std::string> rows, std::string_view text)
{
    // The match is exact and case-sensitive.
    return std::find(rows.begin(), rows.end(), text) != rows.end();
}

std::string applicationTitle(std::string_view productName)
{
    std::string title(productName);
    // If the name holds a blank, at least its last word is dropped; dropping goes on while the
    // title is over 40 characters. For example, "Alpha Beta Gamma" becomes "Alpha Beta". A name
    // without a blank is returned whole, whatever its length.
    do {
        const std::size_t blank = title.rfind(' ');
        if (blank == std::string::npos)
            break;
        title.erase(blank);
    } while (characterCount(title) > 40);
    return title;
}

} // namespace padwright::Paths
