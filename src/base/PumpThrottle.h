#pragma once

#include "platform/Platform.h"

#include <chrono>
#include <functional>

namespace padwright {

// Paces the window's event processing inside long loops. Processing events costs far more than
// converting a few lines, so a loop that yields after every block would spend its time there;
// once per interval keeps the window responsive while the work runs at full speed.
class PumpThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    static constexpr std::chrono::milliseconds kInterval{15};

    // now: the clock to read; tests pass one they move by hand. The conversion asks about once per
    // percent of every block, near two million times a second, from the window's thread, which
    // also hands the workers their blocks: the coarse clock keeps the asking cheap, and its few
    // milliseconds do not matter against the interval.
    explicit PumpThrottle(Now now = &platform::coarseNow, Clock::duration interval = kInterval);

    // True at the first call, and afterwards when interval or more has passed since the last call
    // that answered true. The caller processes events exactly when it answers true.
    bool due();

private:
    Now m_now;
    Clock::duration m_interval;
    bool m_started = false;
    Clock::time_point m_last;
};

} // namespace padwright
