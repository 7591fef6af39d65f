#include "conversion/layout/Records.h"

#include "conversion/classic/WholeFileWidths.h"
#include "conversion/layout/BlockWriter.h"
#include "conversion/layout/FixedWriter.h"
#include "conversion/layout/RecordWriter.h"

#include <vector>

// Every layout here goes through one parser (conversion/csv/RecordReader.h), which hands the records to
// a handler: RecordMeasure's for widths, RecordWriter's for output. Per-block widths read each
// block once, measuring it, then write it from what was read (conversion/layout/BlockRecords.h), on the
// workers where they can; whole-file and given widths read the file front to back on the calling
// thread.

namespace padwright::Records {

Status Convert(BlockFiles::ByteSource& input,
               OutputBuffer& out,
               const ConversionPlan& plan,
               FailureWatch& observer,
               const Start& start,
               ConversionReport* report)
{
    if (!plan.layout.empty()) {
        RecordWriter::FieldMap map;
        if (Status status = RecordWriter::MapFields(plan, start.names, input.name(), map); !status.ok())
            return status;
        return ConvertByLayout(input, out, plan, map, observer, start);
    }
    if (!plan.widths.empty()) {
        if (report)
            report->widths = plan.widths;
        return ConvertInWidths(input, out, plan, plan.widths, true, observer, start);
    }
    if (plan.wholeFile) {
        std::vector<std::uint64_t> widths;
        if (Status status = WholeFileWidths::Measure(input, plan, observer, start, widths); !status.ok())
            return status;
        Status status = ConvertInWidths(input, out, plan, widths, false, observer, start);
        if (report && status.ok())
            report->widths = std::move(widths); // moved: there may be a million
        return status;
    }
    return ConvertPerBlock(input, out, plan, observer, start);
}

} // namespace padwright::Records
