#include "conversion/layout/Records.h"

#include "conversion/classic/WholeFileWidths.h"
#include "conversion/layout/BlockWriter.h"
#include "conversion/layout/FixedWriter.h"
#include "conversion/layout/RecordWriter.h"

#include <algorithm>
#include <vector>

// Every layout here goes through one parser (conversion/csv/RecordReader.h), which hands the records to
// a handler: RecordMeasure's for widths, RecordWriter's for output. Per-block widths read each
// block once, measuring it, then write it from what was read (conversion/layout/BlockRecords.h), on the
// workers where they can; whole-file and given widths read the file front to back on the calling
// thread.

namespace padwright::Records {

Status Convert(BlockFiles::ByteSource& input,
               OutputBuffer& out,
               const ConversionOptions& given,
               FailureWatch& observer,
               const Start& start,
               ConversionReport* report)
{
    // RowLayout looks the right-aligned columns up in order, field by field.
    ConversionOptions options = given;
    std::sort(options.rightAligned.begin(), options.rightAligned.end());
    options.rightAligned.erase(std::unique(options.rightAligned.begin(), options.rightAligned.end()),
                               options.rightAligned.end());
    if (!options.layout.empty()) {
        RecordWriter::FieldMap map;
        if (Status status = RecordWriter::MapFields(options, start.names, input.name(), map); !status.ok())
            return status;
        return ConvertByLayout(input, out, options, map, observer, start);
    }
    if (!options.widths.empty()) {
        if (report)
            report->widths = options.widths;
        return ConvertInWidths(input, out, options, options.widths, true, observer, start);
    }
    if (options.wholeFile) {
        std::vector<std::uint64_t> widths;
        if (Status status = WholeFileWidths::Measure(input, options, observer, start, widths); !status.ok())
            return status;
        Status status = ConvertInWidths(input, out, options, widths, false, observer, start);
        if (report && status.ok())
            report->widths = std::move(widths); // moved: there may be a million
        return status;
    }
    return ConvertPerBlock(input, out, options, observer, start);
}

} // namespace padwright::Records
