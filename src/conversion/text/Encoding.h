#pragma once

// Character encodings other than UTF-8, for the output (--encoding), the input (--input-encoding)
// and fixed-width files read back: any the system's iconv knows. The engine works in UTF-8; an
// Encoding turns its text into the encoding's bytes and back. Every character of the Basic
// Multilingual Plane is looked up in a table built once when the encoding is opened, so that
// encoding a text costs a lookup a character; characters beyond it go through iconv.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

class Encoding
{
public:
    // The encoding iconv knows by name, letter case and '-' and '_' ignored ("iso_8859-1",
    // "ISO88591" and "iso-8859-1" are one); null for a name it does not know.
    static std::shared_ptr<const Encoding> Open(std::string_view name);

    virtual ~Encoding() = default;

    // The name it was opened with, as iconv took it.
    virtual const std::string& name() const = 0;
    // UTF-8 itself: nothing to translate.
    virtual bool isUtf8() const = 0;
    // Whether the line feed, the carriage return and the blank are not their ASCII bytes (EBCDIC
    // pages such as IBM037): such a page cannot end rows the way text files do.
    virtual bool foreignControls() const = 0;
    // Whether every character it holds takes one byte (a single-byte code page), and whether ASCII's
    // characters are their own bytes in it.
    virtual bool singleByte() const = 0;
    virtual bool keepsAscii() const = 0;
    // The bytes the encoding gives a character, 0 when it cannot hold it.
    virtual std::size_t encodedLength(char32_t character) const = 0;
    // What it writes for a character it cannot hold with --unmappable replace: its own
    // replacement ('?' for single-byte code pages, in their bytes).
    virtual std::string_view replacement() const = 0;
    // The bytes iconv starts a text with in this encoding: the byte-order mark of UTF-16 and UTF-32
    // when the name gives no byte order, empty for every other encoding. encode() never writes it:
    // a writer puts it at the start of a file. A decoder drops it at the start, and reads a text
    // that lacks it in the byte order encode() writes.
    virtual std::string_view byteOrderMark() const = 0;

    // Appends utf8's characters in this encoding to out. A character it cannot hold stops it:
    // returns that character's byte offset in utf8 (and appends what came before), or npos when
    // all was appended. With replace, such characters are written as replacement() instead, and
    // replaced counts them. A byte that does not begin a valid UTF-8 sequence counts as a
    // character that cannot be held.
    virtual std::size_t encode(std::string_view utf8,
                               std::string& out,
                               bool replace = false,
                               std::uint64_t* replaced = nullptr) const = 0;

    // Turns this encoding's bytes, fed in pieces cut anywhere, into UTF-8.
    class Decoder
    {
    public:
        virtual ~Decoder() = default;
        // Appends piece's characters to out as UTF-8; the bytes of a character that piece cuts
        // wait for the next piece. Returns false at a byte sequence the encoding does not allow:
        // invalidAt() then says where, counted in bytes from the first piece's start, and out
        // holds the characters before it.
        virtual bool decode(std::string_view piece, std::string& out) = 0;
        // The end of the bytes: appends to out what the decoder still held (an encoding that
        // combines a letter with the accents after it holds the last letter until it sees what
        // follows). False when a character is left cut short.
        virtual bool finish(std::string& out) = 0;
        virtual std::uint64_t invalidAt() const = 0;
    };
    virtual std::unique_ptr<Decoder> decoder() const = 0;
};

// Whether widths in bytes of text in encoding (null: UTF-8) are its characters: a single-byte code
// page, in which a layout's pad is one of its bytes whatever it takes in UTF-8.
inline bool CharactersAreBytes(const Encoding* encoding)
{
    return encoding && !encoding->isUtf8() && encoding->singleByte();
}

// encoding when it is another than UTF-8; null for UTF-8 (or none).
inline const Encoding* OtherThanUtf8(const Encoding* encoding)
{
    return encoding && !encoding->isUtf8() ? encoding : nullptr;
}

// The byte-order mark that may open a UTF-8 file: no part of its text.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether an encoding gives every character one byte, and ASCII's its own: its text can be laid
// out as bytes, delimiters, quotes and row ends where they are in UTF-8.
inline bool AsciiSingleByte(const Encoding& encoding)
{
    return encoding.singleByte() && encoding.keepsAscii();
}

// The character U+XXXX (at least four hexadecimal digits), as messages name it.
std::string CharacterName(char32_t character);

} // namespace padwright
