#pragma once

#include "conversion/blocks/Pipeline.h"
#include "conversion/check/OutputCheck.h"
#include "conversion/check/QuickPlan.h"
#include "conversion/check/WrittenFields.h"
#include "conversion/text/TextWidth.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace padwright::OutputCheck {

// One block's records compared with the output's, on a worker: what the record readers' handlers
// (QuickBlock.cpp) share. Each field's text is compared with the bytes at its start as the layout writes it
// (see WrittenField), and each record's row end with the row end; the gaps are not read back.
// matched() says whether every record was exactly as written.
class QuickRecords
{
public:
    // readable: the block's text and the bytes after it that may be read.
    QuickRecords(const QuickPlan& plan,
                 const ReadBack& readBack,
                 Pipeline::RecordSpan records,
                 std::string_view readable);

    // Whether every record was exactly as written, and the block gave as many as foreseen.
    bool matched() const { return m_matched && m_next == m_end; }
    const Status& status() const { return m_status; }

protected:
    static constexpr std::size_t kMostQuickBytes = 16;

    // Text that a field takes of run, when it already holds had bytes: all of it, or where the
    // writer cuts (at the length, never inside a character).
    [[gnu::always_inline]] std::string_view
    taken(std::size_t index, std::string_view run, std::uint64_t had, bool& cut) const
    {
        const std::uint64_t room = m_plan.layout[index].length - had;
        if (run.size() <= room)
            return run;
        cut = true;
        return run.substr(0, m_plan.codePage ? static_cast<std::size_t>(room)
                                             : TextWidth::Prefix(run, WidthUnit::Bytes, room).bytes);
    }

    // Field index as written, in the output's bytes.
    WrittenField written(std::size_t index, std::string_view text, bool present) const
    {
        WrittenField written(m_plan.layout[index], text, text.size(), present);
        if (present)
            written.pad = std::string_view(&m_plan.places[index].pad, 1);
        return written;
    }

    // Whether the record's bytes hold field index as written. REQUIRES: record().
    [[gnu::always_inline]] bool fieldMatches(std::size_t index, std::string_view text, bool present)
    {
        const QuickPlan::Place& place = m_plan.places[index];
        if (place.quick && present && text.size() <= place.length && readable(text))
            return quickField(m_record + place.start, text, place);
        return writtenAt(index, text, present);
    }

    // As fieldMatches, any field.
    [[gnu::noinline]] bool writtenAt(std::size_t index, std::string_view text, bool present);

    // The record under way's bytes read back, whole: false when there are none, or more records
    // than foreseen.
    bool record()
    {
        if (m_record)
            return true;
        if (m_next == m_end)
            return false;
        if (m_next >= m_bufferEnd && !readBack())
            return false;
        const std::uint64_t at = (m_next - m_bufferFirst) * m_plan.recordBytes;
        m_record = m_buffer.data() + at;
        m_recordBytes = m_buffered - at;
        return true;
    }

    // Ends the record under way: its row end must follow it, unless it is the final row one pad
    // short, which the caller compared.
    void endRecord(bool matched, bool rowEndDone = false)
    {
        const std::size_t bytes = static_cast<std::size_t>(m_plan.recordBytes);
        const std::string& rowEnd = m_plan.rowEnd;
        if (!rowEndDone) {
            // A record that never arrived has no bytes (m_record is null): none to look at.
            matched = matched && m_record && m_recordBytes >= bytes;
            for (std::size_t i = 0; i < rowEnd.size() && matched; ++i)
                matched = m_record[bytes - rowEnd.size() + i] == rowEnd[i];
        }
        m_matched = matched;
        m_record = nullptr;
        ++m_next;
    }

    const QuickPlan& m_plan;
    std::string_view m_readable;     // the block's text and the bytes after it that may be read
    const char* m_record = nullptr;  // the record under way's bytes read back
    std::uint64_t m_recordBytes = 0; // of them, up to the end of the bytes read (at most the record's)
    std::uint64_t m_next;            // the record whose output comes next
    std::uint64_t m_end;
    bool m_matched = true;

    // Whether 16 bytes from text's start may be read.
    [[gnu::always_inline]] bool readable(std::string_view text) const
    {
        return text.data() >= m_readable.data() &&
               text.data() + kMostQuickBytes <= m_readable.data() + m_readable.size();
    }

    // Whether the 16 bytes at at begin with text and then pads to the length of place (a quick
    // one), when 16 bytes from text's start may be read. REQUIRES: text.size() <= place.length.
    [[gnu::always_inline]] static bool
    quickField(const char* at, std::string_view text, const QuickPlan::Place& place)
    {
        const unsigned textBits = (1u << text.size()) - 1;
        const unsigned fieldBits = (1u << place.length) - 1;
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
        const __m128i pads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(place.pads.data()));
        const auto sameText = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want)));
        const auto samePad = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pads)));
        return ((sameText & textBits) | (samePad & fieldBits & ~textBits)) == fieldBits;
#else
        static_cast<void>(textBits);
        static_cast<void>(fieldBits);
        if (std::memcmp(at, text.data(), text.size()) != 0)
            return false;
        for (std::size_t i = text.size(); i < place.length; ++i) {
            if (at[i] != place.pad)
                return false;
        }
        return true;
#endif
    }

private:
    // Reads the output's records from m_next on, as many as are read at once and the block holds.
    bool readBack();

    const ReadBack& m_readBack;
    std::string m_image;             // a field as written, for comparing it
    std::vector<char>& m_buffer;     // kept by the thread from one block to the next
    std::uint64_t m_bufferFirst = 0; // the record at the buffer's start
    std::uint64_t m_bufferEnd = 0;   // the record after the last the buffer holds, even in part
    std::uint64_t m_buffered = 0;    // bytes
    Status m_status;
};

} // namespace padwright::OutputCheck
