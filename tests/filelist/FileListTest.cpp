/*
 * Checks FileList::RowToReveal against a table of pointer heights, hovered rows and row counts.
 */
#include "filelist/FileList.h"

#include <gtest/gtest.h>

namespace padwright {
namespace {

TEST(FileList, RowToRevealFollowsThePointersScreenPosition)
{
    struct Case
    {
        const char* name;
        int screenY, hoverRow, rowCount;
        std::optional<int> want;
    };
    // Screen Y from 305 to 364 inclusive reveals nothing; above it the answer is hoverRow - 1 and
    // below it hoverRow + 1, unless that row would be 0 or past rowCount, so 900 on row 5 of 5
    // gives nullopt.
    const Case cases[] = {
        {"high on the screen: the row before", 304, 3, 5, 2},
        {"305 is the quiet band's top", 305, 3, 5, std::nullopt},
        {"364 is its bottom", 364, 3, 5, std::nullopt},
        {"low on the screen: the row after", 365, 3, 5, 4},
        {"off the screen's top", -20, 3, 5, 2},
        {"the first row has none before it", 0, 1, 5, std::nullopt},
        {"the last row has none after it", 900, 5, 5, std::nullopt},
        {"the second row reveals the first", 100, 2, 5, 1},
        {"the row before the last reveals the last", 900, 4, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileList::RowToReveal(c.screenY, c.hoverRow, c.rowCount), c.want);
    }
}

} // namespace
} // namespace padwright
