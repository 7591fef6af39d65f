#include "conversion/blocks/Pipeline.h"

#include "conversion/core/PieceSize.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace padwright::Pipeline {

void OrderedWriter::writeHeld(BlockSlot& slot)
{
    if (!m_sink || slot.pieces.empty())
        return;
    // The held blocks up to the first one that was not held, or that reported a failure: their
    // turns follow each other, and their output lies in one run, written at once.
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::size_t events = 0;
    bool failed = false;
    for (const Piece& piece : slot.pieces) {
        if (!piece.held)
            break;
        const std::span<const Event> logged =
            std::span<const Event>(slot.events).subspan(events, piece.eventCount);
        failed = std::any_of(logged.begin(), logged.end(),
                             [](const Event& event) { return event.kind == Event::Kind::Report; });
        if (failed)
            break;
        ++count;
        bytes += piece.outputSize;
        events += piece.eventCount;
    }
    if (count == 0 && !failed)
        return;
    std::unique_lock lock(m_mutex);
    m_turned.wait(lock, [&] { return m_stopped || m_turn == slot.pieces.front().sequence; });
    if (m_stopped)
        return;
    if (!m_halted && bytes > 0) {
        // The turn is these blocks' alone: writing outside the lock lets the others go on.
        lock.unlock();
        Status status = m_sink->write(std::string_view(slot.output).substr(0, bytes));
        lock.lock();
        if (!status.ok()) {
            m_status = std::move(status);
            m_halted = true;
        }
    }
    if (failed) { // nothing of it, nor of any later block, is written: the caller stops at it
        m_halted = true;
        ++count;
    }
    for (std::size_t i = 0; i < count; ++i)
        slot.pieces[i].written = true;
    m_turn += count;
    m_turned.notify_all();
}

void OrderedWriter::passed(std::uint64_t sequence)
{
    {
        std::lock_guard lock(m_mutex);
        m_turn = sequence + 1;
    }
    m_turned.notify_all();
}

Status OrderedWriter::status()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_status.ok())
            return m_status;
    }
    return m_sink ? m_sink->accepting() : Status{};
}

void OrderedWriter::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_turned.notify_all();
}

char* Bytes::extend(std::size_t size)
{
    if (m_size + size > m_capacity) {
        const std::size_t capacity = std::max(m_size + size, 2 * m_capacity);
        std::unique_ptr<char[]> data(new char[capacity + kReadSlack]);
        std::memset(data.get() + capacity, 0, kReadSlack);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    char* const at = m_data.get() + m_size;
    m_size += size;
    return at;
}

namespace {

// Reads up to size bytes at offset, fewer only at the end of the file.
Status readFully(
    BlockFiles::ByteSource& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        std::size_t n = 0;
        if (Status status = file.readAt(offset + got, buffer + got, size - got, n); !status.ok())
            return status;
        if (n == 0)
            break;
        got += n;
    }
    return {};
}

} // namespace

Status ReadExactly(BlockFiles::ByteSource& file, std::uint64_t offset, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    if (Status status = readFully(file, offset, buffer, size, got); !status.ok())
        return status;
    return got == size ? Status{} : ChangedWhileConverting(file.name());
}

std::vector<char>& CutBuffer()
{
    thread_local std::vector<char> buffer;
    return buffer;
}

Status CutBlock(BlockFiles::ByteSource& file, std::uint64_t start, std::vector<char>& buffer, Cut& cut)
{
    using BlockFiles::kBlockSize;
    constexpr std::size_t kWindow = 4096; // the last bytes of a block, where its last line feed mostly is
    const std::uint64_t windowStart = start + kBlockSize - kWindow;
    // Grown only as far as a cut needs: most need the window, so small files stay cheap.
    auto room = [&](std::size_t size) {
        if (buffer.size() < size)
            buffer.resize(size);
        return buffer.data();
    };
    std::size_t got = 0;
    if (Status status = readFully(file, windowStart, room(kWindow + 1), kWindow + 1, got); !status.ok())
        return status;
    if (got == 0) { // the file ends before the window: its rest is the final block
        if (Status status = readFully(file, start, room(kBlockSize - kWindow), kBlockSize - kWindow, got);
            !status.ok())
            return status;
        cut = {got, true, false};
        return {};
    }
    if (got <= kWindow) { // at most kBlockSize bytes remain: they are the final block
        cut = {windowStart + got - start, true, false};
        return {};
    }
    // More remain: the block ends after the last line feed within its first kBlockSize bytes.
    if (const void* lineFeed = ::memrchr(buffer.data(), '\n', kWindow)) {
        cut = {windowStart + static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer.data()) +
                   1 - start,
               false, false};
        return {};
    }
    if (Status status = ReadExactly(file, start, room(kBlockSize - kWindow), kBlockSize - kWindow);
        !status.ok())
        return status;
    if (const void* lineFeed = ::memrchr(buffer.data(), '\n', kBlockSize - kWindow)) {
        cut = {static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer.data()) + 1, false,
               false};
        return {};
    }
    // A line longer than a block: it ends after the next line feed, or at the end of the file.
    std::uint64_t at = start + kBlockSize;
    for (;;) {
        if (Status status = readFully(file, at, room(kPieceSize), kPieceSize, got); !status.ok())
            return status;
        if (got == 0) {
            cut = {at - start, true, true};
            return {};
        }
        if (const void* lineFeed = std::memchr(buffer.data(), '\n', got)) {
            const std::uint64_t end =
                at + static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer.data()) + 1;
            // Final when nothing follows its line feed.
            if (Status status = readFully(file, end, buffer.data(), 1, got); !status.ok())
                return status;
            cut = {end - start, got == 0, true};
            return {};
        }
        at += got;
    }
}

Status Received(const BlockSlot& slot)
{
    if (slot.outOfMemory)
        throw std::bad_alloc();
    return slot.read;
}

bool Replay(std::span<const Event> events, ConversionObserver& observer, Step step)
{
    bool failed = false;
    Trap trap(step.location, observer);
    const bool replayed = trap.step(step.label, [&] {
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
    return failed || !replayed;
}

BlockPipeline::BlockPipeline(unsigned workers, std::function<void(BlockSlot&)> work, ByteSink* sink)
    : m_workers(workers)
    , m_work(std::move(work))
    , m_writer(sink)
    , m_slots(std::size_t{workers} + 2)
{
    for (BlockSlot& slot : m_slots)
        slot.writer = &m_writer;
}

BlockPipeline::~BlockPipeline()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_queued.notify_all();
    m_writer.stop();
    for (std::thread& thread : m_threads)
        thread.join();
}

void BlockPipeline::addPiece(std::size_t size, std::uint64_t start, bool final, RecordSpan records)
{
    Piece piece;
    piece.records = records;
    piece.size = size;
    piece.final = final;
    piece.start = start;
    piece.sequence = m_sequence++;
    m_filling->pieces.push_back(piece);
    if (final || m_filling->pieces.size() == BlockSlot::kBlocks)
        submit();
}

void BlockPipeline::submit()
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

Status BlockPipeline::readPieces(BlockSlot& slot)
{
    slot.text.clear();
    for (const Piece& piece : slot.pieces) {
        if (Status status = ReadExactly(*slot.source, piece.start, slot.text.extend(piece.size), piece.size);
            !status.ok())
            return status;
    }
    return {};
}

void BlockPipeline::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stop || m_taken < m_submitted; });
        if (m_stop)
            return;
        BlockSlot& slot = m_slots[m_taken++ % m_slots.size()];
        lock.unlock();
        slot.output.clear();
        slot.events.clear();
        slot.outOfMemory = false;
        slot.read = {};
        try {
            if (slot.source)
                slot.read = readPieces(slot);
            if (slot.read.ok())
                m_work(slot);
        } catch (...) {
            slot.outOfMemory = true; // the layout traps its own failures; this is a buffer's
            // Nothing of it is written, and later blocks wait for a turn that never comes: the
            // caller gives the file up and stops the writer.
        }
        lock.lock();
        slot.done = true;
        m_done.notify_one();
    }
}

} // namespace padwright::Pipeline
