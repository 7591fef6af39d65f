#include "base/PumpThrottle.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace padwright {
namespace {

using namespace std::chrono_literals;

TEST(PumpThrottle, AnswersTrueAtMostOncePerInterval)
{
    PumpThrottle::Clock::time_point now{}; // the clock's epoch: a first call there is still due
    PumpThrottle throttle([&] { return now; });

    struct Call
    {
        std::chrono::microseconds at;
        bool due;
    };
    const Call calls[] = {
        {0us, true},       {0us, false},      {14'999us, false}, {15'000us, true},
        {15'001us, false}, {29'999us, false}, {31'000us, true},  {100'000us, true},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.at.count());
        now = PumpThrottle::Clock::time_point{} + call.at;
        EXPECT_EQ(throttle.due(), call.due);
    }
}

TEST(PumpThrottle, ALongPauseDoesNotBankCalls)
{
    PumpThrottle::Clock::time_point now{};
    PumpThrottle throttle([&] { return now; });
    ASSERT_TRUE(throttle.due());
    now += 1s;
    EXPECT_TRUE(throttle.due());
    EXPECT_FALSE(throttle.due()) << "the interval counts from the last true answer, not from the start";
    now += 14ms;
    EXPECT_FALSE(throttle.due());
}

// The window's own clock, the coarse one, moves: a throttle on it answers true again once the
// interval has passed (else the window would stop processing events for good).
TEST(PumpThrottle, TheDefaultClockLetsTheNextCallThroughAfterTheInterval)
{
    PumpThrottle throttle;
    ASSERT_TRUE(throttle.due());
    std::this_thread::sleep_for(PumpThrottle::kInterval + 20ms); // more than the coarse clock's step
    EXPECT_TRUE(throttle.due());
}

} // namespace
} // namespace padwright
