#pragma once

// One file on every core: one worker thread per core (see WorkerCount), unless the options give
// their number. The calling thread cuts the file into blocks and hands them, a slot of a few at a
// time, to the workers, which lay them out side by side and write their output to the sink in
// file order, each block in its turn: the sink is called from one thread at a time, not always the
// calling one. The calling thread takes the slots back in order and makes the observer calls the
// workers logged (the window's observer touches widgets, so only the calling thread may call it).
// A block a worker cannot hold (too much padding, or a failure to be told with the file's own line
// numbers) is laid out by the calling thread in its turn. A fixed number of slots bounds the
// memory: when all are in flight, the caller finishes the oldest before it reads on.

#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"

#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace padwright::Pipeline {

// The output of a slot's blocks that a worker holds at most, so that the blocks in flight stay
// within a few megabytes.
inline constexpr std::uint64_t kHeldBySlot = 2 * OutputBuffer::kFlushSize;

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

// The records of a block, numbered from the input's first: for a visitor that finds each block's
// place elsewhere by them (the check after writing finds its output).
struct RecordSpan
{
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// One block of a slot, and what a worker made of it.
struct Piece
{
    std::size_t size = 0;
    bool final = false;
    std::uint64_t start = 0;          // its offset in the file
    std::uint64_t sequence = 0;       // its turn to be written
    bool held = true;                 // its output is in the slot; else the caller lays it out in its turn
    bool written = false;             // a worker wrote its output (or skipped it after a failure)
    std::size_t outputSize = 0;       // its bytes of the slot's output
    std::size_t eventCount = 0;       // its events of the slot's events
    std::uint64_t lines = 0;          // line feeds in it, for a layout that counts them
    std::size_t widthCount = 0;       // its widths of the slot's widths, for a layout that measures them
    std::uint64_t transliterated = 0; // characters its reading transliterated (see RecordParser)
    RecordSpan records;               // as the caller gave them
};

class OrderedWriter;

// Bytes that grow without being cleared first: a block read from the file fills them itself.
// kReadSlack readable bytes always follow them, for loads of 16 bytes at a time.
class Bytes
{
public:
    static constexpr std::size_t kReadSlack = 16;

    std::string_view view() const { return {m_data.get(), m_size}; }
    void clear() { m_size = 0; }
    // Makes room for size more bytes at the end and returns where they go.
    char* extend(std::size_t size);
    void append(std::string_view bytes)
    {
        if (!bytes.empty())
            std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
    }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// A few consecutive blocks in flight, handed to a worker as one, and what the worker made of them:
// a worker is handed work, and the caller waits for it, once per few blocks rather than once per
// block.
struct BlockSlot
{
    static constexpr std::size_t kBlocks = 4;

    Bytes text;                               // the blocks, one after another
    BlockFiles::ByteSource* source = nullptr; // set: the worker reads the blocks from it first
    Status read;                              // how that reading went
    std::vector<Piece> pieces;
    std::string output;
    std::vector<Event> events;         // the layout's observer calls, in order
    std::vector<std::uint64_t> widths; // measured: the slot's, or each block's in turn
    bool outOfMemory = false;          // outside the layout's own trap
    bool done = false;                 // under the pipeline's mutex
    OrderedWriter* writer = nullptr;
};

// Calls each(text, piece) for every block of slot, in order.
template <class Each> void ForEachPiece(BlockSlot& slot, Each&& each)
{
    std::size_t at = 0;
    for (Piece& piece : slot.pieces) {
        each(slot.text.view().substr(at, piece.size), piece);
        at += piece.size;
    }
}

// Keeps a worker's observer calls for the calling thread.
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

// Writes the workers' blocks to a sink in file order: block n waits until every block before it is
// written. The caller writes the blocks it lays out itself in their turn too: it finishes slots in
// order, so every block before such a block is written by then, and it passes the turn on.
class OrderedWriter
{
public:
    // sink null: the workers write nothing, and the caller appends every block to its buffer.
    explicit OrderedWriter(ByteSink* sink)
        : m_sink(sink)
    {
    }

    bool direct() const { return m_sink != nullptr; }

    // On a worker: writes the held blocks of slot in their turn, up to the first one it did not
    // hold or whose layout reported a failure (which stops every later block).
    void writeHeld(BlockSlot& slot);
    // On the calling thread: the block of turn sequence is written.
    void passed(std::uint64_t sequence);
    // The first failed write, or the sink's refusal of later ones, or ok.
    Status status();
    // Wakes and releases the workers waiting for their turn: the file is given up.
    void stop();

private:
    ByteSink* const m_sink;
    std::mutex m_mutex;
    std::condition_variable m_turned;
    std::uint64_t m_turn = 0; // the block whose turn it is
    Status m_status;
    bool m_halted = false; // a layout failed, or a write: nothing more is written
    bool m_stopped = false;
};

// Lays out every block of slot on a worker: layOut(text, piece, log, out, room) appends a block's
// output of at most room bytes to out and returns whether it held it (else it is left for the
// caller); then writes the held blocks in their turn.
template <class LayOut> void LayOutPieces(BlockSlot& slot, LayOut&& layOut)
{
    EventLog log(slot.events);
    OutputBuffer out(slot.output);
    ForEachPiece(slot, [&](std::string_view text, Piece& piece) {
        const std::size_t output = slot.output.size();
        const std::size_t events = slot.events.size();
        const std::uint64_t room = output < kHeldBySlot ? kHeldBySlot - output : 0;
        piece.held = layOut(text, piece, log, out, room);
        piece.outputSize = slot.output.size() - output;
        piece.eventCount = slot.events.size() - events;
    });
    slot.writer->writeHeld(slot);
}

// Makes a block's logged observer calls on the calling thread, as if the block had been laid out
// here: a progress or pump that throws is trapped as the layout's own would be, reported as step.
// Returns whether a failure was reported.
bool Replay(std::span<const Event> events, ConversionObserver& observer, Step step);

// What became of a slot on its worker, on the calling thread: a failed reading of its blocks, or
// ok. A buffer that found no memory there throws std::bad_alloc here.
Status Received(const BlockSlot& slot);

// Finishes the blocks of slot in order on the calling thread: a block a worker laid out is
// replayed (its output written unless a worker wrote it), one it could not hold is laid out now by
// layOut(text, piece). done(size, piece) ends each block; a failure stops at it. A replayed call that
// throws is reported as step.
template <class LayOut, class Done>
Status FinishPieces(
    BlockSlot& slot, ConversionObserver& observer, OutputBuffer& out, Step step, LayOut&& layOut, Done&& done)
{
    if (Status status = Received(slot); !status.ok())
        return status;
    std::size_t output = 0;
    std::size_t events = 0;
    Status status;
    ForEachPiece(slot, [&](std::string_view text, Piece& piece) {
        if (!status.ok())
            return;
        if (piece.held) {
            const bool failed =
                Replay(std::span<const Event>(slot.events).subspan(events, piece.eventCount), observer, step);
            if (!failed && !piece.written)
                out.write(std::string_view(slot.output).substr(output, piece.outputSize));
        } else {
            layOut(text, piece);
        }
        output += piece.outputSize;
        events += piece.eventCount;
        if (!piece.written && slot.writer->direct()) {
            // Handed on before the workers' next block: the buffer is empty whenever they write.
            // After a failed write the turn stays here, so that nothing more is written.
            status = out.flush();
            if (status.ok())
                slot.writer->passed(piece.sequence);
        }
        if (status.ok())
            status = slot.writer->status();
        if (status.ok())
            status = done(text.size(), piece);
    });
    return status;
}

// Slots go to worker threads, which work on them side by side and come back to the calling thread
// in file order. The workers start with the first slot handed over, so a file of one block takes
// no thread.
class BlockPipeline
{
public:
    // sink: where the workers write the output in turn (null: the visitor's finish appends it).
    BlockPipeline(unsigned workers, std::function<void(BlockSlot&)> work, ByteSink* sink);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    bool idle() const { return m_finished == m_submitted && !m_filling; }

    // Adds a copy of text, at offset start of the file, to the slot being filled, and hands the slot
    // to the workers when it is full or final. finish(BlockSlot&) -> Status takes finished slots in
    // order. records: the block's, for the piece.
    template <class Finish>
    Status
    add(std::string_view text, std::uint64_t start, bool final, Finish&& finish, RecordSpan records = {})
    {
        if (Status status = fill(nullptr, finish); !status.ok())
            return status;
        m_filling->text.append(text);
        addPiece(text.size(), start, final, records);
        return {};
    }

    // As add, for the block [start, start + size) of source, which the worker reads itself.
    template <class Finish>
    Status addRange(
        BlockFiles::ByteSource& source, std::uint64_t start, std::size_t size, bool final, Finish&& finish)
    {
        if (Status status = fill(&source, finish); !status.ok())
            return status;
        addPiece(size, start, final);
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
    // Makes sure there is a slot being filled, of blocks copied in (source null) or to be read.
    template <class Finish> Status fill(BlockFiles::ByteSource* source, Finish& finish)
    {
        if (m_filling && m_filling->source != source)
            submit();
        if (!m_filling) {
            if (m_submitted - m_finished == m_slots.size()) {
                if (Status status = finishOldest(finish); !status.ok())
                    return status;
            }
            m_filling = &m_slots[m_submitted % m_slots.size()];
            m_filling->text.clear();
            m_filling->pieces.clear();
            m_filling->source = source;
        }
        return {};
    }
    void addPiece(std::size_t size, std::uint64_t start, bool final, RecordSpan records = {});
    void submit();
    void run();
    // On a worker: the blocks of a slot that names its source.
    static Status readPieces(BlockSlot& slot);

    template <class Finish> Status finishOldest(Finish& finish)
    {
        BlockSlot& slot = m_slots[m_finished % m_slots.size()];
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [&] { return slot.done; });
            slot.done = false;
        }
        ++m_finished;
        return finish(slot);
    }

    const unsigned m_workers;
    const std::function<void(BlockSlot&)> m_work;
    OrderedWriter m_writer;
    std::vector<BlockSlot> m_slots;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_queued; // a slot for the workers, or the stop
    std::condition_variable m_done;   // a slot for the caller
    std::uint64_t m_submitted = 0;    // written by the caller under the mutex
    std::uint64_t m_taken = 0;        // under the mutex
    std::uint64_t m_finished = 0;     // the caller's own
    std::uint64_t m_sequence = 0;     // the caller's own: the next block's turn
    BlockSlot* m_filling = nullptr;   // the caller's own: the slot it is adding blocks to
    bool m_stop = false;
};

// Where a block of a seekable source ends, by the rule of BlockFiles::readInBlocks (without record
// ends), found by reading little more than the bytes around the end.
struct Cut
{
    std::uint64_t length = 0;
    bool final = false;
    bool longLine = false; // a line longer than a block: a block of its own, for longBlock
};
Status CutBlock(BlockFiles::ByteSource& file, std::uint64_t start, std::vector<char>& buffer, Cut& cut);

// A buffer for the cuts, kept by each thread from one file to the next, so that a small file
// costs no large allocation.
std::vector<char>& CutBuffer();

// Reads [offset, offset + size) of file into buffer; fails when the file ends sooner (it changed).
Status ReadExactly(BlockFiles::ByteSource& file, std::uint64_t offset, char* buffer, std::size_t size);

// What ReadBlocks asks of its visitor. The blocks of a file, in order, as BlockFiles::readInBlocks
// gives them: block(text, final), and longBlock(file, offset, length, final) or longPiece(piece)
// and longEnd(final) for a line longer than a block. With workers, most blocks go through slots
// instead: work(slot) lays a slot's blocks out on a worker (several workers call it at once),
// finish(slot) takes the slot back on the calling thread in file order, and flush() hands on the
// output of a long line the visitor laid out itself, before the workers write again. All but work
// return a failure to stop the file.
template <class Visitor>
concept SlotVisitor = std::derived_from<Visitor, BlockFiles::BlockVisitor> &&
    requires(Visitor& visitor,
             BlockSlot& slot,
             BlockFiles::ByteSource& file,
             std::string_view text,
             std::uint64_t offset,
             bool final)
{
    requires std::same_as<decltype(visitor.block(text, final)), Status>;
    requires std::same_as<decltype(visitor.longBlock(file, offset, offset, final)), Status>;
    requires std::same_as<decltype(visitor.work(slot)), void>;
    requires std::same_as<decltype(visitor.finish(slot)), Status>;
    requires std::same_as<decltype(visitor.flush()), Status>;
};

// What the visitors that write a file's blocks share: the input bytes done so far, the end of each
// block, and flush().
class WritingVisitor : public BlockFiles::BlockVisitor
{
public:
    Status flush() { return m_out.flush(); }

    std::uint64_t consumed = 0; // input bytes done, for ByteSource::checkUnchanged

protected:
    WritingVisitor(OutputBuffer& out, FailureWatch& observer)
        : m_out(out)
        , m_observer(observer)
    {
    }

    // Ends a block of size input bytes: counts it, tells the observer, and pumps events. The file
    // goes on while the engine has reported no failure (one report is enough) and out takes the
    // writes.
    Status done(std::uint64_t size)
    {
        count(size);
        m_observer.pumpEvents();
        return goOn();
    }
    // As done, for a line longer than a block, or a piece of one, which pumped events itself.
    Status endLongBlock(std::uint64_t length)
    {
        count(length);
        return goOn();
    }

    // Whether the file goes on: see done.
    Status goOn() const { return m_observer.reported ? Status::reportedError({}) : m_out.status(); }

    OutputBuffer& m_out;
    FailureWatch& m_observer;

private:
    void count(std::uint64_t size)
    {
        consumed += size;
        m_observer.bytesDone(size);
    }
};

// Sends a visitor's blocks through a pipeline, in slots (see SlotVisitor). A long line, and a file
// of one block, go to the visitor itself, after every block before them.
template <SlotVisitor Visitor> class Pipelined final : public BlockFiles::BlockVisitor
{
public:
    Pipelined(Visitor& visitor, unsigned workers, ByteSink* sink)
        : m_visitor(visitor)
        , m_pipeline(
              workers, [&visitor](BlockSlot& slot) { visitor.work(slot); }, sink)
    {
    }

    Status block(std::string_view text, bool final) override
    {
        const std::uint64_t start = m_offset;
        m_offset += text.size();
        if (final && m_pipeline.idle())
            return m_visitor.block(text, final);
        if (Status status = m_pipeline.add(text, start, final, m_finish); !status.ok())
            return status;
        return final ? drain() : Status{};
    }

    Status
    longBlock(BlockFiles::ByteSource& file, std::uint64_t offset, std::uint64_t length, bool final) override
    {
        m_offset += length;
        if (Status status = drain(); !status.ok())
            return status;
        if (Status status = m_visitor.longBlock(file, offset, length, final); !status.ok())
            return status;
        return m_visitor.flush();
    }

    Status longPiece(std::string_view piece) override
    {
        if (!m_inLongLine) {
            m_inLongLine = true;
            if (Status status = drain(); !status.ok())
                return status;
        }
        m_offset += piece.size();
        return m_visitor.longPiece(piece);
    }

    Status longEnd(bool final) override
    {
        m_inLongLine = false;
        if (Status status = m_visitor.longEnd(final); !status.ok())
            return status;
        return m_visitor.flush();
    }

    Status drain() { return m_pipeline.drain(m_finish); }

    // Cuts a seekable file into the blocks readInBlocks gives, reading only around their ends:
    // each worker reads its blocks itself, so the file is read on every core.
    Status readRanges(BlockFiles::ByteSource& file)
    {
        std::vector<char>& buffer = CutBuffer();
        std::uint64_t start = 0;
        for (;;) {
            Cut cut;
            if (Status status = CutBlock(file, start, buffer, cut); !status.ok())
                return status;
            Status status;
            if (cut.longLine) {
                status = longBlock(file, start, cut.length, cut.final);
            } else if (cut.final && m_pipeline.idle()) {
                buffer.resize(static_cast<std::size_t>(cut.length));
                status = ReadExactly(file, start, buffer.data(), buffer.size());
                if (status.ok())
                    status = block({buffer.data(), buffer.size()}, true);
            } else {
                m_offset += cut.length;
                status = m_pipeline.addRange(file, start, static_cast<std::size_t>(cut.length), cut.final,
                                             m_finish);
            }
            if (!status.ok())
                return status;
            if (cut.final)
                return drain();
            start += cut.length;
        }
    }

private:
    Visitor& m_visitor;
    std::function<Status(BlockSlot&)> m_finish = [this](BlockSlot& slot) { return m_visitor.finish(slot); };
    std::uint64_t m_offset = 0;
    bool m_inLongLine = false; // between a long line's first piece and its end
    BlockPipeline m_pipeline;
};

// Reads input's blocks into visitor, through workers when there are more than one, which write to
// sink (null: the visitor's finish appends every block to its own buffer).
template <SlotVisitor Visitor>
Status ReadBlocks(BlockFiles::ByteSource& input,
                  Visitor& visitor,
                  unsigned workers,
                  ByteSink* sink,
                  BlockFiles::RecordEnds* ends = nullptr)
{
    if (workers <= 1)
        return BlockFiles::readInBlocks(input, visitor, ends);
    Pipelined<Visitor> pipelined(visitor, workers, sink);
    if (input.seekable() && !ends)
        return pipelined.readRanges(input);
    if (Status status = BlockFiles::readInBlocks(input, pipelined, ends); !status.ok())
        return status;
    return pipelined.drain();
}

} // namespace padwright::Pipeline
