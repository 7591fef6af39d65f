#pragma once

// The user's settings: short text values under application "Kelvrane", section "Padwright", in the
// platform's per-user store (here $XDG_CONFIG_HOME/Kelvrane/Kelvrane.conf, group [Padwright]).
//
// Each value is read with a default at the moment it is needed and written at once; nothing is
// cached, nothing is written back at exit and no key is ever removed. Values are UTF-8 text; any
// other bytes are kept as they are.

#include <string>
#include <string_view>

namespace padwright {

class Settings
{
public:
    // The text stored under key, or defaultValue, unchanged, when the key was never written.
    // Reading never creates a key. Throws std::runtime_error when the store cannot be read.
    std::string ReadSetting(std::string_view key, std::string_view defaultValue) const;

    // Stores value under key, creating the store, section and key as needed; the next read sees
    // it. Throws std::runtime_error when the store cannot be written.
    void WriteSetting(std::string_view key, std::string_view value);

    // Where the values live.
    std::string fileName() const;
};

// The stored form of a truth value: "True" or "False".
std::string_view TruthText(bool value);

// A stored text as a truth value: "True" and "False" (in any case), or a number, 0 being false and
// any other number true; blanks around it are ignored. Throws std::invalid_argument for any other
// text, the empty text included.
bool TruthValue(std::string_view text);

} // namespace padwright
