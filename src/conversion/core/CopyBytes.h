/*
 * Copies short runs with a few fixed-size loads and stores instead of a library call. memcpy into
 * integers keeps unaligned access defined.
 */
#pragma once

// memcpy, without a call for the short runs that most fields are.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace padwright {

[[gnu::always_inline]] inline void CopyBytes(char* to, const char* from, std::size_t size)
{
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        // The head and tail chunks may overlap. For size 12, the head covers bytes 0-7 and the
        // tail covers bytes 4-11.
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else if (size > 0) {
        to[0] = from[0];
        // These three indexes cover sizes 1 to 3: size 2 writes bytes 0, 1, 1 and size 3 writes
        // bytes 0, 1, 2.
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

} // namespace padwright
