// The front of the way back: the options checked, then the records converted by the loop in
// RecordConverter, their fields read by FieldReading and their rows written by CsvRows.

#include "conversion/back/FixedRecords.h"

#include "conversion/back/RecordConverter.h"
#include "conversion/io/FileWriting.h"
#include "conversion/text/Encoding.h"

#include <new>
#include <optional>

namespace padwright::FixedRecords {
namespace {

Status convertToCsv(BlockFiles::ByteSource& input,
                    ByteSink& sink,
                    const Options& options,
                    ConversionObserver& observer)
{
    if (options.layout.empty())
        return Refused(input.name(), "the layout has no field");
    // In bytes of a single-byte code page, a pad is one of its bytes, whatever it takes in UTF-8.
    const WidthUnit padUnit = CharactersAreBytes(options.encoding) ? WidthUnit::Chars : options.widthUnit;
    std::optional<OptionsProblem> problem = DelimiterProblem(options.delimiter);
    if (!problem)
        problem = LayoutFieldsProblem(options.layout, options.widthUnit, padUnit);
    if (problem)
        return Refused(input.name(), problem->message);
    if (options.encoding && options.encoding->foreignControls() && options.rowEnd != RowEnd::None)
        return Refused(input.name(), options.encoding->name() +
                                         " has no line feed of its own: its records need to be of the "
                                         "layout's length");
    return ConvertRecords(input, sink, options, observer);
}

} // namespace

std::string CsvFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    return std::string(fileName) + ".csv";
}

Status ConvertToCsv(BlockFiles::ByteSource& input,
                    ByteSink& sink,
                    const Options& options,
                    ConversionObserver& observer)
{
    try {
        return convertToCsv(input, sink, options, observer);
    } catch (const std::bad_alloc&) {
        return Status::error("'" + input.name() + "' is not converted: there is not enough memory");
    }
}

Status ConvertFileToCsv(const std::filesystem::path& input,
                        const std::filesystem::path& output,
                        const Options& options,
                        ConversionObserver& observer,
                        BlockFiles::SpecialFiles special)
{
    return WriteFileFrom(input, output, special,
                         [&](BlockFiles::InputFile& file, BlockFiles::OutputFile& target) {
                             return ConvertToCsv(file, target, options, observer);
                         });
}

} // namespace padwright::FixedRecords
