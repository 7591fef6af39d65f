/*
 * Implements the throttle's pacing: due() reads the injected clock and moves its mark only when it
 * answers true.
 */
#include "base/PumpThrottle.h"

#include <utility>

namespace padwright {

PumpThrottle::PumpThrottle(Now now, Clock::duration interval)
    : m_now(std::move(now))
    , m_interval(interval)
{
}

bool PumpThrottle::due()
{
    const Clock::time_point now = m_now();
    // Before the first answer m_last is unset, so m_started skips the comparison.
    if (m_started && now - m_last < m_interval)
        return false;
    m_started = true;
    m_last = now;
    return true;
}

} // namespace padwright
