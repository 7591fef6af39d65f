#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace padwright {

// What in a file's data stopped its conversion, and where: the front ends word it themselves from
// these facts, and never read a message back.
struct Fault
{
    enum class Kind
    {
        TooWide,        // a field wider than its given width: needed, given, unit
        TooLong,        // a field longer than its layout field: needed, given, unit, layoutField
        ExtraFields,    // more fields than given widths: given (the widths)
        ExtraLayout,    // more fields than the layout places
        Unterminated,   // a quoted field never closed, at its start
        TooManyFields,  // more fields than whole-file widths keep
        Unmappable,     // a character the output's encoding cannot hold: character, encoding
        InvalidBytes,   // bytes that are no text in the input's encoding: encoding
        HeaderMismatch, // the header row lacks a column the layout names: layoutField
        HeaderTooLong,  // a header row longer than is kept
        Refused,        // a choice this file cannot be converted with (what says which)
        CheckFailed,    // the output read back differs: written, readBack
        ShortRecord,    // a fixed-width record shorter than the layout: needed, given, unit
        LongRecord,     // a fixed-width record holding more than is kept of it: given (bytes kept)
        BadValue,       // a value its typed field cannot write or read: layoutField
    };

    Fault() = default;
    explicit Fault(Kind kind)
        : kind(kind)
    {
    }

    Kind kind = Kind::Refused;
    std::uint64_t line = 0; // from 1; 0 when the fault has no line
    std::size_t column = 0; // from 1; 0 when the fault has no column
    std::string what;       // the engine's words for the fault, without the file and place
    std::uint64_t needed = 0;
    std::uint64_t given = 0;
    std::string unit;        // of needed and given, in the engine's words
    std::string layoutField; // the layout's name for the field
    std::string record;      // the record of the layout other than the detail record ("trailer")
    std::string character;   // as CharacterName gives it
    std::string encoding;    // the encoding's name
    std::string written;     // CheckFailed: what was written and what was read back, quoted
    std::string readBack;
};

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
    // A failure caused by the file's data: message for those who print it, fault for those who
    // word it themselves.
    static Status dataFault(std::string message, const Fault& fault)
    {
        Status status(std::move(message));
        status.m_fault = std::make_shared<const Fault>(fault);
        return status;
    }
    // "what 'path': reason", with the system's text for the reason.
    static Status fromError(std::string_view what, std::string_view path, const std::error_code& error);

    bool ok() const { return !m_failed; }
    const std::string& message() const { return m_message; }
    bool reported() const { return m_reported; }
    // The fault of the file's data that this failure tells; null for a failure of another kind
    // (a file that cannot be read or written, memory).
    const Fault* fault() const { return m_fault.get(); }

private:
    explicit Status(std::string message)
        : m_message(std::move(message))
        , m_failed(true)
    {
    }

    std::string m_message;
    bool m_failed = false;
    bool m_reported = false;
    std::shared_ptr<const Fault> m_fault; // shared: a Status is copied as it is passed up
};

// "'name' is not converted: why", for a choice that this file cannot be converted with.
Status Refused(std::string_view name, std::string why);

// "'name' changed while being converted: nothing is written for it".
Status ChangedWhileConverting(std::string_view name);

} // namespace padwright
