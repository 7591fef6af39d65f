#pragma once

// A right-aligned field's text, held until its width is known (for the record writers, see
// conversion/layout/RecordWriter.h).
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "platform/Platform.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// The text of a right-aligned field, held until its width is known: in memory up to kPieceSize,
// the rest in an unnamed temporary file, opened for the first field that needs it and then
// rewritten from its start by each next one, so that it holds one field at a time. name: the
// input's, for messages.
class FieldHold
{
public:
    explicit FieldHold(const std::string& name)
        : m_name(name)
    {
    }

    Status append(std::string_view run);
    // Writes the held text to out and lets it go.
    Status writeTo(OutputBuffer& out);

private:
    // The failure of the temporary file, saying what it holds.
    Status failure(const std::error_code& error) const;

    const std::string& m_name;
    std::string m_text;
    platform::File m_spill;
    std::uint64_t m_spilled = 0; // of this field, from the file's start
};

} // namespace padwright
