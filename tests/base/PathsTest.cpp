/*
 * Checks the path helpers against tables of inputs and expected results, with each rule tried for
 * both the backslash and the slash separator. The existence checks run against a real temporary
 * folder.
 */
#include "base/Paths.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace padwright {
namespace {

// One input path and the result the helper must give for it.
struct PathCase
{
    const char* in;
    const char* want;
};

// Each rule is checked with Windows paths and with their counterparts here.
struct Table
{
    // The separator passed to the helper for every case in this table.
    char separator;
    std::vector<PathCase> cases;
};

// Only the given separator splits the path. With '/', a backslash is an ordinary character, so
// "a\\b.csv" comes back whole, and a trailing separator gives the empty name.
TEST(Paths, FileNameIsTheTextAfterTheLastSeparator)
{
    const Table tables[] = {
        {'\\',
         {{"C:\\a\\b.csv", "b.csv"}, {"b.csv", "b.csv"}, {"C:\\a\\", ""}, {"", ""}, {"C:\\a.b\\c", "c"}}},
        {'/',
         {{"/a/b.csv", "b.csv"},
          {"b.csv", "b.csv"},
          {"/a/", ""},
          {"", ""},
          {"/", ""},
          {"a\\b.csv", "a\\b.csv"}}},
    };
    for (const Table& table : tables) {
        for (const PathCase& c : table.cases) {
            SCOPED_TRACE(c.in);
            EXPECT_EQ(Paths::fileName(c.in, table.separator), c.want);
        }
    }
}

// The folder part keeps its trailing separator, so in every case here folderPath followed by
// fileName gives back the input. A path with no separator has the empty folder.
TEST(Paths, FolderPathKeepsTheLastSeparator)
{
    const Table tables[] = {
        {'\\', {{"C:\\a\\b.csv", "C:\\a\\"}, {"b.csv", ""}, {"C:\\a\\", "C:\\a\\"}, {"", ""}}},
        {'/', {{"/a/b.csv", "/a/"}, {"b.csv", ""}, {"/a/", "/a/"}, {"/b.csv", "/"}, {"", ""}}},
    };
    for (const Table& table : tables) {
        for (const PathCase& c : table.cases) {
            SCOPED_TRACE(c.in);
            EXPECT_EQ(Paths::folderPath(c.in, table.separator), c.want);
        }
    }
}

// stripExtension takes no separator. It cuts at the last dot anywhere in the path unless that dot
// is the first character, so "/a/.profile" loses ".profile" while ".csv" stays.
TEST(Paths, StripExtensionCutsAtTheLastDotOfTheWholePath)
{
    const PathCase cases[] = {
        {"C:\\a\\b.tar.csv", "C:\\a\\b.tar"},
        {"C:\\a.b\\c", "C:\\a"}, // the dot in the folder name is the last dot
        {".csv", ".csv"},        // a dot at the first position stays
        {"C:\\a\\b", "C:\\a\\b"},
        {"/a/b.tar.csv", "/a/b.tar"},
        {"/a.b/c", "/a"},
        {"/a/.profile", "/a/"},
        {"a.", "a"},
        {"", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Paths::stripExtension(c.in), c.want);
    }
}

// Each pair of adjacent separators is replaced by one in a single scan, so three become two and
// four also become two. At the start of the path, the backslash table turns any run into exactly
// two, while the slash table turns it into one.
TEST(Paths, CollapseSeparatorsReducesPairsInOnePass)
{
    const Table tables[] = {
        {'\\',
         {
             {"C:\\a\\\\b.txt", "C:\\a\\b.txt"},
             {"C:\\a\\\\\\b.txt", "C:\\a\\\\b.txt"}, // one pass: three become two
             {"C:\\a\\\\\\\\b.txt", "C:\\a\\\\b.txt"},
             {"\\\\server\\share\\\\x.txt", "\\\\server\\share\\x.txt"},
             {"\\x.txt", "\\\\x.txt"}, // any leading run becomes exactly two
             {"\\\\\\\\x\\\\y", "\\\\x\\y"},
             {"\\", "\\\\"},
             {"C:\\a\\b.txt", "C:\\a\\b.txt"},
             {"", ""},
         }},
        {'/',
         {
             {"/a//b.txt", "/a/b.txt"},
             {"/a///b.txt", "/a//b.txt"},
             {"/a////b.txt", "/a//b.txt"},
             {"//srv/share//x.txt", "/srv/share/x.txt"}, // a leading run becomes one
             {"/x.txt", "/x.txt"},
             {"////x//y", "/x/y"},
             {"/", "/"},
             {"a//b", "a/b"},
             {"C:\\a\\\\b", "C:\\a\\\\b"}, // backslashes are ordinary characters here
             {"", ""},
         }},
    };
    for (const Table& table : tables) {
        for (const PathCase& c : table.cases) {
            SCOPED_TRACE(c.in);
            EXPECT_EQ(Paths::collapseSeparators(c.in, table.separator), c.want);
        }
    }
}

// fileExists is also true for a folder, and trailing separators still name that folder. An empty
// or 5000-character path gives false in both checks instead of throwing.
TEST(Paths, FileAndFolderExistAsTheFileSystemSays)
{
    test::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string file = (dir / "a.csv").string();
    test::writeFile(file, "x,y\n");

    // A path and what fileExists and folderExists must each answer for it.
    struct Case
    {
        std::string path;
        bool file, folder;
    };
    const Case cases[] = {
        {file, true, false},
        {folder, true, true}, // a folder has a modification time too
        {folder + "/", true, true},
        {folder + "//", true, true},
        {(dir / "missing.csv").string(), false, false},
        {file + "/", false, false}, // a file is no folder
        {"", false, false},
        {std::string(5000, 'x'), false, false},
    };
    for (const Case& c : cases) {
        // Limits the trace to 80 characters so that the long path does not flood the output.
        SCOPED_TRACE(c.path.substr(0, 80));
        EXPECT_EQ(Paths::fileExists(c.path), c.file);
        EXPECT_EQ(Paths::folderExists(c.path), c.folder);
    }
}

// A duplicated row still matches, but a case difference or a prefix does not, and the empty list
// holds nothing.
TEST(Paths, IsInListComparesWholeRowsCaseSensitively)
{
    const std::vector<std::string> rows = {"C:\\A.csv", "/in/b.csv", "/in/b.csv"};
    EXPECT_TRUE(Paths::isInList(rows, "/in/b.csv"));
    EXPECT_FALSE(Paths::isInList(rows, "C:\\a.csv"));
    EXPECT_FALSE(Paths::isInList(rows, "/in/b.cs"));
    EXPECT_FALSE(Paths::isInList({}, ""));
}

// The title is cut at its last blank at least once, and again while it is over 40 characters.
// Characters are counted, not bytes: the accented case is 41 bytes after one cut, yet it stops
// there at 35 characters.
TEST(Paths, ApplicationTitleCutsAtBlanksToFortyCharacters)
{
    const PathCase cases[] = {
        // the first cut leaves 41 characters, the second 34
        {"abcdef abcdef abcdef abcdef abcdef abcdef abcdef", "abcdef abcdef abcdef abcdef abcdef"},
        {"Short name", "Short"}, // the cut is made at least once
        {"Padwright", "Padwright"},
        {"", ""},
        {"x ", "x"},
        {"a bcdefghijklmnopqrstuvwxyzabcdefghijklmnopq", "a"},
        {"\xC3\xA9tude \xC3\xA9tude \xC3\xA9tude \xC3\xA9tude \xC3\xA9tude \xC3\xA9tude \xC3\xA9tude",
         "\xC3\xA9tude \xC3\xA9tude \xC3\xA9tude \xC3\xA9tude \xC3\xA9tude \xC3\xA9tude"}, // 41 characters,
                                                                                           // 35 after one cut
                                                                                           // (41 bytes)
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Paths::applicationTitle(c.in), c.want);
    }
}

} // namespace
} // namespace padwright
