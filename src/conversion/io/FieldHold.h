#pragma once

// A field's text, held until it can be written (for the record writers, see
// conversion/layout/RecordWriter.h).
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/PieceSize.h"
#include "conversion/core/Status.h"
#include "platform/Platform.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// The text of a field, held until it can be written (a right-aligned field until its width is
// known): in memory up to limit bytes, the rest in an unnamed temporary file, opened for the first
// field that needs it and then rewritten from its start by each next one, so that it holds one
// field at a time. name: the input's, for messages; held and until say what is held and why, for
// the message of a failed temporary file (string literals: they are not copied).
class FieldHold
{
public:
    explicit FieldHold(const std::string& name,
                       std::string_view held = "a right-aligned field",
                       std::string_view until = "its width is known",
                       std::size_t limit = kPieceSize)
        : m_name(name)
        , m_held(held)
        , m_until(until)
        , m_limit(limit)
    {
    }

    Status append(std::string_view run);
    // Writes the held text to out and lets it go.
    Status writeTo(OutputBuffer& out);

private:
    // The failure of the temporary file, saying what it holds.
    Status failure(const std::error_code& error) const;

    const std::string& m_name;
    std::string_view m_held;
    std::string_view m_until;
    std::size_t m_limit;
    std::string m_text;
    platform::File m_spill;
    std::uint64_t m_spilled = 0; // of this field, from the file's start
};

} // namespace padwright
