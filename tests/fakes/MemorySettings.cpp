/*
 * Reads and writes go to the map, but each first throws its fixed failure text when the key, or
 * the every-key mark, is in the matching failure set.
 */
#include "fakes/MemorySettings.h"

#include <stdexcept>

namespace padwright::test {
namespace {

bool fails(const std::set<std::string, std::less<>>& keys, std::string_view key)
{
    return keys.contains(MemorySettings::kEveryKey) || keys.contains(key);
}

} // namespace

std::string MemorySettings::readSetting(std::string_view key, std::string_view defaultValue) const
{
    if (fails(failReads, key))
        throw std::runtime_error(std::string(kReadFailure));
    const auto found = values.find(key);
    return found == values.end() ? std::string(defaultValue) : found->second;
}

void MemorySettings::writeSetting(std::string_view key, std::string_view value)
{
    if (fails(failWrites, key))
        throw std::runtime_error(std::string(kWriteFailure));
    // Reached only after the failure check, so a failing write leaves the map unchanged; an
    // existing key is overwritten.
    values.insert_or_assign(std::string(key), std::string(value));
}

} // namespace padwright::test
