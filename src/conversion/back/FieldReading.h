#pragma once

// Reading a record's fields by the layout (ReadFields, RecordLayout in FixedRecords.h), and the
// cuts in the width unit that the converter's loop finds records with.

#include "conversion/back/FixedRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace padwright::FixedRecords {

// ReadFields, for a record that may have been cut short (cutAtEnd): then a character of another
// encoding left cut short at its end is no fault. kSlack: sixteen readable bytes precede the record.
template <bool kSlack>
bool ReadRecordFields(std::string_view record,
                      const RecordLayout& layout,
                      RecordFields& fields,
                      bool cutAtEnd);
extern template bool ReadRecordFields<true>(std::string_view, const RecordLayout&, RecordFields&, bool);
extern template bool ReadRecordFields<false>(std::string_view, const RecordLayout&, RecordFields&, bool);

// The bytes at the start of a UTF-8 text that lie within width units of it: those that fit, and a
// character that begins within them and runs past their end, with the zero-width characters after
// it. reachesEnd: they are the whole text, so that more of it might still belong to them.
std::size_t SpanOf(
    std::string_view text, WidthUnit unit, std::uint64_t width, std::uint64_t& spanWidth, bool& reachesEnd);

// Decodes bytes of encoding into out (cleared first). False at a sequence it does not allow, or at
// a character left cut short at the end unless the bytes were cut there (cutAtEnd): invalidAt then
// says where, from bytes' start.
bool Decode(const Encoding& encoding,
            std::string_view bytes,
            std::string& out,
            std::size_t& invalidAt,
            bool cutAtEnd);

} // namespace padwright::FixedRecords
