/*
 * Enciphers and deciphers text by shifting each byte by the key byte at the same place, with the
 * key repeated. Both directions share one loop and differ only in the shift they pass to it.
 */
#include "samples/Cipher.h"

#include <stdexcept>

namespace padwright {
namespace {

template <class Shift>
std::string
applyKey(std::string_view text, std::string_view key, const std::function<void()>& pumpEvents, Shift shift)
{
    std::string result;
    // An empty text returns before the key is checked, so an empty key throws only for a non-empty
    // text.
    if (text.empty())
        return result;
    if (key.empty())
        throw std::invalid_argument("The key of the sample list is empty");
    result.reserve(text.size());
    std::size_t k = 0;
    for (const char byte : text) {
        if (pumpEvents)
            pumpEvents();
        // Bytes are taken unsigned, so the shift sees 0 to 255. For example, byte 200 with key
        // byte 100 enciphers to 300-255=45, and 45-100=-55 deciphers to -55+255=200.
        const int code = shift(static_cast<unsigned char>(byte), static_cast<unsigned char>(key[k]));
        result.push_back(static_cast<char>(static_cast<unsigned char>(code)));
        // The key index wraps here, so a key shorter than the text starts over from its first
        // byte.
        if (++k == key.size())
            k = 0;
    }
    return result;
}

} // namespace

std::string encipherText(std::string_view text, std::string_view key, const std::function<void()>& pumpEvents)
{
    return applyKey(text, key, pumpEvents, [](int c, int k) {
        const int v = c + k;
        return v > 255 ? v - 255 : v;
    });
}

std::string decipherText(std::string_view text, std::string_view key, const std::function<void()>& pumpEvents)
{
    return applyKey(text, key, pumpEvents, [](int c, int k) {
        const int v = c - k;
        return v < 1 ? v + 255 : v;
    });
}

} // namespace padwright
