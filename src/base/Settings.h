#pragma once

// The user's settings: short text values under a key, each read with a default at the moment it is
// needed and written at once. Nothing is cached, nothing is written back at exit and no key is
// ever removed. Values are UTF-8 text; any other bytes are kept as they are.
//
// QtSettings keeps them in the platform's per-user store; tests keep them in memory.

#include <string>
#include <string_view>

namespace padwright {

class Settings
{
public:
    virtual ~Settings() = default;

    // The text stored under key, or defaultValue, unchanged, when the key was never written.
    // Reading never creates a key. Throws std::runtime_error when the store cannot be read.
    virtual std::string readSetting(std::string_view key, std::string_view defaultValue) const = 0;

    // Stores value under key, creating the store, section and key as needed; the next read sees
    // it. Throws std::runtime_error when the store cannot be written.
    virtual void writeSetting(std::string_view key, std::string_view value) = 0;
};

// Whether a stored word is word, ASCII letters compared without regard to case ("csv" is "CSV").
bool SameWord(std::string_view text, std::string_view word);

// The stored form of a truth value: "True" or "False".
std::string_view TruthText(bool value);

// A stored text as a truth value: "True" and "False" (in any case), or a number, 0 being false and
// any other number true; blanks around it are ignored. Throws std::invalid_argument for any other
// text, the empty text included.
bool TruthValue(std::string_view text);

} // namespace padwright
