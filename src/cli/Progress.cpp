/*
 * Draws the progress line from a thread started only when show is set; it redraws every 250 ms
 * until stop. m_mutex guards the stream and the line state: run holds it except while waiting, so
 * printLine callers must hold errorsMutex().
 */
#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>

namespace padwright::cli {

Progress::Progress(std::ostream& errors, std::size_t files, bool show)
    : m_errors(errors)
    , m_files(files)
{
    if (show)
        m_thread = std::thread([this] { run(); });
}

void Progress::stop()
{
    // With no thread running, stop does nothing, so the destructor may call it after an explicit
    // stop.
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    clearLine();
    m_width = 0;
}

void Progress::printLine(const std::string& line)
{
    clearLine();
    m_errors << line << "\n";
    // Redraws the progress line below the message so it stays last.
    if (m_width > 0)
        m_errors << m_last << std::flush;
}

void Progress::clearLine()
{
    // Spaces erase the old text, since "\r" alone would leave the tail of a longer line behind.
    if (m_width > 0)
        m_errors << "\r" << std::string(m_width, ' ') << "\r";
}

void Progress::run()
{
    std::unique_lock lock(m_mutex);
    // wait_for returns true once m_stopping is set, ending the loop; a timeout returns false and
    // redraws.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stopping; }))
        print();
}

void Progress::print()
{
    const double elapsed = seconds();
    const double megabytes = static_cast<double>(bytes.load()) / 1e6;
    char line[160];
    const int width =
        std::snprintf(line, sizeof line, "%zu/%zu files, %.1f MB, %.0f MB/s   ", filesDone.load(), m_files,
                      megabytes, elapsed > 0 ? megabytes / elapsed : 0.0);
    m_last = line;
    m_width = static_cast<std::size_t>(std::max(width, 0));
    m_errors << "\r" << m_last << std::flush;
}

} // namespace padwright::cli
