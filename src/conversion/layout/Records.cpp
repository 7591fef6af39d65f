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
    std::uint64_t transliterated = 0;
    Status status;
    if (!plan.layout.empty()) {
        RecordWriter::FieldMap map;
        status = RecordWriter::MapFields(plan.layout, start.names, input.name(), map);
        if (status.ok())
            status = ConvertByLayout(input, out, plan, map, observer, start, transliterated);
    } else if (!plan.widths.empty()) {
        if (report)
            report->widths = plan.widths;
        status = ConvertInWidths(input, out, plan, plan.widths, true, observer, start, transliterated);
    } else if (plan.wholeFile) {
        // Measured from the text as it is transliterated, which the writing transliterates again.
        std::vector<std::uint64_t> widths;
        status = WholeFileWidths::Measure(input, plan, observer, start, widths);
        if (status.ok())
            status = ConvertInWidths(input, out, plan, widths, false, observer, start, transliterated);
        if (report && status.ok())
            report->widths = std::move(widths); // moved: there may be a million
    } else {
        status = ConvertPerBlock(input, out, plan, observer, start, transliterated);
    }
    if (report && status.ok())
        report->replaced += transliterated;
    return status;
}

} // namespace padwright::Records
