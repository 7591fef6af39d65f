#pragma once

// A block laid out in its own widths, its text parsed once at most. A plain text (the classic
// reading, or a standard CSV text for which RecordReader::PlainCsvText holds) needs no parser. At
// commas, in bytes, with CR LF row ends and nothing right-aligned, a plain CSV block goes through
// the classic layout's block writer (ClassicLayout::layOutPlainCsv), which keeps the delimiters it
// finds while measuring and writes each cell from them through a pointer. Any other plain text is
// measured by RecordReader::ReadClassicText and written by RecordWriter::RecordImage::readClassic,
// which both find the delimiters and line feeds of 64 bytes at a time: scanning it twice costs less
// than keeping its fields in between. Any other text goes through RecordReader's parser once:
// ParsedBlock measures the columns on the way (RecordMeasure's measurer) and keeps the parser's
// calls as a list of places in the block, which it then plays to a writer (RecordWriter's record
// image, or its row layout), so that the writer gets the calls a second reading would make.

#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/csv/RecordMeasure.h"
#include "conversion/csv/RecordReader.h"
#include "conversion/options/ConversionPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright::BlockRecords {

// Where a block lies.
struct BlockText
{
    std::string_view text; // whole records, about a block's worth
    bool final = false;    // it ends the file
    bool fileStart = false;
    std::uint64_t firstLine = 1;
    bool slackFollows = false; // at least 16 readable bytes follow text
};

// A block's records as its reading hands them over, and the widths of its columns. Reused from
// block to block: the parser makes at most about one call for each byte, so it holds about ten
// bytes for each byte of the largest block read, at most.
class ParsedBlock
{
public:
    // The one of the calling thread, whose lists stay allocated for its next block.
    static ParsedBlock& ofThisThread();

    // Lays block out into out through the classic layout's block writer, when plan and its
    // text allow it and its output is at most room bytes; returns whether it did.
    bool
    layOutPlainCsv(const BlockText& block, const ConversionPlan& plan, OutputBuffer& out, std::uint64_t room);

    // Reads block (in the reading plan gives), measuring its columns. Returns false when a
    // quoted field is left open at its end: parser() then says where. The block's text must stay
    // where it is until it has been written. REQUIRES: the text is shorter than 1 GiB.
    bool read(const BlockText& block, const ConversionPlan& plan);

    // Writes the records read, in the widths measured, to out: through a record image when the
    // width unit is bytes and a record fits one, else through a row layout. name: the input's, for
    // messages. Returns the writer's status: the widths fit every field, so only a right-aligned
    // field held in a temporary file that fails can fail it. REQUIRES: read() returned true.
    Status write(const ConversionPlan& plan, const std::string& name, OutputBuffer& out) const;

    const std::vector<std::uint64_t>& widths() const { return m_measure.widths; }
    std::uint64_t records() const { return m_measure.records; }
    // Of the block laid out or read last.
    std::uint64_t lineFeeds() const { return m_lineFeeds; }
    const RecordReader::RecordParser& parser() const { return *m_parser; }

    // The parser's calls, as RecordParser makes them to its handler.
    void text(std::string_view run)
    {
        m_measure.text(run);
        const auto offset =
            reinterpret_cast<std::uintptr_t>(run.data()) - reinterpret_cast<std::uintptr_t>(m_text);
        if (offset < m_size) [[likely]] {
            m_calls.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(run.size())});
            return;
        }
        // A blank for a line break inside quotes, a doubled quote's quote, the bytes of a character
        // a closing quote split: bytes the parser made, outside the block.
        m_calls.push_back(
            {static_cast<std::uint32_t>(m_made.size()), kMade | static_cast<std::uint32_t>(run.size())});
        m_made.append(run);
    }
    void endField()
    {
        m_measure.endField();
        m_calls.push_back({0, kFieldEnd});
    }
    void endRecord(bool lastField, bool finalRow)
    {
        m_measure.endRecord(lastField, finalRow);
        m_calls.push_back({0, kRecordEnd | (lastField ? kLastField : 0) | (finalRow ? kFinalRow : 0)});
    }

private:
    // A run of text at `at`, size bytes long (kMade: in m_made, else in the block), or an end.
    struct Call
    {
        std::uint32_t at;
        std::uint32_t size;
    };
    // A block is about 64 KiB, so its runs and offsets leave the top bits of size free.
    static constexpr std::uint32_t kSizeBits = (1u << 30) - 1;
    static constexpr std::uint32_t kMade = 1u << 30;
    static constexpr std::uint32_t kFieldEnd = 1u << 31;
    static constexpr std::uint32_t kRecordEnd = kFieldEnd | 4;
    static constexpr std::uint32_t kLastField = 1;
    static constexpr std::uint32_t kFinalRow = 2;
    static constexpr std::size_t kSlack = 16; // readable bytes after every run

    // Makes the parser's calls again, in order, to handler.
    template <class Handler> void play(Handler& handler) const
    {
        const char* const texts[2] = {m_text, m_made.data()};
        for (const Call& call : m_calls) {
            if (call.size < kFieldEnd) [[likely]]
                handler.text(std::string_view(texts[call.size >> 30] + call.at, call.size & kSizeBits));
            else if (call.size == kFieldEnd)
                handler.endField();
            else
                handler.endRecord(call.size & kLastField, call.size & kFinalRow);
        }
    }

    const char* m_text = nullptr;
    std::size_t m_size = 0;
    bool m_final = false;
    bool m_plain = false;          // read by RecordReader::ReadClassicText, not kept in m_calls
    std::vector<char> m_slackCopy; // the text's copy, when no slack follows it
    std::vector<Call> m_calls;     // the parser's calls
    std::string m_made;            // bytes the parser made
    RecordMeasure::RecordCount m_measure{WidthUnit::Bytes};
    std::uint64_t m_lineFeeds = 0;
    std::vector<std::uint64_t> m_classicWidths; // the classic layout's, of its last block
    std::optional<RecordReader::RecordParser> m_parser;
};

} // namespace padwright::BlockRecords
