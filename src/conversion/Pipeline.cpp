#include "conversion/Pipeline.h"

#include <algorithm>
#include <system_error>

namespace padwright::Pipeline {

void OrderedWriter::writeHeld(Slot& slot)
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

bool Replay(std::span<const Event> events, ConversionObserver& observer)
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
    return failed || !replayed;
}

BlockPipeline::BlockPipeline(unsigned workers, std::function<void(Slot&)> work, ByteSink* sink)
    : m_workers(workers)
    , m_work(std::move(work))
    , m_writer(sink)
    , m_slots(std::size_t{workers} + 2)
{
    for (Slot& slot : m_slots)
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

void BlockPipeline::run()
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
            // Nothing of it is written, and later blocks wait for a turn that never comes: the
            // caller gives the file up and stops the writer.
        }
        lock.lock();
        slot.done = true;
        m_done.notify_one();
    }
}

} // namespace padwright::Pipeline
