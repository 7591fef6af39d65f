#pragma once

// UTF-8 itself as an Encoding: nothing to translate, but its text is checked.

#include "conversion/text/Encoding.h"

#include <memory>
#include <string>

namespace padwright::Utf8Encoding {

// UTF-8 by the name it was opened with.
std::shared_ptr<const Encoding> Open(std::string name);

} // namespace padwright::Utf8Encoding
