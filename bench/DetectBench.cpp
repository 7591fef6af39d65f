// The time to find a file's reading (delimiter, quotes, header) from its sample, per file:
//
//     padwright_bench_detect FILE...
//
// Each file's sample is read once, then found over and over for at least 20 ms; prints the mean,
// the median and the slowest file in microseconds, and those of the files whose sample is a full
// 64 KiB.

#include "conversion/sample/Detection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void print(const char* what, std::vector<double> micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros)
        sum += m;
    std::printf("%-22s %5zu files  mean %8.1f us  median %8.1f us  slowest %8.1f us\n", what, micros.size(),
                sum / static_cast<double>(micros.size()), micros[micros.size() / 2], micros.back());
}

} // namespace

int main(int argc, char** argv)
{
    using padwright::Detection::kSampleSize;
    std::vector<double> all;
    std::vector<double> full;
    unsigned long long checksum = 0; // keeps the calls from being optimised away
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::string text(kSampleSize + 4, '\0');
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(file.gcount()));
        const bool complete = text.size() <= kSampleSize + 3;
        if (!complete)
            text.resize(kSampleSize + 3);
        int runs = 0;
        const Clock::time_point start = Clock::now();
        Clock::duration spent{};
        do {
            const padwright::Detection::Dialect dialect = padwright::Detection::Detect(text, complete);
            checksum += static_cast<unsigned char>(dialect.delimiter) + dialect.quoted + dialect.header;
            ++runs;
            spent = Clock::now() - start;
        } while (spent < std::chrono::milliseconds(20));
        const double micros = std::chrono::duration<double, std::micro>(spent).count() / runs;
        all.push_back(micros);
        if (text.size() >= kSampleSize)
            full.push_back(micros);
    }
    print("every file", all);
    print("64 KiB samples", full);
    std::printf("(checksum %llu)\n", checksum);
    return 0;
}
