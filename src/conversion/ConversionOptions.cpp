#include "conversion/ConversionOptions.h"

#include <algorithm>
#include <thread>

namespace padwright {

bool IsClassicLayout(const ConversionOptions& options)
{
    return options.reading == Reading::Classic && options.delimiter == ',' && options.widths.empty() &&
           options.widthUnit == WidthUnit::Bytes && options.rightAligned.empty() &&
           options.rowEnd == RowEnd::CrLf;
}

// Each worker holds its slots, about a megabyte; with this many at most, a conversion's peak stays
// under 16 MB on a machine of any size. More would gain little: the system writes one output a
// thread at a time, and that bounds the gain of a second thread already.
constexpr unsigned kMaxWorkers = 4;

unsigned WorkerCount(const ConversionOptions& options)
{
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    return options.threads != 0 ? std::min(options.threads, cores) : cores;
}

std::optional<OptionsProblem> ValidateOptions(const ConversionOptions& options)
{
    using Option = OptionsProblem::Option;
    if (options.delimiter == '\r' || options.delimiter == '\n' || options.delimiter == '"')
        return OptionsProblem{Option::Delimiter,
                              "the delimiter cannot be a carriage return, a line feed or \""};
    if (!options.widths.empty() && options.wholeFile)
        return OptionsProblem{Option::Widths, "given widths cannot be combined with whole-file widths"};
    for (std::uint64_t width : options.widths) {
        if (width == 0)
            return OptionsProblem{Option::Widths, "a given width must be at least 1"};
    }
    if (options.overflow == Overflow::Truncate && options.widths.empty())
        return OptionsProblem{Option::Overflow, "truncation needs given widths"};
    for (std::size_t column : options.rightAligned) {
        if (!options.widths.empty() && column >= options.widths.size())
            return OptionsProblem{Option::RightAligned,
                                  "column " + std::to_string(column + 1) + " is beyond the " +
                                      std::to_string(options.widths.size()) + " given widths"};
    }
    return std::nullopt;
}

} // namespace padwright
