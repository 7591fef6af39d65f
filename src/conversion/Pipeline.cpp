#include "conversion/Pipeline.h"

#include <system_error>

namespace padwright::Pipeline {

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

BlockPipeline::BlockPipeline(unsigned workers, std::function<void(Slot&)> work)
    : m_workers(workers)
    , m_work(std::move(work))
    , m_slots(std::size_t{workers} + 2)
{
}

BlockPipeline::~BlockPipeline()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_queued.notify_all();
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
        }
        lock.lock();
        slot.done = true;
        m_done.notify_one();
    }
}

} // namespace padwright::Pipeline
