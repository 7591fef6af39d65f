#pragma once

// The tables of a code page: each character's bytes, or each byte's character, in entries of up
// to four bytes stored four at a time.

#include "conversion/text/Encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace padwright::CodePageTable {

// Room past the end of a buffer for the entries' four-byte stores.
constexpr std::size_t kSlack = 4;
// Decoders write their output a run of input at a time.
constexpr std::size_t kRun = 64 * 1024;

struct Encoded
{
    std::uint32_t bytes = 0; // the bytes themselves when length <= 4, else an offset
    std::uint8_t length = 0; // 0: cannot hold
};

// A decoder of a single-byte code page, each byte on its own: table gives each byte's character in
// UTF-8 (length 0: a byte the page does not allow), longest the most bytes of any. asciiAsItIs:
// ASCII's bytes are their own characters, copied in runs.
std::unique_ptr<Encoding::Decoder>
ByteDecoder(const std::array<Encoded, 256>& table, std::size_t longest, bool asciiAsItIs);

} // namespace padwright::CodePageTable
