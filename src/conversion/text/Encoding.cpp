/*
 * Opens encodings through iconv once a name passes the plausibility check, and names characters
 * for messages.
 */
#include "conversion/text/Encoding.h"

#include "conversion/text/EncodingNames.h"
#include "conversion/text/IconvEncoding.h"

#include <cstdio>

namespace padwright {

std::shared_ptr<const Encoding> Encoding::Open(std::string_view name)
{
    if (!EncodingNames::Plausible(name))
        return nullptr;
    return IconvEncoding::Open(name);
}

std::string CharacterName(char32_t character)
{
    char name[16];
    // %04X pads to four hex digits; U+1F600 keeps all five.
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

} // namespace padwright
