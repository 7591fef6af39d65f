#include "conversion/FileConversion.h"

#include "conversion/Records.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace padwright {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// Feeds [offset, offset + length) of file to consume in pieces.
template <class Consume>
Status readRange(RFTSFSO::ByteSource& file,
                 std::uint64_t offset,
                 std::uint64_t length,
                 std::vector<char>& piece,
                 Consume&& consume)
{
    while (length > 0) {
        std::size_t got = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, piece.size()));
        if (Status status = file.readAt(offset, piece.data(), want, got); !status.ok())
            return status;
        if (got == 0)
            return ChangedWhileConverting(file.name());
        consume(std::string_view(piece.data(), got));
        offset += got;
        length -= got;
    }
    return {};
}

// Reads the last byte of [offset, offset + length) of file.
Status endsInLineFeed(RFTSFSO::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool& lineFeed)
{
    char last = 0;
    std::size_t got = 0;
    if (Status status = file.readAt(offset + length - 1, &last, 1, got); !status.ok())
        return status;
    lineFeed = got == 1 && last == '\n';
    return {};
}

// Writes the rows of [offset, offset + length) of file, read in pieces (see Fixed::RowWriter).
Status writeRows(RFTSFSO::ByteSource& file,
                 std::uint64_t offset,
                 std::uint64_t length,
                 const std::vector<std::uint64_t>* widths,
                 std::uint64_t lineFeeds,
                 bool final,
                 std::string_view separator,
                 OutputBuffer& out,
                 ConversionObserver& observer)
{
    std::vector<char> piece(kPieceSize);
    Fixed::RowWriter writer(separator, out, observer);
    writer.begin(widths, lineFeeds, length, final);
    if (Status status = readRange(file, offset, length, piece,
                                  [&](std::string_view text) {
                                      writer.feed(text);
                                      observer.pumpEvents();
                                  });
        !status.ok())
        return status;
    writer.finish();
    if (writer.mismatched()) // the widths were measured on other text: the file changed meanwhile
        return ChangedWhileConverting(file.name());
    return out.status();
}

// Measures [offset, offset + length) of file, read in pieces.
Status measureRange(RFTSFSO::ByteSource& file,
                    std::uint64_t offset,
                    std::uint64_t length,
                    Fixed::ColumnMeasure& measure)
{
    std::vector<char> piece(kPieceSize);
    if (Status status =
            readRange(file, offset, length, piece, [&](std::string_view text) { measure.feed(text); });
        !status.ok())
        return status;
    measure.finish();
    return {};
}

// Passes everything on, and remembers whether the engine reported a failure.
class FailureWatch final : public ConversionObserver
{
public:
    explicit FailureWatch(ConversionObserver& observer)
        : m_observer(observer)
    {
    }
    void progress(int percent) override { m_observer.progress(percent); }
    void pumpEvents() override { m_observer.pumpEvents(); }
    void bytesDone(std::uint64_t count) override { m_observer.bytesDone(count); }
    void report(const Failure& failure) override
    {
        reported = true;
        m_observer.report(failure);
    }

    bool reported = false;

private:
    ConversionObserver& m_observer;
};

// A block's output that a worker holds at most, so that the blocks in flight stay within a few
// megabytes; a block with more padding is laid out by the calling thread, in its turn, streaming
// into the output.
constexpr std::uint64_t kHeldByWorker = OutputBuffer::kFlushSize;

// An observer call that a worker made, for the calling thread to make in its place.
struct Event
{
    enum class Kind
    {
        Progress,
        Pump,
        Report,
    };
    Kind kind;
    int percent = 0;
    Failure failure;
};

// One block of a slot, and what a worker made of it.
struct Piece
{
    std::size_t size = 0;
    bool final = false;
    bool held = true;           // its output is in the slot; else it is laid out in its turn
    std::size_t outputSize = 0; // its bytes of the slot's output
    std::size_t eventCount = 0; // its events of the slot's events
};

// A few consecutive blocks in flight, so that a worker is handed work, and the caller waits for it,
// once per few blocks rather than once per block.
struct Slot
{
    static constexpr std::size_t kBlocks = 2;

    std::string text; // the blocks, one after another
    std::vector<Piece> pieces;
    std::string output;
    std::vector<Event> events;         // the layout's observer calls, in order
    std::vector<std::uint64_t> widths; // measured
    bool outOfMemory = false;          // outside the layout's own trap
    bool done = false;                 // under the pipeline's mutex
};

// Calls each(text, piece) for every block of slot, in order.
template <class Each> void forEachPiece(Slot& slot, Each&& each)
{
    std::size_t at = 0;
    for (Piece& piece : slot.pieces) {
        each(std::string_view(slot.text).substr(at, piece.size), piece);
        at += piece.size;
    }
}

// Keeps a worker's observer calls: the window's observer touches widgets, so only the calling
// thread may call it.
class EventLog final : public ConversionObserver
{
public:
    explicit EventLog(std::vector<Event>& events)
        : m_events(events)
    {
    }
    void progress(int percent) override { m_events.push_back({Event::Kind::Progress, percent, {}}); }
    void pumpEvents() override { m_events.push_back({Event::Kind::Pump, 0, {}}); }
    void report(const Failure& failure) override { m_events.push_back({Event::Kind::Report, 0, failure}); }

private:
    std::vector<Event>& m_events;
};

// Makes a block's logged observer calls on the calling thread and appends its output, as if the
// block had been laid out here: a progress or pump that throws is trapped as the layout's own
// would be. Returns whether a failure was reported.
bool replay(std::span<const Event> events,
            std::string_view output,
            ConversionObserver& observer,
            OutputBuffer& out)
{
    bool failed = false;
    Trap trap(Fixed::kLocation, observer);
    const bool replayed = trap.step(Fixed::kJoinLabel, [&] {
        for (const Event& event : events) {
            switch (event.kind) {
            case Event::Kind::Progress:
                observer.progress(event.percent);
                break;
            case Event::Kind::Pump:
                observer.pumpEvents();
                break;
            case Event::Kind::Report:
                failed = true;
                try {
                    observer.report(event.failure);
                } catch (...) {
                    // As the trap's own report: a failure while reporting has nowhere to go.
                }
                break;
            }
        }
    });
    if (!replayed)
        return true;
    if (!failed) {
        out.text().append(output);
        out.maybeFlush();
    }
    return failed;
}

// Lays out every block of slot that it can hold, on a worker.
void layOutPieces(Slot& slot, std::string_view separator, const std::vector<std::uint64_t>* widths)
{
    EventLog log(slot.events);
    OutputBuffer out(slot.output);
    forEachPiece(slot, [&](std::string_view text, Piece& piece) {
        const std::size_t output = slot.output.size();
        const std::size_t events = slot.events.size();
        piece.held = Fixed::LayOutHeld(text, separator, piece.final, log, out, widths, kHeldByWorker);
        piece.outputSize = slot.output.size() - output;
        piece.eventCount = slot.events.size() - events;
    });
}

// Finishes the blocks of slot in order on the calling thread: a block a worker laid out is
// replayed, one it could not hold is laid out now by layOut(text, final). done(size) ends each
// block; a failure stops at it.
template <class LayOut, class Done>
Status finishPieces(Slot& slot, ConversionObserver& observer, OutputBuffer& out, LayOut&& layOut, Done&& done)
{
    if (slot.outOfMemory)
        throw std::bad_alloc();
    std::size_t output = 0;
    std::size_t events = 0;
    Status status;
    forEachPiece(slot, [&](std::string_view text, Piece& piece) {
        if (!status.ok())
            return;
        if (piece.held)
            replay(std::span<const Event>(slot.events).subspan(events, piece.eventCount),
                   std::string_view(slot.output).substr(output, piece.outputSize), observer, out);
        else
            layOut(text, piece.final);
        output += piece.outputSize;
        events += piece.eventCount;
        status = done(text.size());
    });
    return status;
}

// Blocks go to worker threads, a slot of them at a time, which work on them side by side and come
// back to the calling thread in file order. A fixed number of slots bounds the memory: when all are
// in flight, the caller finishes the oldest before it reads on. The workers start with the first
// slot handed over, so a file of one block takes no thread.
class BlockPipeline
{
public:
    BlockPipeline(unsigned workers, std::function<void(Slot&)> work)
        : m_workers(workers)
        , m_work(std::move(work))
        , m_slots(std::size_t{workers} + 2)
    {
    }
    ~BlockPipeline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_queued.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    bool idle() const { return m_finished == m_submitted && !m_filling; }

    // Adds a copy of text to the slot being filled, and hands the slot to the workers when it is
    // full or final. finish(Slot&) -> Status takes finished slots in order.
    template <class Finish> Status add(std::string_view text, bool final, Finish&& finish)
    {
        if (!m_filling) {
            if (m_submitted - m_finished == m_slots.size()) {
                if (Status status = finishOldest(finish); !status.ok())
                    return status;
            }
            m_filling = &m_slots[m_submitted % m_slots.size()];
            m_filling->text.clear();
            m_filling->pieces.clear();
        }
        m_filling->text.append(text);
        m_filling->pieces.push_back({text.size(), final});
        if (final || m_filling->pieces.size() == Slot::kBlocks)
            submit();
        return {};
    }

    // Hands the slot being filled to the workers, then finishes every slot.
    template <class Finish> Status drain(Finish&& finish)
    {
        submit();
        while (m_finished != m_submitted) {
            if (Status status = finishOldest(finish); !status.ok())
                return status;
        }
        return {};
    }

private:
    void submit()
    {
        if (!m_filling)
            return;
        m_filling = nullptr;
        if (m_threads.empty()) {
            try {
                for (unsigned i = 0; i < m_workers; ++i)
                    m_threads.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                if (m_threads.empty()) // fewer workers will do, but none would leave the slot waiting
                    throw std::bad_alloc();
            }
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_submitted;
        }
        m_queued.notify_one();
    }

    template <class Finish> Status finishOldest(Finish& finish)
    {
        Slot& slot = m_slots[m_finished % m_slots.size()];
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [&] { return slot.done; });
            slot.done = false;
        }
        ++m_finished;
        return finish(slot);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_queued.wait(lock, [this] { return m_stop || m_taken < m_submitted; });
            if (m_stop)
                return;
            Slot& slot = m_slots[m_taken++ % m_slots.size()];
            lock.unlock();
            slot.output.clear();
            slot.events.clear();
            slot.outOfMemory = false;
            try {
                m_work(slot);
            } catch (...) {
                slot.outOfMemory = true; // the layout traps its own failures; this is a buffer's
            }
            lock.lock();
            slot.done = true;
            m_done.notify_one();
        }
    }

    const unsigned m_workers;
    const std::function<void(Slot&)> m_work;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_queued; // a block for the workers, or the stop
    std::condition_variable m_done;   // a block for the caller
    std::uint64_t m_submitted = 0;    // written by the caller under the mutex
    std::uint64_t m_taken = 0;        // under the mutex
    std::uint64_t m_finished = 0;     // the caller's own
    Slot* m_filling = nullptr;        // the caller's own: the slot it is adding blocks to
    bool m_stop = false;
};

// Sends a visitor's blocks through a pipeline: workers call visitor.work(Slot&) on them, and
// visitor.finish(Slot&) takes them in order on the calling thread. A long line, and a file of one
// block, go to the visitor itself, after every block before them.
template <class Visitor> class Pipelined final : public RFTSFSO::BlockVisitor
{
public:
    Pipelined(Visitor& visitor, unsigned workers)
        : m_visitor(visitor)
        , m_pipeline(workers, [&visitor](Slot& slot) { visitor.work(slot); })
    {
    }

    Status block(std::string_view text, bool final) override
    {
        if (final && m_pipeline.idle())
            return m_visitor.block(text, final);
        if (Status status = m_pipeline.add(text, final, m_finish); !status.ok())
            return status;
        return final ? drain() : Status{};
    }

    Status
    longBlock(RFTSFSO::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        if (Status status = drain(); !status.ok())
            return status;
        return m_visitor.longBlock(file, offset, length, final);
    }

    Status drain() { return m_pipeline.drain(m_finish); }

private:
    Visitor& m_visitor;
    std::function<Status(Slot&)> m_finish = [this](Slot& slot) { return m_visitor.finish(slot); };
    BlockPipeline m_pipeline;
};

// Reads input's blocks into visitor, through workers when there are more than one.
template <class Visitor> Status readBlocks(RFTSFSO::ByteSource& input, Visitor& visitor, unsigned workers)
{
    if (workers <= 1)
        return RFTSFSO::ReadFileChunks(input, visitor);
    Pipelined<Visitor> pipelined(visitor, workers);
    if (Status status = RFTSFSO::ReadFileChunks(input, pipelined); !status.ok())
        return status;
    return pipelined.drain();
}

// The status that stops a file after the engine has reported a failure: one report is enough.
Status stopAfterReport()
{
    return Status::reportedError({});
}

class BlockConverter final : public RFTSFSO::BlockVisitor
{
public:
    BlockConverter(const ConversionOptions& options, OutputBuffer& out, FailureWatch& observer)
        : m_options(options)
        , m_out(out)
        , m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        Fixed::CSVStringToFixedLengthString3(text, m_options.separator, final, m_observer, m_out);
        return done(text.size());
    }

    // On a worker.
    void work(Slot& slot) const { layOutPieces(slot, m_options.separator, nullptr); }

    Status finish(Slot& slot)
    {
        return finishPieces(
            slot, m_observer, m_out,
            [&](std::string_view text, bool final) {
                Fixed::CSVStringToFixedLengthString3(text, m_options.separator, final, m_observer, m_out);
            },
            [&](std::size_t size) { return done(size); });
    }

    Status
    longBlock(RFTSFSO::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        // One line: each field is its own column's width, so nothing is padded and no widths are
        // held. When the file ends in this line's line feed, a blank row follows.
        if (Status status =
                writeRows(file, offset, length, nullptr, 0, final, m_options.separator, m_out, m_observer);
            !status.ok())
            return status;
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        if (final && lineFeed) {
            std::vector<char> piece(kPieceSize);
            Fixed::BlankRowWriter blank(m_options.separator, m_out);
            if (Status status = readRange(file, offset, length - 1, piece,
                                          [&](std::string_view text) { blank.feed(text); });
                !status.ok())
                return status;
            blank.finish();
        }
        consumed += length;
        m_observer.bytesDone(length);
        return m_observer.reported ? stopAfterReport() : m_out.status();
    }

    std::uint64_t consumed = 0;

private:
    Status done(std::size_t size)
    {
        consumed += size;
        m_observer.bytesDone(size);
        m_observer.pumpEvents();
        return m_observer.reported ? stopAfterReport() : m_out.status();
    }

    const ConversionOptions& m_options;
    OutputBuffer& m_out;
    FailureWatch& m_observer;
};

// Whole-file layout, first pass: the widths of every column over the whole file.
class WidthsCollector final : public RFTSFSO::BlockVisitor
{
public:
    explicit WidthsCollector(ConversionObserver& observer)
        : m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        Fixed::MeasureColumns(text, final, widths);
        consumed += text.size();
        m_observer.pumpEvents();
        return {};
    }

    // On a worker.
    static void work(Slot& slot)
    {
        slot.widths.clear();
        forEachPiece(slot, [&](std::string_view text, Piece& piece) {
            Fixed::MeasureColumns(text, piece.final, slot.widths);
        });
    }

    Status finish(Slot& slot)
    {
        if (slot.outOfMemory)
            throw std::bad_alloc();
        Fixed::RaiseWidths(widths, slot.widths);
        for (const Piece& piece : slot.pieces) {
            consumed += piece.size;
            m_observer.pumpEvents();
        }
        return {};
    }

    Status longBlock(RFTSFSO::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool) override
    {
        Fixed::ColumnMeasure measure;
        if (Status status = measureRange(file, offset, length, measure); !status.ok())
            return status;
        Fixed::RaiseWidths(widths, measure.widths());
        consumed += length;
        return {};
    }

    std::vector<std::uint64_t> widths;
    std::uint64_t consumed = 0;

private:
    ConversionObserver& m_observer;
};

// Whole-file layout, second pass: every block written with the whole file's widths. A block whose
// fields no longer fit them (the file changed since the first pass) is refused by the layout.
class WholeFileWriter final : public RFTSFSO::BlockVisitor
{
public:
    WholeFileWriter(const std::vector<std::uint64_t>& widths,
                    const ConversionOptions& options,
                    OutputBuffer& out,
                    FailureWatch& observer)
        : m_widths(widths)
        , m_options(options)
        , m_out(out)
        , m_observer(observer)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        Fixed::CSVStringToFixedLengthString3(text, m_options.separator, final, m_observer, m_out, &m_widths);
        return done(text.size());
    }

    // On a worker: the widths are read only, by every worker at once.
    void work(Slot& slot) const { layOutPieces(slot, m_options.separator, &m_widths); }

    Status finish(Slot& slot)
    {
        return finishPieces(
            slot, m_observer, m_out,
            [&](std::string_view text, bool final) {
                Fixed::CSVStringToFixedLengthString3(text, m_options.separator, final, m_observer, m_out,
                                                     &m_widths);
            },
            [&](std::size_t size) { return done(size); });
    }

    Status
    longBlock(RFTSFSO::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        // Measured again first, so that a line that grew since the first pass is never written.
        Fixed::ColumnMeasure measure;
        if (Status status = measureRange(file, offset, length, measure); !status.ok())
            return status;
        const std::vector<std::uint64_t>& own = measure.widths();
        bool fits = own.size() <= m_widths.size();
        for (std::size_t column = 0; fits && column < own.size(); ++column)
            fits = own[column] <= m_widths[column];
        if (!fits)
            return ChangedWhileConverting(file.name());
        bool lineFeed = false;
        if (Status status = endsInLineFeed(file, offset, length, lineFeed); !status.ok())
            return status;
        if (Status status = writeRows(file, offset, length, &m_widths, lineFeed ? 1 : 0, final,
                                      m_options.separator, m_out, m_observer);
            !status.ok())
            return status;
        consumed += length;
        m_observer.bytesDone(length);
        return m_observer.reported ? stopAfterReport() : m_out.status();
    }

    std::uint64_t consumed = 0;

private:
    Status done(std::size_t size)
    {
        consumed += size;
        m_observer.bytesDone(size);
        m_observer.pumpEvents();
        return m_observer.reported ? stopAfterReport() : m_out.status();
    }

    const std::vector<std::uint64_t>& m_widths;
    const ConversionOptions& m_options;
    OutputBuffer& m_out;
    FailureWatch& m_observer;
};

Status convertWholeFile(RFTSFSO::ByteSource& input,
                        OutputBuffer& out,
                        const ConversionOptions& options,
                        FailureWatch& observer)
{
    const unsigned workers = WorkerCount(options);
    WidthsCollector collector(observer);
    if (Status status = readBlocks(input, collector, workers); !status.ok())
        return status;
    if (Status status = input.checkUnchanged(collector.consumed); !status.ok())
        return status;
    if (Status status = input.rewind(); !status.ok())
        return status;
    WholeFileWriter writer(collector.widths, options, out, observer);
    if (Status status = readBlocks(input, writer, workers); !status.ok())
        return status;
    return input.checkUnchanged(writer.consumed);
}

// Copies what is left of input into spool, for a layout that reads its input twice.
Status spoolAll(RFTSFSO::ByteSource& input, RFTSFSO::InputFile& spool, ConversionObserver& observer)
{
    if (Status status = spool.openSpool(input.name()); !status.ok())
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

Status convertStream(RFTSFSO::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer)
{
    if (const std::optional<OptionsProblem> problem = ValidateOptions(options))
        return Status::error("'" + input.name() + "' is not converted: " + problem->message);
    std::string text;
    OutputBuffer out(text, &sink);
    FailureWatch watch(observer);
    Status status;
    const bool classic = IsClassicLayout(options);
    if (options.wholeFile) {
        RFTSFSO::InputFile spool;
        RFTSFSO::ByteSource* source = &input;
        if (!input.seekable()) {
            status = spoolAll(input, spool, watch);
            source = &spool;
        }
        if (status.ok())
            status = classic ? convertWholeFile(*source, out, options, watch)
                             : Records::Convert(*source, out, options, watch);
    } else if (!classic) {
        status = Records::Convert(input, out, options, watch);
    } else {
        BlockConverter converter(options, out, watch);
        status = readBlocks(input, converter, WorkerCount(options));
        if (status.ok())
            status = input.checkUnchanged(converter.consumed);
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
    if (!status.ok())
        return status;
    return out.flush();
}

} // namespace

std::string OutputFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    return std::string(fileName) + ".txt";
}

Status ConvertStream(RFTSFSO::ByteSource& input,
                     ByteSink& sink,
                     const ConversionOptions& options,
                     ConversionObserver& observer)
{
    // The layout's own steps trap their failures; the buffers around them may still find no memory.
    try {
        return convertStream(input, sink, options, observer);
    } catch (const std::bad_alloc&) {
        return Status::error("'" + input.name() + "' is not converted: there is not enough memory");
    }
}

Status ConvertFile(const std::filesystem::path& input,
                   const std::filesystem::path& output,
                   const ConversionOptions& options,
                   ConversionObserver& observer,
                   RFTSFSO::SpecialFiles special)
{
    RFTSFSO::InputFile file;
    if (Status status = file.open(input, special); !status.ok())
        return status;
    if (SameFile(input, output))
        return Status::error("'" + input.string() + "' is not converted: " + std::string(kReplacesInputText));
    RFTSFSO::OutputFile target;
    if (Status status = target.create(output); !status.ok())
        return status;
    if (Status status = ConvertStream(file, target, options, observer); !status.ok())
        return status;
    return target.commit();
}

bool SameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace padwright
