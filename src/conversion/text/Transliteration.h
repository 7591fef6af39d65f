#pragma once

// Characters that an encoding cannot hold, turned into the closest it can (--unmappable
// transliterate): é becomes e in US-ASCII and stays é in ISO-8859-1, ß becomes ss, “ and ” become ".
// Built from the Unicode tables of libutf8proc and a table of our own, never from iconv's //TRANSLIT
// or the locale, so that every system writes the same text. A character's candidates, closest first:
//   1. itself;
//   2. its canonical decomposition with fewer accents, recomposed (ệ gives ê, then e);
//   3. our own table, for letters and signs that do not decompose (ß ss, Ł L, Æ AE, “ ", – -, € EUR);
//   4. a combining mark alone is dropped: its letter stays;
//   5. its compatibility decomposition (ﬁ fi, ½ 1/2, a no-break space a blank), each of its characters
//      by 1 to 4;
// and when none of them can be held, the encoding's replacement ('?' in the code pages that hold
// it, else U+FFFD). A candidate is used only when the encoding holds every character of it.

#include "conversion/text/Encoding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace padwright {

class Transliteration
{
public:
    // REQUIRES: encoding is not null.
    explicit Transliteration(std::shared_ptr<const Encoding> encoding);

    const Encoding& encoding() const { return *m_encoding; }

    // Whether every character of utf8 is held as it is, as far as a quick look tells: ASCII, in an
    // encoding that holds all of ASCII. False does not mean that anything changes.
    bool keeps(std::string_view utf8) const;

    // Appends utf8 (UTF-8) to out, each character the encoding cannot hold as its closest text
    // (UTF-8): the text the encoding then holds whole. Returns how many characters were changed.
    // A byte that begins no UTF-8 character is one the encoding cannot hold: it becomes the
    // replacement.
    std::uint64_t transliterate(std::string_view utf8, std::string& out) const;

    // The closest text (UTF-8) that the encoding holds for character (see above).
    std::string closest(char32_t character) const;

    // Appends utf8 to out in the encoding's bytes, each character it cannot hold as its closest
    // when that is one character, else as the replacement: a text that keeps its width in
    // characters, as an output's own texts must (the separator, the pads). changed counts them.
    void encodeOneForOne(std::string_view utf8, std::string& out, std::uint64_t& changed) const;

private:
    bool holds(char32_t character) const;
    bool holdsAll(std::u32string_view characters) const;
    // Candidates 1 to 4; false when none can be held.
    bool nearby(char32_t character, std::string& out) const;
    bool withFewerMarks(char32_t character, std::string& out) const;
    // closest(character), found once on each thread for the last characters it met.
    const std::string& remembered(char32_t character) const;

    std::shared_ptr<const Encoding> m_encoding;
    std::uint64_t m_identity; // which transliteration a thread's remembered texts belong to
    bool m_holdsAscii = false;
    std::string m_replacement; // in UTF-8
};

} // namespace padwright
