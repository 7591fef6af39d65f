/*
 * Tests OutputClaims, which records the input that claimed each output during one run and judges
 * every later claim as Free, SameInput, TakenByOther or ReplacesInput. It also tests the wording
 * of OutputClaimMessage. The fixture builds a temporary folder tree with folder links, file links
 * and a hard link, so that one file can be reached under several names. Each case starts with
 * empty claims and runs its steps in order, so a verdict can depend on the claims made before it.
 */
#include "batch/OutputClaims.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;
using Verdict = OutputClaims::Verdict;

// A mismatch then prints the verdict's name instead of its number. "?" covers any value outside
// the four.
std::string verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Free:
        return "Free";
    case Verdict::SameInput:
        return "SameInput";
    case Verdict::TakenByOther:
        return "TakenByOther";
    case Verdict::ReplacesInput:
        return "ReplacesInput";
    }
    return "?";
}

class OutputClaimsTest : public ::testing::Test
{
protected:
    // Relative link targets resolve inside the link's own folder. linked leads to out and inlink
    // leads to in. in/link.csv reads in/link.txt, out/b.txt points at out/a.txt, and
    // hard/notes.txt is a second name for notes.txt.
    void SetUp() override
    {
        for (const char* folder : {"in", "in2", "out", "hard"})
            fs::create_directories(dir / folder);
        writeFile(dir / "in" / "a.csv", "1,2\n");
        writeFile(dir / "in" / "b.csv", "3,4\n");
        writeFile(dir / "in2" / "a.csv", "5,6\n");
        writeFile(dir / "notes.txt", "a,b\n");
        fs::create_hard_link(dir / "notes.txt", dir / "hard" / "notes.txt");
        fs::create_directory_symlink("out", dir / "linked");
        fs::create_directory_symlink("in", dir / "inlink");
        writeFile(dir / "in" / "link.txt", "7,8\n");
        fs::create_symlink("link.txt", dir / "in" / "link.csv");
        writeFile(dir / "out" / "a.txt", "an earlier output");
        fs::create_symlink("a.txt", dir / "out" / "b.txt");
    }

    // A name in dir; one that starts with "~/" is given relative to the working folder.
    fs::path at(const std::string& name) const
    {
        // fs::relative spells the same file from the current working folder, so a claim can be
        // made under another spelling.
        if (name.starts_with("~/"))
            return fs::relative(dir / name.substr(2));
        return dir / name;
    }

    TempDir dir;
};

TEST_F(OutputClaimsTest, OneOutputPerRunAndNoneOverItsInput)
{
    struct Step
    {
        std::string input;
        std::string output;
        Verdict verdict;
        // Left empty when the claim names no earlier input. It is compared with an empty path.
        std::string earlier = {}; // the earlier input named by the claim
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // One input going to two different outputs is Free. Outputs in a missing folder are matched by
    // their normalised names. The last case shows out/b.txt counting as its own name, not as the
    // a.txt it points to.
    const Case cases[] = {
        {"different outputs, and one input into two places",
         {{"in/a.csv", "out/a.txt", Verdict::Free},
          {"in/b.csv", "out/b.txt", Verdict::Free},
          {"in/a.csv", "in/a.txt", Verdict::Free}}},
        {"the same file name from two folders into one",
         {{"in/a.csv", "out/a.txt", Verdict::Free},
          {"in2/a.csv", "out/a.txt", Verdict::TakenByOther, "in/a.csv"},
          {"in2/a.csv", "out/../out/./a.txt", Verdict::TakenByOther, "in/a.csv"},
          {"in2/a.csv", "linked/a.txt", Verdict::TakenByOther, "in/a.csv"}}},
        {"a new output through a linked folder",
         {{"in/b.csv", "out/new.txt", Verdict::Free},
          {"in2/a.csv", "linked/new.txt", Verdict::TakenByOther, "in/b.csv"}}},
        {"outputs in a folder that does not exist, compared by name",
         {{"in/a.csv", "gone/a.txt", Verdict::Free},
          {"in2/a.csv", "gone/../gone/a.txt", Verdict::TakenByOther, "in/a.csv"}}},
        {"one file listed twice, under any of its names",
         {{"in/a.csv", "out/a.txt", Verdict::Free},
          {"in/a.csv", "out/a.txt", Verdict::SameInput, "in/a.csv"},
          {"~/in/a.csv", "out/a.txt", Verdict::SameInput, "in/a.csv"},
          {"inlink/a.csv", "out/a.txt", Verdict::SameInput, "in/a.csv"}}},
        {"a file that is its own output",
         {{"notes.txt", "notes.txt", Verdict::ReplacesInput},
          {"notes.txt", "in/../notes.txt", Verdict::ReplacesInput},
          {"~/notes.txt", "notes.txt", Verdict::ReplacesInput},
          {"notes.txt", "hard/notes.txt", Verdict::ReplacesInput},  // a hard link to the input
          {"in/link.csv", "in/link.txt", Verdict::ReplacesInput}}}, // the file that the input reads
        {"a link at an output's name is replaced, not written through",
         {{"in/a.csv", "out/a.txt", Verdict::Free}, {"in/b.csv", "out/b.txt", Verdict::Free}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputClaims claims;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.input + " -> " + step.output);
            const OutputClaims::Claim claim = claims.claim(at(step.input), at(step.output));
            EXPECT_EQ(verdictName(claim.verdict), verdictName(step.verdict));
            // The earlier input is named as it was spelled in the first claim, not in the repeated
            // one.
            EXPECT_EQ(claim.earlierInput, step.earlier.empty() ? fs::path() : at(step.earlier));
        }
    }
}

TEST_F(OutputClaimsTest, MessagesNameTheInputAndWhy)
{
    OutputClaims claims;
    // The claims add up through this test, so each message below depends on the claims before it.
    const fs::path a = dir / "in" / "a.csv";
    const fs::path output = dir / "out" / "a.txt";
    ASSERT_EQ(claims.claim(a, output).verdict, Verdict::Free);

    const fs::path other = dir / "in2" / "a.csv";
    EXPECT_EQ(OutputClaimMessage(claims.claim(other, output), other, output),
              "'" + other.string() + "' is not converted: its output '" + output.string() +
                  "' is also the output of '" + a.string() + "'");
    EXPECT_EQ(OutputClaimMessage(claims.claim(a, output), a, output),
              "'" + a.string() + "' is not converted: it is listed more than once");
    const fs::path alias = dir / "inlink" / "a.csv";
    EXPECT_EQ(OutputClaimMessage(claims.claim(alias, output), alias, output),
              "'" + alias.string() + "' is not converted: it is the same file as '" + a.string() + "'");
    const fs::path notes = dir / "notes.txt";
    EXPECT_EQ(OutputClaimMessage(claims.claim(notes, notes), notes, notes),
              "'" + notes.string() +
                  "' is not converted: its output would replace it: choose an output folder");
}

} // namespace
} // namespace padwright
