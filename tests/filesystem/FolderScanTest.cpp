/*
 * Tests the platform-independent rules of FolderScan. listSubfolders appends the subfolders of the
 * given list to that list, one level at a time, calling back between steps so the window can run;
 * ScanRecorder counts those calls, lets a test act inside them and collects reported failures.
 * isSearchedFolder decides from a path and an attribute word whether a folder is searched,
 * hasUnusualCharacters decides which names are skipped, and listFolderFiles returns matching file
 * names behind a leading empty string.
 */
#include "filesystem/FolderScan.h"

#include "TempDir.h"
#include "filesystem/FolderTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using test::ScanRecorder;
using test::Strings;
using test::Tree;

TEST(listSubfolders, AppendsLevelByLevel)
{
    struct Case
    {
        const char* name;
        Strings folders, files, start;
        bool recursive;
        Strings want;
    };
    // Breadth first: all subfolders of one level, across all start folders, are appended before
    // any of the next level, as p/s/ and q/t/ come ahead of p/s/u/; with recursion off only the
    // first level is added.
    const Case cases[] = {
        {"subfolders of a level before the next level",
         {"data/b", "data/a/x"},
         {"data/f.csv", "data/a/g.csv"},
         {"data/"},
         true,
         {"data/", "data/a/", "data/b/", "data/a/x/"}},
        {"recursion off adds one level",
         {"data/b", "data/a/x"},
         {},
         {"data/"},
         false,
         {"data/", "data/a/", "data/b/"}},
        {"a level spans all start folders",
         {"p/s/u", "q/t"},
         {},
         {"p/", "q/"},
         true,
         {"p/", "q/", "p/s/", "q/t/", "p/s/u/"}},
        {"a folder without subfolders", {"data"}, {"data/f.csv"}, {"data/"}, true, {"data/"}},
        {"names in byte order (C before a: letter case counts, on file systems that ignore it too)",
         {"data/b", "data/a", "data/C", "data/\xC3\xA9"},
         {},
         {"data/"},
         false,
         {"data/", "data/C/", "data/a/", "data/b/", "data/\xC3\xA9/"}},
        {"hidden folders are searched",
         {"data/.hidden/inner"},
         {},
         {"data/"},
         true,
         {"data/", "data/.hidden/", "data/.hidden/inner/"}},
        {"a missing start folder stays and gains nothing",
         {"data/a"},
         {},
         {"nope/", "data/"},
         true,
         {"nope/", "data/", "data/a/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.folders(c.folders);
        tree.files(c.files);
        Strings folders = tree.paths(c.start);
        ScanRecorder recorder;
        recorder.scan(folders, c.recursive);
        // A start folder missing from the outset is kept, as the nope/ case shows, unlike one that
        // disappears while events run.
        EXPECT_EQ(folders, tree.paths(c.want));
        EXPECT_TRUE(recorder.failures.empty());
    }
}

TEST(listSubfolders, ProcessesEventsPerFolderExaminedFoundAndReturned)
{
    Tree tree;
    tree.folders({"data/b", "data/a/x"});
    Strings folders = tree.paths({"data/"});
    ScanRecorder recorder;
    recorder.scan(folders, true);
    // Examined: data, a, b, x. Found: a, b, x. Returned: x to the level of a and b, then a, b, x
    // to the start list.
    EXPECT_EQ(recorder.pumps, 4 + 3 + 1 + 3);
}

TEST(listSubfolders, FolderGoneWhileEventsRunIsRemoved)
{
    Tree tree;
    tree.folders({"keep", "gone/inner"});
    Strings folders = tree.paths({"keep/", "gone/"});
    ScanRecorder recorder;
    // onPump runs inside the n-th event callback, letting the test change the tree at a chosen
    // moment of the scan.
    recorder.onPump = [&](int pump) {
        if (pump == 2) // gone/ has been found to exist and is about to be listed
            fs::remove_all(tree.path("gone"));
    };
    recorder.scan(folders, true);
    // The vanished start folder is dropped from the list without any failure being reported.
    EXPECT_EQ(folders, tree.paths({"keep/"}));
    EXPECT_TRUE(recorder.failures.empty());
}

TEST(listSubfolders, FolderGoneBeforeItIsReturnedIsReported)
{
    Tree tree;
    tree.folders({"data/a", "data/b"});
    Strings folders = tree.paths({"data/"});
    ScanRecorder recorder;
    recorder.onPump = [&](int pump) {
        // 1 to 3 examine data and find a and b, 4 and 5 examine them, 6 comes before a is returned.
        if (pump == 6)
            fs::remove(tree.path("data/a"));
    };
    recorder.scan(folders, true);
    // Only data/a is lost; the scan reports one failure whose description names that folder and
    // still returns data/b.
    EXPECT_EQ(folders, tree.paths({"data/", "data/b/"}));
    ASSERT_EQ(recorder.failures.size(), 1u);
    EXPECT_EQ(recorder.failures[0].location, "in Tessaline2021/08/31.AddFolder.GetSubDirectories2016 ");
    EXPECT_EQ(recorder.failures[0].label, 158);
    EXPECT_NE(recorder.failures[0].description.find("data/a"), std::string::npos);
}

TEST(listSubfolders, RootIsAlwaysSearchedAndHiddenSystemNever)
{
    struct Case
    {
        const char* folder;
        std::uint32_t attributes;
        bool want;
    };
    // The root "/" is searched with each of these words, whereas /d/x/ is refused with 22, 1046 or
    // 16|0x400 and accepted with 16, 18, 19 or 23.
    const Case cases[] = {
        {"/", 22, true},      {"/", 1046, true},      {"/", 16, true},
        {"/d/x/", 22, false}, {"/d/x/", 1046, false}, {"/d/x/", 16 | 0x400, false},
        {"/d/x/", 16, true},  {"/d/x/", 18, true},    {"/d/x/", 19, true},
        {"/d/x/", 23, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.attributes));
        EXPECT_EQ(FolderScan::isSearchedFolder(c.folder, c.attributes), c.want);
    }
}

TEST(hasUnusualCharacters, ControlCharactersQuestionMarkAndNonUtf8)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool want;
    };
    // Valid UTF-8 passes whatever its length, while C0 and C1 control characters, delete, the
    // question mark and malformed sequences (a lone Latin-1 byte, an overlong form, a surrogate, a
    // truncated sequence) count as unusual.
    const Case cases[] = {
        {"plain", "plain.name", false},
        {"empty", "", false},
        {"blank and tilde", " ~", false},
        {"accented letter", "caf\xC3\xA9", false},
        {"three-byte letters", "\xE6\x97\xA5\xE6\x9C\xAC", false},
        {"four-byte character", "\xF0\x9F\x98\x80", false},
        {"U+00A0 follows the control block", "\xC2\xA0", false},
        {"unit separator 31", "a\x1F", true},
        {"delete 127", "\x7F", true},
        {"U+0080", "\xC2\x80", true},
        {"U+009F", "\xC2\x9F", true},
        {"question mark", "a?b", true},
        {"Latin-1 byte", "caf\xE9", true},
        {"overlong slash", "\xC0\xAF", true},
        {"surrogate", "\xED\xA0\x80", true},
        {"cut short", "\xE6\x97", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FolderScan::hasUnusualCharacters(c.text), c.want);
    }
}

TEST(listFolderFiles, NothingFoundGivesOneEmptyString)
{
    Tree tree;
    tree.folders({"empty", "other"});
    tree.files({"other/a.txt", "file.csv"});
    // An empty folder, one without a match, a missing folder and a path naming a file all give
    // {""} rather than throwing.
    for (const char* folder : {"empty/", "other/", "missing/", "file.csv"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(FolderScan::listFolderFiles(tree.path(folder), "*.csv"), Strings{""});
    }
}

TEST(listFolderFiles, PatternsFollowWildcardsRegardlessOfLetterCase)
{
    Tree tree;
    tree.files({"d/a.csv", "d/b.CSV", "d/c.txt", "d/README", "d/d.csv.bak", "d/e.tar.csv", "d/\xC3\xA9.csv",
                "d/x.csvx"});
    struct Case
    {
        const char* pattern;
        Strings want;
    };
    // Matching ignores letter case and ? spans a whole character, so it matches the two-byte é;
    // *.* also matches README, which has no dot, while *.csv rejects d.csv.bak and x.csvx.
    const Case cases[] = {
        {"*.csv", {"", "a.csv", "b.CSV", "e.tar.csv", "\xC3\xA9.csv"}},
        {"*.CSV", {"", "a.csv", "b.CSV", "e.tar.csv", "\xC3\xA9.csv"}},
        {"A.Csv", {"", "a.csv"}},
        {"*.txt", {"", "c.txt"}},
        {"*.*",
         {"", "README", "a.csv", "b.CSV", "c.txt", "d.csv.bak", "e.tar.csv", "x.csvx", "\xC3\xA9.csv"}},
        {"?.csv", {"", "a.csv", "b.CSV", "\xC3\xA9.csv"}},
        {"*.c*", {"", "a.csv", "b.CSV", "d.csv.bak", "e.tar.csv", "x.csvx", "\xC3\xA9.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FolderScan::listFolderFiles(tree.path("d/"), c.pattern), c.want);
    }
}

TEST(listFolderFiles, ListingFailurePassesToTheCaller)
{
    // Unlike a missing folder, which gives {""}, a path of 5001 bytes makes the listing itself
    // fail, and that error reaches the caller as filesystem_error.
    const std::string tooLong = "/" + std::string(5000, 'a');
    EXPECT_THROW(FolderScan::listFolderFiles(tooLong, "*.*"), fs::filesystem_error);
}

} // namespace
} // namespace padwright
