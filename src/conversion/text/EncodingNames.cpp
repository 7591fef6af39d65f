#include "conversion/text/EncodingNames.h"

#include <algorithm>

namespace padwright::EncodingNames {
namespace {

// Longer names are no encoding's; the limit keeps the spellings tried few.
constexpr std::size_t kLongestName = 64;

} // namespace

bool Plausible(std::string_view name)
{
    if (name.empty() || name.size() > kLongestName)
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_' || c == '.' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

// Letter case, '-' and '_' ignored: iconv knows some names only with the separators in their
// places ("SHIFT_JIS", "US-ASCII", "WINDOWS-1252"), others only without them ("ISO88591"), so
// the name as given is tried first, then without separators, then with them put back between
// letters and digits, then in one or two other places.
std::vector<std::string> Spellings(std::string_view name)
{
    std::vector<std::string> result;
    const auto add = [&result](std::string spelling) {
        if (std::find(result.begin(), result.end(), spelling) == result.end())
            result.push_back(std::move(spelling));
    };
    add(std::string(name));
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    add(upper);
    std::string key;
    for (const char c : upper)
        if (c != '-' && c != '_')
            key += c;
    if (key.empty())
        return result;
    add(key);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (const char separator : {'-', '_'}) {
        std::string split;
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (i > 0 && isDigit(key[i]) != isDigit(key[i - 1]))
                split += separator;
            split += key[i];
        }
        add(split);
    }
    for (const char separator : {'-', '_'})
        for (std::size_t i = 1; i < key.size(); ++i)
            add(key.substr(0, i) + separator + key.substr(i));
    for (const char first : {'-', '_'})
        for (const char second : {'-', '_'})
            for (std::size_t i = 1; i < key.size(); ++i)
                for (std::size_t j = i + 1; j < key.size(); ++j)
                    add(key.substr(0, i) + first + key.substr(i, j - i) + second + key.substr(j));
    return result;
}

bool IsUtf8(std::string_view name)
{
    std::string key;
    for (const char c : name)
        if (c != '-' && c != '_')
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return key == "UTF8";
}

} // namespace padwright::EncodingNames
