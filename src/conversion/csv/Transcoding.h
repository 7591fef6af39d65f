#pragma once

// Conversions in another encoding than UTF-8 (see conversion/text/Encoding.h): the engine reads and lays
// out UTF-8, a DecodedSource turns the input's encoding into it, and an EncodedSink turns the
// output into its encoding as it is written.

#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionPlan.h"
#include "conversion/text/Encoding.h"
#include "conversion/text/Transliteration.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace padwright {

// Writes UTF-8 text to a sink in another encoding. Text may come cut anywhere: the bytes of a
// character cut at a write's end wait for the next. A character the encoding cannot hold fails the
// write (unmappable() then names it) unless replace: it is then written as the encoding's
// replacement, and counted; or, given oneForOne, as its closest character (see
// Transliteration::encodeOneForOne), and counted.
class EncodedSink final : public ByteSink
{
public:
    EncodedSink(ByteSink& sink,
                const Encoding& encoding,
                bool replace,
                const Transliteration* oneForOne = nullptr)
        : m_sink(sink)
        , m_encoding(encoding)
        , m_replace(replace)
        , m_oneForOne(oneForOne)
    {
    }

    Status write(std::string_view bytes) override;
    Status accepting() const override { return m_sink.accepting(); }
    // Ends the text: a character left cut short fails.
    Status finish();

    std::uint64_t replaced() const { return m_replaced; }
    // The first character the encoding could not hold, when that failed a write.
    std::optional<char32_t> unmappable() const { return m_unmappable; }

private:
    ByteSink& m_sink;
    const Encoding& m_encoding;
    bool m_replace;
    const Transliteration* m_oneForOne;
    std::string m_held; // the start of a character cut at the last write's end
    std::string m_encoded;
    std::uint64_t m_replaced = 0;
    std::optional<char32_t> m_unmappable;
};

// "'name': the character U+0141 'Ł', which IBM037 cannot hold, is in it: nothing is written for
// it", the fault without a place.
Status UnmappableIn(const std::string& name, char32_t character, const Encoding& encoding);

// Reads input by plan's reading and finds the first field character that encoding cannot hold:
// the failure names the input, the character, its line and column. ok when there is none.
// firstLine, fileStart: where input starts (see RecordReader::Start). written: the input columns that
// are written (null: all).
Status FindUnmappable(BlockFiles::ByteSource& input,
                      const ReadingPlan& plan,
                      const Encoding& encoding,
                      std::uint64_t firstLine,
                      bool fileStart,
                      const std::vector<bool>* written = nullptr);

// A UTF-8 input read in a single-byte encoding that keeps ASCII (see AsciiSingleByte), so that
// widths in bytes are the encoding's. It reads front to back only. A character the encoding cannot
// hold stops the reading (unmappable() then names it) unless replace: it is then read as the
// encoding's replacement, and counted. dropMark: a byte-order mark at the start is dropped (the
// standard CSV reading drops it, and so does the classic one with a layout).
class EncodedSource final : public BlockFiles::ByteSource
{
public:
    EncodedSource(BlockFiles::ByteSource& input, const Encoding& encoding, bool replace, bool dropMark)
        : m_input(input)
        , m_encoding(encoding)
        , m_replace(replace)
        , m_dropMark(dropMark)
    {
    }

    Status read(char* buffer, std::size_t size, std::size_t& got) override;
    bool seekable() const override { return false; }
    Status readAt(std::uint64_t, char*, std::size_t, std::size_t&) override;
    Status rewind() override;
    const std::string& name() const override { return m_input.name(); }
    Status checkUnchanged(std::uint64_t) const override { return m_input.checkUnchanged(m_consumed); }
    bool changedSinceOpened() const override { return m_input.changedSinceOpened(); }

    std::uint64_t replaced() const { return m_replaced; }
    std::optional<char32_t> unmappable() const { return m_unmappable; }

private:
    BlockFiles::ByteSource& m_input;
    const Encoding& m_encoding;
    bool m_replace;
    bool m_dropMark;
    std::string m_raw;
    std::string m_held; // the start of a character cut at the last piece's end
    std::string m_encoded;
    std::size_t m_encodedAt = 0;
    std::uint64_t m_consumed = 0;
    std::uint64_t m_replaced = 0;
    std::optional<char32_t> m_unmappable;
    bool m_ended = false;
};

// An input in another encoding, read as UTF-8. It reads front to back only (not seekable). A byte
// sequence the encoding does not allow fails the reading, naming the line and the column (its
// character in the line, from 1) where it stands.
class DecodedSource final : public BlockFiles::ByteSource
{
public:
    DecodedSource(BlockFiles::ByteSource& input, const Encoding& encoding);

    Status read(char* buffer, std::size_t size, std::size_t& got) override;
    bool seekable() const override { return false; }
    Status readAt(std::uint64_t, char*, std::size_t, std::size_t&) override;
    Status rewind() override;
    const std::string& name() const override { return m_input.name(); }
    Status checkUnchanged(std::uint64_t) const override { return m_input.checkUnchanged(m_consumed); }
    bool changedSinceOpened() const override { return m_input.changedSinceOpened(); }

private:
    // Where the decoded text ends now: its line and the characters of that line so far.
    void count(std::string_view decoded);

    BlockFiles::ByteSource& m_input;
    const Encoding& m_encoding;
    std::unique_ptr<Encoding::Decoder> m_decoder;
    std::string m_raw;
    std::string m_decoded;
    std::size_t m_decodedAt = 0;
    std::uint64_t m_consumed = 0; // bytes of input read
    std::uint64_t m_line = 1;
    std::uint64_t m_column = 0; // characters of the line so far
    bool m_ended = false;
};

} // namespace padwright
