#include "filelist/FolderFiles.h"

#include "TempDir.h"
#include "base/ErrorReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

struct RecordingFailures final : FailureSink
{
    void report(const Failure& failure) override { failures.push_back(failure); }
    std::vector<Failure> failures;
};

class FolderFilesTest : public ::testing::Test
{
protected:
    std::string path(std::string_view relative) const { return (m_dir / relative).string(); }

    Strings paths(const Strings& relative) const
    {
        Strings result;
        for (const std::string& r : relative)
            result.push_back(path(r));
        return result;
    }

    void files(const Strings& relative) const
    {
        for (const std::string& r : relative) {
            fs::create_directories(fs::path(path(r)).parent_path());
            test::writeFile(path(r), "x,y\n");
        }
    }

    // What addFolderFiles appends, in order, also kept in rows when it throws. onAdd runs after
    // each append.
    Strings added(std::string_view folder, std::string_view pattern, Trap* trap = nullptr)
    {
        rows.clear();
        FolderFiles::addFolderFiles(
            folder, pattern, reports, [] {},
            [&](const std::string& row) {
                rows.push_back(row);
                if (onAdd)
                    onAdd(rows.size());
            },
            trap);
        return rows;
    }

    RecordingFailures reports;
    std::function<void(std::size_t)> onAdd;
    Strings rows;

private:
    test::TempDir m_dir;
};

TEST_F(FolderFilesTest, AppendsMatchingFilesFolderByFolderInLevelOrder)
{
    files({"data/b.csv", "data/a.csv", "data/notes.txt", "data/Upper.CSV", "data/README", "data/x~y.csv",
           "data/~lock.csv", "data/.hidden.csv", "data/.readonly.csv", "data/zeta/c.csv",
           "data/alpha/deep/e.csv", "data/alpha/d.csv", "data/~old/f.csv"});
    fs::permissions(path("data/.readonly.csv"), fs::perms::owner_write, fs::perm_options::remove);
    fs::create_symlink("a.csv", path("data/.link.csv"));
    fs::create_symlink("gone.csv", path("data/dangling.csv"));

    struct Case
    {
        const char* name;
        const char* pattern;
        Strings want;
    };
    const Case cases[] = {
        {"one extension, any letter case",
         "*.csv",
         {// "~lock.csv" begins with a tilde; ".hidden.csv" is hidden + archive (34); ".readonly.csv"
          // (35) and the link ".link.csv" are hidden in other ways; "dangling.csv" cannot be opened.
          "data/.link.csv", "data/.readonly.csv", "data/Upper.CSV", "data/a.csv", "data/b.csv",
          "data/x~y.csv",
          // A folder's name may begin with a tilde.
          "data/alpha/d.csv", "data/zeta/c.csv", "data/~old/f.csv", "data/alpha/deep/e.csv"}},
        {"every file",
         "*.*",
         {"data/.link.csv", "data/.readonly.csv", "data/README", "data/Upper.CSV", "data/a.csv", "data/b.csv",
          "data/notes.txt", "data/x~y.csv", "data/alpha/d.csv", "data/zeta/c.csv", "data/~old/f.csv",
          "data/alpha/deep/e.csv"}},
        {"no match", "*.doc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(added(path("data"), c.pattern), paths(c.want));
    }
    EXPECT_TRUE(reports.failures.empty());
}

// The root folder comes from the picker with its separator; any folder may come so from a drop.
TEST_F(FolderFilesTest, AFolderWithItsSeparatorGivesSingleSeparators)
{
    files({"data/a.csv", "data/sub/b.csv"});
    EXPECT_EQ(added(path("data") + "/", "*.csv"), paths({"data/a.csv", "data/sub/b.csv"}));
}

TEST_F(FolderFilesTest, MissingFolderAddsNothingAndSaysNothing)
{
    Trap trap(location::kAddFolder, reports);
    EXPECT_EQ(added(path("nope"), "*.*", &trap), Strings{});
    EXPECT_TRUE(reports.failures.empty());
}

// A folder that the scan found can no longer be listed when its turn comes: it has become a link
// that leads to itself.
TEST_F(FolderFilesTest, AFolderThatFailsToListIsReportedUnderATrapAndEndsTheCallWithout)
{
    files({"data/a.csv", "data/b/b.csv", "data/c/c.csv"});
    onAdd = [&](std::size_t count) {
        if (count == 1) {
            fs::remove_all(path("data/b"));
            fs::create_symlink("b", path("data/b"));
        }
    };
    Trap trap(location::kAddFolder, reports);
    EXPECT_EQ(added(path("data"), "*.csv", &trap), paths({"data/a.csv", "data/c/c.csv"}));
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0].location, location::kAddFolder);
    EXPECT_EQ(reports.failures[0].label, 118);
    EXPECT_NE(reports.failures[0].description.find(path("data/b")), std::string::npos)
        << reports.failures[0].description;

    fs::remove(path("data/b"));
    files({"data/b/b.csv"});
    EXPECT_THROW(added(path("data"), "*.csv"), fs::filesystem_error);
    EXPECT_EQ(rows, paths({"data/a.csv"}));
}

// A link to a file outside the folder given is left out, and told with where it leads; a link that
// stays inside, by any way, is added as any file. The folder itself may be given through a link.
TEST_F(FolderFilesTest, LinksThatLeadOutOfTheFolderAreLeftOut)
{
    files({"tree/a.csv", "tree/sub/b.csv", "outside/secret.csv", "tree-twin/c.csv"});
    fs::create_symlink("a.csv", path("tree/in.csv"));
    fs::create_symlink("../a.csv", path("tree/sub/up.csv"));
    fs::create_symlink("../tree/sub/b.csv", path("tree/round.csv"));
    fs::create_symlink("../outside/secret.csv", path("tree/link.csv"));
    fs::create_symlink(path("outside/secret.csv"), path("tree/sub/absolute.csv"));
    fs::create_symlink("link.csv", path("tree/hop.csv"));            // inside, then out
    fs::create_symlink("../tree-twin/c.csv", path("tree/twin.csv")); // a name that begins alike
    fs::create_symlink("tree", path("tree-link"));
    const std::string secret = fs::canonical(path("outside/secret.csv")).string();
    const std::string twin = fs::canonical(path("tree-twin/c.csv")).string();
    // A start folder given through a link is listed, but not searched below, as any linked folder.
    for (const char* top : {"tree", "tree/", "tree-link"}) {
        SCOPED_TRACE(top);
        Strings leftOut;
        rows.clear();
        FolderFiles::addFolderFiles(
            path(top), "*.csv", reports, [] {}, [&](const std::string& row) { rows.push_back(row); }, nullptr,
            {},
            [&](const std::string& link, const std::string& target) {
                leftOut.push_back(link + " -> " + target);
            });
        std::string base = path(top);
        if (base.ends_with('/'))
            base.pop_back();
        Strings wantRows{base + "/a.csv", base + "/in.csv", base + "/round.csv"};
        Strings wantLeftOut{base + "/hop.csv -> " + secret, base + "/link.csv -> " + secret,
                            base + "/twin.csv -> " + twin};
        if (std::string_view(top) != "tree-link") {
            wantRows.insert(wantRows.end(), {base + "/sub/b.csv", base + "/sub/up.csv"});
            wantLeftOut.push_back(base + "/sub/absolute.csv -> " + secret);
        }
        EXPECT_EQ(rows, wantRows);
        EXPECT_EQ(leftOut, wantLeftOut);
    }
    EXPECT_TRUE(reports.failures.empty());
}

} // namespace
} // namespace padwright
