/*
 * Checks where the support files are looked for and how that choice is described.
 */
#include "base/SupportFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace padwright {
namespace {

TEST(SupportFiles, BesideTheProgramOrInstalled)
{
    test::TempDir build;
    test::TempDir bare;
    std::filesystem::create_directory(build / "Samples");
    // A program folder that holds a Samples folder is used as it is. One without falls back to the
    // installed folder given as the second argument.
    const SupportFiles::Location beside = SupportFiles::Find(build.path().string(), "/usr/share/padwright");
    EXPECT_EQ(beside.folder, build.path().string());
    EXPECT_FALSE(beside.installed);
    EXPECT_EQ(SupportFiles::Describe(beside),
              "support files: " + build.path().string() + " (beside the program)");

    const SupportFiles::Location installed = SupportFiles::Find(bare.path().string(), "/usr/share/padwright");
    EXPECT_EQ(installed.folder, "/usr/share/padwright");
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(SupportFiles::Describe(installed), "support files: /usr/share/padwright (installed)");

    // Only checks that the running program's folder is found, since its value differs from machine
    // to machine.
    EXPECT_FALSE(SupportFiles::RunningProgramFolder().empty());
}

} // namespace
} // namespace padwright
