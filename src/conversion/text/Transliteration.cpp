/*
 * Replaces each character an encoding cannot hold with the nearest text it can hold. The steps, in
 * order, are the character itself, the same letter with fewer accents, a fixed table of ASCII
 * texts, and the parts of its compatibility decomposition; when none of these works, the
 * replacement '?' or U+FFFD is used. transliterate copies runs of held characters unchanged and
 * looks up the others through a per-thread cache keyed by the Transliteration's identity number.
 * encodeOneForOne instead lets the encoding write what it can, and puts exactly one character in
 * the output for each character the encoding stops at.
 */
#include "conversion/text/Transliteration.h"

#include "conversion/text/TextWidth.h"
#include "conversion/text/Utf8Bytes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <utf8proc.h>

namespace padwright {
namespace {

// One character and the ASCII text that stands for it; an empty text drops the character.
struct Entry
{
    char32_t character;
    std::string_view text;
};

// Letters and signs that Unicode does not decompose into Latin letters, or decomposes into
// something further from what people write (″ into ′′, ´ into a blank and an accent). Sorted.
constexpr Entry kTable[] = {
    {0x00A1, "!"},  {0x00A9, "(C)"}, {0x00AB, "<<"},  {0x00AD, ""},   {0x00AE, "(R)"}, {0x00B1, "+/-"},
    {0x00B4, "'"},  {0x00B7, "."},   {0x00BB, ">>"},  {0x00BF, "?"},  {0x00C6, "AE"},  {0x00D0, "D"},
    {0x00D7, "x"},  {0x00D8, "O"},   {0x00DE, "TH"},  {0x00DF, "ss"}, {0x00E6, "ae"},  {0x00F0, "d"},
    {0x00F8, "o"},  {0x00FE, "th"},  {0x0110, "D"},   {0x0111, "d"},  {0x0126, "H"},   {0x0127, "h"},
    {0x0131, "i"},  {0x0138, "k"},   {0x0141, "L"},   {0x0142, "l"},  {0x014A, "N"},   {0x014B, "n"},
    {0x0152, "OE"}, {0x0153, "oe"},  {0x0166, "T"},   {0x0167, "t"},  {0x0180, "b"},   {0x0189, "D"},
    {0x0191, "F"},  {0x0192, "f"},   {0x01E4, "G"},   {0x01E5, "g"},  {0x0237, "j"},   {0x02B9, "'"},
    {0x02BB, "'"},  {0x02BC, "'"},   {0x02C6, "^"},   {0x02C8, "'"},  {0x02DC, "~"},   {0x1E9E, "SS"},
    {0x200B, ""},   {0x200C, ""},    {0x200D, ""},    {0x2010, "-"},  {0x2012, "-"},   {0x2013, "-"},
    {0x2014, "-"},  {0x2015, "-"},   {0x2018, "'"},   {0x2019, "'"},  {0x201A, "'"},   {0x201B, "'"},
    {0x201C, "\""}, {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""}, {0x2022, "*"},   {0x2032, "'"},
    {0x2033, "\""}, {0x2035, "'"},   {0x2036, "\""},  {0x2039, "<"},  {0x203A, ">"},   {0x2043, "-"},
    {0x2044, "/"},  {0x2060, ""},    {0x20AC, "EUR"}, {0x2212, "-"},  {0x2215, "/"},   {0xFEFF, ""},
};

// Checked at compile time: characters must strictly increase, which rules out duplicates and keeps
// the lower_bound in tableText correct.
constexpr bool sortedTable()
{
    for (std::size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].character >= kTable[i].character)
            return false;
    return true;
}
static_assert(sortedTable(), "the table is searched by halves");

// Binary search of kTable; returns null when the character is absent, otherwise a pointer into the
// static table, which stays valid for the program's life.
const std::string_view* tableText(char32_t character)
{
    const auto* found = std::lower_bound(std::begin(kTable), std::end(kTable), character,
                                         [](const Entry& entry, char32_t c) { return entry.character < c; });
    return found != std::end(kTable) && found->character == character ? &found->text : nullptr;
}

bool isMark(char32_t character)
{
    // Nonspacing, spacing combining and enclosing marks all count.
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(character));
    return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
           category == UTF8PROC_CATEGORY_ME;
}

// Room for any one character's decomposition (the longest, U+FDFA, takes 18).
constexpr std::size_t kDecomposed = 32;

// character's canonical decomposition, or with compatibility its compatibility decomposition;
// empty when there is none.
std::u32string decomposition(char32_t character, bool compatibility)
{
    std::array<utf8proc_int32_t, kDecomposed> buffer{};
    int boundary = 0;
    // utf8proc reports the length the decomposition needs even when it exceeds the buffer, so such
    // a length, or an error, is treated as no decomposition, as is a character that decomposes to
    // itself.
    const utf8proc_ssize_t length = utf8proc_decompose_char(
        static_cast<utf8proc_int32_t>(character), buffer.data(), kDecomposed,
        static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | (compatibility ? UTF8PROC_COMPAT : 0)),
        &boundary);
    if (length <= 0 || static_cast<std::size_t>(length) > kDecomposed ||
        (length == 1 && static_cast<char32_t>(buffer[0]) == character))
        return {};
    return std::u32string(buffer.begin(), buffer.begin() + length);
}

// characters composed where they compose (NFC of a decomposed text).
std::u32string composed(std::u32string characters)
{
    // The copy relies on callers passing at most kDecomposed characters: a letter with up to four
    // marks, or one decomposition. On a utf8proc error the characters are returned uncomposed.
    std::array<utf8proc_int32_t, kDecomposed> buffer{};
    std::copy(characters.begin(), characters.end(), buffer.begin());
    const utf8proc_ssize_t length = utf8proc_normalize_utf32(
        buffer.data(), static_cast<utf8proc_ssize_t>(characters.size()), UTF8PROC_COMPOSE);
    if (length < 0)
        return characters;
    return std::u32string(buffer.begin(), buffer.begin() + length);
}

void appendUtf8(std::u32string_view characters, std::string& out)
{
    for (char32_t character : characters) {
        char bytes[4];
        out.append(bytes, Utf8Bytes::Write(character, bytes));
    }
}

// Each transliteration's own number, never used again: a thread's remembered texts name theirs.
std::atomic<std::uint64_t> gIdentities{1};

} // namespace

// m_holdsAscii is set only when the encoding holds all 128 ASCII characters. m_replacement is kept
// as UTF-8, not in the encoding's bytes, and stays empty when the encoding holds neither
// candidate.
Transliteration::Transliteration(std::shared_ptr<const Encoding> encoding)
    : m_encoding(std::move(encoding))
    , m_identity(gIdentities.fetch_add(1, std::memory_order_relaxed))
{
    m_holdsAscii = true;
    for (char32_t character = 0; character < 0x80; ++character)
        m_holdsAscii = m_holdsAscii && m_encoding->encodedLength(character) != 0;
    // As the code pages choose their own replacement (see IconvEncoding).
    for (const char32_t character : {char32_t{'?'}, char32_t{0xFFFD}}) {
        if (holds(character)) {
            appendUtf8(std::u32string(1, character), m_replacement);
            break;
        }
    }
}

bool Transliteration::holds(char32_t character) const
{
    // The ASCII test skips the encoding's lookup for the common case.
    return (character < 0x80 && m_holdsAscii) || m_encoding->encodedLength(character) != 0;
}

bool Transliteration::holdsAll(std::u32string_view characters) const
{
    return std::all_of(characters.begin(), characters.end(), [&](char32_t c) { return holds(c); });
}

bool Transliteration::keeps(std::string_view utf8) const
{
    const unsigned char* const end = Utf8Bytes::BytesOf(utf8) + utf8.size();
    // An empty text is kept whenever the encoding holds ASCII.
    return m_holdsAscii && Utf8Bytes::SkipAscii(Utf8Bytes::BytesOf(utf8), end) == end;
}

// The letter of a canonical decomposition with as many of its accents as the encoding holds with
// it: all subsets of them, the larger first, then the letter alone (or its own nearest).
bool Transliteration::withFewerMarks(char32_t character, std::string& out) const
{
    // With one mark this loop tries nothing and goes straight to the bare letter. The full set of
    // marks is never tried, since nearby has already found the whole character missing. Example
    // with two marks: all is 3, keep is 1, and the subsets with one bit are tried as 2 (the second
    // mark) and then 1 (the first). For U+1EC7, which decomposes to e, U+0323, U+0302, this tries
    // ê before ẹ.
    const std::u32string parts = decomposition(character, false);
    if (parts.empty())
        return false;
    const std::u32string_view marks = std::u32string_view(parts).substr(1);
    // At most four marks, so there are at most 15 subsets to try.
    constexpr std::size_t kMostMarks = 4;
    if (isMark(parts[0]) || marks.size() > kMostMarks || !std::all_of(marks.begin(), marks.end(), isMark))
        return false;
    const unsigned all = (1u << marks.size()) - 1;
    for (int keep = static_cast<int>(marks.size()) - 1; keep > 0; --keep) {
        for (unsigned subset = all; subset > 0; --subset) {
            if (std::popcount(subset) != keep)
                continue;
            std::u32string candidate(1, parts[0]);
            for (std::size_t i = 0; i < marks.size(); ++i)
                if (subset & (1u << i))
                    candidate += marks[i];
            candidate = composed(std::move(candidate));
            if (holdsAll(candidate)) {
                appendUtf8(candidate, out);
                return true;
            }
        }
    }
    // This recurses through nearby, so the bare letter may itself fall back to the table.
    return nearby(parts[0], out);
}

bool Transliteration::nearby(char32_t character, std::string& out) const
{
    if (holds(character)) {
        appendUtf8(std::u32string(1, character), out);
        return true;
    }
    if (withFewerMarks(character, out))
        return true;
    // The table is consulted only after accents fail. An empty entry (soft hyphen, zero-width
    // characters, U+FEFF) succeeds and writes nothing.
    if (const std::string_view* text = tableText(character)) {
        std::u32string characters(text->begin(), text->end()); // the table's texts are ASCII
        if (holdsAll(characters)) {
            out.append(*text);
            return true;
        }
    }
    // Returning true appends nothing, so a mark the encoding lacks simply disappears.
    return isMark(character); // dropped: the letter it marks stays
}

std::string Transliteration::closest(char32_t character) const
{
    std::string text;
    if (nearby(character, text))
        return text;
    // Compatibility decomposition covers characters such as ligatures and fullwidth forms. The
    // parts are composed again first, so an accented part is tried whole. Every part must succeed,
    // otherwise the partial text is discarded in favour of m_replacement.
    const std::u32string parts = decomposition(character, true);
    if (!parts.empty()) {
        text.clear();
        bool whole = true;
        for (char32_t part : composed(parts))
            whole = whole && nearby(part, text);
        if (whole)
            return text;
    }
    return m_replacement;
}

const std::string& Transliteration::remembered(char32_t character) const
{
    // A text holds the same few characters again and again (its accented letters): each slot keeps
    // the last one of its own, so that most are looked up once a block rather than once each.
    struct Slot
    {
        std::uint64_t identity = 0;
        char32_t character = 0;
        std::string text;
    };
    constexpr std::size_t kSlots = 256;
    thread_local std::array<Slot, kSlots> slots;
    // The slot index mixes the low two bytes: U+00E9 gives 0xE9 and U+0119 gives 0x19 ^ 0x01 =
    // 0x18. The identity check stops a slot filled by another Transliteration on this thread from
    // answering. The returned reference holds only until this thread's next call that reuses the
    // slot.
    Slot& slot = slots[(character ^ (character >> 8)) % kSlots];
    if (slot.identity != m_identity || slot.character != character) {
        slot.text = closest(character);
        slot.identity = m_identity;
        slot.character = character;
    }
    return slot.text;
}

std::uint64_t Transliteration::transliterate(std::string_view utf8, std::string& out) const
{
    const unsigned char* const begin = Utf8Bytes::BytesOf(utf8);
    const unsigned char* const end = begin + utf8.size();
    const unsigned char* p = begin;
    std::uint64_t changed = 0;
    while (p != end) {
        const unsigned char* const run = p; // characters held as they are
        char32_t character = 0;
        int length = 0;
        // The inner loop stretches the run over every character the encoding holds and stops at an
        // invalid sequence or an unheld character. A sequence cut short at the end gives length -1
        // and stops it too.
        while (p != end) {
            if (m_holdsAscii) {
                p = Utf8Bytes::SkipAscii(p, end);
                if (p == end)
                    break;
            }
            length = Utf8Bytes::Sequence(p, end, character);
            if (length <= 0 || !holds(character))
                break;
            p += length;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        ++changed;
        // A cut or invalid byte gets m_replacement byte by byte, so three stray bytes count as
        // three changes.
        if (length <= 0) { // each byte of an invalid sequence is a character of its own
            out += m_replacement;
            ++p;
        } else {
            out += remembered(character);
            p += length;
        }
    }
    // The count is of characters replaced or dropped, not of bytes.
    return changed;
}

void Transliteration::encodeOneForOne(std::string_view utf8, std::string& out, std::uint64_t& changed) const
{
    while (!utf8.empty()) {
        // encode returns the offset of the first character it cannot write, or npos once it has
        // written everything.
        const std::size_t stopped = m_encoding->encode(utf8, out);
        if (stopped == std::string_view::npos)
            return;
        utf8.remove_prefix(stopped);
        const unsigned char* const at = Utf8Bytes::BytesOf(utf8);
        char32_t character = 0;
        const int length = Utf8Bytes::Sequence(at, at + utf8.size(), character);
        // An invalid byte leaves text empty, so the width test below sends it to the encoding's
        // own replacement.
        const std::string text = length > 0 ? closest(character) : std::string();
        // A substitute is taken only when it is exactly one character and encodes whole. A longer
        // text such as "EUR" falls back to the encoding's replacement, so the output keeps one
        // character for each input character.
        if (TextWidth::Measure(text, WidthUnit::Chars) != 1 ||
            m_encoding->encode(text, out) != std::string_view::npos)
            out.append(m_encoding->replacement());
        ++changed;
        utf8.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
    }
}

} // namespace padwright
