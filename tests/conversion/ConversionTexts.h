#pragma once

// Texts and observers shared by the conversion's tests.

#include "conversion/core/ConversionObserver.h"

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace padwright::test {

// Ragged rows with ", " and CR LF, about size bytes.
inline std::string sampleText(std::size_t size)
{
    std::string text;
    for (unsigned row = 0; text.size() < size; ++row) {
        const unsigned fields = 1 + row * 7 % 5;
        for (unsigned f = 0; f < fields; ++f) {
            if (f > 0)
                text += row % 3 == 0 ? ", " : ",";
            text += std::string(1 + (row * 13 + f * 7) % 17, static_cast<char>('a' + f));
        }
        text += row % 4 == 0 ? "\r\n" : "\n";
    }
    return text;
}

// One line of a million cells of two widths in turn, which no run of equal cells shortens: more
// than 1 MiB of cell widths to keep for the blank row after it.
inline std::string lineOfManyCells()
{
    std::string line;
    for (int i = 0; i < 600'000; ++i)
        line += "a,,";
    return line + "\n";
}

// Runs `act` once, at the first call of the chosen hook, inside a conversion.
struct ActingObserver final : ConversionObserver
{
    enum Hook
    {
        Progress,
        BytesDone,
    };
    ActingObserver(Hook hook, std::function<void()> act)
        : hook(hook)
        , act(std::move(act))
    {
    }
    void progress(int) override { run(Progress); }
    void pumpEvents() override {}
    void bytesDone(std::uint64_t) override { run(BytesDone); }
    void report(const Failure& failure) override { failures.push_back(failure); }
    void run(Hook at)
    {
        if (at == hook && act) {
            auto once = std::move(act);
            act = nullptr;
            once();
        }
    }
    Hook hook;
    std::function<void()> act;
    std::vector<Failure> failures;
};

} // namespace padwright::test
