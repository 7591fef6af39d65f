#include "cli/SaveLayout.h"

#include "conversion/check/OutputCheck.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/layout/LayoutFile.h"

#include <filesystem>
#include <string>

namespace padwright::cli {

void checkSaveLayoutWidths(const Arguments& parsed)
{
    if (parsed.saveLayout && !parsed.layoutFile && parsed.options.widths.empty() && !parsed.options.wholeFile)
        throw UsageError{"--save-layout needs one layout for the whole file: add --whole-file (each 64 KiB "
                         "block is measured alone)"};
}

void checkSaveLayoutInputs(const Arguments& arguments)
{
    if (arguments.saveLayout && arguments.inputs.size() > 1)
        throw UsageError{"--save-layout takes one input, not " + std::to_string(arguments.inputs.size())};
}

bool tooManyToSave(const Arguments& arguments, std::size_t inputs, std::ostream& errors)
{
    if (!arguments.saveLayout || inputs <= 1)
        return false;
    errors << "padwright-cli: --save-layout takes one input, and the inputs come to " << inputs
           << " files; try 'padwright-cli --help'\n";
    return true;
}

void saveLayout(const Arguments& arguments,
                const std::filesystem::path& input,
                const ConversionReport& report,
                Tally& tally)
{
    const std::filesystem::path& path = *arguments.saveLayout;
    BlockFiles::OutputFile file;
    Status status = file.create(path, BlockFiles::RegularFilePermissions(input));
    if (status.ok())
        status = file.write(
            LayoutFile::Write(OutputCheck::UsedLayout(arguments.options, report.widths, report.names)));
    if (status.ok())
        status = file.commit();
    if (!status.ok())
        tally.fail("the layout is not saved to '" + path.string() + "': " + status.message(), false);
}

} // namespace padwright::cli
