#pragma once

// FileList: the rules of the file list that need no window.

#include <optional>

namespace padwright::FileList {

// Dragging a row scrolls by where the pointer is on the screen, not within the list: above
// kScrollUpBelow the row before the hovered one is brought into view, beyond kScrollDownAbove the
// row after it. Between the two, inclusive, nothing scrolls.
inline constexpr int kScrollUpBelow = 305;
inline constexpr int kScrollDownAbove = 364;

// The row (1-based) to bring into view when the pointer, at vertical screen position screenY,
// is over row hoverRow of rowCount rows; nullopt when nothing scrolls (also at the first and the
// last row, which have no row before or after them).
std::optional<int> RowToReveal(int screenY, int hoverRow, int rowCount);

} // namespace padwright::FileList
