#include "conversion/check/QuickCheck.h"

#include "conversion/check/QuickBlock.h"
#include "conversion/check/QuickPlan.h"
#include "conversion/csv/HeaderRow.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/csv/Transcoding.h"
#include "conversion/options/ConversionPlan.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace padwright::OutputCheck {
namespace {

// The first record of each slot of blocks, handed from each slot to the next: a worker counts its
// slot's records, waits for the slot before it to say where its records start, and says where the
// next slot's start.
class RecordChain
{
public:
    // The first record of the slot whose first block is sequence; none once stopped.
    std::optional<std::uint64_t> await(std::uint64_t sequence)
    {
        std::unique_lock lock(m_mutex);
        m_moved.wait(lock, [&] { return m_stopped || m_sequence == sequence; });
        if (m_stopped)
            return std::nullopt;
        return m_records;
    }
    // The block sequence starts at record first.
    void pass(std::uint64_t sequence, std::uint64_t first)
    {
        {
            std::lock_guard lock(m_mutex);
            m_sequence = sequence;
            m_records = first;
        }
        m_moved.notify_all();
    }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_moved.notify_all();
    }
    // The records of every slot passed on.
    std::uint64_t records()
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_records = 0;
    bool m_stopped = false;
};

// Cuts the input's records into blocks, counts each block's records, and checks the blocks on the
// workers (or on this thread, with one). undecided: something the quick way does not settle.
// A file in the classic reading is cut around its blocks' ends only, and each worker reads and
// counts its blocks itself (see RecordChain); any other source is read here, and its records
// counted here.
class QuickCheck final : public BlockFiles::BlockVisitor
{
public:
    QuickCheck(const QuickPlan& plan,
               const ReadBack& readBack,
               const RecordReader::Start& start,
               unsigned workers)
        : m_plan(plan)
        , m_readBack(readBack)
        , m_fileStart(start.fileStart)
        , m_csvEnds(plan.conversion.delimiter, start.fileStart)
    {
        if (workers > 1)
            m_pipeline.emplace(
                workers, [this](Pipeline::BlockSlot& slot) { work(slot); }, nullptr);
    }

    ~QuickCheck() override { m_chain.stop(); } // before the pipeline's workers are joined

    // Checks the records of source, which reads from their start.
    Status check(BlockFiles::ByteSource& source)
    {
        if (m_pipeline && source.seekable() && m_plan.conversion.reading == Reading::Classic)
            return readRanges(source);
        std::optional<RecordReader::CsvRecordEnds> ends;
        if (m_plan.conversion.reading == Reading::Csv)
            ends.emplace(m_plan.conversion.delimiter, m_fileStart);
        if (Status status = BlockFiles::readInBlocks(source, *this, ends ? &*ends : nullptr); !status.ok())
            return status;
        return m_pipeline ? m_pipeline->drain(m_finish) : Status{};
    }

    Status block(std::string_view text, bool final) override
    {
        const Pipeline::RecordSpan records{m_records, count(text, final)};
        m_records += records.count;
        m_final = final;
        const std::uint64_t start = m_offset;
        m_offset += text.size();
        if (!m_pipeline) {
            bool matched = false;
            if (Status status = MatchBlock(m_plan, m_readBack, text, text, final, m_fileStart && start == 0,
                                           records, matched);
                !status.ok())
                return status;
            return matched ? Status{} : undecided();
        }
        return m_pipeline->add(text, start, final, m_finish, records);
    }

    // A line longer than a block: left to the full check.
    Status longBlock(BlockFiles::ByteSource&, std::uint64_t, std::uint64_t, bool) override
    {
        return undecided();
    }
    Status longPiece(std::string_view) override { return undecided(); }
    Status longEnd(bool) override { return undecided(); }

    // After the last block: whether the output ends where its last record does.
    Status end(bool& passed)
    {
        passed = false;
        if (m_undecided || !m_final)
            return {};
        // A final row one pad short was compared with the rest of the output.
        const std::uint64_t bytes = (m_ranges ? m_chain.records() : m_records) * m_plan.recordBytes;
        char beyond = 0;
        std::size_t got = 0;
        if (Status status = m_readBack(bytes, &beyond, 1, got); !status.ok())
            return status;
        passed = got == 0;
        return {};
    }

    bool undecidedStop() const { return m_undecided; }

private:
    // Cuts a seekable file in the classic reading into the blocks readInBlocks gives, for the
    // workers to read.
    Status readRanges(BlockFiles::ByteSource& file)
    {
        m_ranges = true;
        std::vector<char>& buffer = Pipeline::CutBuffer();
        for (std::uint64_t start = 0;;) {
            Pipeline::Cut cut;
            if (Status status = Pipeline::CutBlock(file, start, buffer, cut); !status.ok())
                return status;
            if (cut.longLine)
                return undecided();
            if (Status status = m_pipeline->addRange(file, start, static_cast<std::size_t>(cut.length),
                                                     cut.final, m_finish);
                !status.ok())
                return status;
            if (cut.final) {
                m_final = true;
                return m_pipeline->drain(m_finish);
            }
            start += cut.length;
        }
    }

    // A block's records as the readers find them: every line feed ends one in the classic reading,
    // every record end in the standard CSV reading; the text after the last, or the classic
    // reading's blank final row (see ClassicFinalBlankRow), is one more.
    std::uint64_t count(std::string_view text, bool final)
    {
        if (m_plan.conversion.reading == Reading::Classic)
            return classicRecords(text, final);
        const std::uint64_t records = m_csvEnds.count(text);
        return records + (final && !text.empty() && m_csvEnds.last(text) != text.size() ? 1 : 0);
    }

    std::uint64_t classicRecords(std::string_view text, bool final) const
    {
        const std::uint64_t records = RecordReader::CountLineFeeds(text);
        if (!final || text.empty())
            return records;
        return records + (text.back() != '\n' || m_plan.conversion.finalBlankRow ? 1 : 0);
    }

    // On a worker.
    void work(Pipeline::BlockSlot& slot)
    {
        if (m_ranges && !countRecords(slot))
            return;
        Pipeline::ForEachPiece(slot, [&](std::string_view text, Pipeline::Piece& piece) {
            if (!slot.read.ok())
                return;
            bool matched = false;
            // A slot's bytes are followed by readable ones.
            const std::string_view readable(text.data(), text.size() + Pipeline::Bytes::kReadSlack);
            slot.read = MatchBlock(m_plan, m_readBack, text, readable, piece.final,
                                   m_fileStart && piece.start == 0, piece.records, matched);
            piece.held = matched;
        });
    }

    // Numbers the records of the slot's blocks, which the worker read itself: false when the
    // check is given up meanwhile.
    bool countRecords(Pipeline::BlockSlot& slot)
    {
        std::uint64_t records = 0;
        Pipeline::ForEachPiece(slot, [&](std::string_view text, Pipeline::Piece& piece) {
            piece.records = {records, classicRecords(text, piece.final)};
            records += piece.records.count;
        });
        const std::optional<std::uint64_t> first = m_chain.await(slot.pieces.front().sequence);
        if (!first) {
            for (Pipeline::Piece& piece : slot.pieces)
                piece.held = false;
            return false;
        }
        m_chain.pass(slot.pieces.back().sequence + 1, *first + records);
        for (Pipeline::Piece& piece : slot.pieces)
            piece.records.first += *first;
        return true;
    }

    Status finish(Pipeline::BlockSlot& slot)
    {
        if (Status status = Pipeline::Received(slot); !status.ok())
            return status;
        for (const Pipeline::Piece& piece : slot.pieces) {
            if (!piece.held)
                return undecided();
        }
        return {};
    }

    Status undecided()
    {
        m_undecided = true;
        return Status::error("undecided");
    }

    const QuickPlan& m_plan;
    const ReadBack& m_readBack;
    bool m_fileStart;
    RecordReader::CsvRecordEnds m_csvEnds;
    std::uint64_t m_records = 0;
    std::uint64_t m_offset = 0;
    bool m_final = false;
    bool m_undecided = false;
    bool m_ranges = false; // the workers read the blocks
    RecordChain m_chain;
    std::function<Status(Pipeline::BlockSlot&)> m_finish = [this](Pipeline::BlockSlot& slot) {
        return finish(slot);
    };
    std::optional<Pipeline::BlockPipeline> m_pipeline;
};

} // namespace

Status CheckQuickly(BlockFiles::ByteSource& input,
                    const ReadBack& readBack,
                    const ConversionPlan& conversion,
                    const std::vector<LayoutField>& layout,
                    const RecordWriter::FieldMap& map,
                    bool& passed)
{
    passed = false;
    const std::optional<QuickPlan> plan = PlanQuickCheck(conversion, layout, map);
    if (!plan)
        return {};
    RecordSource source;
    if (Status status = source.open(input, conversion, plan->codePage); !status.ok())
        return source.encoded && source.encoded->unmappable() ? Status{} : status;
    QuickCheck check(*plan, readBack, source.start, conversion.workers);
    const Status status = check.check(*source.records);
    if (check.undecidedStop() || (source.encoded && source.encoded->unmappable()))
        return {};
    if (!status.ok())
        return status;
    return check.end(passed);
}

} // namespace padwright::OutputCheck
