#pragma once

// How the fuzz targets show bytes when a rule is broken: printable ASCII as it is, every other
// byte escaped, so that a report can be pasted into a test as a C++ string.

#include "conversion/core/ConversionObserver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace padwright::FuzzReport {

// bytes in quotes, cut after limit bytes ("..." after the closing quote says so).
inline std::string shown(std::string_view bytes, std::size_t limit = 160)
{
    std::string text = "\"";
    for (const char byte : bytes.substr(0, limit)) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\\' || c == '"') {
            text += '\\';
            text += byte;
        } else if (c >= 0x20 && c < 0x7f) {
            text += byte;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text + (bytes.size() > limit ? "\"..." : "\"");
}

// Two outputs that differ: their sizes, and both from the start of the row in which they first
// differ.
inline std::string difference(std::string_view got, std::string_view want)
{
    const auto at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    const std::size_t lineFeed = at == 0 ? std::string_view::npos : want.rfind('\n', at - 1);
    const std::size_t from = lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(at) + "\n  got:  " + shown(got.substr(from)) +
           "\n  want: " + shown(want.substr(from));
}

// Tells the broken rule and the case that broke it (empty: none yet), and stops the run: libFuzzer
// keeps the input.
[[noreturn]] inline void Broken(const std::string& what, const std::string& theCase)
{
    std::fprintf(stderr, "\n==== broken rule: %s\n", what.c_str());
    if (!theCase.empty())
        std::fprintf(stderr, "%s\n", theCase.c_str());
    std::abort();
}

// An observer that breaks a rule, through fail, at a failure the engine reports or a progress
// outside 0..100.
struct CheckingObserver final : ConversionObserver
{
    explicit CheckingObserver(void (*fail)(const std::string&))
        : fail(fail)
    {
    }
    void progress(int percent) override
    {
        if (percent < 0 || percent > 100)
            fail("progress " + std::to_string(percent) + " outside 0..100");
    }
    void pumpEvents() override {}
    void report(const Failure& failure) override
    {
        fail("the engine reported a failure: " + failure.description);
    }

    void (*fail)(const std::string&);
};

} // namespace padwright::FuzzReport
