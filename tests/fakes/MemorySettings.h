#pragma once

#include "base/Settings.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace padwright::test {

// Settings held in a map, which tests read and fill directly. A key in failReads or failWrites
// (or kEveryKey there) makes its reads or writes throw, as a store that cannot be used does; a
// failed write changes nothing.
class MemorySettings final : public Settings
{
public:
    static constexpr std::string_view kEveryKey = "*";
    // The texts of the failures it throws.
    static constexpr std::string_view kReadFailure = "The settings could not be read from 'memory'";
    static constexpr std::string_view kWriteFailure = "The settings could not be written to 'memory'";

    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> failReads;
    std::set<std::string, std::less<>> failWrites;

    // Every later read and write fails.
    void breakStore()
    {
        failReads = {std::string(kEveryKey)};
        failWrites = {std::string(kEveryKey)};
    }

    std::string readSetting(std::string_view key, std::string_view defaultValue) const override;
    void writeSetting(std::string_view key, std::string_view value) override;
};

} // namespace padwright::test
