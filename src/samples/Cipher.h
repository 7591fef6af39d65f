#pragma once

// The cipher of the stored sample list: each byte of a text is shifted by the byte of a key that
// stands at the same place, the key repeated as often as the text needs.
//
// Enciphering adds the key byte and, above 255, takes 255 off (not 256), so a text of bytes 1 to
// 255 enciphers to bytes 1 to 255 again: never a NUL, which a settings file might not keep.
// Deciphering subtracts the key byte and, below 1, adds 255; it gives back every byte from 1 to
// 255. A NUL in the text is not kept: it comes back as 255.
//
// The bytes are plain bytes: a UTF-8 text enciphers to bytes that are not UTF-8 in general, so
// whoever stores the result must store bytes, not text.

#include <functional>
#include <string>
#include <string_view>

namespace padwright {

// Both take texts of any length and return a text of the same length. pumpEvents is called before
// every byte, so the window stays responsive on a long text (the caller decides how often it really
// lets the window run); other handlers may run inside it. Throw std::invalid_argument when key is
// empty and text is not.
std::string
encipherText(std::string_view text, std::string_view key, const std::function<void()>& pumpEvents);
std::string
decipherText(std::string_view text, std::string_view key, const std::function<void()>& pumpEvents);

} // namespace padwright
