#pragma once

#include "conversion/core/Failure.h"

#include <cstdint>

namespace padwright {

// Side effects of a conversion: progress, points where the window may process events, failures,
// and how many input bytes are done. The engine calls these a bounded number of times per block,
// never per field, so a do-nothing observer costs nothing measurable.
struct ConversionObserver : FailureSink
{
    virtual void progress(int percent) = 0; // 0..100 through the current block
    virtual void pumpEvents() = 0;          // other handlers may run inside this call
    virtual void bytesDone(std::uint64_t) {}
};

struct NullObserver final : ConversionObserver
{
    void progress(int) override {}
    void pumpEvents() override {}
    void report(const Failure&) override {}
};

// Passes everything on, and remembers whether the engine reported a failure.
class FailureWatch final : public ConversionObserver
{
public:
    explicit FailureWatch(ConversionObserver& observer)
        : m_observer(observer)
    {
    }
    void progress(int percent) override { m_observer.progress(percent); }
    void pumpEvents() override { m_observer.pumpEvents(); }
    void bytesDone(std::uint64_t count) override { m_observer.bytesDone(count); }
    void report(const Failure& failure) override
    {
        reported = true;
        m_observer.report(failure);
    }

    bool reported = false;

private:
    ConversionObserver& m_observer;
};

} // namespace padwright
