// The folder scan over POSIX entries: symbolic links, named pipes, folders without permissions and
// names that only POSIX file systems hold.
#include "TempDir.h"
#include "filesystem/FolderScan.h"
#include "filesystem/FolderTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using test::ScanRecorder;
using test::Strings;
using test::Tree;

// Gives a folder its permissions back, so that the tree can be removed.
class ChmodGuard
{
public:
    // The mode is applied at construction and 0755 restored in the destructor, so the folder is
    // usable again however the test ends.
    ChmodGuard(std::string path, mode_t mode)
        : m_path(std::move(path))
    {
        ::chmod(m_path.c_str(), mode);
    }
    ~ChmodGuard() { ::chmod(m_path.c_str(), 0755); }

private:
    std::string m_path;
};

// The links up, self and link are neither followed nor listed, and start, a link given as a start
// folder, stays in the list but contributes no start/a/ entries.
TEST(listSubfolders, SymbolicLinksAreNeitherSearchedNorReturned)
{
    Tree tree;
    tree.folders({"data/a/x"});
    fs::create_directory_symlink("..", tree.path("data/a/up"));
    fs::create_directory_symlink(".", tree.path("data/a/self"));
    fs::create_directory_symlink(tree.path("data/a"), tree.path("data/link"));
    fs::create_directory_symlink(tree.path("data"), tree.path("start"));

    Strings folders = tree.paths({"data/", "start/"});
    ScanRecorder recorder;
    recorder.scan(folders, true);
    EXPECT_EQ(folders, tree.paths({"data/", "start/", "data/a/", "data/a/x/"}));
    EXPECT_TRUE(recorder.failures.empty());
}

// Only ok and café, valid UTF-8, survive; the control characters, tab, question mark, U+0085 and
// the lone Latin-1 byte each drop their folder together with its sub.
TEST(listSubfolders, UnusualNamesAreSkippedWithEverythingBelow)
{
    Tree tree;
    const Strings names = {"ok",    "caf\xC3\xA9", "bad\x01",      "tab\tname",
                           "what?", "del\x7F",     "\xC2\x85next", "latin\xE9"};
    for (const std::string& name : names)
        tree.folders({"data/" + name + "/sub"});
    Strings folders = tree.paths({"data/"});
    ScanRecorder recorder;
    recorder.scan(folders, true);
    // Output is level by level in byte order: the two first-level names, then their subs.
    EXPECT_EQ(folders, tree.paths({"data/", "data/caf\xC3\xA9/", "data/ok/", "data/caf\xC3\xA9/sub/",
                                   "data/ok/sub/"}));
}

TEST(listSubfolders, UnreadableFolderIsRemovedSilently)
{
    // Mode 000 does not stop root, so the permission case has nothing to test there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a folder of mode 000; FolderGoneWhileEventsRunIsRemoved covers removal";
    Tree tree;
    tree.folders({"data/a", "data/locked/inner", "data/z", "closed/inner"});
    // The guards are declared after tree, so they are destroyed first and give permissions back
    // before the tree is removed.
    const ChmodGuard lockedBelow(tree.path("data/locked"), 0);
    const ChmodGuard lockedStart(tree.path("closed"), 0);

    Strings folders = tree.paths({"closed/", "data/"});
    ScanRecorder recorder;
    recorder.scan(folders, true);
    // Both the unreadable start folder closed/ and the unreadable data/locked are dropped with
    // what lies below, and no failure is reported.
    EXPECT_EQ(folders, tree.paths({"data/", "data/a/", "data/z/"}));
    EXPECT_TRUE(recorder.failures.empty());
}

TEST(listFolderFiles, NamesFromIndex1InByteOrder)
{
    Tree tree;
    // Index 0 holds the empty string; byte order puts .hidden.csv first because the dot sorts
    // below f, and filelink.csv last because i sorts above every digit.
    Strings want = {"", ".hidden.csv"};
    for (int i = 98; i >= 0; --i) {
        // Zero-pads to three digits: i of 7 gives f007.csv, i of 42 gives f042.csv.
        const std::string name = "f" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + ".csv";
        tree.files({"data/" + name});
        // Inserting each name at index 2 while i counts down leaves f000 to f098 ascending.
        want.insert(want.begin() + 2, name);
    }
    want.push_back("filelink.csv");
    tree.files({"data/.hidden.csv", "data/other.txt"});
    tree.folders({"data/sub.csv"});
    fs::create_symlink(tree.path("data/f000.csv"), tree.path("data/filelink.csv"));
    fs::create_directory_symlink(tree.path("data/sub.csv"), tree.path("data/dirlink.csv"));
    fs::create_symlink(tree.path("data/missing"), tree.path("data/dangling.csv"));
    // Only regular files and links to them count: other.txt misses the pattern, while sub.csv,
    // dirlink.csv, dangling.csv and pipe.csv are excluded by type.
    ASSERT_EQ(::mkfifo(tree.path("data/pipe.csv").c_str(), 0644), 0);

    const Strings names = FolderScan::listFolderFiles(tree.path("data"), "*.csv");
    // 102 is the empty string, .hidden.csv, 99 numbered files and filelink.csv.
    ASSERT_EQ(names.size(), 102u);
    EXPECT_EQ(names, want);
}

TEST(canOpenFile, OnlyExistingRegularFiles)
{
    Tree tree;
    tree.files({"plain.csv", ".hidden.csv", "closed.csv"});
    tree.folders({"folder"});
    fs::permissions(tree.path("closed.csv"), fs::perms::none);
    fs::create_symlink(tree.path("plain.csv"), tree.path("file-link"));
    fs::create_directory_symlink(tree.path("folder"), tree.path("folder-link"));
    fs::create_symlink(tree.path("missing"), tree.path("dangling"));
    ASSERT_EQ(::mkfifo(tree.path("pipe").c_str(), 0644), 0);

    struct Case
    {
        std::string path;
        bool want;
    };
    // closed.csv has no permissions yet still passes, so the check looks at the entry's type
    // rather than whether it can be read; a file path with a trailing separator fails.
    const Case cases[] = {
        {tree.path("plain.csv"), true},
        {tree.path(".hidden.csv"), true},
        {tree.path("closed.csv"), true},
        {tree.path("file-link"), true},
        {tree.path("folder"), false},
        {tree.path("folder-link"), false},
        {tree.path("dangling"), false},
        {tree.path("pipe"), false},
        {tree.path("missing"), false},
        {tree.path("plain.csv/"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderScan::canOpenFile(c.path), c.want);
    }
}

} // namespace
} // namespace padwright
