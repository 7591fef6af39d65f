/*
 * Checks that pickFolder passes the prompt and start folder to the dialogs unchanged and trims
 * trailing separators from the answer.
 */
#include "filesystem/FolderPicker.h"

#include "fakes/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace padwright {
namespace {

TEST(FolderPicker, ReturnsTheChosenFolderWithoutTrailingSeparator)
{
    struct Case
    {
        const char* start;
        const char* chosen;
        const char* want;
    };
    // Trimming stops at the root: "/data/out//" becomes "/data/out" while "//" collapses to "/",
    // and an empty answer, as from Cancel, comes back empty.
    const Case cases[] = {
        {"/data/", "/data/out", "/data/out"},
        {"/data", "/data/out/", "/data/out"},
        {"", "/data/out//", "/data/out"},
        {"/data/", "/", "/"}, // the root keeps its separator
        {"/data/", "//", "/"},
        {"/data/", "", ""}, // Cancel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        test::ScriptedDialogs dialogs;
        dialogs.folderAnswers.push_back(c.chosen);
        EXPECT_EQ(FolderPicker::pickFolder(dialogs, "Please select folder:", c.start), c.want);
        EXPECT_EQ(dialogs.folderPickers,
                  (std::vector<test::ScriptedDialogs::FolderPicker>{{"Please select folder:", c.start}}));
    }
}

} // namespace
} // namespace padwright
