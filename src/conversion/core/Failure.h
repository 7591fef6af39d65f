#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace padwright {

// A numbered step of a procedure, as failure reports name it.
struct Step
{
    std::string_view location; // the procedure's location text, ending in one blank
    int label = 0;
};

// One failed step of a procedure that carries an error trap: where it failed and why.
struct Failure
{
    std::string_view location; // the procedure's location text, ending in one blank
    int label = 0;             // the numbered step that failed
    std::string description;   // what the failing operation said
};

// Where trapped failures go: the window shows a box, the command line prints, tests record.
struct FailureSink
{
    virtual ~FailureSink() = default;
    virtual void report(const Failure& failure) = 0;
};

// Runs the numbered steps of one procedure. A step that throws is reported with its label, and the
// procedure goes on with its next step; the trap stays armed for the rest of the procedure.
class Trap
{
public:
    Trap(std::string_view location, FailureSink& sink)
        : m_location(location)
        , m_sink(sink)
    {
    }

    // Returns false when the step failed (and was reported).
    template <class Body> bool step(int label, Body&& body) noexcept
    {
        try {
            body();
            return true;
        } catch (const std::exception& e) {
            reportFailure(label, e.what());
        } catch (...) {
            reportFailure(label, "Unknown error");
        }
        return false;
    }

private:
    void reportFailure(int label, const char* description) noexcept
    {
        try {
            m_sink.report(Failure{m_location, label, description});
        } catch (...) {
            // A failure while reporting has nowhere left to go.
        }
    }

    std::string_view m_location;
    FailureSink& m_sink;
};

} // namespace padwright
