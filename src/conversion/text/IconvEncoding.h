#pragma once

// Encodings other than UTF-8, through the system's iconv: every call to iconv is behind this
// interface, so that a platform without it swaps IconvEncoding.cpp alone.

#include "conversion/text/Encoding.h"

#include <memory>
#include <string_view>

namespace padwright::IconvEncoding {

// The encoding iconv knows by one of name's spellings (EncodingNames::Spellings), the first it
// opens; null when it opens none, or when the one it opens cannot be read back.
// REQUIRES: EncodingNames::Plausible(name).
std::shared_ptr<const Encoding> Open(std::string_view name);

} // namespace padwright::IconvEncoding
