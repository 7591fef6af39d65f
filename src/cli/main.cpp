#include "cli/Cli.h"
#include "conversion/BlockFiles.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Before anything opens a file: no file of ours may take the number of a closed standard stream.
    const unsigned closed = padwright::BlockFiles::OccupyClosedStandardDescriptors();
    padwright::BlockFiles::RemoveTemporaryFilesOnSignals();
    std::ios::sync_with_stdio(false);
    padwright::BlockFiles::DescriptorSink output(STDOUT_FILENO, "standard output");
    padwright::cli::Io io{
        STDIN_FILENO,  output, std::cerr, ::isatty(STDERR_FILENO) == 1, ::isatty(STDIN_FILENO) == 1,
        STDOUT_FILENO, closed};
    return padwright::cli::runCli({argv + 1, argv + argc}, io);
}
