/*
 * Records every ConversionObserver call for tests: the percentages and failures in order, a count
 * of pumpEvents calls and the total of bytes reported done, all public for checks.
 */
#pragma once

#include "conversion/core/ConversionObserver.h"

#include <string>
#include <vector>

namespace padwright::test {

struct RecordingObserver final : ConversionObserver
{
    void progress(int percent) override { percents.push_back(percent); }
    void pumpEvents() override { ++pumps; }
    void report(const Failure& failure) override { failures.push_back(failure); }
    void bytesDone(std::uint64_t count) override { bytes += count; }

    std::vector<int> percents;
    int pumps = 0;
    std::vector<Failure> failures;
    std::uint64_t bytes = 0;
};

} // namespace padwright::test
