#pragma once

// Where converted text goes: a ByteSink takes it in pieces, in order; an OutputBuffer gathers the
// small pieces a layout makes and hands them on in large ones.

#include "conversion/core/Status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// Receives converted text in pieces, in order. A conversion on several threads calls write() from
// one thread at a time, not always the thread that started it.
struct ByteSink
{
    virtual ~ByteSink() = default;
    virtual Status write(std::string_view bytes) = 0;
    // Whether the sink still takes writes: one that refuses them from now on says why, so that a
    // conversion stops between blocks instead of laying out what would never be written. Safe to
    // call from any thread.
    virtual Status accepting() const { return {}; }
};

// Collects output; with a sink it hands every kFlushSize bytes on, so memory stays bounded however
// much padding a text produces. The first failed write is kept and later output is dropped.
class OutputBuffer
{
public:
    static constexpr std::size_t kFlushSize = std::size_t{1} << 20;

    explicit OutputBuffer(std::string& text, ByteSink* sink = nullptr)
        : m_text(text)
        , m_sink(sink)
    {
    }

    std::string& text() { return m_text; }
    ByteSink* sink() const { return m_sink; }
    void maybeFlush()
    {
        if (m_sink && m_text.size() >= kFlushSize)
            static_cast<void>(flush()); // a failure is kept in status()
    }
    // Hands bytes on after the text held so far, without copying them when there is a sink.
    void write(std::string_view bytes);
    // Appends count blanks, handing full pieces on as it goes; stops once a write has failed.
    void appendBlanks(std::uint64_t count) { appendRepeated(" ", count); }
    // Appends piece count times, as appendBlanks does.
    void appendRepeated(std::string_view piece, std::uint64_t count);
    Status flush();
    const Status& status() const { return m_status; }

private:
    std::string& m_text;
    ByteSink* m_sink;
    Status m_status;
};

} // namespace padwright
