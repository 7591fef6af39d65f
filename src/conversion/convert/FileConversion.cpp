#include "conversion/convert/FileConversion.h"

#include "conversion/check/OutputCheck.h"
#include "conversion/classic/ClassicConversion.h"
#include "conversion/core/PieceSize.h"
#include "conversion/csv/HeaderRow.h"
#include "conversion/csv/Transcoding.h"
#include "conversion/layout/RecordWriter.h"
#include "conversion/layout/Records.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace padwright {
namespace {

// Copies what is left of input into spool, for a layout that reads its input twice.
Status spoolAll(BlockFiles::ByteSource& input, BlockFiles::InputFile& spool, ConversionObserver& observer)
{
    if (Status status = spool.openSpool(input.name(), BlockFiles::SpoolLimit::LeaveRoom); !status.ok())
        return status;
    std::vector<char> piece(kPieceSize);
    for (;;) {
        std::size_t got = 0;
        if (Status status = input.read(piece.data(), piece.size(), got); !status.ok())
            return status;
        if (got == 0)
            return spool.rewind();
        if (Status status = spool.append({piece.data(), got}); !status.ok())
            return status;
        observer.pumpEvents();
    }
}

// The failure of a conversion whose output met a character its encoding cannot hold: where the
// character stands when the input can be read again, else only which it is.
Status unmappableFailure(BlockFiles::ByteSource& input,
                         const ConversionPlan& plan,
                         const Encoding& encoding,
                         char32_t character)
{
    if (input.seekable() && input.rewind().ok()) {
        RecordSource again;
        Status status = again.open(input, plan);
        // The columns a layout leaves out are not written: their characters do not count.
        std::vector<bool> written;
        RecordWriter::FieldMap map;
        if (status.ok() && !plan.layout.empty())
            status = RecordWriter::MapFields(plan.layout, again.start.names, input.name(), map);
        for (std::uint32_t first : map.first)
            written.push_back(first != RecordWriter::FieldMap::kNone);
        if (status.ok())
            status = FindUnmappable(*again.records, plan, encoding, again.start.line, again.start.fileStart,
                                    plan.layout.empty() ? nullptr : &written);
        if (!status.ok())
            return status;
    }
    return UnmappableIn(input.name(), character, encoding);
}

Status convertStream(BlockFiles::ByteSource& input,
                     ByteSink& sink,
                     const ConversionPlan& given,
                     ConversionObserver& observer,
                     ConversionReport* report)
{
    const Encoding* encoding = given.encodeTo;
    const Encoding* readIn = given.readIn;
    // Laid out as given, or a copy in the code page's bytes (a layout may be large: copied only then).
    std::optional<ConversionPlan> inCodePage;
    if (readIn || given.widthUnit != given.unit) {
        inCodePage.emplace(given);
        if (Status status = LaidOut(*inCodePage, input.name()); !status.ok())
            return status;
    }
    const ConversionPlan& plan = inCodePage ? *inCodePage : given;
    std::optional<EncodedSink> encoded;
    ByteSink* target = &sink;
    if (encoding && !readIn) {
        encoded.emplace(sink, *encoding, plan.unmappable == Unmappable::Replace, plan.transliteration.get());
        target = &*encoded;
    }
    std::string text;
    OutputBuffer out(text, target);
    FailureWatch watch(observer);
    const bool classic = plan.classic;
    RecordSource source;
    Status status = source.open(input, plan, readIn);
    if (!status.ok()) { // the input's encoding, or its header row
        if (source.encoded && source.encoded->unmappable())
            return unmappableFailure(input, given, *encoding, *source.encoded->unmappable());
        return status;
    }
    if (encoding && !encoding->byteOrderMark().empty()) {
        // UTF-16 and UTF-32 without a byte order in their names begin with a mark, in bytes of
        // their own.
        if (status = sink.write(encoding->byteOrderMark()); !status.ok())
            return status;
    }
    if (report && plan.header)
        report->names = source.names;
    BlockFiles::ByteSource& records = *source.records;
    if (plan.wholeFile) {
        BlockFiles::InputFile spool;
        BlockFiles::ByteSource* twice = &records;
        if (!records.seekable()) {
            status = spoolAll(records, spool, watch);
            twice = &spool;
        }
        if (status.ok())
            status = classic ? ClassicConversion::ConvertWholeFile(*twice, out, plan, watch, report)
                             : Records::Convert(*twice, out, plan, watch, source.start, report);
    } else if (!classic) {
        status = Records::Convert(records, out, plan, watch, source.start, report);
    } else {
        status = ClassicConversion::ConvertBlocks(records, out, plan, watch, report);
    }
    if (watch.reported) {
        // The engine has told the user what went wrong; a file that changed meanwhile says so.
        if (status.ok() || (status.reported() && status.message().empty())) {
            status = input.changedSinceOpened()
                         ? ChangedWhileConverting(input.name())
                         : Status::error("'" + input.name() + "' is not converted: its conversion failed");
        }
        return Status::reportedError(status.message());
    }
    if (status.ok())
        status = out.flush();
    if (status.ok() && encoded)
        status = encoded->finish();
    if (encoded && encoded->unmappable())
        return unmappableFailure(input, given, *encoding, *encoded->unmappable());
    if (source.encoded && source.encoded->unmappable())
        return unmappableFailure(input, given, *encoding, *source.encoded->unmappable());
    if (report && (encoded || source.encoded))
        report->replaced += encoded ? encoded->replaced() : source.encoded->replaced();
    return status;
}

// The output file as it is written through sink, read back by another thread: a read waits until
// the bytes it asks for are written, or the writing has ended.
class WatchedOutput final : public ByteSink
{
public:
    WatchedOutput(ByteSink& sink, BlockFiles::OutputFile& file)
        : m_sink(sink)
        , m_file(file)
    {
    }

    Status write(std::string_view bytes) override
    {
        Status status = m_sink.write(bytes);
        {
            std::lock_guard lock(m_mutex);
            m_written += bytes.size();
        }
        m_grown.notify_all();
        return status;
    }
    Status accepting() const override { return m_sink.accepting(); }

    // No more is written.
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_grown.notify_all();
    }

    Status readBack(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
    {
        {
            std::unique_lock lock(m_mutex);
            m_grown.wait(lock, [&] { return m_closed || m_written >= offset + size; });
        }
        return m_file.readBack(offset, buffer, size, got);
    }

private:
    ByteSink& m_sink;
    BlockFiles::OutputFile& m_file;
    std::mutex m_mutex;
    std::condition_variable m_grown;
    std::uint64_t m_written = 0;
    bool m_closed = false;
};

// At least how many bytes each record of a file takes where that does not depend on its text: a
// layout's length, or the sum of given widths, and the row end (each unit takes a byte at least);
// 0 where widths are measured. Given widths have no bound of their own: added without wrapping round.
std::uint64_t leastRecordBytes(const ConversionPlan& plan)
{
    const auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    std::uint64_t units = 0;
    for (const LayoutField& field : plan.layout)
        units = std::max(units, add(field.start, field.length));
    for (std::uint64_t width : plan.widths)
        units = add(units, width);
    return units == 0 ? 0 : add(units, RowEndText(plan.rowEnd).size());
}

// A file that holds a record at all, whose records alone are longer than the room left for its
// output, fails before anything is laid out: no use padding out what can never be written.
Status checkRoomForARecord(BlockFiles::InputFile& file,
                           const BlockFiles::OutputFile& target,
                           const ConversionPlan& plan)
{
    const std::uint64_t bytes = leastRecordBytes(plan);
    if (bytes == 0 || !file.seekable())
        return {};
    char first = 0;
    std::size_t got = 0;
    if (!file.readAt(0, &first, 1, got).ok() || got == 0)
        return {}; // empty, or the conversion will say why it cannot be read
    return target.checkRoom(bytes, "one record");
}

Status convertChecked(BlockFiles::InputFile& file,
                      ByteSink& sink,
                      BlockFiles::OutputFile& target,
                      const ConversionPlan& plan,
                      ConversionObserver& observer,
                      ConversionReport& report)
{
    if (Status status = checkRoomForARecord(file, target, plan); !status.ok())
        return status;
    if (!plan.verify)
        return ConvertPlanned(file, sink, plan, observer, &report);
    const OutputCheck::ReadBack readBack = [&](std::uint64_t offset, char* buffer, std::size_t size,
                                               std::size_t& got) {
        return target.readBack(offset, buffer, size, got);
    };
    bool passed = false;
    if (OutputCheck::CheckableAlongside(plan) && file.seekable()) {
        WatchedOutput watched(sink, target);
        Status checked;
        std::optional<std::thread> checker;
        try {
            checker.emplace([&] {
                try {
                    checked = OutputCheck::CheckAlongside(
                        file,
                        [&](std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
                            return watched.readBack(offset, buffer, size, got);
                        },
                        plan, passed);
                } catch (const std::bad_alloc&) {
                    passed = false; // the check after the writing decides
                }
            });
        } catch (const std::system_error&) {
            // No thread to spare: the check comes after the writing.
        }
        // The check ends with the writing, however that ends.
        struct Ending
        {
            WatchedOutput& watched;
            std::optional<std::thread>& checker;
            ~Ending()
            {
                watched.close();
                if (checker && checker->joinable())
                    checker->join();
            }
        };
        Status status;
        {
            const Ending ending{watched, checker};
            status = ConvertPlanned(file, watched, plan, observer, &report);
        }
        if (!status.ok() || passed)
            return status;
        if (!checked.ok())
            return checked;
    } else if (Status status = ConvertPlanned(file, sink, plan, observer, &report); !status.ok()) {
        return status;
    }
    if (Status status = file.rewind(); !status.ok())
        return status;
    return OutputCheck::Check(file, readBack, plan, report);
}

// The plan for options, or the file's refusal of them.
std::variant<ConversionPlan, Status> planFor(const ConversionOptions& options, const std::string& name)
{
    std::variant<ConversionPlan, OptionsProblem> planned = Plan(options);
    if (const auto* problem = std::get_if<OptionsProblem>(&planned))
        return Refused(name, problem->message);
    return std::get<ConversionPlan>(std::move(planned));
}

} // namespace

Status ConvertChecked(BlockFiles::InputFile& file,
                      ByteSink& sink,
                      BlockFiles::OutputFile& target,
                      const ConversionOptions& options,
                      ConversionObserver& observer,
                      ConversionReport& report)
{
    const std::variant<ConversionPlan, Status> planned = planFor(options, file.name());
    if (const auto* refused = std::get_if<Status>(&planned))
        return *refused;
    return convertChecked(file, sink, target, std::get<ConversionPlan>(planned), observer, report);
}

std::optional<std::string> Unchecked(const ConversionOptions& options)
{
    const std::variant<ConversionPlan, OptionsProblem> planned = Plan(options);
    const auto* plan = std::get_if<ConversionPlan>(&planned);
    return plan ? OutputCheck::Unchecked(*plan) : std::nullopt;
}

std::vector<LayoutField> SavedLayout(const ConversionOptions& options,
                                     const std::vector<std::uint64_t>& widths,
                                     const std::vector<std::string>& names)
{
    const std::variant<ConversionPlan, OptionsProblem> planned = Plan(options);
    const auto* plan = std::get_if<ConversionPlan>(&planned);
    return plan ? OutputCheck::SavedLayout(*plan, widths, names) : options.layout;
}

std::string OutputFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    return std::string(fileName) + ".txt";
}

Status ConvertPlanned(BlockFiles::ByteSource& input,
                      ByteSink& sink,
                      const ConversionPlan& plan,
                      ConversionObserver& observer,
                      ConversionReport* report)
{
    // The layout's own steps trap their failures; the buffers around them may still find no memory.
    try {
        return convertStream(input, sink, plan, observer, report);
    } catch (const std::bad_alloc&) {
        return Status::error("'" + input.name() + "' is not converted: there is not enough memory");
    }
}

Status ConvertStream(BlockFiles::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer,
                     ConversionReport* report)
{
    const std::variant<ConversionPlan, Status> planned = planFor(options, input.name());
    if (const auto* refused = std::get_if<Status>(&planned))
        return *refused;
    return ConvertPlanned(input, sink, std::get<ConversionPlan>(planned), observer, report);
}

Status ConvertFile(const std::filesystem::path& input,
                   const std::filesystem::path& output,
                   const ConversionOptions& options,
                   ConversionObserver& observer,
                   BlockFiles::SpecialFiles special,
                   ConversionReport* report)
{
    return WriteFileFrom(
        input, output, special, [&](BlockFiles::InputFile& file, BlockFiles::OutputFile& target) {
            ConversionReport ownReport;
            return ConvertChecked(file, target, target, options, observer, report ? *report : ownReport);
        });
}

} // namespace padwright
