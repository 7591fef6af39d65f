#include "TempDir.h"
#include "conversion/sample/Preview.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace padwright {
namespace {

// A named pipe is refused at once, never waited on.
TEST(Preview, APipeIsRefusedAtOnce)
{
    test::TempDir dir;
    const std::filesystem::path fifo = dir / "pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Preview::Sample sample;
    const Status status = Preview::ReadSample(fifo, sample);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("pipe.csv"), std::string::npos) << status.message();
}

} // namespace
} // namespace padwright
