#include "cli/Cli.h"
#include "conversion/io/BlockFiles.h"
#include "platform/Platform.h"

#include <iostream>

int main(int argc, char** argv)
{
    namespace platform = padwright::platform;
    // Before anything opens a file: no file of ours may take the number of a closed standard stream.
    const unsigned closed = platform::occupyClosedStandardDescriptors();
    platform::removeTemporaryFilesOnSignals();
    std::ios::sync_with_stdio(false);
    padwright::BlockFiles::DescriptorSink output(platform::kStandardOutput, "standard output");
    padwright::cli::Io io{platform::kStandardInput,
                          output,
                          std::cerr,
                          platform::isTerminal(platform::kStandardError),
                          platform::isTerminal(platform::kStandardInput),
                          platform::kStandardOutput,
                          closed};
    return padwright::cli::runCli(platform::programArguments(argc, argv), io);
}
