#pragma once

// padwright-cli: arguments in, conversions, exit status out.

#include "conversion/classic/ClassicLayout.h"

#include <ostream>
#include <string>
#include <vector>

namespace padwright::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Io
{
    int input = 0;    // standard input, for the input "-"
    ByteSink& output; // standard output, for the input "-" and pipes given by name
    std::ostream& errors;
    bool errorsIsTerminal = false; // show progress and the closing summary line
    bool inputIsTerminal = false;  // with no INPUT: a usage error, else standard input is read
    int outputDescriptor = 1;      // what output writes to, to tell when it is also the input
    unsigned closedStandard = 0;   // standard descriptors that were closed at start (bit 0: input)
};

// args excludes the program name.
int runCli(const std::vector<std::string>& args, Io& io);

// How a run shares the cores: files converted at once, and layout threads for each file.
struct CoreShare
{
    unsigned files = 1;
    unsigned threadsPerFile = 1;
};

// For jobs (-j, at least 1) over files, with threads (--threads; 0: not given) on cores: no more
// threads in all than cores, however many -j and --threads ask for (each takes memory), and no
// more for a file than --threads.
CoreShare shareCores(unsigned jobs, std::size_t files, unsigned threads, unsigned cores);

} // namespace padwright::cli
