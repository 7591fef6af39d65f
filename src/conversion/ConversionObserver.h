#pragma once

#include "conversion/Failure.h"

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

} // namespace padwright
