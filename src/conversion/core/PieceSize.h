#pragma once

#include <cstddef>

namespace padwright {

// What the engine does not hold whole it reads in pieces of this size: a line or record longer
// than a block, a whole file's passes, a pipe copied into a spool file, the text of a right-aligned
// field (held in memory up to this size, beyond it in a temporary file). Large enough that each
// read costs little, small enough that memory stays bounded whatever the input.
inline constexpr std::size_t kPieceSize = std::size_t{1} << 20;

} // namespace padwright
