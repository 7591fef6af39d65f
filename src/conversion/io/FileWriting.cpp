/*
 * Opens the input before anything else and compares it with the output by file identity, and only
 * then creates the output. A failing input or an output that would replace its input therefore
 * leaves any existing output untouched. A failing write returns before commit, and the uncommitted
 * output is dropped when it goes out of scope.
 */
#include "conversion/io/FileWriting.h"

#include "platform/Platform.h"

#include <optional>

namespace padwright {

Status WriteFileFrom(const std::filesystem::path& input,
                     const std::filesystem::path& output,
                     BlockFiles::SpecialFiles special,
                     const std::function<Status(BlockFiles::InputFile&, BlockFiles::OutputFile&)>& write)
{
    BlockFiles::InputFile file;
    if (Status status = file.open(input, special); !status.ok())
        return status;
    if (SameFile(input, output))
        return Status::error("'" + input.string() + "' is not converted: " + std::string(kReplacesInputText));
    BlockFiles::OutputFile target;
    if (Status status = target.create(output, file.permissions()); !status.ok())
        return status;
    if (Status status = write(file, target); !status.ok())
        return status;
    return target.commit();
}

bool SameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    const std::optional<platform::FileInfo> a = platform::fileInfo(first);
    // The second path is looked up only when the first exists. A path that does not exist is never
    // the same file, so a new output always passes.
    const std::optional<platform::FileInfo> b = a ? platform::fileInfo(second) : std::nullopt;
    return a && b && a->id == b->id;
}

} // namespace padwright
