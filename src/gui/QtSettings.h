#pragma once

// The settings in the platform's per-user store, under application "Kelvrane", section
// "Padwright" (here $XDG_CONFIG_HOME/Kelvrane/Kelvrane.conf, group [Padwright]).

#include "base/Settings.h"

#include <string>
#include <string_view>

namespace padwright {

class QtSettings final : public Settings
{
public:
    std::string readSetting(std::string_view key, std::string_view defaultValue) const override;
    void writeSetting(std::string_view key, std::string_view value) override;

    // Where the values live.
    std::string fileName() const;
};

} // namespace padwright
