#pragma once

// Finding how a file should be read: its delimiter, whether its fields are quoted (standard CSV)
// and whether its first record holds column names, from a sample of its first records; and the
// lines that are no records (see conversion/sample/SkippedLines.h): title lines to skip, comment
// lines before the data, a delimiter that ends every line one too many.
//
// The sample is the text after a UTF-8 byte-order mark, cut to at most kSampleSize bytes of whole
// records: it ends at the last line feed outside quotes (the whole text when it is the whole
// input). Each candidate delimiter reads the sample twice, with and without quotes, and scores by
// how consistently its records split into one number of fields and by how much its fields look
// like values. Nothing consistent, or one column: comma.

#include "conversion/core/Status.h"
#include "conversion/io/BlockFiles.h"
#include "conversion/options/ConversionOptions.h"
#include "conversion/text/Encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace padwright::Detection {

inline constexpr std::size_t kSampleSize = 65536;

struct Dialect
{
    char delimiter = ',';
    bool quoted = false;            // a " opens a field somewhere: read as standard CSV
    bool header = false;            // the first record holds column names
    std::uint64_t skipLines = 0;    // title lines above the table
    std::optional<char> comment;    // comment lines stand before the data
    bool trailingDelimiter = false; // every line ends with one delimiter too many

    bool operator==(const Dialect&) const = default;
};

// The dialect of the input whose first bytes are text (at most kSampleSize bytes after a byte-order
// mark are looked at). complete: text is the whole input, so its last record needs no line end.
// delimiter: when known, only the quotes and the header are found, for it. encoding: the input's
// (null: UTF-8); text in another is decoded first, as far as it decodes, and its characters are
// looked at.
Dialect Detect(std::string_view text,
               bool complete,
               std::optional<char> delimiter = std::nullopt,
               const Encoding* encoding = nullptr);

// Reads the start of input into sample (as ReadSample) and finds its dialect there (as Detect).
// When no " is in the sample and input goes on and can be read again (a file, not a pipe), the
// rest is read too: a " that opens a field further on makes it standard CSV as well, since quoted
// fields often first come after many records that need none. Reads input up to its end then:
// rewind it to convert it. REQUIRES: input has not been read from.
Status DetectIn(BlockFiles::ByteSource& input,
                std::optional<char> delimiter,
                const Encoding* encoding,
                std::string& sample,
                Dialect& dialect);

// The options an input of the dialect is read with: those given, with the delimiter found (it
// replaces one given), standard CSV when quoted, the header when there is one, and the lines to
// skip, the comment mark and the trailing delimiter found (lines to skip and a comment mark given
// win).
ConversionOptions ReadWith(ConversionOptions options, const Dialect& dialect);

// The options the dialect is read with, as the command line takes them, separated by single blanks:
// "--csv" when quoted, "-d WORD" (see DelimiterWord), "--skip-lines N", "--comment '#'",
// "--trailing-delimiter", "--header" with a header: "-d comma", "--csv -d semicolon --header",
// "-d tab --skip-lines 1 --header".
std::string Words(const Dialect& dialect);

// The command line's word for a delimiter: comma, semicolon, tab, pipe, colon, space, or the
// character itself.
std::string DelimiterWord(char delimiter);

// The delimiter a word names: one of DelimiterWord's words, or one character (one byte).
std::optional<char> DelimiterNamed(std::string_view word);

// Reads the start of input into text: kSampleSize bytes, and a byte-order mark's more, or all of
// it when shorter (then complete is set). Reads front to back, so the bytes are gone from a pipe:
// see ReplayedSource.
Status ReadSample(BlockFiles::ByteSource& input, std::string& text, bool& complete);

// A source that has been read from: the bytes read first (held), then the rest of the source. Read
// once, front to back, whatever the source.
class ReplayedSource final : public BlockFiles::ByteSource
{
public:
    // REQUIRES: held are the bytes read from input so far, from its start.
    ReplayedSource(BlockFiles::ByteSource& input, std::string held)
        : m_input(input)
        , m_held(std::move(held))
    {
    }

    Status read(char* buffer, std::size_t size, std::size_t& got) override;
    bool seekable() const override { return false; }
    Status readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override;
    Status rewind() override;
    const std::string& name() const override { return m_input.name(); }

private:
    BlockFiles::ByteSource& m_input;
    std::string m_held;
    std::size_t m_given = 0; // of m_held
};

} // namespace padwright::Detection
