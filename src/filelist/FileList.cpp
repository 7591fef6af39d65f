/*
 * Picks the neighbouring row to scroll into view while a row is dragged, by the pointer's screen
 * height.
 */
#include "filelist/FileList.h"

namespace padwright::FileList {

std::optional<int> RowToReveal(int screenY, int hoverRow, int rowCount)
{
    if (screenY < kScrollUpBelow) {
        if (hoverRow - 1 > 0)
            return hoverRow - 1;
    } else if (screenY > kScrollDownAbove) {
        if (hoverRow + 1 <= rowCount)
            return hoverRow + 1;
    }
    return std::nullopt;
}

} // namespace padwright::FileList
