#pragma once

// The progress line of padwright-cli on standard error: "2/5 files, 12.3 MB, 410 MB/s", rewritten
// in place four times a second by a thread of its own while the files convert.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace padwright::cli {

class Progress
{
public:
    // files: how many files the run converts. show: whether the line is shown at all.
    Progress(std::ostream& errors, std::size_t files, bool show);
    ~Progress() { stop(); }

    // Clears the line for good; the counts stay readable.
    void stop();

    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

    // Prints a line of its own, clearing the progress line first. Call with errorsMutex() held.
    void printLine(const std::string& line);

    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::size_t> filesDone{0};
    std::mutex& errorsMutex() { return m_mutex; }

private:
    void clearLine();
    void run();
    void print();

    std::ostream& m_errors;
    std::size_t m_files;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
    std::string m_last;      // the progress line on screen
    std::size_t m_width = 0; // its width; 0 when none is shown
};

} // namespace padwright::cli
