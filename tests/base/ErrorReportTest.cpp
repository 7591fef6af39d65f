/*
 * Checks the text of the application error message, and that a Trap reports each failing step
 * while still running the ones after it.
 */
#include "base/ErrorReport.h"

#include "conversion/core/Failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace padwright {
namespace {

TEST(ErrorReport, BuildsTheReportText)
{
    // The report is the description, then CR LF, the location and line, two CRs, and the request
    // with the address. An empty description still leaves the leading CR LF.
    EXPECT_EQ(ApplicationErrorText("Path not found", location::kStartConverting, 134, "help@example.org"),
              "Path not found\r\nin Padwright2021/08/31.Form1.PushButton2_Click at line 134\r\r"
              "Please email screenshot of this message to help@example.org");
    EXPECT_EQ(ApplicationErrorText("", location::kStartUp, 100, "x@y"),
              "\r\nin Padwright2021/08/31.Form1.Form_Load at line 100\r\rPlease email screenshot of this "
              "message to x@y");
}

// Keeps every reported failure in order, so the test can check each one's label, description and
// location.
struct Recorder final : FailureSink
{
    void report(const Failure& failure) override { failures.push_back(failure); }
    std::vector<Failure> failures;
};

TEST(Trap, ReportsEachFailedStepAndGoesOn)
{
    Recorder recorder;
    Trap trap(location::kClearFiles, recorder);
    std::vector<int> ran;
    // Step 102 returns normally, so exactly the other two are reported, each under its own label.
    for (int label : {100, 102, 104}) {
        trap.step(label, [&] {
            ran.push_back(label);
            if (label != 102)
                throw std::runtime_error("Permission denied");
        });
    }
    EXPECT_EQ(ran, (std::vector<int>{100, 102, 104}));
    ASSERT_EQ(recorder.failures.size(), 2u);
    EXPECT_EQ(recorder.failures[0].label, 100);
    EXPECT_EQ(recorder.failures[1].label, 104);
    EXPECT_EQ(recorder.failures[1].description, "Permission denied");
    EXPECT_EQ(recorder.failures[1].location, location::kClearFiles);
}

} // namespace
} // namespace padwright
