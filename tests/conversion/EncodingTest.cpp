/*
 * Tests for the text encodings opened by name. `Encoding::Open` gives null for a name it does not
 * know, and otherwise an object whose `encode` appends bytes to its output string. `encode`
 * returns `npos` when the whole UTF-8 text was converted, or else the byte offset in the input
 * where it stopped. Decoding goes through a separate stateful object from `decoder()`: it is fed
 * pieces with `decode`, closed with `finish`, and reports the offset of a bad byte through
 * `invalidAt`. Parameterised cases check that decoding gives the same text however the input bytes
 * are split into pieces.
 */
#include "conversion/text/Encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace padwright {
namespace {

// The value `encode` returns when it converted all of its input; any other value is the byte
// offset into the UTF-8 input at which it stopped.
constexpr std::size_t kAll = std::string::npos;

// Encodes into a fresh string and records a non-fatal failure naming the text if `encode` stops
// early, but still returns whatever was appended.
std::string encoded(const Encoding& encoding, std::string_view text)
{
    std::string out;
    EXPECT_EQ(encoding.encode(text, out), kAll) << "cannot encode " << text;
    return out;
}

TEST(Encoding, OpensByAnySpelling)
{
    struct Case
    {
        std::string_view spelling, text, want;
    };
    // Each spelling varies case, hyphens and underscores around a name, and `want` holds the bytes
    // expected for its text.
    const Case cases[] = {
        {"UTF-8", "é", "\xC3\xA9"},
        {"utf8", "é", "\xC3\xA9"},
        {"Utf_8", "é", "\xC3\xA9"},
        {"ISO-8859-1", "é", "\xE9"},
        {"iso88591", "é", "\xE9"},
        {"ISO_8859_1", "é", "\xE9"},
        {"iso-8859_1", "é", "\xE9"},
        {"latin1", "é", "\xE9"},
        {"LATIN-1", "é", "\xE9"},
        {"iso_8859_15", "€", "\xA4"},
        {"cp1252", "€", "\x80"},
        {"CP-1252", "€", "\x80"},
        {"windows1252", "€", "\x80"},
        {"ibm037", "é", "\x51"},
        {"IBM-037", "A", "\xC1"},
        {"cp437", "é", "\x82"},
        {"us_ascii", "A", "A"},
        {"shiftjis", "日", "\x93\xFA"},
        {"utf16le", "é", std::string_view("\xE9\x00", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelling);
        const auto encoding = Encoding::Open(c.spelling);
        ASSERT_NE(encoding, nullptr);
        // Only the three UTF-8 spellings expect the two-byte UTF-8 form of é, so this demands that
        // `isUtf8` be true for exactly those and false for every other encoding, UTF-16LE
        // included.
        EXPECT_EQ(encoding->isUtf8(), c.want == "\xC3\xA9");
        EXPECT_EQ(encoded(*encoding, c.text), c.want);
    }
    // iconv would read the locale's encoding into an empty name, and options into "//" and ",".
    for (const std::string_view unknown :
         {"", "no-such-encoding", "UTF-8//TRANSLIT", "ISO 8859 1", "latin1,", "-"})
        EXPECT_EQ(Encoding::Open(unknown), nullptr) << "'" << unknown << "'";
}

// What encode appends, and where it stops: at a character the encoding cannot hold, or at a byte
// that starts no valid UTF-8 sequence (overlong forms and surrogates included).
TEST(Encoding, EncodesUntilACharacterItCannotHold)
{
    struct Case
    {
        std::string_view encoding, text, want;
        std::size_t stop;
    };
    using namespace std::string_view_literals;
    // `stop` is a byte offset into the UTF-8 input: for "1 €" in ISO-8859-1, "1 " takes two bytes
    // and € cannot be held, so `encode` appends "1 " and returns 2. For "xé" followed by a value
    // past U+10FFFF, x is one byte and é two, so it stops at 3.
    const Case cases[] = {
        {"ISO-8859-1", "plain ASCII, long enough for a wide copy", "plain ASCII, long enough for a wide copy",
         kAll},
        {"ISO-8859-1", "café Zoë", "caf\xE9 Zo\xEB", kAll},
        {"ISO-8859-1", "1 €", "1 ", 2},
        {"CP1252", "1 €", "1 \x80", kAll},
        {"ISO-8859-15", "1 €", "1 \xA4", kAll},
        {"IBM037", "A b", "\xC1\x40\x82", kAll},
        {"CP437", "┌─┐", "\xDA\xC4\xBF", kAll},
        {"ASCII", "ok é", "ok ", 3},
        {"ISO-8859-1", "ok 😀", "ok ", 3},
        {"UTF-16LE", "A€😀", "A\0\xAC\x20\x3D\xD8\x00\xDE"sv, kAll},
        {"GB18030", "中😀", "\xD6\xD0\x94\x39\xFC\x36", kAll},
        {"UTF-8", "é😀", "é😀", kAll},
        {"ISO-8859-1",
         "a\xFF"
         "b",
         "a", 1},
        {"ISO-8859-1", "é\xC3", "\xE9", 2},
        {"ISO-8859-1", "x\xC0\xAF", "x", 1},
        {"UTF-8", "x\xED\xA0\x80", "x", 1},
        {"UTF-8", "xé\xF4\x90\x80\x80", "xé", 3},
        {"UTF-8", "a\xE2\x82", "a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ": " + std::string(c.text));
        const auto encoding = Encoding::Open(c.encoding);
        ASSERT_NE(encoding, nullptr);
        // The output starts with text of its own to show that `encode` appends and keeps what it
        // wrote before the point where it stops.
        std::string out = "kept|";
        EXPECT_EQ(encoding->encode(c.text, out), c.stop);
        EXPECT_EQ(out, "kept|" + std::string(c.want));
    }
}

TEST(Encoding, EncodedLengths)
{
    struct Case
    {
        std::string_view encoding;
        char32_t character;
        std::size_t length;
    };
    // A length of 0 means the encoding cannot hold the character, which also covers a surrogate
    // such as 0xD800 or 0xDC00 and a value past 0x10FFFF.
    const Case cases[] = {
        {"ISO-8859-1", U'€', 0}, {"CP1252", U'€', 1},     {"GB18030", U'中', 2},    {"GB18030", U'😀', 4},
        {"UTF-16LE", U'😀', 4},   {"UTF-16LE", 0xD800, 0}, {"UTF-8", U'€', 3},       {"UTF-8", U'😀', 4},
        {"UTF-8", 0xDC00, 0},    {"UTF-8", 0x110000, 0},  {"ISO-2022-JP", U'A', 1}, {"IBM037", U'\n', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + CharacterName(c.character));
        const auto encoding = Encoding::Open(c.encoding);
        ASSERT_NE(encoding, nullptr);
        EXPECT_EQ(encoding->encodedLength(c.character), c.length);
    }
    // A character that shifts ISO-2022-JP's state carries its way in and back out.
    const auto shifting = Encoding::Open("ISO-2022-JP");
    // For a shifting encoding the length counts the escape into the character's state and back
    // out, so it equals what a standalone `encode` of that one character produces.
    EXPECT_EQ(shifting->encodedLength(U'日'), encoded(*shifting, "日").size());
    // Each `encode` call begins and ends in the initial shift state, so two characters encoded
    // together give the same bytes as two separate calls joined.
    EXPECT_EQ(encoded(*shifting, "日日"), encoded(*shifting, "日") + encoded(*shifting, "日"));
}

TEST(Encoding, ReplacesWhatItCannotHold)
{
    struct Case
    {
        std::string_view encoding, text, want;
        std::uint64_t replaced;
    };
    using namespace std::string_view_literals;
    // With replacement on, each character the encoding cannot hold and each byte of a broken UTF-8
    // sequence becomes the encoding's replacement. The truncated "\xE2\x82" therefore yields two
    // replacements, and CP1252 replaces nothing because it holds €.
    const Case cases[] = {
        {"ISO-8859-1", "a€b😀\xFF", "a?b??", 3}, {"ISO-8859-1", "\xE2\x82", "??", 2},
        {"IBM037", "A€", "\xC1\x6F", 1},        {"UTF-8", "a\xE2\x82z", "a??z", 2},
        {"UTF-16LE", "A\xFF", "A\0?\0"sv, 1},   {"CP1252", "€ ok", "\x80 ok", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ": " + std::string(c.text));
        const auto encoding = Encoding::Open(c.encoding);
        ASSERT_NE(encoding, nullptr);
        std::string out;
        std::uint64_t replaced = 0;
        // The third argument turns replacement on, so `encode` must now consume the whole text;
        // the optional fourth receives the number of replacements made.
        EXPECT_EQ(encoding->encode(c.text, out, true, &replaced), kAll);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(replaced, c.replaced);
        out.clear();
        // The count pointer is optional, and leaving it out must not change the outcome.
        EXPECT_EQ(encoding->encode(c.text, out, true), kAll) << "without a count";
    }
}

TEST(Encoding, ControlsReplacementAndByteOrderMark)
{
    struct Case
    {
        std::string_view encoding;
        bool foreignControls;
        std::string_view replacement, mark;
    };
    using namespace std::string_view_literals;
    // The replacement is the encoding's own bytes for a question mark. Only plain UTF-16 has a
    // byte-order mark, written little-endian as FF FE; UTF-16LE has none.
    const Case cases[] = {
        {"UTF-8", false, "?", ""},    {"ISO-8859-1", false, "?", ""},  {"CP437", false, "?", ""},
        {"IBM037", true, "\x6F", ""}, {"UTF-16LE", true, "?\0"sv, ""}, {"UTF-16", true, "?\0"sv, "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto encoding = Encoding::Open(c.encoding);
        ASSERT_NE(encoding, nullptr);
        EXPECT_EQ(encoding->foreignControls(), c.foreignControls);
        EXPECT_EQ(encoding->replacement(), c.replacement);
        EXPECT_EQ(encoding->byteOrderMark(), c.mark);
    }
}

TEST(Encoding, NamesCharacters)
{
    // Names take "U+" and uppercase hexadecimal padded to at least four digits, with more digits
    // when the value needs them, as for 1F600.
    EXPECT_EQ(CharacterName(0x20AC), "U+20AC");
    EXPECT_EQ(CharacterName(0xE9), "U+00E9");
    EXPECT_EQ(CharacterName(0x1F600), "U+1F600");
}

// The decoding table of a single-byte code page against its encoding table: every byte that is a
// character encodes back to itself, and only the bytes the page leaves undefined are invalid.
TEST(Encoding, EveryByteOfASingleBytePageRoundTrips)
{
    struct Case
    {
        std::string_view encoding;
        std::vector<int> undefined;
    };
    const Case cases[] = {
        {"ISO-8859-1", {}}, {"CP1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}}, {"IBM037", {}}, {"CP437", {}},
        {"ASCII", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto encoding = Encoding::Open(c.encoding);
        ASSERT_NE(encoding, nullptr);
        std::vector<int> undefined;
        // Each of the 256 byte values is decoded alone. A byte that fails must be reported at
        // offset 0, since it is the first byte the decoder saw.
        for (int value = 0; value < 256; ++value) {
            const std::string byte(1, static_cast<char>(value));
            std::string text;
            // A fresh decoder for each byte keeps any state left by an earlier byte from affecting
            // the next.
            const auto decoder = encoding->decoder();
            if (!decoder->decode(byte, text)) {
                EXPECT_EQ(decoder->invalidAt(), 0u);
                undefined.push_back(value);
                continue;
            }
            // Whatever a defined byte decodes to must encode back to exactly that one byte.
            EXPECT_EQ(encoded(*encoding, text), byte) << "byte " << value;
        }
        // For ASCII every byte from 0x80 to 0xFF is undefined, so the test checks the count of 128
        // rather than listing them.
        if (c.encoding == "ASCII")
            EXPECT_EQ(undefined.size(), 128u);
        else
            EXPECT_EQ(undefined, c.undefined);
    }
}

// The parameter of the piece-cutting tests. Plain character pointers let `testing::Values` hold
// literals directly.
struct Decoding
{
    const char* encoding;
    const char* text;
    bool withMark = false; // the encoded text starts with the encoding's byte-order mark
};

// The printer googletest uses for the parameter in test names and failure messages: it shows the
// encoding name and whether a mark is used, not the raw text.
void PrintTo(const Decoding& decoding, std::ostream* out)
{
    *out << decoding.encoding << (decoding.withMark ? " with its mark" : "");
}

class DecoderCuts : public testing::TestWithParam<Decoding>
{
};

// The encoded text, decoded in two pieces cut at every byte and in pieces of one byte, gives back
// the text: the decoder holds a character a piece cuts, and the shift state and the letter that
// waits for its accents across pieces, and gives out the last one at the end.
TEST_P(DecoderCuts, GivesBackTheTextWhereverPiecesAreCut)
{
    const Decoding& decoding = GetParam();
    const auto encoding = Encoding::Open(decoding.encoding);
    // Skipped rather than failed, since whether `Open` knows these names depends on the system's
    // iconv.
    if (encoding == nullptr)
        GTEST_SKIP() << "this system's iconv does not know " << decoding.encoding;
    // With a mark, the bytes begin with the encoding's byte-order mark and `encode` appends the
    // text after it.
    std::string bytes(decoding.withMark ? encoding->byteOrderMark() : "");
    ASSERT_EQ(encoding->encode(decoding.text, bytes), kAll);
    // Each call uses its own decoder, feeds the pieces in order and then calls `finish`, which
    // must give out anything the decoder still holds.
    const auto decode = [&](const std::vector<std::string_view>& pieces) {
        const auto decoder = encoding->decoder();
        std::string text;
        for (const std::string_view piece : pieces)
            EXPECT_TRUE(decoder->decode(piece, text)) << "invalid at " << decoder->invalidAt();
        EXPECT_TRUE(decoder->finish(text));
        return text;
    };
    const std::string_view all = bytes;
    // The cut runs from 0 to the full size inclusive, so the first and last cuts each pass an
    // empty piece that `decode` must accept.
    for (std::size_t cut = 0; cut <= all.size(); ++cut)
        EXPECT_EQ(decode({all.substr(0, cut), all.substr(cut)}), decoding.text) << "cut at " << cut;
    std::vector<std::string_view> single;
    for (std::size_t at = 0; at < all.size(); ++at)
        single.push_back(all.substr(at, 1));
    EXPECT_EQ(decode(single), decoding.text) << "one byte a piece";
}

INSTANTIATE_TEST_SUITE_P(Encodings,
                         DecoderCuts,
                         testing::Values(Decoding{"UTF-8", "Zoë € 中 😀\n"},
                                         Decoding{"ISO-8859-1", "Zoë, 5 × 3; café\r\n"},
                                         Decoding{"CP1252", "„Zoë“ costs 5 € — ok\n"},
                                         Decoding{"IBM037", "Zoë ¢ 123 abc\n"},
                                         Decoding{"CP437", "┌─┐ Zoë ░\n"},
                                         Decoding{"UTF-16LE", "Zoë € 中 😀\n"},
                                         Decoding{"UTF-16", "Zoë € 中 😀\n"},
                                         Decoding{"UTF-16", "Zoë € 中 😀\n", true},
                                         Decoding{"SHIFT_JIS", "日本語 ｶﾀｶﾅ abc\n"},
                                         Decoding{"GB18030", "中文 € 😀 abc\n"},
                                         Decoding{"ISO-2022-JP", "日本 abc 語\n"},
                                         Decoding{"UTF-7", "A+b é 😀"},
                                         Decoding{"TCVN5712-1", "Tiếng Việt"}));

// Pieces as large as the engine reads, whose characters fall across the decoder's inner runs.
TEST(Encoding, DecodesLargePieces)
{
    struct Case
    {
        std::string_view encoding, words;
    };
    const Case cases[] = {
        {"GB18030", "中文 ab€ 😀,"},
        {"UTF-16LE", "中文 ab€ 😀,"},
        {"SHIFT_JIS", "日本語 ab,"},
        {"CP1252", "Zoë € ab,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto encoding = Encoding::Open(c.encoding);
        ASSERT_NE(encoding, nullptr);
        std::string text = "x";
        // Repeating the words past 300 KiB puts their multi-byte characters at many offsets within
        // one large piece.
        while (text.size() < 300 * 1024)
            text += c.words;
        const std::string bytes = encoded(*encoding, text);
        const auto decoder = encoding->decoder();
        std::string decoded;
        EXPECT_TRUE(decoder->decode(bytes, decoded));
        EXPECT_TRUE(decoder->finish(decoded));
        // A plain comparison keeps a failure from printing two strings of 300 KiB; the message
        // gives their sizes instead.
        EXPECT_TRUE(decoded == text) << "decoded " << decoded.size() << " bytes of " << text.size();
    }
}

// Where a decoder stops at bytes the encoding does not allow, counted from the first piece.
TEST(Encoding, DecoderNamesTheInvalidByte)
{
    struct Case
    {
        std::string_view encoding;
        std::vector<std::string_view> pieces;
        std::string_view before;
        std::uint64_t invalidAt;
    };
    using namespace std::string_view_literals;
    // `invalidAt` counts bytes from the start of the first piece, and `before` is the text decoded
    // before the failure. For {"abc", "d\x81"} that is 3 + 1 = 4. For {"a\xE2", "\x82x"} the
    // sequence begun by E2 in the first piece is broken in the second, and the offset reported is
    // where that sequence began, 1. A sequence or lone UTF-16 byte still open at the end is caught
    // by `finish`.
    const Case cases[] = {
        {"CP1252", {"ab\x81"}, "ab", 2},
        {"CP1252", {"abc", "d\x81"}, "abcd", 4},
        {"ASCII", {"a\x80"}, "a", 1},
        {"UTF-8", {"ok\xC0\xAF"}, "ok", 2},
        {"UTF-8", {"\xED\xA0\x80"}, "", 0},
        {"UTF-8", {"x\xF4\x90\x80\x80"}, "x", 1},
        {"UTF-8", {"a\xE2", "\x82x"}, "a", 1},
        {"UTF-8", {"é", "\xE2\x82"}, "é", 2},
        {"SHIFT_JIS", {"ab\x81 "}, "ab", 2},
        {"SHIFT_JIS", {"ab", "\x82"}, "ab", 2},
        {"UTF-16LE", {"A\0B"sv}, "A", 2},
        {"UTF-16LE",
         {"A\0"sv, "\0\xD8"
                   "A\0"sv},
         "A",
         2},
        {"UTF-16", {"\xFF"}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const auto encoding = Encoding::Open(c.encoding);
        ASSERT_NE(encoding, nullptr);
        const auto decoder = encoding->decoder();
        std::string text;
        bool valid = true;
        for (const std::string_view piece : c.pieces)
            valid = valid && decoder->decode(piece, text);
        valid = valid && decoder->finish(text);
        EXPECT_FALSE(valid);
        EXPECT_EQ(decoder->invalidAt(), c.invalidAt);
        EXPECT_EQ(text, c.before);
        // Once failed, the decoder goes on rejecting input, even valid bytes.
        EXPECT_FALSE(decoder->decode("more", text)) << "stays failed";
    }
}

TEST(Encoding, DecoderReadsEitherByteOrderMark)
{
    const auto encoding = Encoding::Open("UTF-16");
    ASSERT_NE(encoding, nullptr);
    // One input has the big-endian mark FE FF followed by "\0A\0b", the other the little-endian FF
    // FE followed by "A\0b\0". Both must give "Ab", so the decoder takes the byte order from the
    // mark and drops the mark from the text.
    for (const std::string_view bytes : {std::string_view("\xFE\xFF\0A\0b", 6), std::string_view("\xFF\xFE"
                                                                                                 "A\0b\0",
                                                                                                 6)}) {
        const auto decoder = encoding->decoder();
        std::string text;
        EXPECT_TRUE(decoder->decode(bytes, text));
        EXPECT_TRUE(decoder->finish(text));
        EXPECT_EQ(text, "Ab");
    }
}

// One encoding serves several threads: characters beyond the table share its iconv descriptor, whose
// shift state UTF-7 uses.
TEST(Encoding, EncodesFromSeveralThreads)
{
    const auto encoding = Encoding::Open("UTF-7");
    ASSERT_NE(encoding, nullptr);
    // The expected bytes are computed once on this thread before any worker starts.
    const std::string want = encoded(*encoding, "a😀b😎");
    std::vector<std::thread> threads;
    // One counter per thread, and each lambda writes only its own element, so the counts need no
    // locking.
    std::vector<int> mismatches(4, 0);
    for (int& count : mismatches) {
        threads.emplace_back([&encoding, &want, &count] {
            for (int i = 0; i < 500; ++i) {
                std::string out;
                // Counts both an early stop and output that differs from the single-threaded
                // result.
                if (encoding->encode("a😀b😎", out) != kAll || out != want)
                    ++count;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace padwright
