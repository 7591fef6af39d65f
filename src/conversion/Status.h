#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace padwright {

// The outcome of an operation that can fail for expected reasons (a missing file, a full disk).
// The message names the operation, the path and the system's reason.
class [[nodiscard]] Status
{
public:
    Status() = default;
    static Status error(std::string message) { return Status(std::move(message)); }
    // A failure whose cause has already gone to the user (through a FailureSink): callers that
    // report failures themselves need not show it again.
    static Status reportedError(std::string message)
    {
        Status status(std::move(message));
        status.m_reported = true;
        return status;
    }
    // "what 'path': reason", with the system's text for the reason.
    static Status fromError(std::string_view what, std::string_view path, const std::error_code& error);

    bool ok() const { return !m_failed; }
    const std::string& message() const { return m_message; }
    bool reported() const { return m_reported; }

private:
    explicit Status(std::string message)
        : m_message(std::move(message))
        , m_failed(true)
    {
    }

    std::string m_message;
    bool m_failed = false;
    bool m_reported = false;
};

// "'name' changed while being converted: nothing is written for it".
Status ChangedWhileConverting(std::string_view name);

} // namespace padwright
